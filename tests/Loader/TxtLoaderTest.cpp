/*
 * Tests TxtLoader from the parser up to the singleton. parse() runs the static Load on a text in
 * memory and returns all its slots, so a case also shows which ones were left alone. Read is then
 * given a line longer than its buffer. The singleton tests point the global ptextList at a table
 * of their own and swap the texts behind it, which reveals when the loader parses again. They
 * depend on order: the environment and the table must be in place before the first getInstance,
 * and the instance must go before the table does.
 */
#include "LocaleEnvironment.h"
#include "Table.h"
#include "TxtLoader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// The number of slots in parse(); a case's `max` must not be larger.
constexpr int destSize = 4;
// Marks a slot that was not written, as distinct from the empty string, which is a valid entry.
const std::string old = "<old>";

// Parses `text` as the loader parses an embedded file: through a pointer and a length, with
// the zero byte that std::string keeps after its characters.
std::vector<std::string> parse(const std::string& text, TxtLoader::FlgTable section, int max)
{
    // Needs as many marks as destSize says, or the remaining slots would start empty and look
    // written.
    juce::String dest[destSize] = { old, old, old, old };
    const char* pointer = text.c_str();
    const int length = (int) text.size();
    TxtLoader::Load(&pointer, &length, section, dest, max);
    std::vector<std::string> result;
    // Copies every slot, not just the first `max`, so that a write beyond the capacity shows. With
    // `max` 2 and three entries the result must be "a", "b" and two marks.
    for (const juce::String& entry : dest)
        result.push_back(entry.toStdString());
    return result;
}

