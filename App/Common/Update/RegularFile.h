#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// Opens `file` for reading only if it is a regular file, and never waits to find out: a FIFO,
// a device or a folder under an update file's name gives null, as does a file that cannot be
// opened. The stream's total length is the file's length at the moment it was opened, known
// before any byte is read. Defined by the platform folder that is built.
std::unique_ptr<juce::InputStream> openRegularFile(const juce::File& file);
