// The transfer against the controller emulator over a direct link: every report goes to the
// emulator at once, so waits are judged without waiting; the waits the transfer asks for are
// recorded and checked instead.
#include "CheckValue.h"
#include "DirectLink.h"
#include "ScopedPermissionChecks.h"
#include "UpdateFileChanges.h"
#include "UpdateFileWriter.h"

#include <gtest/gtest.h>

using Emu = ControllerEmulator;
using Fault = Emu::Fault;
using Outcome = FirmwareTransfer::Outcome;
using UpdateFiles::IMAGE_MAIN;
using UpdateFiles::IMAGE_USB;
using UpdateFiles::recordSize;

namespace
{
constexpr int model = 1;
constexpr int version = 123;
// A full record fills a report exactly: 4 leading bytes, 26 of the record and 2 of the check value
// make 32.
constexpr size_t reportBytes = 32;

// A report of the MAIN image as it must appear on the wire, written out byte by byte rather
// than through the program's own layout: code, target 1, a 16-bit value low byte first, and for
// a record its bytes and their check value, low byte first; zeros up to 32 bytes.
std::vector<uint8_t> wireReport(uint8_t code, int value, const uint8_t* record = nullptr)
{
    // The value goes low byte first: 300 is 0x012C and becomes 0x2C, 0x01.
    std::vector<uint8_t> report = { code, 0x01, static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8) };
    if (record != nullptr)
    {
        const uint16_t crc = calcCRC(record, recordSize);
        report.insert(report.end(), record, record + recordSize);
        report.push_back(static_cast<uint8_t>(crc & 0xFF));
        report.push_back(static_cast<uint8_t>(crc >> 8));
    }
    report.resize(reportBytes, 0);
    return report;
}

class FirmwareTransferTest : public testing::Test
{
protected:
    juce::TemporaryFile temp;
    // temp lends a free path where nothing exists yet, so SetUp can make a directory of that name.
    // It must stay declared before folder, whose initialiser reads it.
    juce::File folder = temp.getFile();

    void SetUp() override { ASSERT_TRUE(folder.createDirectory()); }
    void TearDown() override { folder.deleteRecursively(); }

    // Writes the model's update files with bodies of the given lengths (0: no file) and returns
    // what validation finds in the folder then.
    UpdateFiles::Selection writeFiles(int mainBytes, int usbBytes)
    {
        const int lengths[] = { mainBytes, usbBytes };
        for (int image = 0; image < UpdateFiles::imageCount; ++image)
        {
            if (lengths[image] == 0)
                continue;
            // Rounds up to whole records, then cuts the body to length: 53 bytes give (53 + 25) /
            // 26 = 3 records, trimmed from 78 bytes to 53. The second argument is 7 for MAIN and 8
            // for USB; a test that rebuilds a body must pass the same number.
            auto body = UpdateFileWriter::sampleBody((lengths[image] + recordSize - 1) / recordSize,
                                                     static_cast<uint32_t>(image + 7));
            body.resize(static_cast<size_t>(lengths[image]));
            // EXPECT rather than ASSERT, because a failed ASSERT returns without a value and this
            // method has one to return.
            EXPECT_TRUE(UpdateFileWriter::write(folder, model, image, version, body));
        }
        return UpdateFiles::selectModel(folder);
    }

    // Runs the whole update within this call. The caller keeps the link, so it can read the
    // recorded waits and progress afterwards.
    Outcome transfer(DirectLink& link, const UpdateFiles::Selection& files)
    {
        return FirmwareTransfer(folder, model, files.recordCount, files.validated, link.link()).run();
    }

    Outcome transfer(Emu& device, const UpdateFiles::Selection& files)
    {
        DirectLink link(device);
        return transfer(link, files);
    }

    std::vector<uint8_t> bodyOf(int image) const
    {
        juce::MemoryBlock file;
        fileOf(image).loadFileAsData(file);
        return UpdateFileWriter::bodyOf(std::vector<uint8_t>(static_cast<const uint8_t*>(file.getData()),
                                                             static_cast<const uint8_t*>(file.getData()) + file.getSize()));
    }

