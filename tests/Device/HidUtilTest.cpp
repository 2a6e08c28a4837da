// The HID backend on Linux over an emulated USB bus: the policy over the real libudev and hidraw
// transport, run under umockdev, with the JUCE message loop delivering its call-backs.
#include "DeviceIds.h"
#include "HidPolicy.h"
#include "HidrawDevice.h"
#include "MessageLoop.h"
#include "OtherProgram.h"
#include "RecordingHandler.h"
#include "ScopedPermissionChecks.h"
#include "UmockdevBed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <memory>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
// Matches no product, so even a known controller must be passed over.
constexpr int noModel = 0;
constexpr int modelA5 = 1;
constexpr int modelB5 = 2;
constexpr int modelTide = 3;
// With otherProduct, a device that belongs to none of the models, used to check that foreign
// arrivals and removals are ignored.
constexpr int otherVendor = 0x046D;
constexpr int otherProduct = 0xC52B;
// Larger than the 64 bytes that a report is cut to, so a length of 64 read through it is the
// backend's cut and not the end of this buffer.
constexpr unsigned int reportBufferSize = 256;
constexpr unsigned int outputSize = 32;

// The values are given by position and must follow the field order of the struct. Fields after
// port keep their defaults, so the node can be opened unless a test changes that.
UmockdevBed::Controller controller(int vendorId, int productId, int release = 0x0100, int bus = 1,
                                   const char* port = "1")
{
    return { vendorId, productId, release, bus, port };
}

UmockdevBed::Controller krmA5(int release = 0x0100, int bus = 1, const char* port = "1")
{
    return controller(DeviceIds::vendorId, DeviceIds::productA5, release, bus, port);
}

std::vector<uint8_t> pattern(size_t length, uint8_t first)
{
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<uint8_t>(first + i);
    return bytes;
}

// The backend gets pointers or references to handler and replies in initialize and is declared
// after them, so it is destroyed first and has no chance to call a handler that is gone. Tests act
// on the bed and turn the message loop; the handler's counters then say what was reported, and
// bed.openCount says whether the node is really held.
class HidUtilTest : public testing::Test
{
protected:
    // As the device controller starts its backend: initialize, then the one scan.
    bool start(int model = modelA5)
    {
        // Expected to succeed with or without a controller; only the scan's result depends on what
        // is plugged in.
        EXPECT_TRUE(backend.initialize(&handler, model, replies));
        // True if a controller is held after the scan. Tests with an empty bus, a locked node or
        // one in use expect false here.
        return backend.deviceMatching();
    }

    // The buffer shrinks to the number of bytes that deviceInput returns, so no report gives an
    // empty vector. Reading does not use the report up: tests call this twice for the same one,
    // with different sizes.
    std::vector<uint8_t> latestReport(unsigned int size = reportBufferSize)
    {
        std::vector<uint8_t> buffer(size);
        buffer.resize(backend.deviceInput(buffer.data(), size));
        return buffer;
    }

    UmockdevBed bed; // first: udev objects may only be made once the test bed exists
    RecordingHandler handler;
    // Handed to the backend at initialize, so it has to outlive it. The tests of this fixture read
    // reports through deviceInput instead.
    ReplyMailbox replies;
    HidPolicy backend;
};

// Two controllers of the model present at start: the one at the lower location is taken,
// whatever order sysfs lists them in.
struct Locations
{
    const char* what;
    int lowerBus;
    const char* lowerPort;
    int higherBus;
    const char* higherPort;
};

class StartupScanTest : public HidUtilTest, public testing::WithParamInterface<Locations>
{
};

// The higher location is plugged in first, so taking the first arrival would fail. The releases
// differ as well: version 100 can only be the lower one, 200 the higher.
TEST_P(StartupScanTest, TakesTheLowestLocation)
{
    const auto& where = GetParam();
    const int higher = bed.plug(krmA5(0x0200, where.higherBus, where.higherPort));
    const int lower = bed.plug(krmA5(0x0100, where.lowerBus, where.lowerPort));

    ASSERT_TRUE(start());
    EXPECT_EQ(backend.deviceVersion(), 100);
    EXPECT_EQ(bed.openCount(lower), 1);
    EXPECT_EQ(bed.openCount(higher), 0);
    // A controller found by the scan is reported by its return value alone; a matching call-back
    // still on its way would show up here.
    ASSERT_TRUE(MessageLoop::settle());
    EXPECT_EQ(handler.matchings, 0);
}

