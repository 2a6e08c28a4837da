#pragma once

#include <juce_core/juce_core.h>

// Cuts `file` to `length` bytes, or lengthens it with a hole that reads as zeros.
inline bool resizeFile(const juce::File& file, juce::int64 length)
{
    juce::FileOutputStream stream(file);
    return stream.openedOk() && stream.setPosition(length) && stream.truncate().wasOk();
}
