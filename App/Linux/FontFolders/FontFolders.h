#pragma once

#include <juce_core/juce_core.h>

// The program draws every language in fonts of its own, which live in a folder beside it. The
// framework learns the fonts on Linux once, on the program's first text, by opening every font
// file in the folders of its scan path: by default the well over a hundred files of the folders
// that fonts.conf names. Pointed at the program's folder, it opens a handful and knows exactly
// the faces the program ships, whatever the system has installed.
class FontFolders
{
public:
    // The name of the program's font folder, beside its executable.
    static constexpr const char* programFolderName = "fonts";

    // Points the framework's one font scan at `folder`. Nothing changes when the user has set
    // the scan path (JUCE_FONT_PATH), when `folder` holds no font file the framework would take
    // (a copy of the program without its fonts: the whole scan then finds what the system has),
    // or when its path cannot be given to the framework. Must run before the first text and
    // before other threads start, as it sets an environment variable. True when it narrowed the
    // scan.
    static bool narrowScan(const juce::File& folder);
};
