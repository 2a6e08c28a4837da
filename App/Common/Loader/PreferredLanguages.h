#pragma once

#include <juce_core/juce_core.h>

// The user's preferred languages, most preferred first, as canonical locale identifiers
// ("de_CH", "zh-Hant_TW"). Each platform reads its own system preference.
juce::StringArray preferredLanguages();
