#pragma once

#include <cstdint>

// The layout of the update files that travel beside the program, and the rule that picks the
// model they serve. Free of the framework, so that a maker's build can check its update files
// with a small program before it compiles the framework (tools/updpack).
// Layout: a 32-byte header (19-byte identification text, version digits at bytes 19, 21 and
// 22), the body in 26-byte records, and the check value (CheckValue.h) of everything before it,
// low byte first.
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

// What the check of one image's file found: its record count (0 when it failed) and the
// header's version (-1 when the identification text did not match).
struct ImageFinding
{
    int records = 0;
    int version = -1;
};

struct ModelChoice
{
    int model = 0;
    int version = -1;
};

// The first model that has a positive version and at least one record. A model's version is the
// MAIN header's, or the USB header's when the MAIN header did not match.
ModelChoice chooseModel(const ImageFinding (&findings)[modelCount][imageCount]);
} // namespace UpdateFiles
