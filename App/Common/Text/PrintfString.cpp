/*
 * The variadic form wraps the va_list one, which sizes the string before filling it.
 */
#include "PrintfString.h"

#include <cstdio>

std::string printfString(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = vprintfString(format, args);
    va_end(args);
    return text;
}

std::string vprintfString(const char* format, va_list args)
{
    // Once to learn the length, once to write.
    va_list measuring;
    // Measuring uses up its va_list, so it takes a copy and leaves args for the write.
    va_copy(measuring, args);
    const int length = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    if (length < 0)
        return {};
    std::string text(static_cast<size_t>(length), '\0');
    // For "abc", size 3, the fourth byte is the string's own terminator.
    if (std::vsnprintf(text.data(), text.size() + 1, format, args) != length)
        return {};
    return text;
}
