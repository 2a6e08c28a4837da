// Formatting of the texts with placeholders, and the guard against translations whose
// placeholders do not match the arguments.
#include "Formatted.h"

#include <gtest/gtest.h>

TEST(Formatted, VersionsShowWholePartAndTwoDigitHundredths)
{
    struct Case
    {
        int version;
        const char* shown;
    };
    for (const auto& c : { Case { 102, "Ver. 1.02" }, Case { 5, "Ver. 0.05" }, Case { 1000, "Ver. 10.00" },
                           Case { 1234, "Ver. 12.34" }, Case { 0, "Ver. 0.00" } })
        EXPECT_EQ(formatted("Ver. %d.%02d", c.version / 100, c.version % 100), c.shown) << c.version;
}

TEST(Formatted, TextsAndArgumentsAreUtf8)
{
    EXPECT_EQ(formatted(u8"%sが接続されていません。", "KRM-A5"), juce::String::fromUTF8(u8"KRM-A5が接続されていません。"));
    EXPECT_EQ(formatted(u8"目前版本： %d.%02d版", 1, 5), juce::String::fromUTF8(u8"目前版本： 1.05版"));
    EXPECT_EQ(formatted("100%% of %s", "KRM-TIDE"), "100% of KRM-TIDE");
}

TEST(Formatted, TextThatLeavesTrailingArgumentsOutIsFormattedWithoutThem)
{
    // Some translations leave the model name out.
    EXPECT_EQ(formatted(u8"버전 업데이트 되었습니다.", "KRM-B5"), juce::String::fromUTF8(u8"버전 업데이트 되었습니다."));
    EXPECT_EQ(formatted("Version %d", 1, 2), "Version 1");
    EXPECT_EQ(formatted("Done 100%%", "KRM-A5"), "Done 100%");
}

TEST(Formatted, MismatchedPlaceholdersShowTheTextUnformatted)
{
    // Each of these would read an argument that is not there, or read one as the wrong type.
    for (const char* format : { "%s and %s", "%d", "Ver. %s.%02d", "%n", "%*d", "%1$s", "%ld", "%lld",
                                "%p", "%x", "50%", "%.*s", "%c" })
        EXPECT_EQ(formatted(format, "KRM-A5"), juce::String(format)) << format;
    for (const char* format : { "%s", "%d.%02d.%d", "%f", "%lu", "%d%" })
        EXPECT_EQ(formatted(format, 1, 2), juce::String(format)) << format;
    EXPECT_EQ(formatted("no arguments %s"), "no arguments %s");
}

TEST(Formatted, FlagsWidthAndPrecisionAreAccepted)
{
    EXPECT_EQ(formatted("[%-4d|%+d|% d|%05d|%.3d]", 7, 7, 7, 7, 7), "[7   |+7| 7|00007|007]");
    EXPECT_EQ(formatted("[%8s|%.3s|%i]", "KRM", "KRM-A5", 9), "[     KRM|KRM|9]");
}