struct ParseCase
{
    const char* name;
    std::string text;
    // The section to collect; entries under other headers must leave no trace in the result.
    TxtLoader::FlgTable section;
    int max;
    std::vector<std::string> expected;
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

// One entry per section, each with its own letter, so a mix-up shows at once. ":OTHER" is a header
// the loader does not collect: it must end the :FONT_LINUX section, or "o" would follow "x".
const std::string sections = ":FONT_WIN\r\n\"w\"\r\n:FONT_MAC\r\n\"m\"\r\n:LANG\r\n\"l\"\r\n"
                             ":FONT_LINUX\r\n\"x\"\r\n:OTHER\r\n\"o\"\r\n:STR\r\n\"s\"\r\n";
// Longer than the 2047 bytes kept of a line.
const std::string longText(3000, 'x');

// In "Escapes" the text holds backslash sequences: the quote, backslash, r, n and t become single
// characters, while the unknown \k keeps its backslash. In "MixedLineEndsJoinLines" the joined
// line contains ":STR" and so counts as the header, which swallows "a" and "b" and leaves "c" as
// the first entry.
const ParseCase parseCases[] = {
    { "CrLf", "\xEF\xBB\xBF\r\n:STR\r\n\r\n\"\"\r\n\r\n\"a\"\r\n\"b\"\r\n\r\n:EOF\r\n",
      TxtLoader::FLG_STR, destSize, { "", "a", "b", old } },
    { "Lf", "\xEF\xBB\xBF\n:STR\n\n\"\"\n\n\"a\"\n\"b\"\n\n:EOF\n",
      TxtLoader::FLG_STR, destSize, { "", "a", "b", old } },
    { "Cr", "\xEF\xBB\xBF\r:STR\r\r\"\"\r\r\"a\"\r\"b\"\r\r:EOF\r",
      TxtLoader::FLG_STR, destSize, { "", "a", "b", old } },
    // An LF line followed later by a CR joins everything in between into one line.
    { "MixedLineEndsJoinLines", ":STR\n\"a\"\n\"b\"\r\n\"c\"\n",
      TxtLoader::FLG_STR, destSize, { "c", old, old, old } },
    { "HeaderOnTheByteOrderMarkLineIsNotAHeader", "\xEF\xBB\xBF:STR\r\n\"a\"\r\n",
      TxtLoader::FLG_STR, destSize, { old, old, old, old } },
    { "EntriesBeforeAnyHeaderAreSkipped", "\"a\"\r\n:STR\r\n\"b\"\r\n",
      TxtLoader::FLG_STR, destSize, { "b", old, old, old } },
    { "CommentLinesAreNoEntries", ":STR\r\n#\"x\"\r\n\"a\"\r\n# note\r\n\"b\"\r\n",
      TxtLoader::FLG_STR, destSize, { "a", "b", old, old } },
    { "Escapes", ":STR\r\n\"q\\\"x\\\\y\\rz\\nw\\tv\\k\"\r\n",
      TxtLoader::FLG_STR, destSize, { "q\"x\\y\rz\nw\tv\\k", old, old, old } },
    { "TextAfterTheClosingQuoteIsIgnored", ":STR\r\n\"a\" tail \"b\"\r\n",
      TxtLoader::FLG_STR, destSize, { "a", old, old, old } },
    { "UnclosedQuoteRunsToTheLineEnd", ":STR\r\n\"abc\r\n\"d\"\r\n",
      TxtLoader::FLG_STR, destSize, { "abc", "d", old, old } },
    { "LineWithoutQuoteIsAnEmptyEntry", ":STR\r\nabc\r\n\"b\"\r\n",
      TxtLoader::FLG_STR, destSize, { "", "b", old, old } },
    { "MissingEntryShiftsTheLaterOnes", ":STR\r\n\"first\"\r\n\"third\"\r\n",
      TxtLoader::FLG_STR, destSize, { "first", "third", old, old } },
    { "EntriesBeyondTheCapacityAreIgnored", ":STR\r\n\"a\"\r\n\"b\"\r\n\"c\"\r\n",
      TxtLoader::FLG_STR, 2, { "a", "b", old, old } },
    { "EofInsideEndsTheParse", ":STR\r\n\"a\"\r\n:EOF\r\n\"b\"\r\n",
      TxtLoader::FLG_STR, destSize, { "a", old, old, old } },
    { "WithoutEofOrLastLineEnd", ":STR\r\n\"a\"\r\n\"b\"",
      TxtLoader::FLG_STR, destSize, { "a", "b", old, old } },
    { "HeadersAreFoundBySubstring", ":STRINGS\r\n\"a\"\r\n:THE_EOF_MARK\r\n\"b\"\r\n",
      TxtLoader::FLG_STR, destSize, { "a", old, old, old } },
    { "SectionStr", sections, TxtLoader::FLG_STR, destSize, { "s", old, old, old } },
    { "SectionFontWin", sections, TxtLoader::FLG_FONT_WIN, destSize, { "w", old, old, old } },
    { "SectionFontMac", sections, TxtLoader::FLG_FONT_MAC, destSize, { "m", old, old, old } },
    { "SectionLang", sections, TxtLoader::FLG_LANG, destSize, { "l", old, old, old } },
    { "SectionFontLinux", sections, TxtLoader::FLG_FONT_LINUX, destSize, { "x", old, old, old } },
    // A line keeps its first 2047 bytes: the quote and 2046 characters.
    { "OverlongLineIsCut", ":STR\r\n\"" + longText + "\"\r\n\"b\"\r\n",
      TxtLoader::FLG_STR, destSize, { longText.substr(0, 2046), "b", old, old } },
    { "Utf8", ":STR\r\n\"Fran\xC3\xA7" "ais \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\"\r\n",
      TxtLoader::FLG_STR, destSize, { "Fran\xC3\xA7" "ais \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", old, old, old } },
    // An overlong form: three bytes for U+0001, which takes one byte when encoded again.
    { "MalformedUtf8", ":STR\r\n\"\xE0\x80\x81" "abcdef\"\r\n",
      TxtLoader::FLG_STR, destSize, { "\x01" "abcdef", old, old, old } },
    { "EmptyText", "", TxtLoader::FLG_STR, destSize, { old, old, old, old } },
};

class ParseTest : public testing::TestWithParam<ParseCase>
{
};

TEST_P(ParseTest, StoresTheEntriesOfTheSection)
{
    const ParseCase& c = GetParam();
    // Compares all four slots, unwritten ones included.
    EXPECT_EQ(parse(c.text, c.section, c.max), c.expected);
}

INSTANTIATE_TEST_SUITE_P(TxtLoader, ParseTest, testing::ValuesIn(parseCases),
                         [](const testing::TestParamInfo<ParseCase>& info) { return info.param.name; });

TEST(TxtLoaderRead, NeverWritesMoreThanTheLineBuffer)
{
    const std::string line = "\"" + std::string(5000, 'y') + "\"";
    // 64 bytes more than Read may use, filled with a mark that the line does not contain.
    std::vector<char> out(TxtLoader::lineSize + 64, '#');
    TxtLoader::Read(line.c_str(), out.data());
    // The text kept and its terminating zero fill the buffer of lineSize exactly.
    EXPECT_EQ(std::strlen(out.data()), (size_t) TxtLoader::lineSize - 1);
    for (size_t i = TxtLoader::lineSize; i < out.size(); ++i)
        ASSERT_EQ(out[i], '#') << "byte " << i;
}

// A language table whose first two files are the test's own, so that the singleton's
// switching can be watched; the other ten are the shipped ones.
class TxtLoaderSingletonTest : public testing::Test
{
protected:
    // Builds a file whose entries carry their own index: prefix "c" and 20 entries give "c0" to
    // "c19". The byte-order mark gets a line to itself, since a header on the same line would not
    // be recognised.
    static std::string languageFile(const std::string& prefix, int entries)
    {
        std::string text = "\xEF\xBB\xBF\r\n:STR\r\n";
        for (int i = 0; i < entries; ++i)
            text += "\"" + prefix + std::to_string(i) + "\"\r\n";
        return text + ":EOF\r\n";
    }

    void SetUp() override
    {
        for (int i = 0; i < languageCount; ++i)
            table[i] = shipped[i];
        // The table keeps the addresses of these members, so a later use() changes the file the
        // loader sees without touching the table.
        table[0] = { &pointer[0], &length[0] };
        table[1] = { &pointer[1], &length[1] };
        use(0, englishFile);
        use(1, shortFile);
        ptextList = table;
    }