// The numbers in a location have to be compared as numbers. As text "10" sorts before "2" and
// "1.10" before "1.9", which would take the wrong controller. A hub at "2" comes before its port
// "2.3", the shorter path first. The bus outranks the port, so bus 2 port 5 comes before bus 10
// port 1.
INSTANTIATE_TEST_SUITE_P(Locations, StartupScanTest,
                         testing::Values(Locations { "PortTwoBeforeTen", 1, "2", 1, "10" }, // sysfs: 1-10 first
                                         Locations { "HubBeforeItsPort", 1, "2", 1, "2.3" },
                                         Locations { "BehindAHub", 1, "1.9", 1, "1.10" },
                                         Locations { "BusBeforePort", 2, "5", 10, "1" }),
                         [](const testing::TestParamInfo<Locations>& info) { return std::string(info.param.what); });

TEST_F(HidUtilTest, ControllerPresentAtStartGivesNoCallBackAlsoWhenAnnouncedAgain)
{
    const int id = bed.plug(krmA5());
    ASSERT_TRUE(start());

    // A second "add" for a node that is already held must neither open it again nor be taken for a
    // new controller.
    bed.announce(id, "add");
    ASSERT_TRUE(MessageLoop::settle());

    EXPECT_EQ(handler.matchings, 0);
    EXPECT_EQ(bed.openCount(id), 1);
    EXPECT_EQ(backend.deviceVersion(), 100);
}

TEST_F(HidUtilTest, ControllerPluggedInBetweenTheStartAndTheScanIsTakenOnce)
{
    // Watching starts with initialize: an arrival before the scan is not lost, and the scan
    // then finds the controller held.
    ASSERT_TRUE(backend.initialize(&handler, modelA5, replies));
    const int id = bed.plug(krmA5(0x0123));
    ASSERT_TRUE(MessageLoop::runUntil([&] { return handler.matchings == 1; }));

    // The scan answers true for the controller that the arrival already brought, without opening
    // it again or calling back a second time.
    EXPECT_TRUE(backend.deviceMatching());
    ASSERT_TRUE(MessageLoop::settle());
    EXPECT_EQ(handler.order, "M");
    EXPECT_EQ(bed.openCount(id), 1);
    EXPECT_EQ(backend.deviceVersion(), 123);
}

struct Arrival
{
    const char* what;
    int model;
    int vendorId;
    int productId;
    // Also stands for the expected numbers: a taken arrival gives one call-back, one open node and
    // version 123, any other gives zero for all three.
    bool taken;
};

class ArrivalTest : public HidUtilTest, public testing::WithParamInterface<Arrival>
{
};

TEST_P(ArrivalTest, OnlyTheChosenModelOfTheMakerIsTaken)
{
    const auto& arrival = GetParam();
    // The bus is still empty, so the scan finds nothing for any model and what follows is decided
    // by the arrival alone.
    ASSERT_FALSE(start(arrival.model));

    const int id = bed.plug(controller(arrival.vendorId, arrival.productId, 0x0123));
    // Some cases expect no call-back, so there is no event to wait for; the loop runs until it is
    // quiet instead.
    ASSERT_TRUE(MessageLoop::settle());

    EXPECT_EQ(handler.matchings, arrival.taken ? 1 : 0);
    EXPECT_EQ(bed.openCount(id), arrival.taken ? 1 : 0);
    EXPECT_EQ(backend.deviceVersion(), arrival.taken ? 123 : 0);
}

