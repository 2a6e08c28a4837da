#include "PreferredLanguages.h"

#include <cstdlib>
#include <cstring>

namespace
{
// The locale variables that name the language of messages, strongest first; the first one
// set is the user's language after the list in LANGUAGE.
const char* const localeVariables[] = { "LC_ALL", "LC_MESSAGES", "LANG" };

constexpr const char* regionSeparators = "_-";

// POSIX writes Chinese by region; the language list tells the two scripts apart.
struct ChineseRegion
{
    const char* region;
    const char* script;
};

const ChineseRegion chineseRegions[] = {
    { "TW", "zh-Hant" }, { "HK", "zh-Hant" }, { "MO", "zh-Hant" },
    { "CN", "zh-Hans" }, { "SG", "zh-Hans" },
};

// The variables are the user's and may hold malformed UTF-8: decoded character by character and
// encoded again, which the framework's plain UTF-8 conversion does not do (it sizes its copy by
// the decoded characters, then copies the raw bytes, and overruns the heap on such text).
juce::String decoded(const char* value)
{
    return juce::String(juce::CharPointer_UTF8(value), std::strlen(value));
}

juce::String canonicalLanguage(const juce::String& name)
{
    const juce::String locale = name.upToFirstOccurrenceOf(".", false, false)
                                    .upToFirstOccurrenceOf("@", false, false);
    // POSIX names put '_' before the region; "zh-TW", as tags write it, means the same.
    const int separator = locale.indexOfAnyOf(regionSeparators);
    const juce::String language = separator < 0 ? locale : locale.substring(0, separator);
    const juce::String region = separator < 0 ? juce::String() : locale.substring(separator + 1);
    if (language.equalsIgnoreCase("zh"))
        for (const ChineseRegion& chinese : chineseRegions)
            if (region.equalsIgnoreCase(chinese.region))
                return juce::String(chinese.script) + "_" + region;
    return locale;
}
} // namespace

juce::StringArray canonicalLanguages(const juce::StringArray& names)
{
    juce::StringArray canonical;
    for (const juce::String& name : names)
    {
        const juce::String identifier = canonicalLanguage(name);
        if (identifier.isNotEmpty() && identifier != "C" && identifier != "POSIX")
            canonical.add(identifier);
    }
    return canonical;
}

juce::StringArray preferredLanguages()
{
    juce::StringArray names;
    if (const char* language = std::getenv("LANGUAGE"))
        names.addTokens(decoded(language), ":", "");
    for (const char* variable : localeVariables)
    {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0')
        {
            names.add(decoded(value));
            break;
        }
    }
    return canonicalLanguages(names);
}
