/*
 * Checks the embedded language files and resource tables against expected contents. The content
 * tests read entries through TxtLoader::Load, while the layout tests split the raw bytes
 * themselves, because the loader also accepts other line ends and would hide such differences. A
 * language's index is the key throughout: the same number selects its text, its locale, its name
 * and its fonts, with English at 0 as the reference for the translations. The placeholder helpers
 * are first tried on made-up strings and then applied to each translation.
 */
#include "Binary.h"
#include "Table.h"
#include "TxtLoader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Marks slots that Load has not written. An empty string would not do, as entry 0 of a language is
// empty.
const juce::String unset = "<unset>";

// Every entry of `section`, read with room for one more than the files should hold, so that
// an extra entry shows.
std::vector<juce::String> entries(const char* const* text, const int* length,
                                  TxtLoader::FlgTable section, int expected)
{
    // With 12 entries expected there are 13 slots. A file with 13 or more entries fills them all,
    // and the caller's size check then fails.
    std::vector<juce::String> dest((size_t) expected + 1, unset);
    TxtLoader::Load(text, length, section, dest.data(), expected + 1);
    // Drops unwritten slots from the end only, so the size of the result is the number of entries
    // read: 10 entries in a file that should hold 12 give a size of 10.
    while (!dest.empty() && dest.back() == unset)
        dest.pop_back();
    return dest;
}

// Reads one language's strings from its own file. `language` indexes ptextList unchecked and must
// be from 0 to languageCount - 1.
std::vector<juce::String> languageEntries(int language)
{
    return entries(ptextList[language].pointer, ptextList[language].length, TxtLoader::FLG_STR,
                   TxtLoader::stringCount);
}

// The font and language-name sections share one file and hold one entry per language, hence
// languageCount.
std::vector<juce::String> sharedEntries(TxtLoader::FlgTable section)
{
    return entries(&language_txt_pointer, &language_txt_length, section, languageCount);
}

// Every CR is followed by an LF and every LF follows a CR.
bool crLfThroughout(const std::string& text)
{
    // A CR as the last character and an LF as the first are both errors. "a\r\n" passes, "\n\r"
    // fails at its first character, and an empty text passes.
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))
            return false;
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            return false;
    }
    return true;
}

// The lines of a CR LF text; the text must end with a line end.
std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t at = 0;
    // Blank lines are kept as empty strings, so an index in the result is a line number counted
    // from 0. "a\r\n\r\nb\r\n" gives "a", "" and "b", and `at` ends at 8, the size of the text.
    for (size_t end = text.find("\r\n"); end != std::string::npos; end = text.find("\r\n", at))
    {
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    // A remainder is reported as a failure but is not added to the lines.
    EXPECT_EQ(at, text.size()) << "text after the last line end";
    return lines;
}

bool isEntryLine(const std::string& line)
{
    // The length check keeps a lone quote from counting as both the opening and the closing one.
    return line.size() >= 2 && line.front() == '"' && line.back() == '"';
}

// The printf conversions of a format, in order ("%s", "%d", "%02d"); "%%" is no conversion.
std::vector<std::string> conversions(const juce::String& text)
{
    // Searching bytes is sound here: in UTF-8 the bytes of a multi-byte character are 0x80 or
    // above, so '%' cannot turn up inside one.
    const std::string format = text.toStdString();
    std::vector<std::string> found;
    for (size_t i = 0; i < format.size(); ++i)
    {
        if (format[i] != '%')
            continue;
        // Skips flags, width, precision and length modifiers to reach the conversion letter. In
        // "%02d" it passes "0" and "2" and stops at "d", so all four characters are stored.
        const size_t end = format.find_first_not_of("0123456789.-+ #lh", i + 1);
        // A percent sign with no letter after it is kept as a conversion, so that a stray one
        // makes the comparison with the English text fail.
        if (end == std::string::npos)
        {
            found.push_back(format.substr(i));
            break;
        }
        if (format[end] != '%')
            found.push_back(format.substr(i, end - i + 1));
        // Continues behind the letter. For "%%" this also steps over the second percent sign,
        // which would otherwise be taken as the start of a new conversion.
        i = end;
    }
    return found;
}

