// The transfer driven by whatever a device answers. The input chooses the model and the two
// record counts, then supplies the replies one by one: a control byte (timed out, controller
// removed, how many reply bytes arrive), the reply code and the 16-bit value. When the input
// runs out the device falls silent, so every run ends.
#include "FirmwareTransfer.h"
#include "FuzzSupport.h"
#include "UpdateFileWriter.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace UpdateFiles;

namespace
{
// Above the files' own counts too, so that an image is read short and padded.
constexpr int maxRecords = 40;
constexpr int fileRecords[imageCount] = { 12, 7 }; // whole records
constexpr int partialRecordBytes = 9; // the MAIN body ends in a partial record
constexpr uint8_t partialRecordByte = 0x5A;
constexpr int fileVersion = 123;
constexpr uint8_t timedOutFlag = 0x01;
constexpr uint8_t removedFlag = 0x02;
constexpr int lengthShift = 2; // the rest of the control byte: reply bytes that arrive, minus 1
constexpr int recordOffset = 4;
constexpr int crcOffset = 30;
constexpr uint8_t fillByte = 0xFF; // what the transfer puts after the end of a short body

// Model 1 has both files, model 2 only its MAIN file, model 3 none.
bool fileExists(int model, int image)
{
    return model == 1 || (model == 2 && image == IMAGE_MAIN);
}

// The bodies of the update files in scratchFolder(), by model and image; empty where no file
// lies. Written once, on first use.
struct Bodies
{
    std::vector<uint8_t> of[modelCount][imageCount];
};

const Bodies& writtenBodies()
{
    static const Bodies bodies = [] {
        Bodies written;
        for (int model = 1; model <= modelCount; ++model)
            for (int image = 0; image < imageCount; ++image)
                if (fileExists(model, image))
                {
                    std::vector<uint8_t> body = UpdateFileWriter::sampleBody(fileRecords[image], model * imageCount + image);
                    if (image == IMAGE_MAIN)
                        body.insert(body.end(), partialRecordBytes, partialRecordByte);
                    require(UpdateFileWriter::write(scratchFolder(), model, image, fileVersion, body),
                            "the update files are written");
                    written.of[model - 1][image] = std::move(body);
                }
        return written;
    }();
    return bodies;
}

int value16(const unsigned char* at)
{
    return at[0] + 256 * at[1];
}

// The device side: answers from the input, and checks every report and wait the transfer asks
// for against the protocol.
class ScriptedDevice
{
public:
    ScriptedDevice(FuzzedDataProvider& input, int model, const int (&counts)[imageCount])
        : m_input(input), m_model(model), m_counts { counts[0], counts[1] }
    {
    }

    FirmwareTransfer::Link link()
    {
        return { [this](const unsigned char* report, int size) { send(report, size); },
                 [this](int timeoutMs, unsigned char* reply) { return receive(timeoutMs, reply); },
                 [this](double value) { progress(value); } };
    }

    void checkOutcome(bool succeeded) const
    {
        bool possible = true;
        for (int image = 0; image < imageCount; ++image)
            if (m_counts[image] > 0)
                possible = possible && m_announced[image] && fileExists(m_model, image);
        const bool anySent = m_counts[0] + m_counts[1] > 0;
        require(!succeeded || (possible && (!anySent || m_reply[0] == FirmwareTransfer::RPL_IMAGE_DONE)),
                "success needs every image announced, its file and a last reply of RPL_IMAGE_DONE");
        require(anySent || succeeded, "with nothing to send the transfer succeeds");
    }

private:
    void send(const unsigned char* report, int size)
    {
        require(!m_awaitingReply, "one report, then one reply");
        require(size == FirmwareTransfer::reportSize, "reports are 32 bytes");
        const int image = report[1] - 1;
        require(image == IMAGE_MAIN || image == IMAGE_USB, "the target is MAIN or USB");
        require(m_counts[image] > 0, "nothing is sent for an empty image");
        require(image >= m_image, "MAIN goes before USB, never after");
        m_image = image;

        if (report[0] == FirmwareTransfer::CMD_BEGIN)
        {
            require(!m_announced[image], "an image is announced once");
            require(value16(report + 2) == (m_counts[image] & 0xFFFF), "CMD_BEGIN carries the record count");
            m_announced[image] = true;
            m_blockSize = 0;
            m_lastOfBlock = false;
        }
        else
        {
            require(report[0] == FirmwareTransfer::CMD_RECORD, "only CMD_BEGIN and CMD_RECORD go out");
            require(m_announced[image] && m_blockSize > 0, "records follow an accepted announcement");
            require(fileExists(m_model, image), "no record goes out from a missing file");
            const int position = value16(report + 2);
            require(position >= 1 && position <= m_blockSize, "the block position lies within the block");
            require(calcCRC(report + recordOffset, recordSize) == value16(report + crcOffset), "the record's check value");
            require(isRecordAt(image, position, report + recordOffset),
                    "the record is the image's at its block position, 0xFF past the body's end");
            m_lastOfBlock = position == m_blockSize;
        }
        m_awaitingReply = true;
        m_afterBegin = report[0] == FirmwareTransfer::CMD_BEGIN;
    }

