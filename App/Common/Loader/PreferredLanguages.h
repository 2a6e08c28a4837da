#pragma once

#include <juce_core/juce_core.h>

// The user's preferred languages, most preferred first, as canonical locale identifiers
// ("de_CH", "zh-Hant_TW"). Each platform reads its own system preference (App/<platform>/Loader).
juce::StringArray preferredLanguages();

// The canonical form of POSIX locale names and language tags, in order: codeset and modifier
// dropped ("de_CH.UTF-8@euro" -> "de_CH"), "C", "POSIX" and empty names left out, and Chinese
// with a region given its script ("zh_TW" and "zh-TW" -> "zh-Hant_TW", "zh_CN" -> "zh-Hans_CN").
juce::StringArray canonicalLanguages(const juce::StringArray& names);
