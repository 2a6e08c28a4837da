// The controller misbehaving at every phase of the transfer: gone, back again, answering with
// the wrong code, refusing records over and over, answering with reports of every length, and
// the program quitting while it waits. Every case must end in the state the protocol leads to,
// with nothing sent after a failure and every record in place after a success.
#include "EngineFixture.h"
#include "FirmwareTransfer.h"
#include "Report.h"

#include <functional>
#include <string>

using namespace UpdateFiles;
using Fault = ControllerEmulator::Fault;

void PrintTo(const ControllerEmulator::Error& error, std::ostream* os)
{
    *os << "error " << error.kind << " at report " << error.report;
}

namespace
{
constexpr int mainRecords = 10;
constexpr int usbRecords = 5;
constexpr int blockSize = 4; // MAIN: blocks of 4, 4, 2; USB: 4, 1
constexpr int cleanReports = 1 + mainRecords + 1 + usbRecords;
constexpr int begin = ControllerEmulator::begin;
constexpr int always = ControllerEmulator::always;
constexpr int any = ControllerEmulator::any;

// A point of the transfer, named by the report the controller is receiving there.
struct Phase
{
    const char* name;
    int image;
    int record; // index within the image, or begin
    unsigned char expectedCode;

    // The number of that report in a transfer without resends.
    size_t report() const
    {
        const size_t first = image == IMAGE_MAIN ? 0 : 1 + mainRecords;
        return first + (record == begin ? 0 : 1 + static_cast<size_t>(record));
    }
};

const Phase phases[] = {
    { "MAIN begin", IMAGE_MAIN, begin, Report::RPL_READY },
    { "MAIN first record", IMAGE_MAIN, 0, Report::RPL_RECORD_OK },
    { "MAIN mid-block", IMAGE_MAIN, 1, Report::RPL_RECORD_OK },
    { "MAIN block end", IMAGE_MAIN, 3, Report::RPL_BLOCK_DONE },
    { "MAIN first of the next block", IMAGE_MAIN, 4, Report::RPL_RECORD_OK },
    { "MAIN last record", IMAGE_MAIN, mainRecords - 1, Report::RPL_IMAGE_DONE },
    { "USB begin", IMAGE_USB, begin, Report::RPL_READY },
    { "USB mid-block", IMAGE_USB, 2, Report::RPL_RECORD_OK },
    { "USB block end", IMAGE_USB, 3, Report::RPL_BLOCK_DONE },
    { "USB last record, alone in its block", IMAGE_USB, usbRecords - 1, Report::RPL_IMAGE_DONE },
};

const Phase& midBlock = phases[2];

// A report as the controller sends it: code, target, 16-bit value, the rest zero.
std::vector<uint8_t> controllerReport(unsigned char code, int value, size_t length = ControllerEmulator::maxReplySize)
{
    std::vector<uint8_t> report(length, 0);
    report[Report::codeOffset] = code;
    report[Report::targetOffset] = Report::targetOf(IMAGE_MAIN);
    Report::putLittleEndian16(report.data() + Report::valueOffset, value);
    return report;
}

class FaultMatrix : public EngineFixture
{
protected:
    // `onReadyScreen` runs while the ready screen shows, right before Start is pressed.
    void startTransfer(std::vector<Fault> faults, const std::function<void()>& onReadyScreen = {})
    {
        writeFiles(mainRecords, usbRecords);
        start(true, blockSize, std::move(faults));
        screen->clickOk();
        ASSERT_EQ(state(), SEQ_READY);
        if (onReadyScreen)
            onReadyScreen();
        screen->clickOk();
        ASSERT_EQ(state(), SEQ_UPDATING);
    }

    // Runs one transfer to its end and checks what every ending shares: the state, the number
    // of reports the controller received (none after a failure), a stopped worker, the reports
    // the controller could not place (normally none), and after a success both images whole.
    void expectTransfer(std::vector<Fault> faults, int finalSequence, size_t reports,
                        const std::vector<ControllerEmulator::Error>& misplaced = {},
                        const std::function<void()>& onReadyScreen = {})
    {
        startTransfer(std::move(faults), onReadyScreen);
        ASSERT_TRUE(runUntil([&] { return finalState(); }));
        settle();
        EXPECT_EQ(state(), finalSequence);
        EXPECT_EQ(reportCount(), reports);
        // The worker's last act is posting the final state: it ends right after.
        EXPECT_TRUE(runUntil([&] { return !session().transferRunning(); }));
        EXPECT_EQ(emulator->errors(), misplaced) << emulator->describeErrors();
        if (finalSequence != SEQ_COMPLETE)
            return;
        for (int image = 0; image < imageCount; ++image)
            EXPECT_TRUE(emulator->matchesBody(image, bodies[image])) << "image " << image;
    }

    void endCase() { TearDown(); }
};
} // namespace

