// The transfer driven by whatever a device answers, from update files that may have changed
// since they were validated. The input chooses the model, each image's record count and the
// bytes of its last record, whether its file changes after validation, then supplies one round
// per report: a control byte (the send fails, timed out, controller removed, how many reply
// bytes arrive), the reply code and the 16-bit value. When the input runs out the device falls
// silent, so every run ends.
#include "CheckValue.h"
#include "FirmwareTransfer.h"
#include "Report.h"
#include "FuzzSupport.h"
#include "UpdateFileWriter.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace Report;
using namespace UpdateFiles;

namespace
{
constexpr int maxRecords = 40;
constexpr int fileVersion = 123;
constexpr uint8_t timedOutFlag = 0x01;
constexpr uint8_t removedFlag = 0x02;
constexpr uint8_t sendFailsFlag = 0x04;
constexpr int lengthShift = 3; // the rest of the control byte: reply bytes that arrive, minus 1

// What happens to an image's file between its validation and the transfer.
enum Change
{
    UNCHANGED,
    TRUNCATED,   // a byte shorter
    BYTE_CHANGED // the same length, one byte of the body different
};
constexpr int changeCount = 3;

// One image's update file as the input makes it.
struct ImageFile
{
    std::vector<uint8_t> body; // empty: no file
    Change change = UNCHANGED;
};

// The device side: answers from the input, and checks every report and wait the transfer asks
// for against the protocol.
class ScriptedDevice
{
public:
    ScriptedDevice(FuzzedDataProvider& input, const ImageFile (&files)[imageCount], const int (&counts)[imageCount])
        : m_input(input), m_files(files), m_counts { counts[0], counts[1] }
    {
    }

    FirmwareTransfer::Link link()
    {
        return { [this](const unsigned char* report, int size) { return send(report, size); },
                 [this](int timeoutMs, unsigned char* reply) { return receive(timeoutMs, reply); },
                 // As the program's mailbox: nothing that came before a begin is left behind it.
                 [this] { std::memset(m_reply, 0, sizeof(m_reply)); },
                 [this](double value) { progress(value); } };
    }

    void checkOutcome(bool succeeded) const
    {
        bool possible = true;
        for (int image = 0; image < imageCount; ++image)
            if (m_counts[image] > 0)
                possible = possible && m_announced[image];
        const bool anySent = m_counts[0] + m_counts[1] > 0;
        require(!succeeded || (possible && (!anySent || m_reply[codeOffset] == RPL_IMAGE_DONE)),
                "success needs every image announced and a last reply of RPL_IMAGE_DONE");
        require(anySent || succeeded, "with nothing to send the transfer succeeds");
        require(!m_sendFailed || !succeeded, "a failed send fails the transfer");
        require(!changed() || (!succeeded && m_reports == 0), "a file changed since validation: nothing goes out");
    }

private:
    // Whether a file to be sent is no longer the one validated.
    bool changed() const
    {
        for (int image = 0; image < imageCount; ++image)
            if (m_counts[image] > 0 && m_files[image].change != UNCHANGED)
                return true;
        return false;
    }

    bool send(const unsigned char* report, int size)
    {
        ++m_reports;
        require(!m_sendFailed, "nothing goes out after a failed send");
        require(!m_awaitingReply, "one report, then one reply");
        require(size == Report::size, "reports are 32 bytes");
        const int image = imageOf(report[targetOffset]);
        require(image == IMAGE_MAIN || image == IMAGE_USB, "the target is MAIN or USB");
        require(m_counts[image] > 0, "nothing is sent for an empty image");
        require(image >= m_image, "MAIN goes before USB, never after");
        m_image = image;

        if (report[codeOffset] == CMD_BEGIN)
        {
            require(!m_announced[image], "an image is announced once");
            require(getLittleEndian16(report + valueOffset) == (m_counts[image] & 0xFFFF),
                    "CMD_BEGIN carries the record count");
            m_announced[image] = true;
            m_blockSize = 0;
            m_lastOfBlock = false;
        }
        else
        {
            require(report[codeOffset] == CMD_RECORD, "only CMD_BEGIN and CMD_RECORD go out");
            require(m_announced[image] && m_blockSize > 0, "records follow an accepted announcement");
            const int position = getLittleEndian16(report + valueOffset);
            require(position >= 1 && position <= m_blockSize, "the block position lies within the block");
            require(calcCRC(report + dataOffset, recordSize) == getLittleEndian16(report + checkOffset),
                    "the record's check value");
            require(isRecordAt(image, position, report + dataOffset),
                    "the record is the image's at its block position, 0xFF past the body's end");
            m_lastOfBlock = position == m_blockSize;
        }
        m_afterBegin = report[codeOffset] == CMD_BEGIN;

        m_silent = m_input.remaining_bytes() == 0;
        m_control = m_input.ConsumeIntegral<uint8_t>();
        m_code = m_input.ConsumeIntegral<uint8_t>();
        m_value = m_input.ConsumeIntegral<uint16_t>();
        m_sendFailed = !m_silent && (m_control & sendFailsFlag) != 0;
        m_awaitingReply = !m_sendFailed;
        return !m_sendFailed;
    }

    // True when `record` is the image's record at `position` of one of its blocks: the bytes
    // of the validated file's body there, paddingByte past the body's end.
    bool isRecordAt(int image, int position, const unsigned char* record) const
    {
        const std::vector<uint8_t>& body = m_files[image].body;
        for (int index = position - 1; index < m_counts[image]; index += m_blockSize)
        {
            bool same = true;
            for (int i = 0; i < recordSize && same; ++i)
            {
                const size_t at = static_cast<size_t>(index) * recordSize + i;
                same = record[i] == (at < body.size() ? body[at] : paddingByte);
            }
            if (same)
                return true;
        }
        return false;
    }

