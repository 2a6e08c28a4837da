#pragma once

#include <juce_core/juce_core.h>

// The program draws every language in fonts of its own, which live in a folder beside it; it
// never asks Windows for a font of its own by name. The framework finds a face through Windows'
// font mapper, by family name and weight, and that mapper also knows the fonts a process has
// added for itself alone.
class PrivateFonts
{
public:
    // The name of the program's font folder, beside its executable.
    static constexpr const char* programFolderName = "fonts";

    // Adds every font file of `folder` (*.ttf, *.otf) for this process only: no other program
    // sees them, and they go with the process. Must run before the first text. False when the
    // folder holds no such file or one of them could not be added: the program would then draw
    // some language, or all, in blanks.
    static bool addPrivately(const juce::File& folder);
};
