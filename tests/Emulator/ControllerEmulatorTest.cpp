// The controller emulator on its own: byte by byte against hand-made reports, and whole
// transfers driven by the program's own FirmwareTransfer with no threads in between.
#include "CheckValue.h"
#include "ControllerEmulator.h"
#include "FirmwareTransfer.h"
#include "Report.h"
#include "UpdateFileWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

using Emu = ControllerEmulator;
using Fault = Emu::Fault;
using UpdateFiles::IMAGE_MAIN;
using UpdateFiles::IMAGE_USB;
using UpdateFiles::recordSize;

namespace
{
constexpr int model = 1;
constexpr int version = 123;

// Announces an image of count records. The count travels in the same 16-bit value field that holds
// the position in a record report, low byte first.
std::vector<uint8_t> beginReport(int image, int count)
{
    std::vector<uint8_t> report(Report::size, 0);
    report[Report::codeOffset] = Report::CMD_BEGIN;
    report[Report::targetOffset] = Report::targetOf(image);
    Report::putLittleEndian16(report.data() + Report::valueOffset, count);
    return report;
}

// A record report whose bytes all equal `fill`, with a correct check value.
std::vector<uint8_t> recordReport(int image, int position, uint8_t fill)
{
    std::vector<uint8_t> report(Report::size, 0);
    report[Report::codeOffset] = Report::CMD_RECORD;
    report[Report::targetOffset] = Report::targetOf(image);
    Report::putLittleEndian16(report.data() + Report::valueOffset, position);
    std::fill_n(report.begin() + Report::dataOffset, recordSize, fill);
    // The check value covers the data bytes alone. A test can therefore change the command byte
    // afterwards and still have a report whose check value is right.
    const uint16_t crc = calcCRC(report.data() + Report::dataOffset, recordSize);
    Report::putLittleEndian16(report.data() + Report::checkOffset, crc);
    return report;
}

// Hands the report over in a direct call, so the response is complete on return and a test needs
// no waiting.
Emu::Response send(Emu& device, const std::vector<uint8_t>& report)
{
    return device.receive(report.data(), static_cast<int>(report.size()));
}

int valueOf(const std::vector<uint8_t>& reply)
{
    return Report::getLittleEndian16(reply.data() + Report::valueOffset);
}

} // namespace

TEST(ControllerEmulator, AnswersBeginWithTheBlockSizeAndEchoesTheTarget)
{
    // 1 and 0xFFFF are the smallest block and the largest number the 16-bit value field can carry;
    // 300 needs both of its bytes.
    for (const int blockSize : { 1, 64, 300, 0xFFFF })
    {
        Emu device(blockSize);
        const auto reply = send(device, beginReport(IMAGE_USB, 1000)).reply;
        ASSERT_EQ(reply.size(), static_cast<size_t>(Emu::maxReplySize));
        EXPECT_EQ(reply[Report::codeOffset], Report::RPL_READY);
        // The target is written as a plain number, not through Report::targetOf, which built the
        // request: an error in that function would otherwise cancel itself out.
        EXPECT_EQ(reply[Report::targetOffset], 2);
        EXPECT_EQ(valueOf(reply), blockSize);
        EXPECT_TRUE(std::all_of(reply.begin() + Report::replyBytesRead, reply.end(), [](uint8_t b) { return b == 0; }));
        EXPECT_EQ(device.image(IMAGE_USB).announced, 1000);
        EXPECT_EQ(device.image(IMAGE_USB).blockSize, blockSize);
    }
}