    bool receive(int timeoutMs, unsigned char* reply)
    {
        require(m_awaitingReply, "a reply is awaited only after a report that went out");
        m_awaitingReply = false;
        if (m_afterBegin)
            require(timeoutMs == FirmwareTransfer::beginTimeoutMs, "CMD_BEGIN waits 10 s");
        else if (m_lastOfBlock)
            require(timeoutMs == FirmwareTransfer::noTimeout, "a block's last record waits without limit");
        else
            require(timeoutMs == FirmwareTransfer::recordTimeoutMs || timeoutMs == FirmwareTransfer::noTimeout,
                    "a record waits 2 s, or without limit when it is the image's last");

        if (m_silent || ((m_control & timedOutFlag) != 0 && timeoutMs != FirmwareTransfer::noTimeout))
            return false;
        if ((m_control & removedFlag) != 0)
        {
            std::memset(m_reply, 0, sizeof(m_reply));
        }
        else
        {
            // A short input report overwrites only its own bytes of the program's reply buffer.
            unsigned char arrived[replyBytesRead] = {};
            arrived[codeOffset] = m_code;
            putLittleEndian16(arrived + valueOffset, m_value);
            const int length = 1 + (m_control >> lengthShift) % replyBytesRead;
            std::memcpy(m_reply, arrived, static_cast<size_t>(length));
        }
        std::memcpy(reply, m_reply, sizeof(m_reply));
        if (m_afterBegin && m_reply[codeOffset] == RPL_READY)
            m_blockSize = getLittleEndian16(m_reply + valueOffset);
        return true;
    }

    void progress(double value)
    {
        require(std::isfinite(value) && value >= 0.0 && value <= 1.0, "progress lies within 0 .. 1");
        require(value >= m_progress, "progress never goes back");
        m_progress = value;
    }

    FuzzedDataProvider& m_input;
    const ImageFile (&m_files)[imageCount];
    const int m_counts[imageCount];
    int m_reports = 0;
    // This round of the input: what becomes of the report just sent.
    bool m_silent = false;
    uint8_t m_control = 0;
    uint8_t m_code = 0;
    uint16_t m_value = 0;
    bool m_sendFailed = false;
    unsigned char m_reply[replyBytesRead] = {};
    bool m_announced[imageCount] = {};
    bool m_awaitingReply = false;
    bool m_afterBegin = false;
    bool m_lastOfBlock = false;
    int m_image = IMAGE_MAIN;
    int m_blockSize = 0;
    double m_progress = 0.0;
};

// What lies in the scratch folder under one file name, and what validation found there. A file
// is written again only when an input asks for other bytes, so that most inputs, which differ
// only in their replies, cost no file work.
struct Written
{
    ImageFile file;
    int count = 0;
    Fingerprint validated;
};

Written& writtenFor(int model, int image)
{
    static Written written[modelCount][imageCount];
    return written[model - 1][image];
}

// Writes the files, validates them as the program does, then changes them as the input says.
void prepare(int model, const ImageFile (&files)[imageCount], int (&counts)[imageCount],
             Fingerprint (&validated)[imageCount])
{
    const juce::File& folder = scratchFolder();
    for (int image = 0; image < imageCount; ++image)
    {
        Written& written = writtenFor(model, image);
        const ImageFile& wanted = files[image];
        if (written.file.body != wanted.body || written.file.change != wanted.change)
        {
            written = { wanted, 0, {} };
            const juce::File file = folder.getChildFile(fileName(model, image));
            file.deleteFile();
            if (!wanted.body.empty())
            {
                require(UpdateFileWriter::write(folder, model, image, fileVersion, wanted.body), "the update file is written");
                written.count = checkUPD(folder, fileName(model, image), identification(model, image), nullptr,
                                         &written.validated);
                require(written.count > 0, "a written file is valid");

                auto bytes = UpdateFileWriter::build(model, image, fileVersion, wanted.body);
                if (wanted.change == TRUNCATED)
                    bytes.pop_back();
                else if (wanted.change == BYTE_CHANGED)
                    bytes[headerSize] ^= 0x01;
                if (wanted.change != UNCHANGED)
                    require(file.replaceWithData(bytes.data(), bytes.size()), "the update file is changed");
            }
        }
        counts[image] = written.count;
        validated[image] = written.validated;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const int model = input.ConsumeIntegralInRange(1, modelCount);
    ImageFile files[imageCount];
    for (int image = 0; image < imageCount; ++image)
    {
        // Whole records, then the bytes of a partial last one.
        const int records = input.ConsumeIntegralInRange(0, maxRecords);
        const int partial = input.ConsumeIntegralInRange(0, recordSize - 1);
        files[image].body = UpdateFileWriter::sampleBody(records + 1, static_cast<uint32_t>(model * imageCount + image));
        files[image].body.resize(static_cast<size_t>(records * recordSize + partial));
        files[image].change = static_cast<Change>(input.ConsumeIntegralInRange(0, changeCount - 1));
    }
    int counts[imageCount];
    Fingerprint validated[imageCount];
    prepare(model, files, counts, validated);

    ScriptedDevice device(input, files, counts);
    FirmwareTransfer transfer(scratchFolder(), model, counts, validated, device.link());
    device.checkOutcome(transfer.run() == FirmwareTransfer::Outcome::complete);
    return 0;
}
