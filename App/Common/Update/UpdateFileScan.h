#pragma once

#include "ByteSource.h"

#include <cstdint>
#include <string>
#include <vector>

namespace UpdateFiles
{
// The checks an update file must pass, in the order they are made; the first that fails is the
// verdict.
enum class Check
{
    passed,
    openable,       // it can be opened and is a regular file
    length,         // its length is one the format allows
    identification, // it opens with its model's and image's identification text
    readable,       // it can be read whole
    recordCount,    // it holds at least one record
    checkValue      // its trailer holds the check value of everything before it
};

// What one pass over an update file found.
struct Scan
{
    Check verdict = Check::openable;
    int64_t length = 0;
    uint16_t computed = 0; // the check value of everything before the trailer
    uint16_t stored = 0;   // the trailer's
};

// Reads an update file once, from start to end, and makes every check. `version` (may be null)
// takes the header's version as soon as the identification text matches, whatever the later
// checks say; `body` (may be null) takes the bytes between header and trailer. A file whose
// length is outside the format is not read at all.
Scan scanUpdateFile(ByteSource& source, const char* identification, int* version, std::vector<unsigned char>* body);

// The failing check in words, with what it found ("check value: ..."); empty when all passed.
std::string describeFailure(const Scan& scan, const char* identification);
} // namespace UpdateFiles
