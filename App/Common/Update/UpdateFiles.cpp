#include "UpdateFiles.h"

#include "CheckValue.h"
#include "RegularFile.h"
#include "Report.h"

#include <algorithm>
#include <cstring>

namespace UpdateFiles
{
namespace
{
struct FileEntry
{
    const char* name;
    const char* identification;
};

// By model (1..3) and image (MAIN, USB).
constexpr FileEntry files[modelCount][imageCount] = {
    { { "KMA5MAIN.UPD", "KRM-A5 MAIN     Ver" }, { "KMA5USB.UPD", "KRM-A5 USB      Ver" } },
    { { "KMB5MAIN.UPD", "KRM-B5 MAIN     Ver" }, { "KMB5USB.UPD", "KRM-B5 USB      Ver" } },
    { { "KRM-TIDE_MAIN.UPD", "KRM-TIDE MAIN   Ver" }, { "KRM-TIDE_USB.UPD", "KRM-TIDE USB    Ver" } },
};

const FileEntry* entry(int model, int image)
{
    if (model < 1 || model > modelCount || image < 0 || image >= imageCount)
        return nullptr;
    return &files[model - 1][image];
}
} // namespace

const char* fileName(int model, int image)
{
    const FileEntry* e = entry(model, image);
    return e != nullptr ? e->name : nullptr;
}

const char* identification(int model, int image)
{
    const FileEntry* e = entry(model, image);
    return e != nullptr ? e->identification : nullptr;
}

int recordCountFor(int fileLength)
{
    return (fileLength - headerSize - trailerSize + recordSize - 1) / recordSize;
}

int versionFromHeader(const unsigned char* header)
{
    return 100 * (header[versionHundredsOffset] - '0') + 10 * (header[versionTensOffset] - '0')
           + (header[versionUnitsOffset] - '0');
}

Selection selectModel(const juce::File& folder)
{
    struct Candidate
    {
        int version = -1;
        int records[imageCount] = { 0, 0 };
        Fingerprint files[imageCount];
    };
    Candidate candidates[modelCount];

    // Every file is validated before anything is decided.
    for (int model = 1; model <= modelCount; ++model)
    {
        Candidate& c = candidates[model - 1];
        c.records[IMAGE_MAIN] = checkUPD(folder, fileName(model, IMAGE_MAIN),
                                         identification(model, IMAGE_MAIN), &c.version, &c.files[IMAGE_MAIN]);
        // The USB header supplies the version only when the MAIN header did not match.
        c.records[IMAGE_USB] = checkUPD(folder, fileName(model, IMAGE_USB),
                                        identification(model, IMAGE_USB),
                                        c.version < 0 ? &c.version : nullptr, &c.files[IMAGE_USB]);
    }

    Selection selection;
    for (int model = 1; model <= modelCount; ++model)
    {
        const Candidate& c = candidates[model - 1];
        if (c.version > 0 && c.records[IMAGE_MAIN] + c.records[IMAGE_USB] > 0)
        {
            selection.model = model;
            selection.updateVersion = c.version;
            for (int image = 0; image < imageCount; ++image)
            {
                selection.recordCount[image] = c.records[image];
                selection.validated[image] = c.files[image];
            }
            break;
        }
    }
    return selection;
}

bool anyFilePresent(const juce::File& folder)
{
    for (const auto& model : files)
        for (const auto& file : model)
            if (folder.getChildFile(file.name).exists())
                return true;
    return false;
}
} // namespace UpdateFiles

namespace
{
// Update files are read through this much at a time: the check value needs every byte of a
// file, but never all of them at once.
constexpr int readChunkSize = 16384;

// What one pass over an update file found.
struct Scan
{
    int length = 0;
    uint16_t computed = 0; // the check value of everything before the trailer
    uint16_t stored = 0;   // the trailer's
};

// Reads an update file once, from start to end. `version` (may be null) takes the header's
// version as soon as the identification text matches; `body` (may be null) takes the bytes
// between header and trailer. False when the file is not a regular file, its length is outside
// the format, it cannot be read whole or it is not identified.
bool scanFile(const juce::File& file, const char* identification, int* version,
              std::vector<unsigned char>* body, Scan& scan)
{
    using namespace UpdateFiles;
    const auto stream = openRegularFile(file);
    if (stream == nullptr)
        return false;

    // The length alone rules a file out, before a byte of it is read: validation takes no
    // longer than for the largest valid file, however large the file in the folder.
    const juce::int64 totalLength = stream->getTotalLength();
    if (totalLength < minimumFileSize || totalLength > maximumFileSize)
        return false;
    scan.length = static_cast<int>(totalLength);
    const int checkedLength = scan.length - trailerSize;

    // One pass: the first chunk holds the whole header (a chunk is larger than the smallest
    // file), the check value runs over everything but the last two bytes, which are kept.
    unsigned char chunk[readChunkSize];
    unsigned char trailer[trailerSize] = {};
    for (int position = 0; position < scan.length;)
    {
        const int size = std::min(readChunkSize, scan.length - position);
        if (stream->read(chunk, size) != size)
            return false;
        if (position == 0)
        {
            if (std::memcmp(chunk, identification, identificationSize) != 0)
                return false;
            if (version != nullptr)
                *version = versionFromHeader(chunk);
        }
        const int checked = juce::jlimit(0, size, checkedLength - position);
        scan.computed = calcCRC(chunk, checked, scan.computed);
        const int bodyStart = std::max(0, headerSize - position);
        if (body != nullptr && bodyStart < checked)
            body->insert(body->end(), chunk + bodyStart, chunk + checked);
        for (int i = checked; i < size; ++i)
            trailer[position + i - checkedLength] = chunk[i];
        position += size;
    }
    scan.stored = static_cast<uint16_t>(Report::getLittleEndian16(trailer));
    return true;
}
} // namespace

int checkUPD(const juce::File& folder, const char* fileName, const char* identification,
             int* version, UpdateFiles::Fingerprint* fingerprint)
{
    if (version != nullptr)
        *version = -1;

    Scan scan;
    if (!scanFile(folder.getChildFile(fileName), identification, version, nullptr, scan)
        || scan.computed != scan.stored)
        return 0;
    if (fingerprint != nullptr)
        *fingerprint = { scan.length, scan.stored };
    return UpdateFiles::recordCountFor(scan.length);
}

bool UpdateFiles::loadImage(const juce::File& folder, int model, int image, const Fingerprint& validated,
                            std::vector<unsigned char>& records)
{
    records.clear();
    const char* name = fileName(model, image);
    Scan scan;
    if (name == nullptr || !scanFile(folder.getChildFile(name), identification(model, image), nullptr, &records, scan))
        return false;
    if (scan.computed != scan.stored || scan.length != validated.length || scan.stored != validated.checkValue)
        return false;
    records.resize(static_cast<size_t>(recordCountFor(scan.length)) * recordSize, paddingByte);
    return true;
}