// Each model is taken when chosen, and a controller of another model is not. OtherVendor pairs a
// known product number with a foreign vendor, which fails if only the product is compared.
INSTANTIATE_TEST_SUITE_P(
    Devices, ArrivalTest,
    testing::Values(Arrival { "ChosenModel", modelA5, DeviceIds::vendorId, DeviceIds::productA5, true },
                    Arrival { "ChosenB5", modelB5, DeviceIds::vendorId, DeviceIds::productB5, true },
                    Arrival { "ChosenTide", modelTide, DeviceIds::vendorId, DeviceIds::productTide, true },
                    Arrival { "A5WhenTideIsChosen", modelTide, DeviceIds::vendorId, DeviceIds::productA5, false },
                    Arrival { "OtherModel", modelA5, DeviceIds::vendorId, DeviceIds::productB5, false },
                    Arrival { "ThirdModel", modelA5, DeviceIds::vendorId, DeviceIds::productTide, false },
                    Arrival { "OtherVendor", modelA5, otherVendor, DeviceIds::productA5, false },
                    Arrival { "NoModelChosen", noModel, DeviceIds::vendorId, DeviceIds::productA5, false }),
    [](const testing::TestParamInfo<Arrival>& info) { return std::string(info.param.what); });

TEST_F(HidUtilTest, RemovalOfTheHeldControllerCallsBackOnceAndClosesItsNode)
{
    const int id = bed.plug(krmA5());
    // Gives the node something to read, so the empty report at the end is not simply that of a
    // controller that sent nothing.
    bed.sendInput(id, pattern(8, 1));
    ASSERT_TRUE(start());

    // The node hangs up and udev reports the removal: two signs, one call-back.
    bed.unplug(id);
    ASSERT_TRUE(MessageLoop::runUntil([&] { return handler.removals == 1; }));
    // The wait above ends at the first call-back. This gives the other sign of the same removal
    // time to arrive before the count is checked.
    ASSERT_TRUE(MessageLoop::settle());

    EXPECT_EQ(handler.removals, 1);
    EXPECT_EQ(bed.openCount(id), 0);
    EXPECT_EQ(backend.deviceVersion(), 0);
    EXPECT_TRUE(latestReport().empty());
}

// The node can hang up well before udev reports the device gone. The hang-up is enough to close
// the node and call back, and the later udev event then finds nothing held.
TEST_F(HidUtilTest, HangUpAloneIsARemovalAndTheLaterUdevRemovalIsNotASecond)
{
    const int id = bed.plug(krmA5());
    ASSERT_TRUE(start());

    bed.hangUp(id);
    ASSERT_TRUE(MessageLoop::runUntil([&] { return handler.removals == 1; }));
    EXPECT_EQ(bed.openCount(id), 0);

    bed.unplug(id);
    ASSERT_TRUE(MessageLoop::settle());
    EXPECT_EQ(handler.removals, 1);
}

TEST_F(HidUtilTest, RemovalOfAnotherDeviceGivesNoCallBack)
{
    const int held = bed.plug(krmA5(0x0100, 1, "1"));
    // Same vendor and product as the held controller, so a removal has to be matched to the very
    // device that is held and not to its model.
    const int secondController = bed.plug(krmA5(0x0200, 1, "2"));
    const int otherDevice = bed.plug(controller(otherVendor, otherProduct, 0x1200, 1, "3"));
    ASSERT_TRUE(start());

    bed.unplug(secondController);
    bed.unplug(otherDevice);
    ASSERT_TRUE(MessageLoop::settle());

    EXPECT_EQ(handler.removals, 0);
    EXPECT_EQ(bed.openCount(held), 1);
    EXPECT_EQ(backend.deviceVersion(), 100);
}