// A translation fills the same arguments as its English text; it may leave out a lone model
// name, as the arguments after the last conversion are ignored.
bool placeholdersFit(const juce::String& english, const juce::String& translation)
{
    const std::vector<std::string> wanted = conversions(english);
    const std::vector<std::string> given = conversions(translation);
    // The order counts, because printf takes its arguments by position. Leaving everything out is
    // accepted for a single "%s" only: a translation of "Ver. %d.%02d" without conversions fails,
    // as two were wanted.
    return given == wanted || (given.empty() && wanted == std::vector<std::string> { "%s" });
}

TEST(Placeholders, CheckRejectsWhatWouldBreakFormatting)
{
    EXPECT_TRUE(placeholdersFit("Your %s here", "%s ici"));
    EXPECT_TRUE(placeholdersFit("Your %s here", "ici"));
    EXPECT_TRUE(placeholdersFit("Ver. %d.%02d", "%d.%02d版"));
    EXPECT_TRUE(placeholdersFit("100%% of %s", "%s: 100%%"));
    EXPECT_FALSE(placeholdersFit("Your %s here", "%d ici"));
    EXPECT_FALSE(placeholdersFit("Your %s here", "%s %s"));
    EXPECT_FALSE(placeholdersFit("Ver. %d.%02d", "%d"));
    EXPECT_FALSE(placeholdersFit("Ver. %d.%02d", "%02d.%d"));
    // The lone percent sign is found as the conversion "%", while "Done." has none.
    EXPECT_FALSE(placeholdersFit("Done.", "100%"));
}

// The position in this array is the entry's index in the file. Adjacent literals without a comma
// join into one entry, as in the two long texts; a comma lost elsewhere would shift all later
// entries and leave a null pointer at the end.
const char* const englishTexts[TxtLoader::stringCount] = {
    "",
    "KRM",
    "KRM-A5",
    "KRM-B5",
    "KRM-TIDE",
    "Updater Program",
    "OK",
    "Start",
    "Cancel",
    "Close",
    "Language Selections",
    "Please select a language.",
    "There is an error in the update file.",
    "Your %s is not connected.",
    "Updates the version of your %s firmware.",
    "Current Version: Ver. %d.%02d",
    "Update Version: Ver. %d.%02d",
    "Updating your %s firmware.",
    "Please wait for a few moments until the update process is complete.",
    "The update of your version of the %s firmware is now complete.",
    "An error has occurred.",
    "It was not possible to update the program.",
    "It is plugged in, but you have no permission to use it. Install the krm-updater package or its udev rule, "
    "then plug the controller in again.",
    "It is plugged in, but another program is using it. Close that program; the controller will connect as soon as "
    "it is free.",
    "No update files were found in this folder:",
};

TEST(LanguageFiles, EnglishIsTheStringTable)
{
    const std::vector<juce::String> english = languageEntries(0);
    // Stops the test on a wrong size, since the loop below indexes up to stringCount - 1.
    ASSERT_EQ(english.size(), (size_t) TxtLoader::stringCount);
    for (int i = 0; i < TxtLoader::stringCount; ++i)
        EXPECT_EQ(english[(size_t) i], englishTexts[i]) << "entry " << i;
}

// The parameter is a language index. English is included and is then compared with itself.
class LanguageFileTest : public testing::TestWithParam<int>
{
};

TEST_P(LanguageFileTest, HoldsEveryEntryWithFittingPlaceholders)
{
    const std::vector<juce::String> english = languageEntries(0);
    const std::vector<juce::String> texts = languageEntries(GetParam());
    // Must come before the indexing below, which would run past the end of a short file's entries.
    ASSERT_EQ(texts.size(), (size_t) TxtLoader::stringCount);
    EXPECT_TRUE(texts[0].isEmpty());
    for (size_t i = 1; i <= 4; ++i)
        EXPECT_EQ(texts[i], english[i]) << "model names are never translated";
    for (size_t i = 0; i < texts.size(); ++i)
    {
        // Entry 0 is the one entry that may be empty, and it has to be, as checked above.
        EXPECT_TRUE(texts[i].isNotEmpty() || i == 0) << "entry " << i;
        EXPECT_TRUE(placeholdersFit(english[i], texts[i])) << "entry " << i << ": " << texts[i];
    }
}

