#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

// The update files that travel beside the program: for each model one MAIN and one USB
// image. Layout: a 32-byte header (19-byte identification text, version digits at bytes 19,
// 21 and 22), the body in 26-byte records, and the check value (CheckValue.h) of everything
// before it, low byte first.
namespace UpdateFiles
{
constexpr int headerSize = 32;
constexpr int trailerSize = 2;
constexpr int recordSize = 26;
constexpr int identificationSize = 19;
constexpr int versionHundredsOffset = 19;
constexpr int versionTensOffset = 21;
constexpr int versionUnitsOffset = 22;
// The smallest file that holds the identification text and all three version digits.
constexpr int minimumFileSize = versionUnitsOffset + 1;
// CMD_BEGIN announces the record count in 16 bits; larger images cannot be sent intact.
constexpr int maxRecordCount = 0xFFFF;
// The longest file whose record count fits; its length alone rules out any longer file.
constexpr int maximumFileSize = headerSize + maxRecordCount * recordSize + trailerSize;
constexpr unsigned char paddingByte = 0xFF; // fills a partial last record

constexpr int modelCount = 3; // model numbers 1 .. 3; 0 means none
constexpr int imageCount = 2; // image index 0 MAIN, 1 USB
enum Image
{
    IMAGE_MAIN = 0,
    IMAGE_USB = 1
};

// File name and identification text of a model's image; null outside 1..3 and 0..1.
const char* fileName(int model, int image);
const char* identification(int model, int image);

// The record count of a body of `fileLength - header - trailer` bytes, rounded up.
int recordCountFor(int fileLength);
// Version number (123 is 1.23) from the three ASCII digits of a header.
int versionFromHeader(const unsigned char* header);

// What validation saw of a valid file: enough to know it again when it is about to be sent.
struct Fingerprint
{
    int length = 0;
    uint16_t checkValue = 0;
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
// which its bytes still give) and it was read whole.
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
