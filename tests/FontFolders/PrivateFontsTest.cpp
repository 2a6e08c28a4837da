// The Windows program adds its own fonts for its process alone before its first text; the test
// binaries add the build's font folder the same way before any test runs. Wine runs these tests
// in a prefix of its own fonts only (wine-run.sh), so a family found here is one the program
// brought.
#include "PrivateFonts.h"
#include "TxtLoader.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>

namespace
{
const juce::File programFonts(KRM_PROGRAM_FONTS);
// The framework asks for a face at this height first, then at its em size.
constexpr int requestHeight = -256;
constexpr DWORD wholeFont = 0; // GetFontData's table for the whole font file
constexpr unsigned int english = 0;
constexpr float fontHeight = 13.0f;

// The whole font file of the face that Windows' font mapper gives for `family` in `weight`, asked
// as the framework asks; empty when it gives none it can read.
juce::MemoryBlock mappedFace(const juce::String& family, int weight)
{
    LOGFONTW request = {};
    request.lfHeight = requestHeight;
    request.lfWeight = weight;
    request.lfCharSet = DEFAULT_CHARSET;
    request.lfOutPrecision = OUT_OUTLINE_PRECIS;
    family.copyToUTF16(request.lfFaceName, sizeof(request.lfFaceName));
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = CreateFontIndirectW(&request);
    HGDIOBJ previous = SelectObject(dc, font);
    juce::MemoryBlock data;
    const DWORD size = GetFontData(dc, wholeFont, 0, nullptr, 0);
    if (size != GDI_ERROR && size > 0)
    {
        data.setSize(size);
        if (GetFontData(dc, wholeFont, 0, data.getData(), size) != size)
            data.reset();
    }
    SelectObject(dc, previous);
    DeleteObject(font);
    DeleteDC(dc);
    return data;
}

// The file of the program's font folder whose bytes are `face`, or none.
juce::File fileOf(const juce::MemoryBlock& face)
{
    for (const auto& file : programFonts.findChildFiles(juce::File::findFiles, false, "*.ttf;*.otf"))
    {
        juce::MemoryBlock data;
        if (file.loadFileAsData(data) && data == face)
            return file;
    }
    return {};
}

// The height of the tallest outline among the glyphs of `text`, in font heights: the framework
// scales every outline to a font of height 1.
float tallestOutline(const juce::Font& font, const juce::String& text)
{
    auto typeface = font.getTypefacePtr();
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    typeface->getGlyphPositions(text, glyphs, offsets);
    float tallest = 0.0f;
    for (const int glyph : glyphs)
    {
        juce::Path outline;
        typeface->getOutlineForGlyph(glyph, outline);
        tallest = std::max(tallest, outline.getBounds().getHeight());
    }
    return tallest;
}

// A folder of the test's own, gone after the test with the fonts it added from there.
class OwnFolder : public testing::Test
{
protected:
    juce::TemporaryFile temp;
    juce::File root = temp.getFile();

    void SetUp() override { ASSERT_TRUE(root.createDirectory()); }
    void TearDown() override
    {
        for (const auto& file : root.findChildFiles(juce::File::findFiles, true))
            RemoveFontResourceExW(file.getFullPathName().toWideCharPointer(), FR_PRIVATE, nullptr);
        root.deleteRecursively();
    }
};
} // namespace

// Wine sees none of this machine's fonts in the tests: the program's families are known, from its
// own files (the test below compares them), and none of the faces the program's are made from or
// linked beside is.
TEST(PrivateFonts, TheFrameworkKnowsTheProgramsFamiliesAndNoneOfTheMachines)
{
    const auto known = juce::Font::findAllTypefaceNames();
    for (const auto& family : TxtLoader::programFonts())
        EXPECT_TRUE(known.contains(family)) << family;
    // A face of the build machine's Noto Sans CJK collections, and a family of its Liberation fonts,
    // that the program does not bring.
    for (const char* family : { "Noto Sans CJK HK", "Liberation Serif" })
        EXPECT_FALSE(known.contains(family)) << family;
}

TEST(PrivateFonts, EachLanguagesFontIsDrawnFromItsOwnFilesInBothWeights)
{
    const juce::StringArray families = TxtLoader::programFonts();
    for (unsigned int i = 0; i < (unsigned int) families.size(); ++i)
    {
        struct Weight
        {
            int weight;
            const char* fileEnd;
        };
        for (const auto& w : { Weight { FW_NORMAL, "-Regular" }, Weight { FW_BOLD, "-Bold" } })
        {
            const juce::File file = fileOf(mappedFace(families[i], w.weight));
            EXPECT_TRUE(file.getFileNameWithoutExtension().endsWith(w.fileEnd))
                << families[i] << " " << w.weight << ": " << file.getFullPathName();
        }
    }
}

// Every language shows the model names; the framework sizes a face by its line extent, so a
// face whose extent reaches far beyond its letters would draw them, and all its text, smaller.
TEST(PrivateFonts, ModelNamesAreDrawnNoSmallerThanInEnglish)
{
    const juce::String modelNames = "KRM-A5 KRM-B5 KRM-TIDE";
    const juce::StringArray families = TxtLoader::programFonts();
    for (const auto& family : families)
        for (const int style : { (int) juce::Font::plain, (int) juce::Font::bold })
            EXPECT_GE(tallestOutline(juce::Font(family, fontHeight, style), modelNames),
                      tallestOutline(juce::Font(families[(int) english], fontHeight, style), modelNames))
                << family << ", style " << style;
}

TEST_F(OwnFolder, RefusesAFolderWithoutFontsOrWithAFontItCannotAdd)
{
    const juce::File empty = root.getChildFile("empty");
    ASSERT_TRUE(empty.createDirectory());
    const juce::File broken = root.getChildFile("broken");
    ASSERT_TRUE(broken.createDirectory());
    ASSERT_TRUE(programFonts.getChildFile("LiberationSans-Regular.ttf").copyFileTo(broken.getChildFile("a.ttf")));
    ASSERT_TRUE(broken.getChildFile("b.ttf").replaceWithText("not a font"));
    for (const auto& folder : { root.getChildFile("missing"), empty, broken })
        EXPECT_FALSE(PrivateFonts::addPrivately(folder)) << folder.getFullPathName();
}

TEST_F(OwnFolder, AddsAFolderOfFonts)
{
    for (const char* fileName : { "a.ttf", "a.otf" })
    {
        const juce::File folder = root.getChildFile(fileName);
        ASSERT_TRUE(folder.createDirectory());
        ASSERT_TRUE(programFonts.getChildFile("NotoSansCJKjp-Regular.otf").copyFileTo(folder.getChildFile(fileName)));
        EXPECT_TRUE(PrivateFonts::addPrivately(folder)) << fileName;
    }
}