// A removal does not start a new scan: the second controller stays plugged in and untouched until
// it arrives again. This keeps the program from switching to another controller unasked.
TEST_F(HidUtilTest, SecondControllerIsTakenOnlyAfterBeingPluggedInAgain)
{
    const int first = bed.plug(krmA5(0x0100, 1, "1"));
    const int second = bed.plug(krmA5(0x0200, 1, "2"));
    ASSERT_TRUE(start());

    bed.unplug(first);
    ASSERT_TRUE(MessageLoop::runUntil([&] { return handler.removals == 1; }));
    ASSERT_TRUE(MessageLoop::settle());
    EXPECT_EQ(handler.matchings, 0);
    EXPECT_EQ(bed.openCount(second), 0);
    EXPECT_EQ(backend.deviceVersion(), 0);

    bed.unplug(second);
    const int again = bed.plug(krmA5(0x0200, 1, "2"));
    ASSERT_TRUE(MessageLoop::runUntil([&] { return handler.matchings == 1; }));
    EXPECT_EQ(handler.order, "RM");
    EXPECT_EQ(bed.openCount(again), 1);
    EXPECT_EQ(backend.deviceVersion(), 200);
}

// A release number as the device gives it, and the version expected from it.
struct Release
{
    int bcdDevice;
    int version;
};

class VersionTest : public HidUtilTest, public testing::WithParamInterface<Release>
{
};

TEST_P(VersionTest, HexDigitsOfTheReleaseReadAsDecimalDigits)
{
    bed.plug(krmA5(GetParam().bcdDevice));
    ASSERT_TRUE(start());
    EXPECT_EQ(backend.deviceVersion(), GetParam().version);
}

// Each hex digit counts as a decimal digit of its place, also above 9: 0x00FF gives 15 * 10 + 15 =
// 165 and 0x1A05 gives 1000 + 10 * 100 + 0 + 5 = 2005. Release 0x0000 gives 0, the same as no
// controller, so the result of the scan and not the version tells whether one is held.
INSTANTIATE_TEST_SUITE_P(Releases, VersionTest,
                         testing::Values(Release { 0x0100, 100 }, Release { 0x0123, 123 }, Release { 0x1234, 1234 },
                                         Release { 0x00FF, 165 }, Release { 0x1A05, 2005 }, Release { 0x0000, 0 }),
                         [](const testing::TestParamInfo<Release>& info) {
                             // Room for "Bcd", four hex digits and the terminating null, 8 bytes
                             // for the values listed.
                             char name[16];
                             std::snprintf(name, sizeof(name), "Bcd%04X", info.param.bcdDevice);
                             return std::string(name);
                         });

TEST_F(HidUtilTest, WithoutControllerThereIsNoVersionNoReportAndNoSend)
{
    ASSERT_FALSE(start());
    const unsigned char data[outputSize] = { 0xF0 };
    EXPECT_EQ(backend.deviceVersion(), 0);
    EXPECT_TRUE(latestReport().empty());
    EXPECT_FALSE(backend.deviceOutput(data, outputSize));
}

TEST_F(HidUtilTest, InputReportsPassUpCutToSixtyFourBytes)
{
    const int id = bed.plug(krmA5());
    ASSERT_TRUE(start());

    struct Case
    {
        size_t sent;
        size_t passed;
    };
    int received = 0;
    for (const Case c : { Case { 40, 40 }, Case { 20, 20 }, Case { 64, 64 }, Case { 70, 64 }, Case { 1, 1 } })
    {
        // The first byte equals the length sent, so the reports of successive cases differ in
        // content and a report left from the case before cannot pass.
        const auto report = pattern(c.sent, static_cast<uint8_t>(c.sent));
        ASSERT_TRUE(bed.sendInput(id, report));
        ASSERT_TRUE(MessageLoop::runUntil([&] { return handler.inputs == received + 1; }));
        ++received;

        const std::vector<uint8_t> expected(report.begin(), report.begin() + static_cast<long>(c.passed));
        EXPECT_EQ(latestReport(), expected) << c.sent << " bytes sent";
        // A buffer smaller than the report gets only its own 16 bytes; a report of 1 byte still
        // gives 1.
        EXPECT_EQ(latestReport(16).size(), std::min<size_t>(16, c.passed)) << c.sent << " bytes sent";
    }
}

