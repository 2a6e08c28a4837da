#include "FirmwareTransfer.h"

#include "CheckValue.h"

#include <algorithm>
#include <cstring>

using namespace Report;

// A report's data is one record of the update file, followed by its check value.
static_assert(checkOffset - dataOffset == UpdateFiles::recordSize && checkOffset + 2 == Report::size);

namespace
{
int replyValue(const unsigned char* reply)
{
    return getLittleEndian16(reply + valueOffset);
}
} // namespace

FirmwareTransfer::FirmwareTransfer(const juce::File& folder, int model,
                                   const int (&recordCount)[UpdateFiles::imageCount],
                                   const UpdateFiles::Fingerprint (&validated)[UpdateFiles::imageCount], Link link)
    : m_folder(folder), m_model(model), m_link(std::move(link))
{
    std::copy(std::begin(recordCount), std::end(recordCount), m_recordCount);
    std::copy(std::begin(validated), std::end(validated), m_validated);
}

FirmwareTransfer::Outcome FirmwareTransfer::run()
{
    using namespace UpdateFiles;
    m_link.progress(0.0);

    // Only the bytes that passed validation go out. Both images are read again before the
    // first report, so a file changed since the start (truncated, replaced, made unreadable)
    // fails the update with nothing sent, not half-way through.
    std::vector<unsigned char> records[imageCount];
    for (int image = 0; image < imageCount; ++image)
    {
        const size_t expected = static_cast<size_t>(m_recordCount[image]) * recordSize;
        if (m_recordCount[image] > 0
            && (!loadImage(m_folder, m_model, image, m_validated[image], records[image]) || records[image].size() != expected))
            return Outcome::filesChanged;
    }

    for (int image = 0; image < imageCount; ++image)
        if (m_recordCount[image] > 0 && !sendImage(image, records[image]))
            return Outcome::failed; // a USB image is never attempted after a failed MAIN image
    return Outcome::complete;
}

bool FirmwareTransfer::sendImage(int image, const std::vector<unsigned char>& records)
{
    const int count = m_recordCount[image];
    unsigned char reply[replyBytesRead] = {};

    if (!sendBegin(image) || !m_link.receive(beginTimeoutMs, reply) || reply[codeOffset] != RPL_READY)
        return false;
    const int blockSize = replyValue(reply);
    if (blockSize == 0)
        return false; // a controller that wants blocks of no records cannot be served

    const int blockCount = (count + blockSize - 1) / blockSize;
    for (int block = 0; block < blockCount; ++block)
    {
        for (int position = 0; position < blockSize;)
        {
            showProgress(image);
            const int index = block * blockSize + position;
            const bool lastOfImage = index == count - 1;
            const bool lastOfBlock = position == blockSize - 1;

            if (!sendRecord(image, position + 1, &records[static_cast<size_t>(index) * UpdateFiles::recordSize])
                || !m_link.receive(lastOfImage || lastOfBlock ? noTimeout : recordTimeoutMs, reply))
                return false;

            if (lastOfImage)
            {
                if (reply[codeOffset] != RPL_IMAGE_DONE)
                    return false;
                ++m_acknowledged[image];
                return true;
            }
            if (lastOfBlock)
            {
                if (reply[codeOffset] != RPL_BLOCK_DONE)
                    return false;
                ++m_acknowledged[image];
                break;
            }
            if (reply[codeOffset] != RPL_RECORD_OK)
                return false;
            // The controller names the position it received; any other than this one means
            // it missed the record, which is sent again unchanged.
            if (replyValue(reply) == position + 1)
            {
                ++m_acknowledged[image];
                ++position;
            }
        }
    }
    return true;
}

bool FirmwareTransfer::sendBegin(int image)
{
    // A report the controller sent of its own accord before this one is no answer to it.
    m_link.dropReplies();
    unsigned char report[Report::size] = {};
    report[codeOffset] = CMD_BEGIN;
    report[targetOffset] = targetOf(image);
    putLittleEndian16(report + valueOffset, m_recordCount[image]);
    return m_link.send(report, Report::size);
}

bool FirmwareTransfer::sendRecord(int image, int position, const unsigned char* record)
{
    unsigned char report[Report::size] = {};
    report[codeOffset] = CMD_RECORD;
    report[targetOffset] = targetOf(image);
    putLittleEndian16(report + valueOffset, position);
    std::memcpy(report + dataOffset, record, UpdateFiles::recordSize);
    putLittleEndian16(report + checkOffset, calcCRC(record, UpdateFiles::recordSize));
    return m_link.send(report, Report::size);
}

void FirmwareTransfer::showProgress(int image)
{
    using namespace UpdateFiles;
    // The image index is part of the numerator: during the USB image the bar stands one
    // record ahead of the acknowledged records.
    const double done = m_acknowledged[IMAGE_MAIN] + m_acknowledged[IMAGE_USB] + image;
    m_link.progress(done / (m_recordCount[IMAGE_MAIN] + m_recordCount[IMAGE_USB]));
}
