// The program points the framework's font scan at its own font folder before its first text.
// Here the scan is pointed at the build's font folder the same way before any test runs.
#include "FontFolders.h"
#include "TxtLoader.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace
{
constexpr const char* scanPathVariable = "JUCE_FONT_PATH";
constexpr float fontHeight = 13.0f;
const juce::File programFonts(KRM_PROGRAM_FONTS);

juce::String scanPath()
{
    const char* value = std::getenv(scanPathVariable);
    return value != nullptr ? juce::String(juce::CharPointer_UTF8(value)) : juce::String();
}

class ProgramScan : public testing::Environment
{
public:
    // As the program starts where the user has not set the scan path.
    void SetUp() override
    {
        unsetenv(scanPathVariable);
        narrowed = FontFolders::narrowScan(programFonts);
        path = scanPath();
        juce::Font::findAllTypefaceNames(); // the one scan, made now under that path
    }

    static inline bool narrowed = false;
    static inline juce::String path;
};
[[maybe_unused]] testing::Environment* const programScan = testing::AddGlobalTestEnvironment(new ProgramScan);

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

// The families of the font files in `folder`, read from the files themselves, sorted.
juce::StringArray familiesIn(const juce::File& folder)
{
    juce::StringArray families;
    for (const auto& file : folder.findChildFiles(juce::File::findFiles, false, "*.ttf;*.otf"))
    {
        juce::MemoryBlock data;
        if (file.loadFileAsData(data))
            families.addIfNotAlreadyThere(juce::Typeface::createSystemTypefaceFor(data.getData(), data.getSize())->getName());
    }
    families.sort(false);
    return families;
}

juce::StringArray sorted(juce::StringArray names)
{
    names.removeDuplicates(false);
    names.sort(false);
    return names;
}

// A folder of the test's own, gone after the test.
class OwnFolder : public testing::Test
{
protected:
    juce::TemporaryFile temp;
    juce::File root = temp.getFile();

    void SetUp() override { ASSERT_TRUE(root.createDirectory()); }
    void TearDown() override { root.deleteRecursively(); }

    // A folder under the root holding one of the program's fonts under `fileName`.
    juce::File folderWithFont(const juce::String& folderName, const juce::String& fileName)
    {
        const juce::File folder = root.getChildFile(folderName);
        EXPECT_TRUE(folder.createDirectory());
        EXPECT_TRUE(programFonts.getChildFile("LiberationSans-Regular.ttf").copyFileTo(folder.getChildFile(fileName)));
        return folder;
    }
};
} // namespace

TEST(FontFolders, TheFrameworkKnowsTheProgramsFontsAndNoOthers)
{
    ASSERT_TRUE(ProgramScan::narrowed);
    EXPECT_EQ(ProgramScan::path, programFonts.getFullPathName());
    const juce::StringArray shipped = familiesIn(programFonts);
    EXPECT_EQ(shipped, sorted(TxtLoader::programFonts())) << "the folder holds the families the language files name";
    EXPECT_EQ(sorted(juce::Font::findAllTypefaceNames()), shipped);
}

TEST(FontFolders, TheDefaultFaceIsLiberationSans)
{
    // A text that names no font is set in it.
    const juce::Font defaultSans(juce::Font::getDefaultSansSerifFontName(), fontHeight, juce::Font::plain);
    EXPECT_EQ(defaultSans.getTypefacePtr()->getName(), "Liberation Sans");
}

TEST_F(OwnFolder, PointsTheScanAtAFolderWithAFont)
{
    for (const char* fileName : { "a.ttf", "a.otf" })
    {
        const juce::File folder = folderWithFont(fileName, fileName);
        const ScopedVariable noPath(scanPathVariable, nullptr);
        EXPECT_TRUE(FontFolders::narrowScan(folder)) << fileName;
        EXPECT_EQ(scanPath(), folder.getFullPathName());
    }
}

TEST_F(OwnFolder, LeavesTheWholeScanForAFolderWithoutAFontItTakes)
{
    const juce::File empty = root.getChildFile("empty");
    ASSERT_TRUE(empty.createDirectory());
    const juce::File cases[] = {
        root.getChildFile("missing"),
        empty,
        folderWithFont("collection", "a.ttc"), // the framework's scan passes over collections
        folderWithFont("name;with,separators", "a.ttf"),
    };
    for (const auto& folder : cases)
    {
        const ScopedVariable noPath(scanPathVariable, nullptr);
        EXPECT_FALSE(FontFolders::narrowScan(folder)) << folder.getFullPathName();
        EXPECT_EQ(std::getenv(scanPathVariable), nullptr);
    }
}

TEST(FontFolders, LeavesAScanPathTheUserSetAlone)
{
    const char* const chosen = "/nowhere/fonts";
    const ScopedVariable userPath(scanPathVariable, chosen);
    EXPECT_FALSE(FontFolders::narrowScan(programFonts));
    EXPECT_EQ(scanPath(), chosen);
}
