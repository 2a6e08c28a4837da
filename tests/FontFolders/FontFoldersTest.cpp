// The program narrows the framework's font scan to the folders of its own fonts before its first
// text. Here the scan is narrowed the same way before any test runs, so the font coverage tests
// linked into this binary check every language's texts under it.
#include "FontFolders.h"
#include "TxtLoader.h"

#include <juce_graphics/juce_graphics.h>

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace
{
constexpr const char* scanPathVariable = "JUCE_FONT_PATH";
constexpr const char* configVariable = "FONTCONFIG_FILE";
constexpr float fontHeight = 13.0f;

juce::String scanPath()
{
    const char* value = std::getenv(scanPathVariable);
    return value != nullptr ? juce::String(juce::CharPointer_UTF8(value)) : juce::String();
}

class NarrowedScan : public testing::Environment
{
public:
    // As the program starts where the user has not set the scan path.
    void SetUp() override
    {
        unsetenv(scanPathVariable);
        narrowed = FontFolders::narrowScan(TxtLoader::linuxFonts());
        path = scanPath();
        juce::Font::findAllTypefaceNames(); // the one scan, made now under the narrowed path
    }

    static inline bool narrowed = false;
    static inline juce::String path;
};
[[maybe_unused]] testing::Environment* const narrowedScan = testing::AddGlobalTestEnvironment(new NarrowedScan);

// Sets an environment variable for one test and puts the former value back.
class ScopedVariable
{
public:
    ScopedVariable(const char* name, const char* value) : m_name(name)
    {
        if (const char* former = std::getenv(name))
            m_former = former;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedVariable()
    {
        if (m_former.has_value())
            setenv(m_name, m_former->c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_former;
};

juce::Array<juce::File> fontFilesIn(const juce::File& folder)
{
    return folder.findChildFiles(juce::File::findFiles, false, "*.ttf;*.otf");
}

// The family the framework reads from a font file itself, not from any list.
juce::String familyOfFile(const juce::File& file)
{
    juce::MemoryBlock data;
    if (!file.loadFileAsData(data))
        return {};
    return juce::Typeface::createSystemTypefaceFor(data.getData(), data.getSize())->getName();
}

// The families of the font files in `folders`, read from the files themselves.
juce::StringArray familiesIn(const juce::StringArray& folders)
{
    juce::StringArray families;
    for (const auto& folder : folders)
        for (const auto& file : fontFilesIn(juce::File(folder)))
            families.addIfNotAlreadyThere(familyOfFile(file));
    return families;
}

// A family that fontconfig lists only in folders outside `folders`; empty when there is none.
juce::String familyOnlyOutside(const juce::StringArray& folders)
{
    // A configuration of the test's own: fontconfig's default one lives until the process ends.
    FcConfig* config = FcInitLoadConfigAndFonts();
    FcPattern* all = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FILE, nullptr);
    FcFontSet* fonts = FcFontList(config, all, objects);
    std::map<juce::String, bool> inside;
    for (int i = 0; fonts != nullptr && i < fonts->nfont; ++i)
    {
        FcChar8* family = nullptr;
        FcChar8* file = nullptr;
        if (FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &family) != FcResultMatch
            || FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) != FcResultMatch)
            continue;
        char real[PATH_MAX];
        if (realpath(reinterpret_cast<const char*>(file), real) == nullptr)
            continue;
        const juce::String folder = juce::File(real).getParentDirectory().getFullPathName();
        inside[reinterpret_cast<const char*>(family)] |= folders.contains(folder);
    }
    FcFontSetDestroy(fonts);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(all);
    FcConfigDestroy(config);
    for (const auto& [family, isInside] : inside)
        if (!isInside)
            return family;
    return {};
}
} // namespace

