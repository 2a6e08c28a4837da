#pragma once

#include <juce_core/juce_core.h>

// The framework learns the family of every font on Linux by opening each file in the folders
// that fonts.conf names, well over a hundred files, on the program's first text. fontconfig
// already knows where each family lives from its cache, so the scan can be pointed at the few
// folders that hold the program's own fonts. The framework then knows the same faces of those
// families as before, from the same files, unless fontconfig's own configuration adds a folder
// with another copy of one of them that fonts.conf alone does not name.
class FontFolders
{
public:
    // The families the framework picks its default sans-serif face from, first found first,
    // up to the Liberation Sans that the language files name: scanning their folders too keeps
    // that choice (the progress bar's text is set in it).
    static const juce::StringArray frameworkSansSerifChoices;

    // Every folder that holds a file of one of `families` or `optionalFamilies`, links resolved,
    // as fontconfig lists them. Empty when one of `families` has no file at all (the whole scan
    // then decides what is drawn in its place) or when a file's folder cannot be named.
    static juce::StringArray find(const juce::StringArray& families, const juce::StringArray& optionalFamilies = {});

    // Points the framework's scan at the folders of `families` and of the default sans-serif
    // choices found; nothing changes when the user has set the scan path (JUCE_FONT_PATH) or
    // find() comes back empty. Must run before the first text and before other threads start,
    // as it sets an environment variable. True when it narrowed the scan.
    static bool narrowScan(const juce::StringArray& families);
};