TEST(ControllerEmulator, ConfirmsRecordsBlocksAndTheImageWithTheirOwnCodes)
{
    // Positions start again at 1 in each block. With blocks of 2 and 5 records they run 1, 2, 1,
    // 2, 1: the second and fourth record close a block (B), the fifth closes the image (C). Where
    // a record closes both, as the eighth does in blocks of 4, the image's code wins. A block
    // larger than the image gets no B at all.
    const struct
    {
        int blockSize;
        int count;
        std::string codes; // reply codes in order: 9 F9, B FB, C FC
        std::vector<int> positions;
    } cases[] = {
        { 2, 5, "9B9BC", { 1, 2, 1, 2, 1 } },
        { 4, 8, "999B999C", { 1, 2, 3, 4, 1, 2, 3, 4 } },
        { 1, 3, "BBC", { 1, 1, 1 } },
        { 64, 3, "99C", { 1, 2, 3 } },
        { 64, 1, "C", { 1 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE("block size " + std::to_string(c.blockSize) + ", " + std::to_string(c.count) + " records");
        Emu device(c.blockSize);
        send(device, beginReport(IMAGE_MAIN, c.count));
        std::string codes;
        for (int r = 0; r < c.count; ++r)
        {
            // Each record is filled with its own index, so that records stored in the wrong order
            // or twice would show in the body comparison below.
            const auto reply = send(device, recordReport(IMAGE_MAIN, c.positions[static_cast<size_t>(r)],
                                                         static_cast<uint8_t>(r))).reply;
            ASSERT_EQ(reply.size(), static_cast<size_t>(Emu::maxReplySize));
            // The low four bits pick the digit: 0xF9 gives 9, 0xFB gives B and 0xFC gives C.
            codes += "0123456789ABCDEF"[reply[Report::codeOffset] & 0x0F];
            EXPECT_EQ(valueOf(reply), c.positions[static_cast<size_t>(r)]);
        }
        EXPECT_EQ(codes, c.codes);
        EXPECT_TRUE(device.errors().empty());
        std::vector<uint8_t> body;
        for (int r = 0; r < c.count; ++r)
            body.insert(body.end(), recordSize, static_cast<uint8_t>(r));
        EXPECT_TRUE(device.matchesBody(IMAGE_MAIN, body));
    }
}

TEST(ControllerEmulator, RefusesBrokenRecordsAndNamesTheLastPositionTaken)
{
    auto badCheck = recordReport(IMAGE_MAIN, 2, 0x22);
    // One data bit is flipped after the check value was computed, so the two no longer agree while
    // position and target stay right.
    badCheck[Report::dataOffset + 5] ^= 0x01;
    auto shortReport = recordReport(IMAGE_MAIN, 2, 0x22);
    shortReport.pop_back();
    auto unknownCommand = recordReport(IMAGE_MAIN, 2, 0x22);
    // Only the command byte changes; target, position, data and check value remain those of a
    // record that would be accepted.
    unknownCommand[Report::codeOffset] = 0xF5;

    const struct
    {
        const char* name;
        std::vector<uint8_t> report;
        Emu::Error::Kind error;
        bool answered;
    } cases[] = {
        { "check value", badCheck, Emu::Error::CRC, true },
        { "position ahead", recordReport(IMAGE_MAIN, 3, 0x22), Emu::Error::POSITION, true },
        { "position behind", recordReport(IMAGE_MAIN, 1, 0x22), Emu::Error::POSITION, true },
        { "image not announced", recordReport(IMAGE_USB, 2, 0x22), Emu::Error::UNEXPECTED, false },
        { "short report", shortReport, Emu::Error::UNEXPECTED, false },
        { "unknown command", unknownCommand, Emu::Error::UNEXPECTED, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Emu device(4);
        send(device, beginReport(IMAGE_MAIN, 3));
        send(device, recordReport(IMAGE_MAIN, 1, 0x11));

        const auto reply = send(device, c.report).reply;
        // The second number of an error is the index of the report, counted from 0: the
        // announcement is 0, the good record 1 and the broken one 2.
        EXPECT_EQ(device.errors(), std::vector<Emu::Error>({ { c.error, 2 } }));
        ASSERT_EQ(reply.empty(), !c.answered);
        if (c.answered)
        {
            // A refusal has no code of its own. The reply looks like a normal confirmation but
            // names position 1, the last one taken, and only that tells the sender that position 2
            // was not accepted.
            EXPECT_EQ(reply[Report::codeOffset], Report::RPL_RECORD_OK);
            EXPECT_EQ(valueOf(reply), 1);
        }
        EXPECT_EQ(device.image(IMAGE_MAIN).accepted, 1);

        // The right record is still welcome afterwards.
        EXPECT_EQ(valueOf(send(device, recordReport(IMAGE_MAIN, 2, 0x22)).reply), 2);
        EXPECT_EQ(device.image(IMAGE_MAIN).accepted, 2);
    }
}

TEST(ControllerEmulator, RefusesRecordsBeyondTheAnnouncedCount)
{
    Emu device(4);
    send(device, beginReport(IMAGE_MAIN, 1));
    // The block of 4 is not full, but the announced count of 1 is reached, so the image is done.
    EXPECT_EQ(send(device, recordReport(IMAGE_MAIN, 1, 0)).reply[Report::codeOffset], Report::RPL_IMAGE_DONE);
    send(device, recordReport(IMAGE_MAIN, 2, 0));
    // The finished image still counts as announced: the extra record is an error of position, not
    // an unexpected report.
    EXPECT_EQ(device.errors(), std::vector<Emu::Error>({ { Emu::Error::POSITION, 2 } }));
    EXPECT_EQ(device.image(IMAGE_MAIN).accepted, 1);
}

TEST(ControllerEmulator, KeepsEveryReportInOrder)
{
    Emu device;
    // The log must also hold what the emulator does not accept: a record at position 9 where 2 is
    // due, and a report of a single byte.
    const std::vector<std::vector<uint8_t>> sent = { beginReport(IMAGE_MAIN, 2), recordReport(IMAGE_MAIN, 1, 5),
                                                     recordReport(IMAGE_MAIN, 9, 6), { 0x42 } };
    for (const auto& report : sent)
        send(device, report);
    EXPECT_EQ(device.reports(), sent);
}

TEST(ControllerEmulator, FaultsShapeOnlyTheRepliesTheyMatch)
{
    // Script, in blocks of 4: 0 BEGIN MAIN 3, 1-3 MAIN records 0-2, 4 BEGIN USB 2, 5-6 USB records 0-1.
    const auto script = [] {
        std::vector<std::vector<uint8_t>> reports = { beginReport(IMAGE_MAIN, 3) };
        for (int p = 1; p <= 3; ++p)
            reports.push_back(recordReport(IMAGE_MAIN, p, static_cast<uint8_t>(p)));
        reports.push_back(beginReport(IMAGE_USB, 2));
        for (int p = 1; p <= 2; ++p)
            reports.push_back(recordReport(IMAGE_USB, p, static_cast<uint8_t>(p)));
        return reports;
    }();

    // A fault names its kind, image, record, number of uses and a value, then optionally a report
    // number. Records count from 0 here, while positions in the reports count from 1: record 1 of
    // MAIN is at position 2 and is report 2 of the script. The value is a delay in milliseconds, a
    // reply code or a reply length, depending on the kind.
    const struct
    {
        const char* name;
        Fault fault;
        std::vector<int> affected;
        int delayMs;
        int code;   // -1: unchanged
        int length; // of the affected replies
    } cases[] = {
        { "late record", { Fault::LATE_REPLY, IMAGE_MAIN, 1, 1, 2500 }, { 2 }, 2500, -1, Emu::maxReplySize },
        { "late begin of USB", { Fault::LATE_REPLY, IMAGE_USB, Emu::begin, 1, 40 }, { 4 }, 40, -1, Emu::maxReplySize },
        { "late twice", { Fault::LATE_REPLY, Emu::any, Emu::any, 2, 7 }, { 0, 1 }, 7, -1, Emu::maxReplySize },
        { "wrong code by number", { Fault::WRONG_CODE, Emu::any, Emu::any, 1, 0xFB, 5 }, { 5 }, 0, 0xFB, Emu::maxReplySize },
        { "wrong code to all of USB", { Fault::WRONG_CODE, IMAGE_USB, Emu::any, Emu::always, 0x00 }, { 4, 5, 6 }, 0, 0x00, Emu::maxReplySize },
        { "one byte always", { Fault::REPLY_LENGTH, Emu::any, Emu::any, Emu::always, 1 }, { 0, 1, 2, 3, 4, 5, 6 }, 0, -1, 1 },
        { "three bytes once", { Fault::REPLY_LENGTH, IMAGE_MAIN, 2, 1, 3 }, { 3 }, 0, -1, 3 },
        { "never", { Fault::WRONG_CODE, Emu::any, Emu::any, 0, 0x00 }, {}, 0, -1, Emu::maxReplySize },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Both emulators get the same script in step, and the one without a fault supplies the
        // expected reply to each report. The tests need no hand-made replies that way.
        Emu clean(4);
        Emu faulty(4, { c.fault });
        for (int n = 0; n < static_cast<int>(script.size()); ++n)
        {
            const auto expected = send(clean, script[static_cast<size_t>(n)]);
            const auto actual = send(faulty, script[static_cast<size_t>(n)]);
            EXPECT_EQ(actual.action, Emu::Action::NONE);
            if (std::find(c.affected.begin(), c.affected.end(), n) == c.affected.end())
            {
                EXPECT_EQ(actual.reply, expected.reply) << "report " << n;
                EXPECT_EQ(actual.delayMs, 0) << "report " << n;
                continue;
            }
            EXPECT_EQ(actual.delayMs, c.delayMs) << "report " << n;
            ASSERT_EQ(actual.reply.size(), static_cast<size_t>(c.length)) << "report " << n;
            EXPECT_EQ(actual.reply[Report::codeOffset], c.code < 0 ? expected.reply[Report::codeOffset] : c.code)
                << "report " << n;
            // The code byte was judged above and may differ on purpose, so the comparison starts
            // behind it. It ends with the actual reply, so a shortened one is compared only as far
            // as it goes.
            EXPECT_TRUE(std::equal(actual.reply.begin() + Report::targetOffset, actual.reply.end(),
                                   expected.reply.begin() + Report::targetOffset))
                << "report " << n;
        }
        EXPECT_TRUE(clean.errors().empty());
        // These faults touch the answer alone: even with a wrong code or a one-byte reply, the
        // record itself must have been stored.
        for (int image = 0; image < UpdateFiles::imageCount; ++image)
            EXPECT_EQ(faulty.image(image).bytes, clean.image(image).bytes) << "it takes the same records";
    }
}

TEST(ControllerEmulator, LeavesTheBusWhenToldAndForgetsTheTransfer)
{
    for (const auto kind : { Fault::UNPLUG, Fault::REPLUG })
    {
        // Record 2, counted from 0, is the one at position 3, so the first two records are taken
        // before the device leaves.
        Emu device(4, { { kind, IMAGE_MAIN, 2 } });
        send(device, beginReport(IMAGE_MAIN, 5));
        send(device, recordReport(IMAGE_MAIN, 1, 0));
        send(device, recordReport(IMAGE_MAIN, 2, 0));

        const auto gone = send(device, recordReport(IMAGE_MAIN, 3, 0));
        EXPECT_EQ(gone.action, kind == Fault::UNPLUG ? Emu::Action::UNPLUG : Emu::Action::REPLUG);
        EXPECT_TRUE(gone.reply.empty());

        EXPECT_TRUE(send(device, recordReport(IMAGE_MAIN, 3, 0)).reply.empty());
        // The report that triggered the fault has index 3 and leaves no error. The repeat, index
        // 4, does: the transfer is forgotten, so its record belongs to no announced image.
        EXPECT_EQ(device.errors(), std::vector<Emu::Error>({ { Emu::Error::UNEXPECTED, 4 } }));
        EXPECT_EQ(device.image(IMAGE_MAIN).accepted, 2) << "what was received stays";
        EXPECT_EQ(send(device, beginReport(IMAGE_MAIN, 5)).reply[Report::codeOffset], Report::RPL_READY);
        EXPECT_EQ(device.image(IMAGE_MAIN).accepted, 0) << "a new announcement starts the image again";
    }
}

TEST(ControllerEmulator, AReportWhoseSendFailsIsNeitherTakenNorAnswered)
{
    // Record 1 is the one at position 2. No number of uses is given, and the fault strikes once:
    // the same record sent again below goes through.
    Emu device(4, { { Fault::SEND_FAILS, IMAGE_MAIN, 1 } });
    send(device, beginReport(IMAGE_MAIN, 5));
    send(device, recordReport(IMAGE_MAIN, 1, 0));

    const auto failed = send(device, recordReport(IMAGE_MAIN, 2, 0));
    EXPECT_TRUE(failed.sendFails);
    EXPECT_FALSE(failed.answers);
    EXPECT_EQ(failed.action, Emu::Action::NONE) << "the controller stays on the bus";
    EXPECT_EQ(device.image(IMAGE_MAIN).accepted, 1);
    EXPECT_EQ(device.reports().size(), 3u) << "the report is numbered like any other";

    // Position 2 is still the one due, because the failed report did not advance the count.
    const auto again = send(device, recordReport(IMAGE_MAIN, 2, 0));
    EXPECT_FALSE(again.sendFails);
    EXPECT_EQ(valueOf(again.reply), 2) << "the transfer in progress is not forgotten";
    EXPECT_TRUE(device.errors().empty());
}

TEST(ControllerEmulator, RestartForgetsTheTransferInProgress)
{
    Emu device;
    send(device, beginReport(IMAGE_MAIN, 5));
    send(device, recordReport(IMAGE_MAIN, 1, 0));
    device.restart();
    // The record would have been the next in order; it is refused only because the restart dropped
    // the announcement. What was accepted before, one record, remains.
    EXPECT_TRUE(send(device, recordReport(IMAGE_MAIN, 2, 0)).reply.empty());
    EXPECT_EQ(device.errors(), std::vector<Emu::Error>({ { Emu::Error::UNEXPECTED, 2 } }));
    EXPECT_EQ(device.image(IMAGE_MAIN).accepted, 1);
}

TEST(ControllerEmulator, MatchesABodyOnlyWhenEveryRecordArrivedIntact)
{
    // The body need not fill its last record: the remaining bytes of that record are expected to
    // be Emu::fillByte.
    std::vector<uint8_t> body(recordSize + 3, 0x5A); // one whole and one partial record
    Emu device;
    send(device, beginReport(IMAGE_MAIN, 2));
    send(device, recordReport(IMAGE_MAIN, 1, 0x5A));
    EXPECT_FALSE(device.matchesBody(IMAGE_MAIN, body)) << "one record still missing";

    auto last = recordReport(IMAGE_MAIN, 2, Emu::fillByte);
    std::fill_n(last.begin() + Report::dataOffset, 3, 0x5A);
    // The check value from recordReport was made over fill bytes alone. It must be computed again
    // after the three body bytes are put in, or the record would be refused.
    Report::putLittleEndian16(last.data() + Report::checkOffset, calcCRC(last.data() + Report::dataOffset, recordSize));
    send(device, last);

    EXPECT_TRUE(device.matchesBody(IMAGE_MAIN, body));
    // This is the last of the three bytes in the partial record, so the comparison has to reach
    // the very end of the body. The same XOR below restores it.
    body[recordSize + 2] ^= 0x80;
    EXPECT_FALSE(device.matchesBody(IMAGE_MAIN, body));
    body[recordSize + 2] ^= 0x80;
    // Three whole records' worth of body now stands against an image of two.
    body.resize(3 * recordSize, 0x5A);
    EXPECT_FALSE(device.matchesBody(IMAGE_MAIN, body)) << "a record more than announced";
}