TEST_F(HidUtilTest, ReportsWaitingTogetherArriveOneByOneAndTheNodeIsDrained)
{
    const int id = bed.plug(krmA5());
    ASSERT_TRUE(start());
    std::vector<size_t> lengths;
    // The length is read during each call-back. If the node were emptied before the first call,
    // the handler would see the last report three times, 64, 64, 64.
    handler.onInput = [&] { lengths.push_back(latestReport().size()); };

    for (const size_t length : { 40, 20, 64 })
        ASSERT_TRUE(bed.sendInput(id, pattern(length, 0)));
    ASSERT_TRUE(MessageLoop::runUntil([&] { return handler.inputs == 3; }));
    ASSERT_TRUE(MessageLoop::settle());

    EXPECT_EQ(lengths, (std::vector<size_t> { 40, 20, 64 }));
}

// Covers both places a report can be: one already delivered and kept as the latest, and three sent
// while the loop has not turned. Discarding clears them together, and the report sent afterwards
// is delivered as usual.
TEST_F(HidUtilTest, DiscardedReportsNeverReachTheHandler)
{
    const int id = bed.plug(krmA5());
    ASSERT_TRUE(start());
    ASSERT_TRUE(bed.sendInput(id, pattern(20, 1)));
    ASSERT_TRUE(MessageLoop::runUntil([&] { return handler.inputs == 1; }));
    for (const size_t length : { 40, 20, 64 })
        ASSERT_TRUE(bed.sendInput(id, pattern(length, 0)));

    backend.deviceDiscardInput();
    EXPECT_TRUE(latestReport().empty()) << "nor does the one kept";
    ASSERT_TRUE(MessageLoop::settle());
    EXPECT_EQ(handler.inputs, 1);

    ASSERT_TRUE(bed.sendInput(id, pattern(8, 9)));
    ASSERT_TRUE(MessageLoop::runUntil([&] { return handler.inputs == 2; }));
    EXPECT_EQ(latestReport(), pattern(8, 9));
}

TEST_F(HidUtilTest, OutputReportGoesOutWithReportIdZeroAndTheComputedReplyComesBack)
{
    // A controller that answers each report with its first byte plus one, and its length.
    const int id = bed.plug(krmA5(), [](const uint8_t* report, size_t length) {
        return std::vector<uint8_t> { static_cast<uint8_t>(report[0] + 1), static_cast<uint8_t>(length) };
    });
    ASSERT_TRUE(start());

    const auto data = pattern(outputSize, 0xF0);
    EXPECT_TRUE(backend.deviceOutput(data.data(), outputSize));

    // A write to hidraw begins with the report ID, 0 for a device without numbered reports, so 32
    // bytes of data go out as 33.
    std::vector<uint8_t> sent { 0 };
    sent.insert(sent.end(), data.begin(), data.end());
    EXPECT_EQ(bed.writes(id), std::vector<std::vector<uint8_t>> { sent });
    ASSERT_TRUE(MessageLoop::runUntil([&] { return handler.inputs == 1; }));
    // The responder got 0xF0 as its first byte and a length of 32, so it is handed the report
    // without the ID in front.
    EXPECT_EQ(latestReport(), (std::vector<uint8_t> { 0xF1, outputSize }));
}

TEST_F(HidUtilTest, NothingIsSentWithoutDataOrSizeOrDevice)
{
    const int id = bed.plug(krmA5());
    ASSERT_TRUE(start());
    const auto data = pattern(outputSize, 0xF0);

    EXPECT_FALSE(backend.deviceOutput(nullptr, outputSize));
    EXPECT_FALSE(backend.deviceOutput(data.data(), 0));
    bed.unplug(id);
    ASSERT_TRUE(MessageLoop::runUntil([&] { return handler.removals == 1; }));
    EXPECT_FALSE(backend.deviceOutput(data.data(), outputSize));

    // Covers all three refusals: null data, size 0 and a controller that is gone. None of them may
    // leave even the report ID behind.
    EXPECT_TRUE(bed.writes(id).empty());
}

