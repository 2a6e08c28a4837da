#include "PreferredLanguages.h"

namespace
{
// Both POSIX and the Windows language list write Chinese by region; the language table tells
// the two scripts apart.
struct ChineseRegion
{
    const char* region;
    const char* script;
};

const ChineseRegion chineseRegions[] = {
    { "TW", "zh-Hant" }, { "HK", "zh-Hant" }, { "MO", "zh-Hant" },
    { "CN", "zh-Hans" }, { "SG", "zh-Hans" },
};

// POSIX parts the language from the region with '_' ("zh_TW"), language tags with '-'
// ("zh-TW").
constexpr const char* regionSeparators = "_-";

juce::String canonicalLanguage(const juce::String& name)
{
    const juce::String locale = name.upToFirstOccurrenceOf(".", false, false)
                                    .upToFirstOccurrenceOf("@", false, false);
    const int separator = locale.indexOfAnyOf(regionSeparators);
    if (separator < 0 || !locale.substring(0, separator).equalsIgnoreCase("zh"))
        return locale;

    // Either way the region follows the script after '_', as in the language table.
    const juce::String region = locale.substring(separator + 1);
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
