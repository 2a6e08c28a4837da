// The device controller over the real Linux backend on an emulated USB bus: its snapshot of
// state, version and last input report, complete whenever the owner is called.
#include "DeviceIds.h"
#include "HidCtrl.h"
#include "MessageLoop.h"
#include "RecordingHandler.h"
#include "ScopedPermissionChecks.h"
#include "UmockdevBed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace
{
constexpr int modelA5 = 1;
// Length given to each sendReport call in these tests. The fixture's command buffer is built to
// this same length, so the two must change together.
constexpr unsigned int outputSize = 32;

// Describes a controller that modelA5 matches. The release is read digit by digit: 0x0123 is
// expected back as version 123. Fields not set here, such as openable, keep the defaults of the
// struct, and a test that needs another value changes the returned copy.
UmockdevBed::Controller krmA5(int release = 0x0100, const char* port = "1")
{
    UmockdevBed::Controller c;
    c.vendorId = DeviceIds::vendorId;
    c.productId = DeviceIds::productA5;
    c.release = release;
    c.port = port;
    return c;
}

// Bytes count up from first and wrap after 0xFF, so pattern(32, 0xF0) runs 0xF0 to 0xFF and then
// 0x00 to 0x0F. Neighbouring bytes differ, which makes a shifted, cut or stale copy visible in a
// comparison.
std::vector<uint8_t> pattern(size_t length, uint8_t first)
{
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<uint8_t>(first + i);
    return bytes;
}

// What the owner can read of the controller at one moment.
struct Snapshot
{
    int state;
    int version;
    int length;
    // Filled by snapshot() with Report::replySize bytes whatever the length says, so a test can
    // also check that the bytes past the length are zero.
    std::vector<uint8_t> data;
};

// A test acts on the bed, turns the message loop until the owner has counted the expected
// call-back, and then reads the controller. Members are destroyed in reverse order: ctrl goes
// first, while the owner it calls and the bed whose nodes it may hold open still exist. Keep that
// order when adding members.
class HidCtrlTest : public testing::Test
{
protected:
    // The factory is static and outlives the test that sets it. Without this reset, the factory
    // that yields no backend would still be in place for the tests that run afterwards.
    void TearDown() override { HidCtrl::setBackendFactory(nullptr); }

    // Copies the bytes instead of keeping the pointer, because a later report or a removal changes
    // what the controller shows. Handlers call it during a call-back to record what the owner can
    // read at that very moment.
    Snapshot snapshot()
    {
        const auto* data = ctrl.getData();
        return { ctrl.getState(), ctrl.getVersion(), ctrl.getLength(),
                 std::vector<uint8_t>(data, data + Report::replySize) };
    }

    UmockdevBed bed; // first: udev objects may only be made once the test bed exists
    RecordingHandler owner;
    HidCtrl ctrl;
    const std::vector<uint8_t> command = pattern(outputSize, 0xF0);
};

TEST_F(HidCtrlTest, NewControllerIsEmpty)
{
    const auto s = snapshot();
    EXPECT_EQ(s.state, HidCtrl::HID_STATE_NONE);
    EXPECT_EQ(s.version, 0);
    EXPECT_EQ(s.length, 0);
    // The count equals the buffer size only if each byte is zero. It also shows that the data can
    // be read before initialize.
    EXPECT_EQ(std::count(s.data.begin(), s.data.end(), 0), Report::replySize);
    EXPECT_FALSE(ctrl.sendReport(command.data(), outputSize));
}

// The scan runs inside initialize, so state and version are there before the message loop has
// turned once. The owner is expected to read them itself and gets no matching call-back for a
// controller found this way.
TEST_F(HidCtrlTest, ControllerConnectedAtStartIsReadFromTheSnapshotWithoutCallBack)
{
    const int id = bed.plug(krmA5(0x0123));
    bed.sendInput(id, pattern(20, 1)); // waiting before start: a new device starts empty

    EXPECT_TRUE(ctrl.initialize(&owner, modelA5));
    EXPECT_EQ(ctrl.getState(), HidCtrl::HID_STATE_MATCHED);
    EXPECT_EQ(ctrl.getVersion(), 123);
    EXPECT_EQ(ctrl.getLength(), 0);
    // Lets a queued call-back arrive first; counting matchings without this would prove nothing.
    ASSERT_TRUE(MessageLoop::settle());
    EXPECT_EQ(owner.matchings, 0);
}

// The result of initialize says that the backend started, not that a controller was found, so it
// is true on an empty bus as well.
TEST_F(HidCtrlTest, NoControllerAtStartMeansNotConnected)
{
    EXPECT_TRUE(ctrl.initialize(&owner, modelA5));
    EXPECT_EQ(ctrl.getState(), HidCtrl::HID_STATE_NONE);
    EXPECT_EQ(ctrl.getVersion(), 0);
}

TEST_F(HidCtrlTest, WhyAPluggedInControllerIsNotHeldIsInTheSnapshotBeforeTheOwnerHears)
{
    const ScopedPermissionChecks asUser;
    auto locked = krmA5();
    locked.openable = false;
    const int present = bed.plug(locked);
    // A refused node is reported on stderr. The text is checked in the backend's tests, so here it
    // is only collected and dropped at the end.
    testing::internal::CaptureStderr();

    ASSERT_TRUE(ctrl.initialize(&owner, modelA5));
    EXPECT_EQ(ctrl.getOpenFailure(), OpenFailure::permission) << "from the start-up scan";

    std::vector<OpenFailure> seen;
    // Both handlers read the reason during the call itself, which shows that the controller's copy
    // is updated before the owner is told.
    owner.onOpenFailure = [&] { seen.push_back(ctrl.getOpenFailure()); };
    owner.onMatching = [&] { seen.push_back(ctrl.getOpenFailure()); };
    bed.unplug(present);
    ASSERT_TRUE(MessageLoop::runUntil([&] { return owner.openFailures == 1; }));
    locked.port = "2";
    bed.plug(locked);
    ASSERT_TRUE(MessageLoop::runUntil([&] { return owner.openFailures == 2; }));
    bed.plug(krmA5(0x0100, "3"));
    ASSERT_TRUE(MessageLoop::runUntil([&] { return owner.matchings == 1; }));

    EXPECT_EQ(owner.order, "FFM");
    // First the unplugged locked controller takes its reason with it (none), then the locked one
    // on port 2 brings permission, and last the open one on port 3 is matched and clears it
    // (none).
    EXPECT_EQ(seen, (std::vector<OpenFailure> { OpenFailure::none, OpenFailure::permission, OpenFailure::none }));
    EXPECT_EQ(ctrl.getState(), HidCtrl::HID_STATE_MATCHED);
    testing::internal::GetCapturedStderr();
}

TEST_F(HidCtrlTest, SecondControllerIsRefusedAndTheFirstKeepsWorking)
{
    ASSERT_TRUE(ctrl.initialize(&owner, modelA5));
    RecordingHandler secondOwner;
    {
        // The refused controller is destroyed at the end of this block, before anything is plugged
        // in. The checks after it therefore also cover that its destruction leaves the first one's
        // watching intact.
        HidCtrl second;
        EXPECT_FALSE(second.initialize(&secondOwner, modelA5));
        EXPECT_EQ(second.getState(), HidCtrl::HID_STATE_NONE);
        EXPECT_FALSE(second.sendReport(command.data(), outputSize));
    }

    const int id = bed.plug(krmA5());
    ASSERT_TRUE(MessageLoop::runUntil([&] { return owner.matchings == 1; }));
    EXPECT_TRUE(ctrl.sendReport(command.data(), outputSize));
    EXPECT_EQ(bed.writes(id).size(), 1u);
    EXPECT_EQ(secondOwner.order, "");
}

TEST_F(HidCtrlTest, ControllerWithoutBackendStaysDisconnected)
{
    // Has to be set before initialize. A matching controller is plugged in too, so the state NONE
    // below comes from the absent backend and not from an empty bus.
    HidCtrl::setBackendFactory([] { return std::unique_ptr<HidBackend>(); });
    bed.plug(krmA5());

    EXPECT_FALSE(ctrl.initialize(&owner, modelA5));
    EXPECT_EQ(ctrl.getState(), HidCtrl::HID_STATE_NONE);
    EXPECT_FALSE(ctrl.sendReport(command.data(), outputSize));
}

// A send without a controller fails and does not move the state to SENT.
TEST_F(HidCtrlTest, SetDataWhileDisconnectedSendsNothingAndKeepsTheState)
{
    ASSERT_TRUE(ctrl.initialize(&owner, modelA5));
    EXPECT_FALSE(ctrl.sendReport(command.data(), outputSize));
    EXPECT_EQ(ctrl.getState(), HidCtrl::HID_STATE_NONE);
}

TEST_F(HidCtrlTest, SetDataMarksTheOutputAlsoWhenTheSendFails)
{
    const int id = bed.plug(krmA5());
    ASSERT_TRUE(ctrl.initialize(&owner, modelA5));

    EXPECT_TRUE(ctrl.sendReport(command.data(), outputSize));
    EXPECT_EQ(ctrl.getState(), HidCtrl::HID_STATE_SENT);

    // The controller died; its removal has not been handled yet.
    bed.hangUp(id);
    // The state is already SENT from the send before. The failed one does not take that back; only
    // the removal, handled when the message loop turns, resets it to NONE.
    EXPECT_FALSE(ctrl.sendReport(command.data(), outputSize));
    EXPECT_EQ(ctrl.getState(), HidCtrl::HID_STATE_SENT);

    ASSERT_TRUE(MessageLoop::runUntil([&] { return owner.removals == 1; }));
    EXPECT_EQ(ctrl.getState(), HidCtrl::HID_STATE_NONE);
}

TEST_F(HidCtrlTest, MatchingHandlerSeesTheNewControllerWithAnEmptyReport)
{
    ASSERT_TRUE(ctrl.initialize(&owner, modelA5));
    // Starts with empty data, so if the handler did not run, the count of zeros below would be 0
    // and not Report::replySize.
    Snapshot seen {};
    owner.onMatching = [&] { seen = snapshot(); };

    bed.plug(krmA5(0x0123));
    ASSERT_TRUE(MessageLoop::runUntil([&] { return owner.matchings == 1; }));

    EXPECT_EQ(seen.state, HidCtrl::HID_STATE_MATCHED);
    EXPECT_EQ(seen.version, 123);
    EXPECT_EQ(seen.length, 0);
    EXPECT_EQ(std::count(seen.data.begin(), seen.data.end(), 0), Report::replySize);
}

// Version, report and the SENT state are all filled before the unplug, so each field has something
// to lose.
TEST_F(HidCtrlTest, RemovalHandlerSeesEverythingCleared)
{
    const int id = bed.plug(krmA5(0x0123));
    ASSERT_TRUE(ctrl.initialize(&owner, modelA5));
    bed.sendInput(id, pattern(40, 1));
    ASSERT_TRUE(MessageLoop::runUntil([&] { return owner.inputs == 1; }));
    ASSERT_TRUE(ctrl.sendReport(command.data(), outputSize));
    // Values that a cleared controller does not have: a handler that was not called cannot pass
    // for one that saw zeros.
    Snapshot seen { -1, -1, -1, {} };
    owner.onRemoval = [&] { seen = snapshot(); };

    bed.unplug(id);
    ASSERT_TRUE(MessageLoop::runUntil([&] { return owner.removals == 1; }));

    EXPECT_EQ(seen.state, HidCtrl::HID_STATE_NONE);
    EXPECT_EQ(seen.version, 0);
    EXPECT_EQ(seen.length, 0);
    EXPECT_EQ(std::count(seen.data.begin(), seen.data.end(), 0), Report::replySize);
}

// What a reply says is its own bytes up to its own length, whatever came before it.
TEST_F(HidCtrlTest, ShorterReportAfterALongerOneIsSeenWithItsOwnLengthAndBytes)
{
    const int id = bed.plug(krmA5());
    ASSERT_TRUE(ctrl.initialize(&owner, modelA5));
    Snapshot seen {};
    owner.onInput = [&] { seen = snapshot(); };

    // The two ranges do not overlap, 0x10 to 0x37 against 0xA0 to 0xB3, so a byte left over from
    // the older report would be recognised.
    const auto older = pattern(40, 0x10);
    const auto newer = pattern(20, 0xA0);
    bed.sendInput(id, older);
    ASSERT_TRUE(MessageLoop::runUntil([&] { return owner.inputs == 1; }));
    EXPECT_EQ(seen.length, 40);
    bed.sendInput(id, newer);
    ASSERT_TRUE(MessageLoop::runUntil([&] { return owner.inputs == 2; }));

    EXPECT_EQ(seen.length, 20);
    EXPECT_TRUE(std::equal(newer.begin(), newer.end(), seen.data.begin()));
}

TEST_F(HidCtrlTest, LongReportIsCutToSixtyFourBytes)
{
    const int id = bed.plug(krmA5());
    ASSERT_TRUE(ctrl.initialize(&owner, modelA5));

    const auto report = pattern(70, 1);
    bed.sendInput(id, report);
    ASSERT_TRUE(MessageLoop::runUntil([&] { return owner.inputs == 1; }));

    EXPECT_EQ(ctrl.getLength(), 64);
    EXPECT_TRUE(std::equal(report.begin(), report.begin() + 64, ctrl.getData()));
    // The report's own byte at this index is 65 (1 + 64), so a zero shows that nothing was stored
    // past the cut.
    EXPECT_EQ(ctrl.getData()[64], 0);
}

TEST_F(HidCtrlTest, ReportSentFromAWorkerIsAnsweredOnTheMessageThread)
{
    // A controller that answers every command with 0xF8 and the command byte it took.
    const int id = bed.plug(krmA5(), [](const uint8_t* report, size_t) {
        return std::vector<uint8_t> { 0xF8, report[0] };
    });
    ASSERT_TRUE(ctrl.initialize(&owner, modelA5));
    const auto messageThread = std::this_thread::get_id();
    std::thread::id answeredOn;
    owner.onInput = [&] { answeredOn = std::this_thread::get_id(); };

    std::atomic<bool> sent { false };
    std::thread worker([&] { sent = ctrl.sendReport(command.data(), outputSize); });
    ASSERT_TRUE(MessageLoop::runUntil([&] { return owner.inputs == 1; }));
    // The reply may be handled before sendReport has returned on the worker, so one counted input
    // does not mean that sent is set. Joining first makes the check below reliable.
    worker.join();

    EXPECT_TRUE(sent);
    EXPECT_EQ(bed.writes(id).size(), 1u);
    EXPECT_EQ(answeredOn, messageThread);
    EXPECT_EQ(ctrl.getLength(), 2);
    EXPECT_EQ(ctrl.getData()[0], 0xF8);
    EXPECT_EQ(ctrl.getData()[1], command[0]);
}

// The responder runs while the report is being written, so the controller is gone before
// sendReport returns, hence the false. The one found at start gave no call-back, so the single M
// belongs to the restarted one, and version 200 confirms it.
TEST_F(HidCtrlTest, ControllerThatRestartsOnAReportIsRemovedAndMatchedAgain)
{
    const int id = bed.plug(krmA5(0x0100));
    // On the first report the controller leaves the bus and comes back with new firmware.
    bed.setResponder(id, [&](const uint8_t*, size_t) {
        bed.unplug(id);
        bed.plug(krmA5(0x0200));
        return std::vector<uint8_t>();
    });
    ASSERT_TRUE(ctrl.initialize(&owner, modelA5));
    EXPECT_FALSE(ctrl.sendReport(command.data(), outputSize));

    ASSERT_TRUE(MessageLoop::runUntil([&] { return owner.matchings == 1; }));
    EXPECT_EQ(owner.order, "RM");
    EXPECT_EQ(ctrl.getState(), HidCtrl::HID_STATE_MATCHED);
    EXPECT_EQ(ctrl.getVersion(), 200);
}

// Unlike a removal, finalize leaves state and version readable although the node is closed.
// MATCHED after finalize therefore does not mean that a report can be sent.
TEST_F(HidCtrlTest, FinalizeTwiceKeepsTheSnapshotAndEndsTheCallBacks)
{
    const int id = bed.plug(krmA5(0x0123));
    ASSERT_TRUE(ctrl.initialize(&owner, modelA5));

    ctrl.finalize();
    ctrl.finalize();
    EXPECT_EQ(ctrl.getState(), HidCtrl::HID_STATE_MATCHED);
    EXPECT_EQ(ctrl.getVersion(), 123);
    EXPECT_EQ(bed.openCount(id), 0);
    EXPECT_FALSE(ctrl.sendReport(command.data(), outputSize));

    bed.unplug(id);
    bed.plug(krmA5(0x0100, "2"));
    ASSERT_TRUE(MessageLoop::settle());
    EXPECT_EQ(owner.order, "");
}
}