TEST_F(FaultMatrix, TheControllerLeavingAtAnyPhaseFailsTheUpdateForGood)
{
    for (const Phase& phase : phases)
        for (const auto kind : { Fault::UNPLUG, Fault::REPLUG })
        {
            SCOPED_TRACE(std::string(phase.name) + (kind == Fault::UNPLUG ? ", unplugged" : ", re-plugged"));
            expectTransfer({ { kind, phase.image, phase.record } }, SEQ_ERROR, phase.report() + 1);
            if (phase.image == IMAGE_USB)
            {
                EXPECT_TRUE(emulator->matchesBody(IMAGE_MAIN, bodies[IMAGE_MAIN])) << "MAIN stays written";
            }

            // The final screen does not follow the cable.
            if (kind == Fault::UNPLUG)
                device->plug();
            else
                device->unplug();
            settle();
            EXPECT_EQ(state(), SEQ_ERROR);
            endCase();
        }
}

TEST_F(FaultMatrix, ASendThatFailsAtAnyPhaseFailsTheUpdateAtOnce)
{
    for (const Phase& phase : phases)
    {
        SCOPED_TRACE(phase.name);
        // No reply can come to a report that never went out. Waiting for one would take 10 s
        // after a begin, 2 s after an ordinary record and for ever after a block's or the
        // image's last record: those phases would not end at all.
        expectTransfer({ { Fault::SEND_FAILS, phase.image, phase.record } }, SEQ_ERROR, phase.report() + 1);
        EXPECT_NE(session().device().getState(), HidCtrl::HID_STATE_NONE) << "the controller stays connected";
        endCase();
    }
}

TEST_F(FaultMatrix, ReportsTheControllerSentWhileTheReadyScreenShowedAreNoReplies)
{
    // Each would pass for the answer to CMD_BEGIN, and the real answer then for the answer to
    // the first record.
    const struct
    {
        const char* what;
        std::vector<std::vector<uint8_t>> reports;
    } cases[] = {
        { "a ready with the block size", { controllerReport(Report::RPL_READY, blockSize) } },
        { "a ready with another block size", { controllerReport(Report::RPL_READY, 1) } },
        { "a record confirmation", { controllerReport(Report::RPL_RECORD_OK, 1) } },
        { "an image confirmation", { controllerReport(Report::RPL_IMAGE_DONE, 0) } },
        { "zeros", { controllerReport(0, 0) } },
        { "more than hidraw keeps", std::vector<std::vector<uint8_t>>(70, controllerReport(Report::RPL_READY, 2, 4)) },
    };
    for (const auto& c : cases)
        for (const bool handled : { false, true })
        {
            // Still waiting to be read when Start is pressed, or read and kept before.
            SCOPED_TRACE(std::string(c.what) + (handled ? ", handled before Start" : ", waiting at Start"));
            expectTransfer({}, SEQ_COMPLETE, cleanReports, {}, [&] {
                for (const auto& report : c.reports)
                    ASSERT_TRUE(device->sendInput(report));
                if (handled)
                    settle();
            });
            endCase();
        }
}

TEST_F(FaultMatrix, OnlyTheExpectedReplyCodeLetsTheUpdateGoOn)
{
    const unsigned char codes[] = { 0x00, 0x01, 0x7F, Report::CMD_BEGIN, Report::CMD_RECORD,
                                    Report::RPL_READY, Report::RPL_RECORD_OK, 0xFA,
                                    Report::RPL_BLOCK_DONE, Report::RPL_IMAGE_DONE, 0xFD, 0xFF };
    for (const Phase& phase : phases)
        for (const unsigned char code : codes)
        {
            SCOPED_TRACE(std::string(phase.name) + ", code " + juce::String::toHexString(code).toStdString());
            const bool expected = code == phase.expectedCode;
            expectTransfer({ { Fault::WRONG_CODE, phase.image, phase.record, 1, code } },
                           expected ? SEQ_COMPLETE : SEQ_ERROR,
                           expected ? cleanReports : phase.report() + 1);
            endCase();
        }
}

