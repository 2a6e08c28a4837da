#include "PrintfString.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

TEST(PrintfString, FormatsAsPrintfDoes)
{
    EXPECT_EQ(printfString("%d-%s", 3, "1.2"), "3-1.2");
    EXPECT_EQ(printfString("/%04X:%04X.%04X", 3, 0x1209, 7), "/0003:1209.0007");
    EXPECT_EQ(printfString("%.3f %% of one core", 0.25), "0.250 % of one core");
    EXPECT_EQ(printfString("%s", ""), "");
}

TEST(PrintfString, TextIsAsLongAsItNeeds)
{
    const std::string line(5000, 'x'); // longer than any line the callers once had room for
    EXPECT_EQ(printfString("[%s] %d", line.c_str(), 42), "[" + line + "] 42");
}

// Windows' C library has no C.UTF-8 locale and writes a lone surrogate as nothing instead of
// failing: no format fails there that the program could pass.
#ifndef _WIN32
TEST(PrintfString, FailedFormattingGivesAnEmptyText)
{
    // A lone surrogate is no character in any locale, so it cannot be converted.
    const wchar_t unconvertible[] = { static_cast<wchar_t>(0xD800), 0 };
    for (const char* locale : { "C", "C.UTF-8" })
    {
        ASSERT_NE(std::setlocale(LC_ALL, locale), nullptr) << locale;
        EXPECT_EQ(printfString("before %ls after", unconvertible), "") << locale;
    }
    std::setlocale(LC_ALL, "C");
}
#endif