TEST_F(HidCtrlTest, AReplyReachesAWaitingThreadWithoutTheMessageLoop)
{
    // The message loop does not turn while the thread waits: a window that does not answer
    // must not make a reply late.
    const int id = bed.plug(krmA5());
    ASSERT_TRUE(ctrl.initialize(&owner, modelA5));
    ASSERT_NE(ctrl.getState(), HidCtrl::HID_STATE_NONE);
    constexpr int patientMs = 20000; // a safety net, never a timing check
    // Takes the first four bytes of a reply; the fifth one sent below, 0x55, is not passed on.
    unsigned char reply[Report::replyBytesRead] = {};
    bool received = false;
    // The reply may be sent before or after this thread starts to wait, and it has to be received
    // in both cases. The test thread then sits in join, so nothing turns the message loop
    // meanwhile.
    std::thread waiter([&] { received = ctrl.receiveData(patientMs, reply); });
    ASSERT_TRUE(bed.sendInput(id, { 0xF8, 0x01, 0x04, 0x00, 0x55 }));
    waiter.join();
    EXPECT_TRUE(received);
    EXPECT_EQ(std::vector<uint8_t>(reply, reply + Report::replyBytesRead), (std::vector<uint8_t> { 0xF8, 0x01, 0x04, 0x00 }));
}

