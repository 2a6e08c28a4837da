#include "PreferredLanguages.h"

#include <windows.h>

#include <vector>

juce::StringArray preferredLanguages()
{
    // The user's display languages, most preferred first, as language tags ("ja-JP", "zh-TW")
    // in one buffer of zero-terminated names that ends with an empty one.
    ULONG count = 0;
    ULONG length = 0;
    if (!GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, nullptr, &length) || length == 0)
        return {};
    std::vector<wchar_t> buffer(length);
    if (!GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, buffer.data(), &length))
        return {};

    juce::StringArray names;
    for (const wchar_t* name = buffer.data(); *name != L'\0'; name += wcslen(name) + 1)
        names.add(juce::String(name));
    return canonicalLanguages(names);
}
