#pragma once

// The ways an update file can change between its validation at start-up and the transfer,
// for the tests that check that such a file is never sent.
#include "CheckValue.h"
#include "ResizeFile.h"
#include "UpdateFileWriter.h"
#include "UpdateFiles.h"

#if !JUCE_WINDOWS
#include <sys/stat.h>
#endif

#include <functional>
#include <vector>

struct UpdateFileChange
{
    const char* what;
    int image; // whose file changes: UpdateFiles::IMAGE_MAIN or IMAGE_USB
    std::function<bool(const juce::File&)> apply;
};

inline std::vector<UpdateFileChange> updateFileChanges(int model, int version)
{
    using namespace UpdateFiles;
    const auto cut = [](juce::int64 bytes) {
        return [bytes](const juce::File& file) {
            return resizeFile(file, file.getSize() - bytes);
        };
    };
    const auto removed = [](const juce::File& file) { return file.deleteFile(); };
    const auto flipped = [](const juce::File& file) {
        // The same length, a byte of the body changed, the check value left as it was.
        juce::FileOutputStream stream(file);
        return stream.setPosition(headerSize + 7) && stream.writeByte(0x33) && stream.getStatus().wasOk();
    };
    const auto checkValueKept = [](const juce::File& file) {
        // The check value is a remainder of a division by its polynomial, 0x11021: adding the
        // polynomial itself to the body, as the bytes 01 10 21, leaves it as it was.
        const uint8_t polynomial[] = { 0x01, 0x10, 0x21 };
        juce::MemoryBlock bytes;
        if (!file.loadFileAsData(bytes))
            return false;
        auto* data = static_cast<uint8_t*>(bytes.getData());
        const int checkedLength = static_cast<int>(bytes.getSize()) - trailerSize;
        const uint16_t before = calcCRC(data, checkedLength);
        for (size_t i = 0; i < sizeof polynomial; ++i)
            data[headerSize + 3 + i] ^= polynomial[i];
        return calcCRC(data, checkedLength) == before && file.replaceWithData(data, bytes.getSize());
    };
    const auto rebuilt = [model, version](const juce::File& file) {
        // Another valid file of the same length: only its check value tells it apart.
        juce::MemoryBlock bytes;
        file.loadFileAsData(bytes);
        const auto* data = static_cast<const uint8_t*>(bytes.getData());
        auto body = UpdateFileWriter::bodyOf(std::vector<uint8_t>(data, data + bytes.getSize()));
        body[5] ^= 0x01;
        const int image = file.getFileName() == fileName(model, IMAGE_MAIN) ? IMAGE_MAIN : IMAGE_USB;
        const auto other = UpdateFileWriter::build(model, image, version, body);
        return file.replaceWithData(other.data(), other.size());
    };
    return {
        { "truncated by a record", IMAGE_MAIN, cut(recordSize) },
        { "truncated by a byte", IMAGE_MAIN, cut(1) },
        { "emptied", IMAGE_MAIN, [](const juce::File& file) { return file.replaceWithText(""); } },
        { "a byte changed", IMAGE_MAIN, flipped },
        { "the same length with other bytes", IMAGE_MAIN, rebuilt },
        { "three bytes changed, the check value kept", IMAGE_MAIN, checkValueKept },
        { "grown by a record", IMAGE_MAIN,
          [](const juce::File& file) { return file.appendData(std::vector<uint8_t>(recordSize, 1).data(), recordSize); } },
        { "removed", IMAGE_MAIN, removed },
#if !JUCE_WINDOWS
        // Opening a FIFO to read would wait for a writer that never comes.
        { "replaced by a FIFO", IMAGE_MAIN,
          [](const juce::File& file) { return file.deleteFile() && mkfifo(file.getFullPathName().toRawUTF8(), 0600) == 0; } },
        { "made unreadable", IMAGE_MAIN, [](const juce::File& file) { return chmod(file.getFullPathName().toRawUTF8(), 0) == 0; } },
#endif
        // The USB file is read again before anything goes out, too.
        { "the USB file truncated", IMAGE_USB, cut(recordSize) },
        { "the USB file removed", IMAGE_USB, removed },
    };
}
