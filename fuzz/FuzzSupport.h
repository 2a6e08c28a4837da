#pragma once

#include <juce_core/juce_core.h>

#include <cstdio>
#include <cstdlib>

// A property every input must keep. A broken one ends the run like a crash, so libFuzzer
// keeps the input that broke it.
inline void require(bool holds, const char* property)
{
    if (holds)
        return;
    std::fprintf(stderr, "property broken: %s\n", property);
    std::abort();
}

// A folder of this process's own, made on first use and removed when the process ends
// normally (libFuzzer ends with exit() when its time is up).
inline const juce::File& scratchFolder()
{
    struct Folder
    {
        juce::File file = juce::File::getSpecialLocation(juce::File::tempDirectory)
                              .getNonexistentChildFile("krm-fuzz", "");
        Folder() { file.createDirectory(); }
        ~Folder() { file.deleteRecursively(); }
    };
    static const Folder folder;
    return folder.file;
}