    juce::File fileOf(int image) const { return folder.getChildFile(UpdateFiles::fileName(model, image)); }
};
} // namespace

// Each row runs a full update. Together they fix the limits: inside a block a wrong position makes
// the transfer resend, while at the end of a block or image it ends the update; a reply after 1500
// ms is in time for a record, one after 2001 ms is not, and at a block's end even 60000 ms is.
TEST_F(FirmwareTransferTest, ScenariosEndAsTheFaultPlanSays)
{
    const struct
    {
        const char* name;
        int mainBytes;
        int usbBytes;
        int blockSize;
        // A fault gives its kind, image and record, counted from 0 (or Emu::begin), then how many
        // times it strikes and a number that depends on the kind, such as the delay in ms for
        // LATE_REPLY.
        std::vector<Fault> faults;
        bool success;
        // Begins and records together, with resends and a failed send counted too. "wrong position
        // three times" makes 1 begin + 10 records + 3 resends = 14; "send fails at a block's end"
        // makes 1 begin + records 0 to 3 = 5.
        int reports;
        int mainTaken; // records of MAIN the controller took
    } cases[] = {
        { "worked example", 300 * recordSize, 40 * recordSize, 64, {}, true, 1 + 300 + 1 + 40, 300 },
        { "one record each", 26, 26, 64, {}, true, 4, 1 },
        { "partial last records", 2 * recordSize + 1, recordSize - 1, 64, {}, true, 4 + 2, 3 },
        { "block size 1", 5 * recordSize, recordSize, 1, {}, true, 6 + 2, 5 },
        { "last record closes a block", 8 * recordSize, 0, 4, {}, true, 9, 8 },
        { "USB only", 0, 3 * recordSize, 4, {}, true, 4, 0 },
        { "wrong position three times", 10 * recordSize, 0, 4, { { Fault::WRONG_POSITION, IMAGE_MAIN, 5, 3 } }, true, 11 + 3, 10 },
        { "wrong position at a block's end", 10 * recordSize, 0, 4, { { Fault::WRONG_POSITION, IMAGE_MAIN, 3 } }, false, 5, 3 },
        { "wrong position at the image's end", 3 * recordSize, 0, 4, { { Fault::WRONG_POSITION, IMAGE_MAIN, 2 } }, false, 4, 2 },
        { "no reply to a record", 10 * recordSize, 0, 4, { { Fault::NO_REPLY, IMAGE_MAIN, 6 } }, false, 8, 6 },
        { "no reply to a begin", 10 * recordSize, 0, 4, { { Fault::NO_REPLY, Emu::any, Emu::any, 1, 0, 0 } }, false, 1, 0 },
        { "late past the record limit", 10 * recordSize, 0, 4, { { Fault::LATE_REPLY, IMAGE_MAIN, 1, 1, 2001 } }, false, 3, 2 },
        { "late within the record limit", 10 * recordSize, 0, 4, { { Fault::LATE_REPLY, IMAGE_MAIN, 1, 1, 1500 } }, true, 11, 10 },
        { "late at a block's end has no limit", 10 * recordSize, 0, 4, { { Fault::LATE_REPLY, IMAGE_MAIN, 3, 1, 60000 } }, true, 11, 10 },
        { "late begin within its limit", 10 * recordSize, 0, 4, { { Fault::LATE_REPLY, IMAGE_MAIN, Emu::begin, 1, 9999 } }, true, 11, 10 },
        { "wrong code", 10 * recordSize, 0, 4, { { Fault::WRONG_CODE, IMAGE_MAIN, 1, 1, Report::RPL_BLOCK_DONE } }, false, 3, 2 },
        { "block size 0", 10 * recordSize, 0, 4, { { Fault::BLOCK_SIZE, IMAGE_MAIN, Emu::begin, 1, 0 } }, false, 1, 0 },
        { "block size of USB only", recordSize, 9 * recordSize, 64, { { Fault::BLOCK_SIZE, IMAGE_USB, Emu::begin, 1, 2 } }, true, 2 + 10, 1 },
        { "four-byte replies", 10 * recordSize, recordSize, 4, { { Fault::REPLY_LENGTH, Emu::any, Emu::any, Emu::always, 4 } }, true, 11 + 2, 10 },
        { "one-byte replies lose the block size", 10 * recordSize, 0, 4, { { Fault::REPLY_LENGTH, Emu::any, Emu::any, Emu::always, 1 } }, false, 1, 0 },
        { "unplug at a record", 10 * recordSize, 0, 4, { { Fault::UNPLUG, IMAGE_MAIN, 7 } }, false, 9, 7 },
        { "send fails at a block's end", 10 * recordSize, 0, 4, { { Fault::SEND_FAILS, IMAGE_MAIN, 3 } }, false, 5, 3 },
        { "replug at the USB begin", recordSize, recordSize, 4, { { Fault::REPLUG, IMAGE_USB, Emu::begin } }, false, 3, 1 },
        { "USB fails after MAIN", 5 * recordSize, 5 * recordSize, 4, { { Fault::NO_REPLY, IMAGE_USB, 0 } }, false, 6 + 2, 5 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto files = writeFiles(c.mainBytes, c.usbBytes);
        Emu device(c.blockSize, c.faults);

        EXPECT_EQ(transfer(device, files) == Outcome::complete, c.success);
        EXPECT_EQ(static_cast<int>(device.reports().size()), c.reports);
        // A record whose answer is late or has the wrong code still counts as taken: a fault of
        // that kind at record 1 leaves 2. With no reply at record 6, that record is not taken and
        // 6 remain.
        EXPECT_EQ(device.image(IMAGE_MAIN).accepted, c.mainTaken);
        EXPECT_TRUE(device.errors().empty());
        for (int image = 0; image < UpdateFiles::imageCount; ++image)
        {
            if (files.recordCount[image] > 0 && c.success)
            {
                EXPECT_TRUE(device.matchesFile(image, fileOf(image))) << "image " << image;
            }
        }
        // writeFiles writes nothing for a length of 0, so a USB file left from one row would be
        // sent in the next row that wants MAIN alone and spoil its report count.
        for (int image = 0; image < UpdateFiles::imageCount; ++image)
            fileOf(image).deleteFile();
    }
}

// Checks the emulator's comparison itself, since other tests take its true as proof that an image
// arrived intact.
TEST_F(FirmwareTransferTest, NoticesARecordThatDiffersFromTheFile)
{
    const auto files = writeFiles(3 * recordSize, 0);
    Emu device(64);
    ASSERT_EQ(transfer(device, files), Outcome::complete);
    ASSERT_TRUE(device.matchesFile(IMAGE_MAIN, fileOf(IMAGE_MAIN)));

    // This is the body writeFiles made for MAIN, so the bit flipped in the fifth byte of record 1
    // is the sole difference. No second transfer runs: the device still holds the old image.
    std::vector<uint8_t> changed = UpdateFileWriter::sampleBody(3, 7);
    changed[recordSize + 4] ^= 0x01;
    ASSERT_TRUE(UpdateFileWriter::write(folder, model, IMAGE_MAIN, version, changed));
    EXPECT_FALSE(device.matchesFile(IMAGE_MAIN, fileOf(IMAGE_MAIN)));
    EXPECT_FALSE(device.matchesFile(IMAGE_MAIN, folder.getChildFile("missing.UPD")));
}

TEST_F(FirmwareTransferTest, ReportsCarryTargetPositionRecordAndCheckValue)
{
    // 300 records need both bytes of the count and end in a partly filled block: 4 * 64 = 256, and
    // 44 remain.
    const auto files = writeFiles(300 * recordSize, 0);
    Emu device(64);
    ASSERT_EQ(transfer(device, files), Outcome::complete);
    const auto reports = device.reports();
    const auto body = bodyOf(IMAGE_MAIN);
    ASSERT_EQ(reports.size(), 301u);

    EXPECT_EQ(reports[0], wireReport(0xF0, 300));
    // The position counts from 1 within its block: record 63 carries 64, record 64 carries 1
    // again, and record 299 carries 299 % 64 + 1 = 44.
    for (int r = 0; r < 300; ++r)
        EXPECT_EQ(reports[static_cast<size_t>(r) + 1], wireReport(0xF1, r % 64 + 1, body.data() + recordSize * r))
            << "record " << r;
    // block 5 holds 44 records
    EXPECT_EQ(reports[300], wireReport(0xF1, 44, body.data() + recordSize * 299));
}

TEST_F(FirmwareTransferTest, WaitsAreTenSecondsForBeginTwoForRecordsAndUnlimitedAtBlockEnds)
{
    const auto files = writeFiles(5 * recordSize, 0);
    Emu device(2);
    DirectLink link(device);
    ASSERT_EQ(transfer(link, files), Outcome::complete);
    const int none = FirmwareTransfer::noTimeout;
    // In order: the begin, record 0, record 1 closing a block of 2, record 2, record 3 closing the
    // next, and record 4, which ends the image and so has no limit although its block is not full.
    EXPECT_EQ(link.waits, (std::vector<int> { 10000, 2000, none, 2000, none, none }));
}

TEST_F(FirmwareTransferTest, PartialLastRecordIsPaddedWithFFAndItsCheckValueCoversThePadding)
{
    const auto files = writeFiles(6, 0); // one record holding 6 bytes
    Emu device(64);
    ASSERT_EQ(transfer(device, files), Outcome::complete);
    const auto record = device.reports().at(1);
    std::vector<uint8_t> expected = bodyOf(IMAGE_MAIN);
    expected.resize(recordSize, 0xFF);
    // The check value is taken over all 26 bytes, so the 20 bytes of padding count too.
    EXPECT_EQ(record, wireReport(0xF1, 1, expected.data()));
}

TEST_F(FirmwareTransferTest, ResentRecordIsIdenticalAndProgressStands)
{
    const auto files = writeFiles(6 * recordSize, 0);
    // With blocks of 8, record 2 lies inside its block, where a wrong position leads to a resend
    // instead of ending the update.
    Emu device(8, { { Fault::WRONG_POSITION, IMAGE_MAIN, 2, 1 } });
    DirectLink link(device);
    ASSERT_EQ(transfer(link, files), Outcome::complete);
    const auto reports = device.reports();
    ASSERT_EQ(reports.size(), 1u + 6u + 1u);
    EXPECT_EQ(reports[3], reports[4]); // record 2 twice, same position and content
    // 0 at the start, then before each send: records 0, 1, 2, 2 again, 3, 4, 5 of 6
    const std::vector<double> expected = { 0.0, 0.0, 1 / 6.0, 2 / 6.0, 2 / 6.0, 3 / 6.0, 4 / 6.0, 5 / 6.0 };
    ASSERT_EQ(link.progress.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_DOUBLE_EQ(link.progress[i], expected[i]) << i;
}

TEST_F(FirmwareTransferTest, ProgressBeforeTheFirstUsbRecordCountsTheImageIndex)
{
    const auto files = writeFiles(100 * recordSize, 50 * recordSize);
    Emu device(64);
    DirectLink link(device);
    ASSERT_EQ(transfer(link, files), Outcome::complete);
    // the value at the start, 100 MAIN records, then the first USB record
    ASSERT_GT(link.progress.size(), 102u);
    // Entry 0 is the start and entries 1 to 100 are MAIN, so 101 is the first USB record: 100
    // records done, USB record 0, plus image index 1, which gives 101 / 150 and not 100 / 150.
    EXPECT_DOUBLE_EQ(link.progress[101], (100 + 0 + 1) / 150.0);
}

TEST_F(FirmwareTransferTest, AReportTheControllerSentBeforeABeginIsNoAnswerToIt)
{
    // Each would pass for the answer to CMD_BEGIN, or fail it, were it not dropped first.
    const struct
    {
        const char* what;
        std::vector<uint8_t> report;
        int image; // before whose begin it comes
    } cases[] = {
        { "a ready with another block size, before MAIN", wireReport(Report::RPL_READY, 1), IMAGE_MAIN },
        { "zeros, before MAIN", std::vector<uint8_t>(reportBytes, 0), IMAGE_MAIN },
        { "a record confirmation, before USB", wireReport(Report::RPL_RECORD_OK, 1), IMAGE_USB },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto files = writeFiles(10 * recordSize, 5 * recordSize);
        // The block size of 4 differs from the stray's 1, so taking that stray for the answer
        // would give the records wrong positions.
        Emu device(4);
        DirectLink link(device);
        auto fLink = link.link();
        if (c.image == IMAGE_MAIN)
            link.sendStray(c.report);
        else
        {
            // The stray comes as the MAIN image's last reply has been taken.
            auto receive = fLink.receive;
            // The old function is captured by value, because the local copy is gone by the time
            // run() calls this; link and c outlive the run. Calling fLink.receive here would enter
            // this lambda again without end.
            fLink.receive = [&, receive](int timeoutMs, unsigned char* reply) {
                const bool received = receive(timeoutMs, reply);
                // The reply is looked at after a successful receive and passed on unchanged; the
                // stray queues up behind it, ahead of the USB begin.
                if (received && reply[Report::codeOffset] == Report::RPL_IMAGE_DONE)
                    link.sendStray(c.report);
                return received;
            };
        }
        // Built here rather than through transfer(), which would take a fresh link.link() without
        // the replaced receive.
        EXPECT_EQ(FirmwareTransfer(folder, model, files.recordCount, files.validated, fLink).run(), Outcome::complete);
        EXPECT_TRUE(device.matchesFile(IMAGE_MAIN, fileOf(IMAGE_MAIN)));
        EXPECT_TRUE(device.matchesFile(IMAGE_USB, fileOf(IMAGE_USB)));
    }
}

TEST_F(FirmwareTransferTest, NothingIsSentForEmptyImages)
{
    Emu device(64);
    // A default Selection has no records for either image; not even a begin goes out, and having
    // nothing to do counts as complete.
    EXPECT_EQ(transfer(device, UpdateFiles::Selection {}), Outcome::complete);
    EXPECT_TRUE(device.reports().empty());
}

TEST_F(FirmwareTransferTest, AFileChangedSinceItsCheckFailsTheUpdateWithNothingSent)
{
    for (const auto& change : updateFileChanges(model, version))
    {
        SCOPED_TRACE(change.what);
        const auto files = writeFiles(10 * recordSize + 3, 4 * recordSize);
        // The change comes after validation, so the transfer is handed the record counts and
        // checks of the old files.
        ASSERT_TRUE(change.apply(fileOf(change.image)));
        Emu device(4);
        {
            // Lives for the transfer alone; writing the files before it and deleting them after it
            // happen outside its scope.
            const ScopedPermissionChecks asUser;
            EXPECT_EQ(transfer(device, files), Outcome::filesChanged);
        }
        // Not even a begin has gone out: the files are checked before the first report, whichever
        // image was changed.
        EXPECT_TRUE(device.reports().empty());
        for (int image = 0; image < UpdateFiles::imageCount; ++image)
            fileOf(image).deleteFile();
    }

    // Written again byte for byte, it is the same file.
    const auto files = writeFiles(10 * recordSize + 3, 4 * recordSize);
    // bodyOf has read the old file in full before write replaces it, as arguments are evaluated
    // ahead of the call.
    ASSERT_TRUE(UpdateFileWriter::write(folder, model, IMAGE_MAIN, version, bodyOf(IMAGE_MAIN)));
    Emu device(4);
    EXPECT_EQ(transfer(device, files), Outcome::complete);
    EXPECT_TRUE(device.matchesFile(IMAGE_MAIN, fileOf(IMAGE_MAIN)));
}
