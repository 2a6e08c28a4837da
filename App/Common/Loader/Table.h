#pragma once

#include <juce_core/juce_core.h>

// The embedded resources, reached by index. Entries hold the addresses of the generated
// pointer and length symbols, so the tables are complete before any code runs.
struct ResourceEntry
{
    const char* const* pointer;
    const int* length;
};

struct LangList
{
    juce::String locale;
};

constexpr int languageCount = 12;
constexpr int imageCount = 1;

extern const ResourceEntry* ptextList;  // languageCount entries, by language index
extern const ResourceEntry* pimageList; // imageCount entries, by image index
extern const LangList* plangList;       // languageCount entries, by language index
