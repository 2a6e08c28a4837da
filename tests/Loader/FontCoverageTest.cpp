// Each language is set in one font, and JUCE on Linux takes nothing from other fonts: a
// character that the font lacks draws the font's missing-glyph box, and a family without a bold
// face draws its headings in the regular one. These tests look every character of a language's
// texts and own name up in that language's font, in both weights, and check that each weight
// is drawn from its own face in the program's font folder (the test binaries scan that folder,
// as the program does): the cut CJK faces there, and links there to Debian's Liberation Sans.
#include "Binary.h"
#include "Table.h"
#include "TxtLoader.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
// A noncharacter: no font maps it, so its outline is the font's missing-glyph shape.
constexpr juce::juce_wchar surelyLacking = 0xFFFF;
constexpr float fontHeight = 13.0f;
const juce::File programFonts(KRM_PROGRAM_FONTS);

bool isBlank(juce::juce_wchar c)
{
    return c == ' ' || c == 0x00A0 || c == 0x3000;
}

// The characters of `text` that `typeface` cannot show: those whose outline is the
// missing-glyph shape, and visible characters without any outline.
juce::String missingCharacters(juce::Typeface& typeface, const juce::String& text)
{
    juce::Path missingGlyph;
    typeface.getOutlineForGlyph((int) surelyLacking, missingGlyph);
    juce::String missing;
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const juce::juce_wchar c = p.getAndAdvance();
        if (missing.containsChar(c))
            continue;
        juce::Path outline;
        typeface.getOutlineForGlyph((int) c, outline);
        const bool isBox = outline == missingGlyph && !(isBlank(c) && outline.isEmpty());
        if (isBox || (!isBlank(c) && outline.isEmpty()))
            missing += juce::String::charToString(c);
    }
    return missing;
}

juce::Typeface::Ptr typeface(const juce::String& family, int style)
{
    return juce::Font(family, fontHeight, style).getTypefacePtr();
}

// What the screens can show in language `index`: its texts, the digits of the versions and
// its own name in the language list.
juce::String shownText(unsigned int index)
{
    juce::String texts[TxtLoader::stringCount];
    TxtLoader::Load(index, TxtLoader::FLG_STR, texts, TxtLoader::stringCount);
    juce::String lang[languageCount];
    TxtLoader::Load(&language_txt_pointer, &language_txt_length, TxtLoader::FLG_LANG, lang, languageCount);
    return juce::StringArray(texts, TxtLoader::stringCount).joinIntoString("") + "0123456789" + lang[index];
}

struct FontFile
{
    juce::Typeface::Ptr face;
    juce::File file;
};

// The face of `family` in `style` among the program's font files, as the files themselves name
// it, and its file; a null face when there is none.
FontFile faceInProgramFolder(const juce::String& family, const juce::String& style)
{
    for (const auto& file : programFonts.findChildFiles(juce::File::findFiles, false, "*.ttf;*.otf"))
    {
        juce::MemoryBlock data;
        if (!file.loadFileAsData(data))
            continue;
        auto face = juce::Typeface::createSystemTypefaceFor(data.getData(), data.getSize());
        if (face->getName() == family && face->getStyle() == style)
            return { face, file };
    }
    return {};
}

// True when the two faces draw every character of `text` with the same outline: the framework
// names a face by what was asked for, so only its glyphs tell which face it really is.
bool drawAlike(juce::Typeface& a, juce::Typeface& b, const juce::String& text)
{
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const int c = (int) p.getAndAdvance();
        juce::Path fromA;
        juce::Path fromB;
        a.getOutlineForGlyph(c, fromA);
        b.getOutlineForGlyph(c, fromB);
        if (fromA != fromB)
            return false;
    }
    return true;
}

// The height of the tallest outline among the characters of `text`, in font heights: the
// framework scales every outline to a font of height 1.
float tallestOutline(juce::Typeface& face, const juce::String& text)
{
    float tallest = 0.0f;
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        juce::Path outline;
        face.getOutlineForGlyph((int) p.getAndAdvance(), outline);
        tallest = std::max(tallest, outline.getBounds().getHeight());
    }
    return tallest;
}

