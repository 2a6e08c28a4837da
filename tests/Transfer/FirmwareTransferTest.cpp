// The transfer against the controller emulator over a direct link: every report goes to the
// emulator at once and its answer is queued, so waits are judged without waiting. The waits
// the transfer asks for are recorded and checked instead.
#include "ControllerEmulator.h"
#include "FirmwareTransfer.h"
#include "UpdateFileWriter.h"

#include <gtest/gtest.h>

#include <deque>

using namespace UpdateFiles;
using Fault = ControllerEmulator::Fault;

namespace
{
constexpr int begin = ControllerEmulator::begin;

struct Scenario
{
    const char* what;
    int mainRecords;
    int usbRecords;
    int blockSize;
    std::vector<Fault> faults;
    bool succeeds;
    int partialBytes = 0; // a last record this many bytes short of whole
};

class Harness
{
public:
    Harness(int blockSize, std::vector<Fault> faults) : emulator(blockSize, std::move(faults)) {}

    FirmwareTransfer::Link link()
    {
        FirmwareTransfer::Link link;
        link.send = [this](const unsigned char* report, int size) {
            const auto response = emulator.receive(report, size);
            if (response.action == ControllerEmulator::Action::NONE && !response.reply.empty())
                replies.push_back({ response.reply, response.delayMs });
        };
        link.receive = [this](int timeoutMs, unsigned char* reply) {
            waits.push_back(timeoutMs);
            if (replies.empty())
                return false;
            const auto next = replies.front();
            replies.pop_front();
            if (timeoutMs != FirmwareTransfer::noTimeout && next.delayMs > timeoutMs)
                return false;
            std::fill(reply, reply + FirmwareTransfer::replyBytesRead, 0);
            std::copy_n(next.bytes.begin(), std::min<size_t>(next.bytes.size(), FirmwareTransfer::replyBytesRead), reply);
            return true;
        };
        link.progress = [this](double value) { progress.push_back(value); };
        return link;
    }

    struct Reply
    {
        std::vector<uint8_t> bytes;
        int delayMs;
    };
    ControllerEmulator emulator;
    std::deque<Reply> replies;
    std::vector<int> waits;
    std::vector<double> progress;
};

class FirmwareTransferTest : public testing::Test
{
protected:
    juce::TemporaryFile temp;
    juce::File folder = temp.getFile();
    std::vector<uint8_t> bodies[imageCount];

    void SetUp() override { ASSERT_TRUE(folder.createDirectory()); }
    void TearDown() override { folder.deleteRecursively(); }

    // Writes the model-1 files and returns the record counts the transfer is given.
    void writeFiles(int mainRecords, int usbRecords, int partialBytes)
    {
        const int records[imageCount] = { mainRecords, usbRecords };
        for (int image = 0; image < imageCount; ++image)
        {
            bodies[image] = UpdateFileWriter::sampleBody(records[image], 7u + static_cast<uint32_t>(image));
            if (records[image] > 0)
                bodies[image].resize(bodies[image].size() - static_cast<size_t>(partialBytes));
            ASSERT_TRUE(UpdateFileWriter::write(folder, 1, image, 100, bodies[image]));
        }
    }

    bool transfer(Harness& harness, int mainRecords, int usbRecords)
    {
        const int counts[imageCount] = { mainRecords, usbRecords };
        FirmwareTransfer t(folder, 1, counts, harness.link());
        return t.run();
    }
};
} // namespace

TEST_F(FirmwareTransferTest, Scenarios)
{
    const Scenario scenarios[] = {
        { "MAIN and USB", 300, 50, 64, {}, true },
        { "MAIN only", 40, 0, 16, {}, true },
        { "USB only", 0, 40, 16, {}, true },
        { "one record", 1, 0, 64, {}, true },
        { "block larger than the image", 10, 0, 100, {}, true },
        { "block size 1", 5, 3, 1, {}, true },
        { "short last block", 10, 7, 4, {}, true },
        { "partial last record", 3, 2, 2, {}, true, 11 },
        { "wrong position once is sent again", 10, 0, 8, { { Fault::WRONG_POSITION, 0, 3, 1 } }, true },
        { "wrong position many times", 10, 0, 8, { { Fault::WRONG_POSITION, 0, 3, 25 } }, true },
        { "block done where record ok was due", 10, 0, 8, { { Fault::WRONG_CODE, 0, 2, 1, 0xFB } }, false },
        { "wrong code to begin", 10, 0, 8, { { Fault::WRONG_CODE, 0, begin, 1, 0xF9 } }, false },
        { "no reply to begin", 10, 5, 8, { { Fault::NO_REPLY, 0, begin } }, false },
        { "no reply to an ordinary record", 10, 0, 8, { { Fault::NO_REPLY, 0, 4 } }, false },
        { "reply to an ordinary record too late", 10, 0, 8, { { Fault::LATE_REPLY, 0, 4, 1, 2500 } }, false },
        { "late reply at a block end is waited for", 10, 0, 8, { { Fault::LATE_REPLY, 0, 7, 1, 60000 } }, true },
        { "block size 0", 10, 0, 8, { { Fault::BLOCK_SIZE, 0, begin, 1, 0 } }, false },
        { "USB fails after MAIN went through", 10, 10, 8, { { Fault::WRONG_CODE, 1, 9, 1, 0xF9 } }, false },
    };
    for (const Scenario& s : scenarios)
    {
        SCOPED_TRACE(s.what);
        writeFiles(s.mainRecords, s.usbRecords, s.partialBytes);
        Harness harness(s.blockSize, s.faults);
        EXPECT_EQ(transfer(harness, s.mainRecords, s.usbRecords), s.succeeds);
        EXPECT_TRUE(harness.emulator.errors().empty());
        if (s.succeeds)
        {
            EXPECT_TRUE(harness.emulator.matchesBody(IMAGE_MAIN, bodies[IMAGE_MAIN]));
            EXPECT_TRUE(harness.emulator.matchesBody(IMAGE_USB, bodies[IMAGE_USB]));
            EXPECT_EQ(harness.emulator.image(IMAGE_MAIN).announced, s.mainRecords);
            EXPECT_EQ(harness.emulator.image(IMAGE_USB).announced, s.usbRecords);
        }
    }
}

