#pragma once

#include "UpdateFileFormat.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <vector>

// The update files that travel beside the program: for each model one MAIN and one USB image
// (UpdateFileFormat.h), found in a folder, validated and read again before they are sent.
namespace UpdateFiles
{
// What validation saw of a valid file: enough to know it again when it is about to be sent.
// The body is kept whole, not summed up: a 16-bit check value is no fingerprint, and another
// file of the same length passes it once in 65536 tries, or always when made to.
struct Fingerprint
{
    int length = 0;
    uint16_t checkValue = 0;
    std::shared_ptr<const std::vector<unsigned char>> body; // shared, never changed: copies are cheap
};

struct Selection
{
    int model = 0;
    int updateVersion = -1;
    int recordCount[imageCount] = { 0, 0 };
    Fingerprint validated[imageCount];
};

// Validates all six files in `folder` and chooses the first model that has a positive
// version and at least one record.
Selection selectModel(const juce::File& folder);

// Whether anything in `folder` bears the name of an update file, valid or not: without any, the
// user is told where they were looked for rather than that one is wrong.
bool anyFilePresent(const juce::File& folder);

// The image's records, its body filled up with paddingByte to whole records, read again from
// its update file in `folder`: true only if the file is still the one validation saw (a
// regular file of the same length, the model's identification text, the same check value,
// which its bytes still give, and the same body byte for byte) and it was read whole.
bool loadImage(const juce::File& folder, int model, int image, const Fingerprint& validated,
               std::vector<unsigned char>& records);
} // namespace UpdateFiles

// Record count of a valid update file in `folder`, or 0 when it is missing, unreadable, not a
// regular file or invalid. `version` (may be null) is set to -1, then to the header's version as
// soon as the identification text matches, whatever the check value says; a file whose length
// is outside the format is not read at all. `fingerprint` (may be null) takes what loadImage
// needs to know a valid file again.
int checkUPD(const juce::File& folder, const char* fileName, const char* identification,
             int* version, UpdateFiles::Fingerprint* fingerprint = nullptr);
