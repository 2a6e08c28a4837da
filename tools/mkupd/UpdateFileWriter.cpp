/*
 * Lays out an update file in memory as header, body and checksum trailer, and can save it or take
 * the body out again. The bodies come from a seeded generator, so the same arguments give the same
 * bytes on each run.
 */
#include "UpdateFileWriter.h"

#include "CheckValue.h"
#include "DemoMarker.h"
#include "Report.h"
#include "UpdateFiles.h"

#include <algorithm>
#include <cstring>

namespace UpdateFileWriter
{
std::vector<uint8_t> build(int model, int image, int version, const std::vector<uint8_t>& body)
{
    using namespace UpdateFiles;
    std::vector<uint8_t> file(headerSize, 0);
    std::memcpy(file.data(), identification(model, image), identificationSize);
    // Each digit is cut out by division and remainder: 123 gives '1', '2' and '3', and 7 gives
    // "0.07".
    file[versionHundredsOffset] = static_cast<uint8_t>('0' + version / 100 % 10);
    file[versionHundredsOffset + 1] = '.'; // between the hundreds and the tens digit
    file[versionTensOffset] = static_cast<uint8_t>('0' + version / 10 % 10);
    file[versionUnitsOffset] = static_cast<uint8_t>('0' + version % 10);
    file.insert(file.end(), body.begin(), body.end());
    // Taken before the trailer is added, so the checksum covers the header and the body but not
    // itself.
    const uint16_t crc = calcCRC(file.data(), static_cast<int>(file.size()));
    file.resize(file.size() + trailerSize);
    Report::putLittleEndian16(file.data() + file.size() - trailerSize, crc);
    return file;
}

std::vector<uint8_t> sampleBody(int records, uint32_t seed)
{
    std::vector<uint8_t> body(static_cast<size_t>(records) * UpdateFiles::recordSize);
    // Unsigned arithmetic wraps, and the odd multiplier keeps different seeds at different
    // starting states.
    uint32_t state = seed * 2654435761u + 1u;
    for (auto& byte : body)
    {
        state = state * 1664525u + 1013904223u; // a plain LCG: reproducible, not random
        // The top byte is used because the low bits of such a generator repeat after short cycles.
        byte = static_cast<uint8_t>(state >> 24);
    }
    return body;
}

std::vector<uint8_t> demoBody(int records, uint32_t seed)
{
    const size_t markerSize = std::strlen(DemoFirmware::marker);
    // Rounds up, so a partly filled last record counts as a whole one.
    const int markerRecords = static_cast<int>((markerSize + UpdateFiles::recordSize - 1) / UpdateFiles::recordSize);
    std::vector<uint8_t> body = sampleBody(std::max(records, markerRecords), seed);
    // Overwrites the first sample bytes without a terminating zero; the body's length stays the
    // same.
    std::memcpy(body.data(), DemoFirmware::marker, markerSize);
    return body;
}

bool write(const juce::File& folder, int model, int image, int version,
           const std::vector<uint8_t>& body)
{
    const std::vector<uint8_t> file = build(model, image, version, body);
    return folder.getChildFile(UpdateFiles::fileName(model, image))
        .replaceWithData(file.data(), file.size());
}

std::vector<uint8_t> bodyOf(const std::vector<uint8_t>& file)
{
    using namespace UpdateFiles;
    // Too short to hold both header and trailer: the iterators below would cross.
    if (file.size() < static_cast<size_t>(headerSize + trailerSize))
        return {};
    return std::vector<uint8_t>(file.begin() + headerSize, file.end() - trailerSize);
}
} // namespace UpdateFileWriter