TEST_F(FirmwareTransferTest, ReportsCarryTargetPositionRecordAndCheckValue)
{
    writeFiles(300, 0, 0);
    Harness harness(64, {});
    ASSERT_TRUE(transfer(harness, 300, 0));
    const auto reports = harness.emulator.reports();
    ASSERT_EQ(reports.size(), 301u);

    const std::vector<uint8_t> expectedBegin = { 0xF0, 0x01, 0x2C, 0x01 };
    EXPECT_EQ(std::vector<uint8_t>(reports[0].begin(), reports[0].begin() + 4), expectedBegin);
    EXPECT_EQ(reports[0].size(), 32u);
    EXPECT_TRUE(std::all_of(reports[0].begin() + 4, reports[0].end(), [](uint8_t b) { return b == 0; }));

    for (int r = 0; r < 300; ++r)
    {
        const auto& report = reports[static_cast<size_t>(r) + 1];
        ASSERT_EQ(report.size(), 32u);
        EXPECT_EQ(report[0], 0xF1);
        EXPECT_EQ(report[1], 0x01);
        EXPECT_EQ(report[2] + 256 * report[3], r % 64 + 1) << "record " << r;
        EXPECT_TRUE(std::equal(report.begin() + 4, report.begin() + 30, bodies[0].begin() + 26 * r));
        const uint16_t crc = calcCRC(report.data() + 4, 26);
        EXPECT_EQ(report[30], crc & 0xFF);
        EXPECT_EQ(report[31], crc >> 8);
    }
    EXPECT_EQ(reports[300][2] + 256 * reports[300][3], 44); // block 5 holds 44 records
}

TEST_F(FirmwareTransferTest, WaitsAreTenSecondsForBeginTwoForRecordsAndUnlimitedAtBlockEnds)
{
    writeFiles(5, 0, 0);
    Harness harness(2, {});
    ASSERT_TRUE(transfer(harness, 5, 0));
    const int none = FirmwareTransfer::noTimeout;
    EXPECT_EQ(harness.waits, (std::vector<int> { 10000, 2000, none, 2000, none, none }));
}

TEST_F(FirmwareTransferTest, PartialLastRecordIsPaddedWithFFAndItsCheckValueCoversThePadding)
{
    writeFiles(1, 0, 20); // one record holding 6 bytes
    Harness harness(64, {});
    ASSERT_TRUE(transfer(harness, 1, 0));
    const auto record = harness.emulator.reports().at(1);
    std::vector<uint8_t> expected(bodies[0]);
    expected.resize(26, 0xFF);
    EXPECT_TRUE(std::equal(record.begin() + 4, record.begin() + 30, expected.begin()));
    const uint16_t crc = calcCRC(expected.data(), 26);
    EXPECT_EQ(record[30] + 256 * record[31], crc);
}

TEST_F(FirmwareTransferTest, ResentRecordIsIdenticalAndProgressStands)
{
    writeFiles(6, 0, 0);
    Harness harness(8, { { Fault::WRONG_POSITION, 0, 2, 1 } });
    ASSERT_TRUE(transfer(harness, 6, 0));
    const auto reports = harness.emulator.reports();
    ASSERT_EQ(reports.size(), 1u + 6u + 1u);
    EXPECT_EQ(reports[3], reports[4]); // record 2 twice, same position and content
    // progress: 0 at start, then before each send: 0,1,2,2(resend),3,4,5 of 6
    const std::vector<double> expected = { 0.0, 0.0, 1 / 6.0, 2 / 6.0, 2 / 6.0, 3 / 6.0, 4 / 6.0, 5 / 6.0 };
    ASSERT_EQ(harness.progress.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_DOUBLE_EQ(harness.progress[i], expected[i]) << i;
}

TEST_F(FirmwareTransferTest, ProgressBeforeTheFirstUsbRecordCountsTheImageIndex)
{
    writeFiles(100, 50, 0);
    Harness harness(64, {});
    ASSERT_TRUE(transfer(harness, 100, 50));
    // 1 initial value + 100 MAIN records, then the first USB record
    ASSERT_GT(harness.progress.size(), 102u);
    EXPECT_DOUBLE_EQ(harness.progress[101], (100 + 0 + 1) / 150.0);
}

TEST_F(FirmwareTransferTest, NothingIsSentForEmptyImages)
{
    Harness harness(64, {});
    EXPECT_TRUE(transfer(harness, 0, 0));
    EXPECT_TRUE(harness.emulator.reports().empty());
}

TEST_F(FirmwareTransferTest, MissingFileAtTransferTimeFailsAfterBegin)
{
    Harness harness(64, {});
    EXPECT_FALSE(transfer(harness, 4, 0)); // no file was written
    ASSERT_EQ(harness.emulator.reports().size(), 1u);
    EXPECT_EQ(harness.emulator.reports()[0][0], 0xF0);
}

TEST_F(FirmwareTransferTest, FailedMainImageSkipsUsb)
{
    writeFiles(4, 4, 0);
    Harness harness(64, { { Fault::NO_REPLY, 0, 1 } });
    EXPECT_FALSE(transfer(harness, 4, 4));
    for (const auto& report : harness.emulator.reports())
        EXPECT_EQ(report[1], 0x01);
}