juce::String programFont(unsigned int index)
{
    return TxtLoader::programFonts()[(int) index];
}

TEST(FontCoverage, CheckFindsMissingGlyphs)
{
    const juce::String japanese = juce::String::fromUTF8("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E");
    auto latin = typeface("Liberation Sans", juce::Font::plain);
    ASSERT_EQ(latin->getName(), "Liberation Sans");
    EXPECT_EQ(missingCharacters(*latin, "Abc " + japanese + " d"), japanese);
    EXPECT_EQ(missingCharacters(*latin, juce::String::charToString(0x3000)),
              juce::String::charToString(0x3000)) << "a missing space is a box too";
    EXPECT_TRUE(missingCharacters(*typeface("Noto Sans CJK JP", juce::Font::plain), japanese).isEmpty());
    EXPECT_NE(typeface("No Such Family", juce::Font::plain)->getName(), "No Such Family");
}

class FontCoverageTest : public testing::TestWithParam<int>
{
};

TEST_P(FontCoverageTest, LanguageFontShowsEveryCharacter)
{
    const unsigned int index = (unsigned int) GetParam();
    const juce::String family = programFont(index);
    const juce::String text = shownText(index);
    for (int style : { (int) juce::Font::plain, (int) juce::Font::bold })
    {
        auto face = typeface(family, style);
        ASSERT_EQ(face->getName(), family) << "font not found; style " << style;
        EXPECT_EQ(missingCharacters(*face, text), "") << family << ", style " << style;
    }
}

TEST_P(FontCoverageTest, EachWeightIsDrawnFromItsOwnFaceInTheProgramsFolder)
{
    const unsigned int index = (unsigned int) GetParam();
    const juce::String family = programFont(index);
    const juce::String text = shownText(index);
    const auto regular = faceInProgramFolder(family, "Regular");
    const auto bold = faceInProgramFolder(family, "Bold");
    ASSERT_NE(regular.face, nullptr) << family;
    ASSERT_NE(bold.face, nullptr) << family;
    ASSERT_FALSE(drawAlike(*regular.face, *bold.face, text)) << family << ": the two weights look alike";
    // The body's font and the heading's, as the screens ask for them.
    EXPECT_TRUE(drawAlike(*typeface(family, juce::Font::plain), *regular.face, text)) << family;
    EXPECT_TRUE(drawAlike(*typeface(family, juce::Font::bold), *bold.face, text)) << family;
    // The Latin and Cyrillic faces are Debian's own, linked from the font package's folder; the
    // CJK faces, cut down for the program, are files of its own.
    constexpr unsigned int english = 0;
    const bool latin = family == programFont(english);
    for (const FontFile& weight : { regular, bold })
    {
        EXPECT_EQ(weight.file.isSymbolicLink(), latin) << weight.file.getFullPathName();
        if (latin)
        {
            EXPECT_EQ(weight.file.getLinkedTarget().getParentDirectory(), juce::File(KRM_LATIN_FONT_DIR))
                << weight.file.getFullPathName();
        }
    }
}

// Every language shows the model names. The framework sizes a face by its line extent, so a face
// whose extent reaches far beyond its letters draws them, and all its text, smaller.
TEST_P(FontCoverageTest, ModelNamesAreDrawnNoSmallerThanInEnglish)
{
    constexpr unsigned int english = 0;
    const juce::String modelNames = "KRM-A5 KRM-B5 KRM-TIDE";
    const juce::String family = programFont((unsigned int) GetParam());
    for (int style : { (int) juce::Font::plain, (int) juce::Font::bold })
        EXPECT_GE(tallestOutline(*typeface(family, style), modelNames),
                  tallestOutline(*typeface(programFont(english), style), modelNames))
            << family << ", style " << style;
}

INSTANTIATE_TEST_SUITE_P(FontCoverage, FontCoverageTest, testing::Range(0, languageCount));
} // namespace