// A send blocks on its own thread while the removal is handled on this one. The node must stay
// open for as long as the write uses it, since a closed descriptor number can be given to another
// file. The removal is still reported at once, without waiting for the sender.
TEST_F(HidUtilTest, RemovalDuringASendEndsItWithFalseAndTheNodeStaysOpenUntilItReturns)
{
    const int id = bed.plug(krmA5());
    ASSERT_TRUE(start());
    bed.holdWrites(id);

    std::atomic<bool> done { false };
    // Starts as true so that the false below must come from deviceOutput. Written on the sender's
    // thread and read only after join.
    bool sent = true;
    std::thread sender([&] {
        const auto data = pattern(outputSize, 0xF0);
        sent = backend.deviceOutput(data.data(), outputSize);
        done = true;
    });
    // The write has to have reached the device before the unplug. Otherwise the removal could come
    // first, and the send would fail for want of a controller without testing anything here.
    ASSERT_TRUE(MessageLoop::runUntil([&] { return bed.writes(id).size() == 1; }));

    bed.unplug(id);
    ASSERT_TRUE(MessageLoop::runUntil([&] { return handler.removals == 1; }));
    EXPECT_EQ(bed.openCount(id), 1) << "the node was closed under the sender";
    // The write is still held back, so the removal was handled while the send was in progress.
    EXPECT_FALSE(done);

    bed.releaseWrites(id);
    ASSERT_TRUE(MessageLoop::runUntil([&] { return done.load(); }));
    sender.join();
    EXPECT_FALSE(sent);
    EXPECT_EQ(bed.openCount(id), 0);
    EXPECT_EQ(handler.removals, 1);
}

TEST_F(HidUtilTest, SecondBackendIsRefusedAndTheFirstKeepsWorking)
{
    ASSERT_FALSE(start());
    RecordingHandler secondHandler;
    {
        HidPolicy second;
        EXPECT_FALSE(second.initialize(&secondHandler, modelA5, replies));
        // Finalizing a backend that was refused must not end the watching of the live one, which
        // the rest of the test relies on.
        second.finalize();
    }

    const int id = bed.plug(krmA5());
    ASSERT_TRUE(MessageLoop::runUntil([&] { return handler.matchings == 1; }));
    ASSERT_TRUE(bed.sendInput(id, pattern(20, 0)));
    ASSERT_TRUE(MessageLoop::runUntil([&] { return handler.inputs == 1; }));
    bed.unplug(id);
    ASSERT_TRUE(MessageLoop::runUntil([&] { return handler.removals == 1; }));

    EXPECT_EQ(secondHandler.order, "");
}

TEST_F(HidUtilTest, NodeThatCannotBeOpenedIsNotHeldAndTheUserIsToldOnce)
{
    // Root is not stopped by file permissions, so the refusal expected here needs the checks to
    // apply. Keep it alive for the whole test, since nodes are opened again later.
    const ScopedPermissionChecks asUser;
    auto locked = krmA5();
    locked.openable = false;
    const int present = bed.plug(locked);

    testing::internal::CaptureStderr();
    const bool held = start();
    const std::string message = testing::internal::GetCapturedStderr();

    EXPECT_FALSE(held);
    EXPECT_EQ(backend.deviceOpenFailure(), OpenFailure::permission);
    // One line break means one message, although the scan and the arrival events may both meet the
    // node.
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
    EXPECT_NE(message.find(bed.devnode(present)), std::string::npos) << message;
    EXPECT_NE(message.find("udev rule"), std::string::npos) << message;
    // What to do, for the package and for a source build.
    EXPECT_NE(message.find("permission denied"), std::string::npos) << message;
    EXPECT_NE(message.find("plug it in again"), std::string::npos) << message;
    EXPECT_NE(message.find("cmake --install build --component udev"), std::string::npos) << message;

    // Arrivals go on: a locked node is passed over, an open one taken.
    testing::internal::CaptureStderr();
    // The first locked controller stays plugged in, so this one needs a port of its own. It is a
    // new controller and gets its own message, checked at the end.
    locked.port = "3";
    bed.plug(locked);
    ASSERT_TRUE(MessageLoop::settle());
    EXPECT_EQ(handler.matchings, 0);
    const int open = bed.plug(krmA5(0x0100, 1, "2"));
    ASSERT_TRUE(MessageLoop::runUntil([&] { return handler.matchings == 1; }));
    EXPECT_EQ(bed.openCount(open), 1);
    // Holding a controller clears the reason, although two locked ones are still plugged in.
    EXPECT_EQ(backend.deviceOpenFailure(), OpenFailure::none);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("udev rule"), std::string::npos);
}