TEST(FontFolders, NarrowsTheScanToTheFoldersOfTheProgramsFonts)
{
    ASSERT_TRUE(NarrowedScan::narrowed);
    const auto folders = FontFolders::find(TxtLoader::linuxFonts(), FontFolders::frameworkSansSerifChoices);
    EXPECT_EQ(NarrowedScan::path, folders.joinIntoString(";"));

    // Every face the framework knows comes from those folders.
    const juce::StringArray inside = familiesIn(folders);
    for (const auto& name : juce::Font::findAllTypefaceNames())
        EXPECT_TRUE(inside.contains(name)) << name << " comes from elsewhere";

    const juce::String outside = familyOnlyOutside(folders);
    if (outside.isEmpty())
        GTEST_SKIP() << "this system has no font outside the program's folders to tell the scans apart";
    EXPECT_FALSE(juce::Font::findAllTypefaceNames().contains(outside)) << outside << " was scanned";
}

TEST(FontFolders, EachLanguageFontLiesInTheFoldersFound)
{
    for (const auto& family : TxtLoader::linuxFonts())
    {
        const auto folders = FontFolders::find({ family });
        ASSERT_FALSE(folders.isEmpty()) << family;
        EXPECT_TRUE(familiesIn(folders).contains(family)) << family << " in " << folders.joinIntoString(";");
    }
}

TEST(FontFolders, TheDefaultFaceIsTheOneTheWholeScanPicks)
{
    // The whole scan takes the first of the choices that the system has at all.
    juce::String expected;
    for (const auto& choice : FontFolders::frameworkSansSerifChoices)
        if (expected.isEmpty() && !FontFolders::find({ choice }).isEmpty())
            expected = choice;
    const juce::Font defaultSans(juce::Font::getDefaultSansSerifFontName(), fontHeight, juce::Font::plain);
    EXPECT_EQ(defaultSans.getTypefacePtr()->getName(), expected);
}

TEST(FontFolders, FindsNothingWhenAFamilyIsMissing)
{
    const auto latin = FontFolders::find({ "Liberation Sans" });
    ASSERT_FALSE(latin.isEmpty());
    EXPECT_TRUE(FontFolders::find({ "Liberation Sans", "No Such Family" }).isEmpty());
    EXPECT_EQ(FontFolders::find({ "Liberation Sans" }, { "No Such Family" }).joinIntoString(";"), latin.joinIntoString(";"))
        << "optional families may be missing";
}

// A font configuration of its own, in a temporary folder.
class OwnFontConfig : public testing::Test
{
protected:
    juce::TemporaryFile temp;
    juce::File root = temp.getFile();

    void TearDown() override { root.deleteRecursively(); }
};

TEST_F(OwnFontConfig, GivesTheFolderALinkPointsInto)
{
    const auto real = FontFolders::find({ "Liberation Sans" });
    ASSERT_EQ(real.size(), 1);

    // Its only folder holds links to those files.
    const juce::File links = root.getChildFile("links");
    ASSERT_TRUE(links.createDirectory());
    for (const auto& file : fontFilesIn(juce::File(real[0])))
        ASSERT_TRUE(file.createSymbolicLink(links.getChildFile(file.getFileName()), false));
    const juce::File config = root.getChildFile("fonts.conf");
    ASSERT_TRUE(config.replaceWithText("<?xml version=\"1.0\"?>\n<fontconfig><dir>" + links.getFullPathName()
                                       + "</dir><cachedir>" + root.getChildFile("cache").getFullPathName()
                                       + "</cachedir></fontconfig>\n"));
    {
        const ScopedVariable ownConfig(configVariable, config.getFullPathName().toRawUTF8());
        EXPECT_EQ(FontFolders::find({ "Liberation Sans" }).joinIntoString(";"), real.joinIntoString(";"));
    }
}

TEST(FontFolders, LeavesAScanPathTheUserSetAlone)
{
    const char* const chosen = "/nowhere/fonts";
    {
        const ScopedVariable userPath(scanPathVariable, chosen);
        EXPECT_FALSE(FontFolders::narrowScan(TxtLoader::linuxFonts()));
        EXPECT_EQ(scanPath(), chosen);
    }
    {
        const ScopedVariable noPath(scanPathVariable, nullptr);
        EXPECT_FALSE(FontFolders::narrowScan({ "No Such Family" })) << "the whole scan for a font the system lacks";
        EXPECT_EQ(std::getenv(scanPathVariable), nullptr);
    }
}
