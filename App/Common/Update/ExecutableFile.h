#pragma once

#include <juce_core/juce_core.h>

// The running program's own file as the system knows it, links resolved, however it was
// started: by its path, by a bare name found through PATH, through a link, from a desktop
// entry, from any working folder. Its folder holds the update files. Each platform asks its
// own system; an empty File when the system cannot tell.
juce::File getExecutableFile();
