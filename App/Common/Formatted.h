#pragma once

#include <juce_core/juce_core.h>

// printf-style formatting of the screen texts. The format strings are translations, data that
// the compiler cannot check against the arguments; a conversion that reads an argument that is
// not there would crash the program. So `formatted` takes the placeholders from the types of
// its arguments and formats only a text whose conversions read, in order, at most those
// arguments and each of the matching kind. A translation may leave trailing arguments out
// (some leave the model name out); any other text is returned unformatted.

// The conversion kind that reads an argument of type T: 's' a UTF-8 text, 'd' an int. Only
// the argument types of the texts exist; any other type does not compile.
template <typename T>
struct Placeholder;
template <>
struct Placeholder<const char*>
{
    static constexpr char kind = 's';
};
template <>
struct Placeholder<int>
{
    static constexpr char kind = 'd';
};

// Whether every conversion of `format` matches, in order, the kinds listed in `placeholders`
// ("%%" reads nothing); flags, width and precision are allowed, '*', '$' and length modifiers
// are not.
bool placeholdersMatch(const char* format, const char* placeholders);

// Formats with printfString and decodes the result as UTF-8; empty if formatting fails. The
// caller guarantees that the arguments match the format.
juce::String formatUnchecked(const char* format, ...);

template <typename... Args>
juce::String formatted(const char* format, Args... args)
{
    const char placeholders[] = { Placeholder<Args>::kind..., '\0' };
    if (!placeholdersMatch(format, placeholders))
        return juce::String::fromUTF8(format);
    return formatUnchecked(format, args...);
}