// The shipped layout: the byte-order mark alone, ":STR", a blank line, entry 0, a blank line,
// entries 1 to 24, a blank line, ":EOF"; every line ends in CR LF.
TEST_P(LanguageFileTest, KeepsTheShippedLayout)
{
    // Built from pointer and length, not up to the first zero byte, so a zero inside the file
    // would stay in the text and be noticed.
    const std::string text(*ptextList[GetParam()].pointer, (size_t) *ptextList[GetParam()].length);
    EXPECT_TRUE(crLfThroughout(text));
    const std::vector<std::string> lines = splitLines(text);
    const size_t lastEntryLine = 5 + TxtLoader::stringCount - 2;
    ASSERT_EQ(lines.size(), lastEntryLine + 3);
    EXPECT_EQ(lines[0], "\xEF\xBB\xBF");
    EXPECT_EQ(lines[1], ":STR");
    EXPECT_EQ(lines[3], "\"\"");
    // The casts give all elements one type, without which the braced list could not be deduced.
    for (size_t blank : { (size_t) 2, (size_t) 4, lastEntryLine + 1 })
        EXPECT_TRUE(lines[blank].empty()) << "line " << blank;
    for (size_t entry = 5; entry <= lastEntryLine; ++entry)
        EXPECT_TRUE(isEntryLine(lines[entry])) << "line " << entry;
    EXPECT_EQ(lines[lastEntryLine + 2], ":EOF");
}

// The end of testing::Range is exclusive, so the indices run from 0 to languageCount - 1.
INSTANTIATE_TEST_SUITE_P(LanguageFiles, LanguageFileTest, testing::Range(0, languageCount));

TEST(LanguageFiles, TellingRowsOfTheTranslations)
{
    // Non-ASCII text goes through fromUTF8, because juce::String's constructor from a plain char
    // pointer expects ASCII.
    EXPECT_EQ(languageEntries(11)[15], juce::String::fromUTF8("\xE7\x8F\xBE\xE5\x9C\xA8\xE3\x81\xAE\xE3\x83\x90\xE3\x83\xBC\xE3\x82\xB8\xE3\x83\xA7\xE3\x83\xB3\xE3\x80\x80\xEF\xBC\x9A\xE3\x80\x80Ver%d.%02d"));
    EXPECT_EQ(languageEntries(9)[15], juce::String::fromUTF8("\xE7\x9B\xAE\xE5\x89\x8D\xE7\x89\x88\xE6\x9C\xAC\xEF\xBC\x9A %d.%02d\xE7\x89\x88"));
    EXPECT_EQ(languageEntries(10)[19], juce::String::fromUTF8("\xEB\xB2\x84\xEC\xA0\x84 \xEC\x97\x85\xEB\x8D\xB0\xEC\x9D\xB4\xED\x8A\xB8 \xEB\x90\x98\xEC\x97\x88\xEC\x8A\xB5\xEB\x8B\x88\xEB\x8B\xA4."));
    // This is the omission that placeholdersFit allows: the English entry 19 has a single "%s".
    EXPECT_TRUE(conversions(languageEntries(7)[19]).empty()) << "Portuguese 19 names no model";
}

// French sets a space before a colon; a breakable one would let the colon wrap onto a line of
// its own when the line is squeezed.
TEST(LanguageFiles, FrenchColonsKeepToTheirWord)
{
    constexpr juce::juce_wchar noBreakSpace = 0x00A0;
    constexpr int french = 1;
    int colons = 0;
    for (const auto& text : languageEntries(french))
        for (int at = text.indexOfChar(':'); at >= 0; at = text.indexOfChar(at + 1, ':'))
        {
            ++colons;
            // A colon at the very start has nothing before it; the 0 used then differs from the
            // no-break space, so it fails too.
            EXPECT_EQ(at > 0 ? text[at - 1] : 0, noBreakSpace) << text;
        }
    // Without this the test would pass on a file that gave no colons at all.
    EXPECT_GT(colons, 0);
}