TEST_F(HidUtilTest, AControllerHeldByAnotherProgramIsNeverWrittenByASecondOne)
{
    const int id = bed.plug(krmA5());
    // The helper prints whether it holds the controller and whether its report was sent. Reading
    // that line also makes sure the lock is taken before the second program starts.
    OtherProgram first({ SECOND_WRITER });
    ASSERT_EQ(first.readLine(MessageLoop::deadlineMs), "held sent");

    OtherProgram second({ SECOND_WRITER });
    EXPECT_EQ(second.readLine(MessageLoop::deadlineMs), "not-held unsent");
    // Being refused is a normal outcome for the second program, not an error of its own.
    EXPECT_EQ(second.exitStatus(), 0);
    const std::string told = second.errors();
    EXPECT_NE(told.find(bed.devnode(id) + " is in use by another program"), std::string::npos) << told;
    EXPECT_EQ(bed.writes(id).size(), 1u) << "only the first program wrote";

    // Nor does a second opening in this process take it.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(start());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("in use by another program"), std::string::npos);
    EXPECT_EQ(backend.deviceOpenFailure(), OpenFailure::inUse);
    const unsigned char data[outputSize] = { 0xF0 };
    EXPECT_FALSE(backend.deviceOutput(data, outputSize));
    EXPECT_EQ(bed.writes(id).size(), 1u);

    // The lock ends with the program that held it.
    EXPECT_EQ(first.exitStatus(), 0);
    OtherProgram third({ SECOND_WRITER });
    EXPECT_EQ(third.readLine(MessageLoop::deadlineMs), "held sent");
    EXPECT_EQ(bed.writes(id).size(), 2u);
}

// No udev event marks the moment when another program lets go, so the backend has to try again by
// itself. The user is told about the refusal once, not at each try.
TEST_F(HidUtilTest, AControllerInUseIsTakenOnceTheOtherProgramLetsGoAndTheUserIsToldOnce)
{
    const int id = bed.plug(krmA5());
    OtherProgram other({ SECOND_WRITER });
    ASSERT_EQ(other.readLine(MessageLoop::deadlineMs), "held sent");

    testing::internal::CaptureStderr();
    EXPECT_FALSE(start());
    EXPECT_EQ(backend.deviceOpenFailure(), OpenFailure::inUse);
    // Tried again while the other program holds on: neither taken nor told again.
    MessageLoop::runUntil([] { return false; }, 2 * HidBackend::retryIntervalMs);
    EXPECT_EQ(handler.order, "");

    EXPECT_EQ(other.exitStatus(), 0);
    // Nothing was plugged in or announced in between, so this matching can only come from a retry.
    ASSERT_TRUE(MessageLoop::runUntil([&] { return handler.matchings == 1; }));
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_EQ(handler.order, "M");
    EXPECT_EQ(backend.deviceOpenFailure(), OpenFailure::none);
    EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << told;
    EXPECT_NE(told.find(bed.devnode(id) + " is in use by another program"), std::string::npos) << told;

    // Held now, it takes this program's reports.
    const unsigned char data[outputSize] = { 0xF0 };
    EXPECT_TRUE(backend.deviceOutput(data, outputSize));
    // One write is the other program's, the second is this one's.
    EXPECT_EQ(bed.writes(id).size(), 2u);
}

// Why a plugged-in controller is not held comes with it, is told to the handler, and goes with
// it: the screen says it only while it is true.
class RefusalTest : public HidUtilTest, public testing::WithParamInterface<OpenFailure>
{
};