TEST_F(FaultMatrix, RefusedRecordsAreSentAgainUnchangedWhereTheProtocolAllowsIt)
{
    // Every record that is neither the last of its block nor of its image, refused once.
    std::vector<Fault> everyOrdinaryRecord;
    const int records[imageCount] = { mainRecords, usbRecords };
    for (int image = 0; image < imageCount; ++image)
        for (int record = 0; record < records[image] - 1; ++record)
            if (record % blockSize != blockSize - 1)
                everyOrdinaryRecord.push_back({ Fault::WRONG_POSITION, image, record });

    const struct
    {
        const char* what;
        std::vector<Fault> faults;
        int finalSequence;
        size_t reports;
    } cases[] = {
        { "refused once", { { Fault::WRONG_POSITION, IMAGE_MAIN, 1, 1 } }, SEQ_COMPLETE, cleanReports + 1 },
        { "refused a thousand times", { { Fault::WRONG_POSITION, IMAGE_MAIN, 1, 1000 } }, SEQ_COMPLETE, cleanReports + 1000 },
        { "the first of a block refused", { { Fault::WRONG_POSITION, IMAGE_USB, 0, 3 } }, SEQ_COMPLETE, cleanReports + 3 },
        { "every ordinary record refused once", everyOrdinaryRecord, SEQ_COMPLETE, cleanReports + everyOrdinaryRecord.size() },
        // Where a block or the image ends only its own code is accepted.
        { "refused at a block end", { { Fault::WRONG_POSITION, IMAGE_MAIN, 3 } }, SEQ_ERROR, phases[3].report() + 1 },
        { "refused at the last record", { { Fault::WRONG_POSITION, IMAGE_USB, 4 } }, SEQ_ERROR, phases[9].report() + 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        expectTransfer(c.faults, c.finalSequence, c.reports);
        endCase();
    }

    // The same record went out again byte for byte.
    expectTransfer({ { Fault::WRONG_POSITION, IMAGE_MAIN, 1, 50 } }, SEQ_COMPLETE, cleanReports + 50);
    const auto reports = emulator->reports();
    for (size_t n = 1; n <= 50; ++n)
        EXPECT_EQ(reports[midBlock.report() + n], reports[midBlock.report()]) << "resend " << n;
}

TEST_F(FaultMatrix, AnEndlessResendStormEndsWithTheCableOrTheQuit)
{
    const size_t stormReports = 300;
    for (const bool quit : { false, true })
    {
        SCOPED_TRACE(quit ? "quit" : "unplugged");
        startTransfer({ { Fault::WRONG_POSITION, IMAGE_MAIN, 1, always } });
        ASSERT_TRUE(runUntil([&] { return reportCount() > stormReports; }));
        EXPECT_EQ(state(), SEQ_UPDATING);
        if (quit)
        {
            screen.reset();
            component.reset(); // what quitting does to the window's content
            const size_t atQuit = reportCount();
            settle();
            EXPECT_EQ(reportCount(), atQuit);
        }
        else
        {
            device->unplug();
            EXPECT_TRUE(reaches(SEQ_ERROR));
            EXPECT_FALSE(session().transferRunning());
        }
        EXPECT_TRUE(emulator->errors().empty()) << emulator->describeErrors();
        endCase();
    }
}

TEST_F(FaultMatrix, RepliesOfEveryLength)
{
    // Bytes past a reply's length keep what the last reply left there, and the reply buffer
    // starts out zeroed. With one or two bytes the block size is read as 0, which cannot be
    // served; from three bytes on the values this transfer uses fit.
    for (int length = 0; length <= ControllerEmulator::maxReplySize; ++length)
    {
        SCOPED_TRACE("every reply " + std::to_string(length) + " bytes long");
        // An empty report is no reply at all: the first wait runs out.
        const bool served = length >= 3;
        expectTransfer({ { Fault::REPLY_LENGTH, any, any, always, length } }, served ? SEQ_COMPLETE : SEQ_ERROR,
                       served ? cleanReports : 1);
        endCase();
    }

    // One short reply in the middle of a block: its missing value bytes still hold the previous
    // record's position, which never confirms this one, so the record is sent again although the
    // controller took it. The controller refuses the copy by naming the position it took, which
    // confirms the record, and the transfer goes on intact.
    const int resent = static_cast<int>(midBlock.report()) + 1;
    const std::vector<ControllerEmulator::Error> refusedCopy = { { ControllerEmulator::Error::POSITION, resent } };
    const struct
    {
        int length;
        int finalSequence;
        size_t reports;
        std::vector<ControllerEmulator::Error> misplaced;
    } once[] = {
        { 0, SEQ_ERROR, midBlock.report() + 1, {} },
        { 1, SEQ_COMPLETE, cleanReports + 1, refusedCopy },
        { 2, SEQ_COMPLETE, cleanReports + 1, refusedCopy },
        { 3, SEQ_COMPLETE, cleanReports, {} },
        { 4, SEQ_COMPLETE, cleanReports, {} },
    };
    for (const auto& c : once)
    {
        SCOPED_TRACE("one reply " + std::to_string(c.length) + " bytes long");
        expectTransfer({ { Fault::REPLY_LENGTH, midBlock.image, midBlock.record, 1, c.length } }, c.finalSequence,
                       c.reports, c.misplaced);
        endCase();
    }
}

TEST_F(FaultMatrix, QuittingWhileTheWorkerWaitsAtAnyPhase)
{
    for (const Phase& phase : phases)
    {
        SCOPED_TRACE(phase.name);
        // The controller keeps the report and stays silent, so the worker is waiting when the
        // program quits: up to 10 s after a begin, 2 s after an ordinary record, without limit
        // at the end of a block or image.
        startTransfer({ { Fault::NO_REPLY, phase.image, phase.record } });
        ASSERT_TRUE(runUntil([&] { return reportCount() == phase.report() + 1; }));
        EXPECT_EQ(state(), SEQ_UPDATING);
        screen.reset();
        component.reset(); // what quitting does to the window's content: the worker ends first
        settle();
        EXPECT_EQ(reportCount(), phase.report() + 1) << "nothing is sent after the quit";
        EXPECT_TRUE(emulator->errors().empty()) << emulator->describeErrors();
        endCase();
    }
}