    // True when `record` is the image's record at `position` of one of its blocks: the bytes
    // of the file's body there, fillByte past the body's end.
    bool isRecordAt(int image, int position, const unsigned char* record) const
    {
        const std::vector<uint8_t>& body = writtenBodies().of[m_model - 1][image];
        for (int index = position - 1; index < m_counts[image]; index += m_blockSize)
        {
            bool same = true;
            for (int i = 0; i < recordSize && same; ++i)
            {
                const size_t at = static_cast<size_t>(index) * recordSize + i;
                same = record[i] == (at < body.size() ? body[at] : fillByte);
            }
            if (same)
                return true;
        }
        return false;
    }

    bool receive(int timeoutMs, unsigned char* reply)
    {
        require(m_awaitingReply, "a reply is awaited only after a report");
        m_awaitingReply = false;
        if (m_afterBegin)
            require(timeoutMs == FirmwareTransfer::beginTimeoutMs, "CMD_BEGIN waits 10 s");
        else if (m_lastOfBlock)
            require(timeoutMs == FirmwareTransfer::noTimeout, "a block's last record waits without limit");
        else
            require(timeoutMs == FirmwareTransfer::recordTimeoutMs || timeoutMs == FirmwareTransfer::noTimeout,
                    "a record waits 2 s, or without limit when it is the image's last");

        if (m_input.remaining_bytes() == 0)
            return false;
        const auto control = m_input.ConsumeIntegral<uint8_t>();
        const auto code = m_input.ConsumeIntegral<uint8_t>();
        const auto value = m_input.ConsumeIntegral<uint16_t>();
        if ((control & timedOutFlag) != 0 && timeoutMs != FirmwareTransfer::noTimeout)
            return false;
        if ((control & removedFlag) != 0)
        {
            std::memset(m_reply, 0, sizeof(m_reply));
        }
        else
        {
            // A short input report overwrites only its own bytes of the program's reply buffer.
            const unsigned char arrived[FirmwareTransfer::replyBytesRead] = {
                code, 0, static_cast<unsigned char>(value & 0xFF), static_cast<unsigned char>(value >> 8)
            };
            const int length = 1 + (control >> lengthShift) % FirmwareTransfer::replyBytesRead;
            std::memcpy(m_reply, arrived, static_cast<size_t>(length));
        }
        std::memcpy(reply, m_reply, sizeof(m_reply));
        if (m_afterBegin && m_reply[0] == FirmwareTransfer::RPL_READY)
            m_blockSize = value16(m_reply + 2);
        return true;
    }

    void progress(double value)
    {
        require(std::isfinite(value) && value >= 0.0 && value <= 1.0, "progress lies within 0 .. 1");
        require(value >= m_progress, "progress never goes back");
        m_progress = value;
    }

    FuzzedDataProvider& m_input;
    const int m_model;
    const int m_counts[imageCount];
    unsigned char m_reply[FirmwareTransfer::replyBytesRead] = {};
    bool m_announced[imageCount] = {};
    bool m_awaitingReply = false;
    bool m_afterBegin = false;
    bool m_lastOfBlock = false;
    int m_image = IMAGE_MAIN;
    int m_blockSize = 0;
    double m_progress = 0.0;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const int model = input.ConsumeIntegralInRange(1, modelCount);
    const int counts[imageCount] = { input.ConsumeIntegralInRange(0, maxRecords),
                                     input.ConsumeIntegralInRange(0, maxRecords) };
    ScriptedDevice device(input, model, counts);
    writtenBodies(); // the files lie in the folder before the transfer opens them
    FirmwareTransfer transfer(scratchFolder(), model, counts, device.link());
    device.checkOutcome(transfer.run());
    return 0;
}