TEST(LanguageFiles, SharedFileNamesFontsAndLanguages)
{
    // "Fran\xC3\xA7" is split from "ais" because a hex escape takes in as many hex digits as
    // follow, and "a" is one.
    const char* const names[languageCount] = {
        "English", "Fran\xC3\xA7" "ais", "Deutsch", "Espa\xC3\xB1ol", "Italiano", "Nederlands",
        "\xD0\xA0\xD1\x83\xD1\x81\xD1\x81\xD0\xBA\xD0\xB8\xD0\xB9", "Portugu\xC3\xAAs",
        "\xE7\xAE\x80\xE4\xBD\x93\xE4\xB8\xAD\xE6\x96\x87", "\xE7\xB9\x81\xE9\xAB\x94\xE4\xB8\xAD\xE6\x96\x87",
        "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",
    };
    const char* const macFonts[languageCount] = {
        "Arial", "Arial", "Arial", "Arial", "Arial", "Arial", "Helvetica Neue", "Arial",
        "Heiti SC", "Heiti TC", "AppleGothic Regular", "Hiragino Maru Gothic Pro W4",
    };
    const char* const windowsFonts[languageCount] = {
        "Arial", "Arial", "Arial", "Arial", "Arial", "Arial", "Arial", "Arial",
        "SimHei", "SimHei", "BatangChe", "MS UI Gothic",
    };
    const std::vector<juce::String> lang = sharedEntries(TxtLoader::FLG_LANG);
    const std::vector<juce::String> windows = sharedEntries(TxtLoader::FLG_FONT_WIN);
    const std::vector<juce::String> mac = sharedEntries(TxtLoader::FLG_FONT_MAC);
    const std::vector<juce::String> linuxFonts = sharedEntries(TxtLoader::FLG_FONT_LINUX);
    // The four sizes are asserted first because the loop indexes all four lists with the same
    // number.
    ASSERT_EQ(lang.size(), (size_t) languageCount);
    ASSERT_EQ(windows.size(), (size_t) languageCount);
    ASSERT_EQ(mac.size(), (size_t) languageCount);
    ASSERT_EQ(linuxFonts.size(), (size_t) languageCount);
    for (size_t i = 0; i < (size_t) languageCount; ++i)
    {
        EXPECT_EQ(lang[i], juce::String::fromUTF8(names[i])) << i;
        EXPECT_EQ(windows[i], windowsFonts[i]) << i;
        EXPECT_EQ(mac[i], macFonts[i]) << i;
        // For Linux a name has to be there, but no particular font is demanded.
        EXPECT_TRUE(linuxFonts[i].isNotEmpty()) << i;
    }
}

// The byte-order mark alone, then per section its header, a blank line, twelve entries and
// a blank line, then ":EOF"; every line ends in CR LF.
TEST(LanguageFiles, SharedFileKeepsTheShippedLayout)
{
    const std::string text(language_txt_pointer, (size_t) language_txt_length);
    EXPECT_TRUE(crLfThroughout(text));
    const std::vector<std::string> lines = splitLines(text);
    // Header, blank line, 12 entries and blank line make 15 lines. Four sections with the
    // byte-order mark before and ":EOF" after them give 1 + 4 * 15 + 1 = 62.
    const size_t sectionLines = 1 + 1 + languageCount + 1;
    ASSERT_EQ(lines.size(), 1 + 4 * sectionLines + 1);
    EXPECT_EQ(lines[0], "\xEF\xBB\xBF");
    size_t at = 1;
    // This order is part of the layout being checked, although the loader finds a section by its
    // header.
    for (const char* header : { ":FONT_WIN", ":FONT_MAC", ":LANG", ":FONT_LINUX" })
    {
        EXPECT_EQ(lines[at], header);
        EXPECT_TRUE(lines[at + 1].empty()) << header;
        for (size_t entry = at + 2; entry < at + 2 + languageCount; ++entry)
            EXPECT_TRUE(isEntryLine(lines[entry])) << header << " line " << entry;
        EXPECT_TRUE(lines[at + sectionLines - 1].empty()) << header;
        at += sectionLines;
    }
    EXPECT_EQ(lines[at], ":EOF");
}

TEST(Resources, TablesReachEveryResource)
{
    const char* const locales[languageCount] = { "en", "fr", "de", "es", "it", "nl", "ru", "pt", "zh-Hans", "zh-Hant", "ko", "ja" };
    for (int i = 0; i < languageCount; ++i)
    {
        EXPECT_EQ(plangList[i].locale, locales[i]);
        ASSERT_GT(*ptextList[i].length, 0);
        // Reads one byte past the stated length: the terminating zero must exist but is not
        // counted.
        EXPECT_EQ((*ptextList[i].pointer)[*ptextList[i].length], '\0') << "zero byte after text " << i;
    }
    EXPECT_EQ(language_txt_pointer[language_txt_length], '\0');
    EXPECT_EQ(std::string(*pimageList[0].pointer, 4), "\x89PNG");
    EXPECT_GT(*pimageList[0].length, 0);
}
} // namespace
