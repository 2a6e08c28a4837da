#include "PreferredLanguages.h"

#include <cstdlib>

namespace
{
// The locale variables that name the language of messages, strongest first; the first one
// set is the user's language after the list in LANGUAGE.
const char* const localeVariables[] = { "LC_ALL", "LC_MESSAGES", "LANG" };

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

juce::String canonicalLanguage(const juce::String& name)
{
    const juce::String locale = name.upToFirstOccurrenceOf(".", false, false)
                                    .upToFirstOccurrenceOf("@", false, false);
    const juce::String language = locale.upToFirstOccurrenceOf("_", false, false);
    const juce::String region = locale.fromFirstOccurrenceOf("_", false, false);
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
    names.addTokens(juce::String::fromUTF8(std::getenv("LANGUAGE")), ":", "");
    for (const char* variable : localeVariables)
    {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0')
        {
            names.add(juce::String::fromUTF8(value));
            break;
        }
    }
    return canonicalLanguages(names);
}