TEST_F(HidCtrlTest, DroppedRepliesAreNeverTakenAndTheNextOneIs)
{
    const int id = bed.plug(krmA5());
    ASSERT_TRUE(ctrl.initialize(&owner, modelA5));
    // In the first round the replies have not been through the message loop when they are dropped.
    // In the second the owner has already been called for them, yet they could still be waiting
    // for receiveData. Both kinds must go.
    for (const bool handled : { false, true })
    {
        SCOPED_TRACE(handled ? "already handed up" : "still on its way");
        const int inputsBefore = owner.inputs;
        for (const uint8_t code : { 0xF8, 0xF9, 0x00 })
            ASSERT_TRUE(bed.sendInput(id, { code, 0x01, 0x01, 0x00 }));
        if (handled)
            ASSERT_TRUE(MessageLoop::runUntil([&] { return owner.inputs == inputsBefore + 3; }));
        ctrl.dropReplies();
        unsigned char reply[Report::replyBytesRead] = {};
        // A wait of 0 ms only asks whether a reply is there already.
        EXPECT_FALSE(ctrl.receiveData(0, reply));

        ASSERT_TRUE(bed.sendInput(id, { 0xFC, 0x02, 0x07, 0x00 }));
        ASSERT_TRUE(ctrl.receiveData(MessageLoop::deadlineMs, reply));
        EXPECT_EQ(reply[0], 0xFC);
        EXPECT_EQ(reply[2], 0x07);
        // Lets the call-back for the 0xFC reply run now. Otherwise it could be counted among the
        // three inputs that the next round waits for.
        ASSERT_TRUE(MessageLoop::settle());
    }
}