TEST_P(RefusalTest, TheReasonArrivesAndLeavesWithTheController)
{
    const OpenFailure reason = GetParam();
    ASSERT_FALSE(start());
    const ScopedPermissionChecks asUser;
    auto description = krmA5();
    // Only the permission case locks the node. In the other case it could be opened, and the
    // holder started below is what stands in the way.
    description.openable = reason != OpenFailure::permission;
    const int id = bed.plug(description);
    std::unique_ptr<OtherProgram> holder;
    if (reason == OpenFailure::inUse)
    {
        // Started before the loop turns, so the arrival is not handled yet. Waiting for its line
        // ensures that it holds the node by the time the backend first tries.
        holder = std::make_unique<OtherProgram>(std::vector<std::string> { SECOND_WRITER });
        ASSERT_EQ(holder->readLine(MessageLoop::deadlineMs), "held sent");
    }

    testing::internal::CaptureStderr();
    OpenFailure told = OpenFailure::none;
    // Read during the call-back, so it shows what the handler would put on the screen at that
    // moment.
    handler.onOpenFailure = [&] { told = backend.deviceOpenFailure(); };
    ASSERT_TRUE(MessageLoop::runUntil([&] { return handler.openFailures == 1; }));
    EXPECT_EQ(told, reason);

    bed.unplug(id);
    ASSERT_TRUE(MessageLoop::runUntil([&] { return handler.openFailures == 2; }));
    // The other program has not let go; the reason ends because its controller was unplugged. Two
    // F and no M confirm that nothing was taken in between.
    EXPECT_EQ(told, OpenFailure::none);
    EXPECT_EQ(handler.order, "FF");
    testing::internal::GetCapturedStderr();
}

INSTANTIATE_TEST_SUITE_P(Reasons, RefusalTest, testing::Values(OpenFailure::permission, OpenFailure::inUse),
                         [](const testing::TestParamInfo<OpenFailure>& info) {
                             return info.param == OpenFailure::permission ? "Permission" : "InUse";
                         });

TEST_F(HidUtilTest, OutputReportsBeyondWhatHidrawTakesAreRefusedUnsent)
{
    const int id = bed.plug(krmA5());
    ASSERT_TRUE(start());
    // One byte more than the largest report, so a read for the huge sizes below would run past its
    // end. With one byte added for the report ID, UINT_MAX wraps to 0, so the size has to be
    // compared with the limit before anything is added to it.
    const std::vector<uint8_t> data(HidrawDevice::maxReportSize + 1, 0xF1);

    EXPECT_TRUE(backend.deviceOutput(data.data(), HidrawDevice::maxReportSize));
    ASSERT_EQ(bed.writes(id).size(), 1u);
    // The limit applies to the report alone: the largest one is written whole, with its ID in
    // front.
    EXPECT_EQ(bed.writes(id)[0].size(), HidrawDevice::maxReportSize + 1) << "the report ID and the report";

    // Never read beyond the caller's bytes, also for a size that would wrap with the report ID.
    for (const unsigned int size : { HidrawDevice::maxReportSize + 1, UINT_MAX - 1, UINT_MAX })
        EXPECT_FALSE(backend.deviceOutput(data.data(), size)) << size;
    EXPECT_EQ(bed.writes(id).size(), 1u);
}

TEST_F(HidUtilTest, FinalizeLetsGoOfTheControllerAndStopsTheCallBacks)
{
    const int id = bed.plug(krmA5());
    ASSERT_TRUE(start());

    backend.finalize();
    // A second call must be harmless.
    backend.finalize();
    EXPECT_EQ(bed.openCount(id), 0);
    // The backend forgets the version at once, while the device controller keeps its own copy
    // after finalize.
    EXPECT_EQ(backend.deviceVersion(), 0);

    bed.plug(krmA5(0x0100, 1, "2"));
    bed.unplug(id);
    ASSERT_TRUE(MessageLoop::settle());
    EXPECT_EQ(handler.order, "");

    // Finalized, it no longer counts as the live backend.
    HidPolicy next;
    // The first object still exists here, so it is finalize and not destruction that makes room
    // for another backend. Without it this initialize would be refused.
    EXPECT_TRUE(next.initialize(&handler, modelA5, replies));
}
}
