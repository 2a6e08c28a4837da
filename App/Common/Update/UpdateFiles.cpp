#include "UpdateFiles.h"

#include <dlfcn.h>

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
    };
    Candidate candidates[modelCount];

    // Every file is validated before anything is decided.
    for (int model = 1; model <= modelCount; ++model)
    {
        Candidate& c = candidates[model - 1];
        c.records[IMAGE_MAIN] = checkUPD(folder, fileName(model, IMAGE_MAIN),
                                         identification(model, IMAGE_MAIN), &c.version);
        // The USB header supplies the version only when the MAIN header did not match.
        c.records[IMAGE_USB] = checkUPD(folder, fileName(model, IMAGE_USB),
                                        identification(model, IMAGE_USB),
                                        c.version < 0 ? &c.version : nullptr);
    }

    Selection selection;
    for (int model = 1; model <= modelCount; ++model)
    {
        const Candidate& c = candidates[model - 1];
        if (c.version > 0 && c.records[IMAGE_MAIN] + c.records[IMAGE_USB] > 0)
        {
            selection.model = model;
            selection.updateVersion = c.version;
            selection.recordCount[IMAGE_MAIN] = c.records[IMAGE_MAIN];
            selection.recordCount[IMAGE_USB] = c.records[IMAGE_USB];
            break;
        }
    }
    return selection;
}
} // namespace UpdateFiles

uint16_t calcCRC(const unsigned char* data, int length)
{
    constexpr uint32_t polynomial = 0x1102100; // 0x1021 at bits 8..23, plus bit 24
    constexpr uint32_t overflowBit = 0x1000000;
    uint32_t reg = 0;
    auto shiftByte = [&reg]() {
        for (int bit = 0; bit < 8; ++bit)
        {
            reg <<= 1;
            if (reg & overflowBit)
                reg ^= polynomial;
        }
    };
    for (int i = 0; i < length; ++i)
    {
        reg |= data[i];
        shiftByte();
    }
    // Push sixteen zero bits through: the augmented-message form of the CRC.
    shiftByte();
    shiftByte();
    return static_cast<uint16_t>((reg >> 8) & 0xFFFF);
}

int checkUPD(const juce::File& folder, const char* fileName, const char* identification,
             int* version)
{
    using namespace UpdateFiles;
    if (version != nullptr)
        *version = -1;

    juce::FileInputStream stream(folder.getChildFile(fileName));
    if (stream.failedToOpen())
        return 0;

    const juce::int64 totalLength = stream.getTotalLength();
    if (totalLength < minimumFileSize || totalLength > std::numeric_limits<int>::max())
        return 0;
    const int length = static_cast<int>(totalLength);

    juce::HeapBlock<unsigned char> bytes(static_cast<size_t>(length));
    if (stream.read(bytes.get(), length) != length)
        return 0;

    if (std::memcmp(bytes.get(), identification, identificationSize) != 0)
        return 0;
    if (version != nullptr)
        *version = versionFromHeader(bytes.get());

    const int stored = bytes[length - 1] * 256 + bytes[length - 2];
    if (calcCRC(bytes.get(), length - trailerSize) != stored)
        return 0;

    const int records = recordCountFor(length);
    return records <= maxRecordCount ? records : 0;
}

juce::File getExecutableFile()
{
    // The module that holds this function is the program itself; resolving links finds the
    // folder the executable really lives in.
    Dl_info info {};
    if (dladdr(reinterpret_cast<void*>(&getExecutableFile), &info) != 0 && info.dli_fname != nullptr
        && std::strchr(info.dli_fname, '/') != nullptr)
    {
        if (char* resolved = realpath(info.dli_fname, nullptr))
        {
            // Decoded and encoded again: a folder name in another encoding must not reach a
            // String as malformed UTF-8, on which the framework's conversions overrun the heap.
            juce::File file(juce::String(juce::CharPointer_UTF8(resolved), std::strlen(resolved)));
            free(resolved);
            return file;
        }
    }
    return juce::File::getSpecialLocation(juce::File::currentExecutableFile);
}