    void TearDown() override
    {
        // Released while the test's table and texts still exist, so the instance does not outlive
        // them; only then does the global point to the shipped table again.
        TxtLoader::releaseInstance();
        ptextList = shipped;
    }

    // Keeps the pointer from c_str(), so `text` must outlive its use by the loader. The three file
    // strings are members for that reason; a temporary would leave a dangling pointer.
    void use(int language, const std::string& text)
    {
        pointer[language] = text.c_str();
        length[language] = (int) text.size();
    }

    // Members are constructed before SetUp, so the first getInstance already finds English.
    // LANGUAGE is unset because a list there would take precedence.
    LocaleEnvironment english { nullptr, "en_GB.UTF-8", nullptr, nullptr };
    // Remembers the global's value while the fixture is constructed, before SetUp redirects it.
    const ResourceEntry* const shipped = ptextList;
    ResourceEntry table[languageCount];
    const char* pointer[2] = {};
    int length[2] = {};
    const std::string englishFile = languageFile("a", TxtLoader::stringCount);
    const std::string replacedFile = languageFile("b", TxtLoader::stringCount);
    // Shorter than the 25 strings of a full file: entries 20 to 24 are missing.
    const std::string shortFile = languageFile("c", 20);
};

TEST_F(TxtLoaderSingletonTest, SetLocaleReloadsOnlyADifferentLanguage)
{
    TxtLoader* loader = TxtLoader::getInstance();
    ASSERT_EQ(loader->getLocale(), 0u);
    EXPECT_EQ(loader->getString(5), "a5");

    // Swaps the file behind the current language. As "a5" stays and "b5" does not appear, setting
    // the same language again did no parsing.
    use(0, replacedFile);
    loader->setLocale(0);
    EXPECT_EQ(loader->getString(5), "a5") << "the current language was parsed again";

    loader->setLocale(1);
    EXPECT_EQ(loader->getLocale(), 1u);
    EXPECT_EQ(loader->getString(19), "c19");
    // Load writes just the entries it finds, so slots 20 to 24 still hold what the English file
    // put there.
    EXPECT_EQ(loader->getString(20), "a20") << "entries the file lacks keep the older text";
    constexpr unsigned int lastString = TxtLoader::stringCount - 1;
    EXPECT_EQ(loader->getString(lastString), "a" + juce::String(lastString));

    // Coming from language 1 this is a real change, so the file is parsed and the text swapped in
    // earlier appears.
    loader->setLocale(0);
    EXPECT_EQ(loader->getString(5), "b5");
}

TEST_F(TxtLoaderSingletonTest, OneInstanceUntilReleased)
{
    TxtLoader::createInstance();
    TxtLoader* first = TxtLoader::getInstance();
    // Moves the instance away from the detected language. Had createInstance replaced it,
    // getLocale would be 0 again.
    first->setLocale(1);
    TxtLoader::createInstance();
    EXPECT_EQ(TxtLoader::getInstance(), first);
    EXPECT_EQ(TxtLoader::getInstance()->getLocale(), 1u);

    TxtLoader::releaseInstance();
    // Overrides the fixture's English until the end of this test, then puts it back. It takes
    // effect because the old instance has been released.
    const LocaleEnvironment dutch { nullptr, "nl_NL.UTF-8", nullptr, nullptr };
    EXPECT_EQ(TxtLoader::getInstance()->getLocale(), 5u) << "a new instance detects again";
}

TEST_F(TxtLoaderSingletonTest, GettersGiveTheEmptyStringOutOfRange)
{
    TxtLoader* loader = TxtLoader::getInstance();
    constexpr unsigned int lastString = TxtLoader::stringCount - 1;
    EXPECT_EQ(loader->getString(lastString), "a" + juce::String(lastString));
    EXPECT_EQ(loader->getLang(11), juce::String::fromUTF8("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"));
    // Every platform sets the language in the program's own font, which :FONT_LINUX names.
    EXPECT_EQ(loader->getFont(11), "Noto Sans CJK JP");
    // Compares addresses: without an index getFont refers to the very string of the current
    // language, here 0.
    EXPECT_EQ(&loader->getFont(), &loader->getFont(0));

    for (unsigned int index : { lastString + 1, 0xFFFFFFFFu })
        EXPECT_TRUE(loader->getString(index).isEmpty()) << index;
    // 12 is the first index past the languages, and 0xFFFFFFFF is -1 as an unsigned number, which
    // a signed comparison would let through.
    for (unsigned int index : { 12u, 0xFFFFFFFFu })
    {
        EXPECT_TRUE(loader->getLang(index).isEmpty()) << index;
        EXPECT_TRUE(loader->getFont(index).isEmpty()) << index;
        EXPECT_FALSE(loader->isLocale(index)) << index;
    }
    for (unsigned int index = 0; index < (unsigned int) languageCount; ++index)
        EXPECT_TRUE(loader->isLocale(index)) << index;

    // The language before the call is 0, so falling back to English would look the same here as
    // leaving it alone.
    loader->setLocale(12);
    EXPECT_EQ(loader->getLocale(), 0u) << "an index out of range changes nothing";
}
} // namespace
