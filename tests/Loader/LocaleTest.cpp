/*
 * Follows the user's language settings to a language index. canonicalLanguages turns system names
 * into identifiers, TxtLoader::matchLocale picks the first identifier that an offered language
 * fits, and chkLocale does the whole from the environment variables. Index 0 stands both for
 * English and for finding nothing, which the matching cases have to work around. The detection
 * cases set the environment before they ask for the singleton, because it takes its language when
 * it is created, and release it after each case.
 */
#include "LocaleEnvironment.h"
#include "PreferredLanguages.h"
#include "TxtLoader.h"

#include <gtest/gtest.h>

namespace
{
// A list going in and the list that must come out. Order is kept but entries may vanish, so the
// two can differ in length.
struct CanonicalCase
{
    const char* name;
    juce::StringArray names;
    juce::StringArray expected;
};

void PrintTo(const CanonicalCase& c, std::ostream* os) { *os << c.name; }

// For "zh_TW.Big5" the codeset goes first, then the region TW adds the script and gives
// "zh-Hant_TW". The script follows a dash and the region an underscore, even where the input had a
// dash, and the region keeps its letter case. Names that need no script keep their own separator,
// as "en-US" does.
const CanonicalCase canonicalCases[] = {
    { "CodesetAndModifierDropped", { "de_CH.UTF-8@euro", "sr@latin", "fr.ISO-8859-1" }, { "de_CH", "sr", "fr" } },
    { "CAndPosixSkipped", { "C", "fr", "C.UTF-8", "POSIX", "", "de" }, { "fr", "de" } },
    { "TraditionalRegions", { "zh_TW.Big5", "zh_HK", "zh_MO.UTF-8" }, { "zh-Hant_TW", "zh-Hant_HK", "zh-Hant_MO" } },
    { "SimplifiedRegions", { "zh_CN.GB18030", "zh_SG" }, { "zh-Hans_CN", "zh-Hans_SG" } },
    { "ChineseIgnoresLetterCase", { "ZH_tw" }, { "zh-Hant_tw" } },
    { "BareOrOtherChineseUnchanged", { "zh", "zh_MY" }, { "zh", "zh_MY" } },
    { "RegionAfterADash", { "zh-TW", "zh-cn.UTF-8", "zh-HK@stroke" }, { "zh-Hant_TW", "zh-Hans_cn", "zh-Hant_HK" } },
    { "ScriptTagsUnchanged", { "zh-Hant-TW", "zh-Hans" }, { "zh-Hant-TW", "zh-Hans" } },
    // Windows lists language tags.
    { "WindowsTags", { "zh-MO", "zh-SG", "en-US", "pt-BR" }, { "zh-Hant_MO", "zh-Hans_SG", "en-US", "pt-BR" } },
};

class CanonicalTest : public testing::TestWithParam<CanonicalCase>
{
};

TEST_P(CanonicalTest, MakesIdentifiers)
{
    // Comparing the arrays checks order and letter case as well as contents.
    EXPECT_EQ(canonicalLanguages(GetParam().names), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(PreferredLanguages, CanonicalTest, testing::ValuesIn(canonicalCases),
                         [](const testing::TestParamInfo<CanonicalCase>& info) { return info.param.name; });

// The four variables as the user's session sets them; null is unset.
struct DetectionCase
{
    const char* name;
    // A colon-separated list of preferences, tried from left to right before the three locale
    // variables.
    const char* language;
    // Of this and the next two fields, the first that is neither null nor empty is used and the
    // others are ignored, even if it matches no language.
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    // The index of the language chosen, 0 when nothing matches.
    unsigned int expected;
};

void PrintTo(const DetectionCase& c, std::ostream* os) { *os << c.name; }

// In "LocaleAfterUnmatchedList" the list "sv" fits nothing, so LANG is tried and "nl_NL.UTF-8"
// gives 5. In "PosixIsSkipped" LC_ALL is set and therefore decides; its POSIX names no language,
// the German LC_MESSAGES is not consulted, and the result is 0.
const DetectionCase detectionCases[] = {
    { "SwissGermanThenFrench", "de_CH:fr", nullptr, nullptr, nullptr, 2 },
    { "BareChineseMatchesNothing", "zh:ja", nullptr, nullptr, nullptr, 11 },
    { "TaiwanThenEnglish", "zh_TW:en", nullptr, nullptr, nullptr, 9 },
    { "LetterCaseIgnored", "EN_us:fr", nullptr, nullptr, nullptr, 0 },
    { "NoLanguageOffered", "sv:fi", nullptr, nullptr, nullptr, 0 },
    { "EmptyList", "", "", "", "", 0 },
    { "Unset", nullptr, nullptr, nullptr, nullptr, 0 },
    { "CIsSkipped", "C:fr", nullptr, nullptr, nullptr, 1 },
    { "PosixIsSkipped", nullptr, "POSIX", "de_DE.UTF-8", nullptr, 0 },
    { "EmptyEntriesSkipped", "::ko_KR", nullptr, nullptr, nullptr, 10 },
    { "CodesetAndModifier", nullptr, nullptr, nullptr, "de_CH.UTF-8@euro", 2 },
    { "SimplifiedFromRegion", nullptr, nullptr, nullptr, "zh_CN.UTF-8", 8 },
    { "TraditionalFromHongKong", nullptr, nullptr, nullptr, "zh_HK.UTF-8", 9 },
    { "PortugueseVariant", "pt_BR", nullptr, nullptr, nullptr, 7 },
    { "LanguageListComesFirst", "ru", "ja_JP.UTF-8", nullptr, nullptr, 6 },
    { "LocaleAfterUnmatchedList", "sv", nullptr, nullptr, "nl_NL.UTF-8", 5 },
    { "LcAllBeatsTheOthers", nullptr, "ja_JP.UTF-8", "fr_FR.UTF-8", "de_DE.UTF-8", 11 },
    { "EmptyLcAllIsUnset", nullptr, "", "fr_FR.UTF-8", "de_DE.UTF-8", 1 },
    { "OnlyTheFirstSetLocaleCounts", nullptr, "sv_SE.UTF-8", "fr_FR.UTF-8", nullptr, 0 },
    { "LangAlone", nullptr, nullptr, nullptr, "it_IT.UTF-8", 4 },
    { "MalformedUtf8", "\xE0\x80\x81" "abcdef:ja", nullptr, nullptr, "\xC0\x80", 11 },
    { "KonkaniIsNotKorean", nullptr, nullptr, nullptr, "kok_IN.UTF-8", 0 },
    { "NorthFrisianIsNotFrench", "frr_DE", nullptr, nullptr, nullptr, 0 },
    { "KonkaniThenKorean", "kok_IN:ko_KR", nullptr, nullptr, nullptr, 10 },
    { "TaiwanWithADash", "zh-TW", nullptr, nullptr, nullptr, 9 },
};

class DetectionTest : public testing::TestWithParam<DetectionCase>
{
protected:
    // Without the release the next case would get the old instance, and getLocale would still
    // report the language of the case before.
    void TearDown() override { TxtLoader::releaseInstance(); }
};

TEST_P(DetectionTest, ChoosesTheFirstPreferredLanguageOffered)
{
    const DetectionCase& c = GetParam();
    // Has to stand before the first getInstance and live to the end of the test, as both the new
    // instance and chkLocale look at these variables.
    const LocaleEnvironment environment { c.language, c.lcAll, c.lcMessages, c.lang };
    EXPECT_EQ(TxtLoader::getInstance()->chkLocale(), c.expected);
    EXPECT_EQ(TxtLoader::getInstance()->getLocale(), c.expected) << "the instance starts in it";
}

INSTANTIATE_TEST_SUITE_P(TxtLoader, DetectionTest, testing::ValuesIn(detectionCases),
                         [](const testing::TestParamInfo<DetectionCase>& info) { return info.param.name; });

constexpr unsigned int portuguese = 7;
// Used in the table only; matchLocale returns an unsigned index and 0 when nothing fits.
constexpr int noLanguage = -1;

struct MatchCase
{
    const char* identifier;
    int expected; // a language index, or noLanguage
};

void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.identifier; }

// A language's identifier matches only up to where a subtag ends. The identifiers here are
// canonical ones, but a codeset's '.' and a modifier's '@' end a subtag too.
const MatchCase matchCases[] = {
    { "ja", 11 }, { "en-GB", 0 }, { "fr_CA", 1 }, { "de.UTF-8", 2 }, { "nl@euro", 5 },
    { "zh-Hant_TW", 9 }, { "zh-Hans-CN", 8 }, { "KO", 10 },
    { "kok_IN", noLanguage }, { "frr", noLanguage }, { "ita", noLanguage }, { "english", noLanguage },
    { "zh-Hantx", noLanguage }, { "ruX_RU", noLanguage },
};

class MatchTest : public testing::TestWithParam<MatchCase>
{
};

TEST_P(MatchTest, MatchesAtASubtagBoundaryOnly)
{
    // Portuguese behind it tells "matches nothing" apart from English.
    const MatchCase& c = GetParam();
    // "zh-Hant_TW" matches at once and gives 9. "frr" begins with "fr" but goes on with a letter,
    // so it is passed over and "pt" behind it gives 7.
    EXPECT_EQ(TxtLoader::matchLocale({ c.identifier, "pt" }), c.expected == noLanguage ? portuguese : (unsigned int) c.expected);
}

// No name generator here: identifiers such as "en-GB" hold characters that are not allowed in test
// names, so the cases are numbered.
INSTANTIATE_TEST_SUITE_P(TxtLoader, MatchTest, testing::ValuesIn(matchCases));

TEST(TxtLoaderMatch, LongIdentifiersAreComparedByTheirStart)
{
    // "sv" is not offered, then "ja" is followed by "_", which ends the subtag, and the rest of
    // the long identifier has no say.
    EXPECT_EQ(TxtLoader::matchLocale({ "sv", "ja_JP_with_a_long_tail_of_variants" }), 11u);
    EXPECT_EQ(TxtLoader::matchLocale({ "zh-Hans" }), 8u);
    EXPECT_EQ(TxtLoader::matchLocale({}), 0u);
}
} // namespace
