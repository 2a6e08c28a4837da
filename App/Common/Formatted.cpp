/*
 * Checks a format's conversions against a list of argument kinds and, in a separate step that does
 * no checking, expands the format.
 */
#include "Formatted.h"

#include "PrintfString.h"

#include <cstdarg>
#include <cstring>

namespace
{
bool isIntConversion(char c)
{
    return c == 'd' || c == 'i';
}

bool matchesKind(char conversion, char kind)
{
    return kind == 's' ? conversion == 's' : isIntConversion(conversion);
}
} // namespace

bool placeholdersMatch(const char* format, const char* placeholders)
{
    const char* next = placeholders;
    for (const char* p = format; *p != '\0'; ++p)
    {
        if (*p != '%')
            continue;
        ++p;
        if (*p == '%')
            continue;
        // strchr also finds the terminating zero, so without the first test the scan would run
        // past the end of the format.
        while (*p != '\0' && std::strchr("-+ #0", *p) != nullptr)
            ++p;
        while (*p >= '0' && *p <= '9')
            ++p;
        if (*p == '.')
        {
            ++p;
            while (*p >= '0' && *p <= '9')
                ++p;
        }
        // A '%' at the very end, a '*' or a length modifier stops here and matches no kind: with
        // kind 'd', "%5.2d" passes but "%ld" fails at the 'l'.
        if (*next == '\0' || !matchesKind(*p, *next))
            return false;
        ++next;
    }
    return true;
}

juce::String formatUnchecked(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = vprintfString(format, args);
    va_end(args);
    return juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
}
