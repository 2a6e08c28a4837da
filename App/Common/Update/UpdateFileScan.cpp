#include "UpdateFileScan.h"

#include "CheckValue.h"
#include "UpdateFileFormat.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace UpdateFiles
{
namespace
{
// Update files are read through this much at a time: the check value needs every byte of a
// file, but never all of them at once.
constexpr int readChunkSize = 16384;

uint16_t littleEndian16(const unsigned char* bytes)
{
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

template <typename... Numbers>
std::string formatted(const char* format, Numbers... numbers)
{
    char text[160];
    std::snprintf(text, sizeof text, format, numbers...);
    return text;
}
} // namespace

Scan scanUpdateFile(ByteSource& source, const char* identification, int* version, std::vector<unsigned char>* body)
{
    Scan scan;
    // The length alone rules a file out, before a byte of it is read: validation takes no
    // longer than for the largest valid file, however large the file in the folder.
    const int64_t totalLength = source.totalLength();
    if (totalLength < minimumFileSize || totalLength > maximumFileSize)
    {
        scan.verdict = Check::length;
        scan.length = totalLength;
        return scan;
    }
    scan.length = totalLength;
    const int length = static_cast<int>(totalLength);
    const int checkedLength = length - trailerSize;

    // One pass: the first chunk holds the whole header (a chunk is larger than the smallest
    // file), the check value runs over everything but the last two bytes, which are kept.
    unsigned char chunk[readChunkSize];
    unsigned char trailer[trailerSize] = {};
    for (int position = 0; position < length;)
    {
        const int size = std::min(readChunkSize, length - position);
        if (source.read(chunk, size) != size)
        {
            scan.verdict = Check::readable;
            return scan;
        }
        if (position == 0)
        {
            if (std::memcmp(chunk, identification, identificationSize) != 0)
            {
                scan.verdict = Check::identification;
                return scan;
            }
            if (version != nullptr)
                *version = versionFromHeader(chunk);
        }
        const int checked = std::clamp(checkedLength - position, 0, size);
        scan.computed = calcCRC(chunk, checked, scan.computed);
        const int bodyStart = std::max(0, headerSize - position);
        if (body != nullptr && bodyStart < checked)
            body->insert(body->end(), chunk + bodyStart, chunk + checked);
        for (int i = checked; i < size; ++i)
            trailer[position + i - checkedLength] = chunk[i];
        position += size;
    }
    scan.stored = littleEndian16(trailer);
    if (recordCountFor(length) <= 0)
        scan.verdict = Check::recordCount;
    else if (scan.computed != scan.stored)
        scan.verdict = Check::checkValue;
    else
        scan.verdict = Check::passed;
    return scan;
}

std::string describeFailure(const Scan& scan, const char* identification)
{
    switch (scan.verdict)
    {
    case Check::passed:
        return {};
    case Check::openable:
        return "openable: it cannot be opened as a regular file";
    case Check::length:
        return formatted("length: %lld bytes, where an update file has %d to %d bytes",
                         static_cast<long long>(scan.length), minimumFileSize, maximumFileSize);
    case Check::identification:
        return std::string("identification: it does not open with \"") + identification + "\"";
    case Check::readable:
        return "readable: it could not be read whole";
    case Check::recordCount:
        return formatted("record count: its %lld bytes hold no record of %d bytes", static_cast<long long>(scan.length),
                         recordSize);
    case Check::checkValue:
        return formatted("check value: its trailer holds 0x%04X, its bytes give 0x%04X", unsigned { scan.stored },
                         unsigned { scan.computed });
    }
    return {};
}
} // namespace UpdateFiles
