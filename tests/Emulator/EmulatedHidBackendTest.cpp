// The in-process backend under the real device controller: the controller's comings and goings
// and its answers reach the owner on the message thread, and whole updates run through it as
// they run through the platform's backend.
#include "CheckValue.h"
#include "DeviceScenarios.h"
#include "EmulatedHidBackend.h"
#include "Report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace
{
using Emu = ControllerEmulator;
using Fault = Emu::Fault;
using Options = EmulatedHidBackend::Options;

bool runUntil(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(DeviceTransfer::deadlineMs);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    }
    return true;
}

// Turns the message loop until a timer of `delayMs` has fired, and with it every timer due
// before it.
void runTimersDueWithin(int delayMs)
{
    bool fired = false;
    juce::Timer::callAfterDelay(delayMs, [&fired] { fired = true; });
    ASSERT_TRUE(runUntil([&fired] { return fired; }));
}

Options options(bool plugged, int model = scenarioModel, int latencyMs = 0)
{
    Options o;
    o.model = model;
    o.plugged = plugged;
    o.latencyMs = latencyMs;
    return o;
}

std::vector<uint8_t> beginReport()
{
    std::vector<uint8_t> report(Report::size, 0);
    report[Report::codeOffset] = Report::CMD_BEGIN;
    report[Report::targetOffset] = Report::targetOf(UpdateFiles::IMAGE_MAIN);
    Report::putLittleEndian16(report.data() + Report::valueOffset, 5);
    return report;
}

// The first record of the image that beginReport() announces: 26 bytes of 0xFF at block
// position 1, with their check value.
std::vector<uint8_t> firstRecordReport()
{
    std::vector<uint8_t> report(Report::size, 0);
    report[Report::codeOffset] = Report::CMD_RECORD;
    report[Report::targetOffset] = Report::targetOf(UpdateFiles::IMAGE_MAIN);
    Report::putLittleEndian16(report.data() + Report::valueOffset, 1);
    std::fill_n(report.begin() + Report::dataOffset, UpdateFiles::recordSize, 0xFF);
    const uint16_t check = calcCRC(report.data() + Report::dataOffset, UpdateFiles::recordSize);
    Report::putLittleEndian16(report.data() + Report::checkOffset, check);
    return report;
}

// An emulated controller, the device controller that HidCtrl made its backend for, and the
// device controller's owner.
struct Rig
{
    Rig(Options options, int blockSize = Emu::defaultBlockSize, std::vector<Fault> faults = {},
        int hostModel = scenarioModel)
        : device(blockSize, std::move(faults))
    {
        HidCtrl::setBackendFactory([this, options] {
            auto made = std::make_unique<EmulatedHidBackend>(device, options);
            backend = made.get();
            return made;
        });
        initialized = ctrl.initialize(&owner, hostModel);
    }
    ~Rig()
    {
        ctrl.finalize();
        HidCtrl::setBackendFactory(nullptr);
    }
    bool send(const std::vector<uint8_t>& report)
    {
        return ctrl.sendReport(report.data(), static_cast<unsigned int>(report.size()));
    }

    Emu device;
    HidCtrl ctrl;
    DeviceTransfer owner { ctrl };
    EmulatedHidBackend* backend = nullptr; // HidCtrl's, until it lets go
    bool initialized = false;
};

using EmulatedBackendUpdate = ScenarioFolder;
} // namespace

TEST(EmulatedHidBackend, ControllerOnTheBusAtStartIsHeldWithoutCallBack)
{
    const struct
    {
        bool plugged;
        int deviceModel;
        int state;
        int version;
    } cases[] = {
        { true, scenarioModel, HidCtrl::HID_STATE_MATCHED, 123 },
        { true, scenarioModel + 1, HidCtrl::HID_STATE_NONE, 0 },
        { false, scenarioModel, HidCtrl::HID_STATE_NONE, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "plugged " << c.plugged << ", model " << c.deviceModel);
        Rig rig(options(c.plugged, c.deviceModel));
        ASSERT_TRUE(rig.initialized);
        EXPECT_EQ(rig.ctrl.getState(), c.state);
        EXPECT_EQ(rig.ctrl.getVersion(), c.version);
        EXPECT_EQ(rig.ctrl.getLength(), 0);
        runTimersDueWithin(1);
        EXPECT_EQ(rig.owner.events(), "");
        EXPECT_EQ(rig.send(beginReport()), c.state != HidCtrl::HID_STATE_NONE);
    }
}

TEST(EmulatedHidBackend, CableWorkedFromAnyThreadReachesTheOwnerOnTheMessageThread)
{
    Rig rig(options(false));
    ASSERT_EQ(rig.ctrl.getState(), HidCtrl::HID_STATE_NONE);

    std::thread([&rig] { rig.backend->plug(); }).join();
    ASSERT_TRUE(runUntil([&rig] { return rig.owner.events() == "M"; }));
    EXPECT_EQ(rig.ctrl.getState(), HidCtrl::HID_STATE_MATCHED);
    EXPECT_EQ(rig.ctrl.getVersion(), 123);
    EXPECT_TRUE(rig.send(beginReport()));
    ASSERT_TRUE(runUntil([&rig] { return rig.owner.inputs() == 1; }));
    EXPECT_EQ(rig.ctrl.getData()[Report::codeOffset], Report::RPL_READY);

    std::thread([&rig] { rig.backend->unplug(); }).join();
    EXPECT_FALSE(rig.send(beginReport())) << "pulled out, before the owner hears of it";
    ASSERT_TRUE(runUntil([&rig] { return rig.owner.events() == "MR"; }));
    EXPECT_EQ(rig.ctrl.getState(), HidCtrl::HID_STATE_NONE);
    EXPECT_EQ(rig.ctrl.getVersion(), 0);
    EXPECT_FALSE(rig.send(beginReport()));

    rig.backend->plug();
    ASSERT_TRUE(runUntil([&rig] { return rig.owner.events() == "MRM"; }));
    EXPECT_EQ(rig.ctrl.getLength(), 0) << "a controller taken anew has sent nothing yet";

    rig.backend->unplug();
    rig.backend->plug();
    EXPECT_FALSE(rig.send(beginReport())) << "plugged in again, before the owner hears of it";
    ASSERT_TRUE(runUntil([&rig] { return rig.owner.events() == "MRMRM"; }));
    EXPECT_TRUE(rig.send(beginReport()));
    EXPECT_FALSE(rig.owner.strayCallBack());
}

TEST(EmulatedHidBackend, AReportSentAsTheCableIsPulledArrivesBeforeTheControllerForgetsOrNotAtAll)
{
    // A worker sends the same record over and over (the controller refuses it each time, which
    // is no error) while the cable is pulled. Each report either reached the controller while
    // it still knew the announced image, or was not sent: a controller that received a record
    // after losing power would take it for one of an image never announced.
    constexpr int rounds = 2000;
    constexpr int sweepSteps = 64;
    // Each answer waits on the message queue until the queue is drained, every few rounds.
    constexpr int maxSends = 16;
    constexpr int drainEvery = 50;
    for (int round = 0; round < rounds; ++round)
    {
        Rig rig(options(true), Emu::defaultBlockSize,
                { { Fault::WRONG_POSITION, Emu::any, Emu::any, Emu::always } });
        ASSERT_TRUE(rig.send(beginReport()));
        std::atomic<int> sent { 0 };
        std::thread worker([&rig, &sent] {
            const auto record = firstRecordReport();
            while (sent.load() < maxSends && rig.send(record))
                ++sent;
        });
        // Pull right after a send returns, a little later each round, so that the pulls sweep
        // across the next send's way from its check of the cable to the controller.
        while (sent.load() < 1 + round % 7)
            ;
        for (volatile int delay = 0; delay < round % sweepSteps; delay = delay + 1)
            ;
        rig.backend->unplug();
        worker.join();
        ASSERT_TRUE(rig.device.errors().empty()) << "round " << round << ": " << rig.device.describeErrors();
        if (round % drainEvery == 0)
            runTimersDueWithin(1);
    }
}

TEST(EmulatedHidBackend, ControllerOfAnotherModelIsNotTakenWhenItArrives)
{
    Rig rig(options(false, scenarioModel + 1));
    rig.backend->plug();
    runTimersDueWithin(1);
    EXPECT_EQ(rig.owner.events(), "");
    EXPECT_EQ(rig.ctrl.getState(), HidCtrl::HID_STATE_NONE);
}

TEST(EmulatedHidBackend, AnswersOnTheWayAreLostWithTheController)
{
    constexpr int latencyMs = 100;
    for (const bool pulled : { false, true })
    {
        SCOPED_TRACE(pulled ? "pulled" : "left in");
        Rig rig(options(true, scenarioModel, latencyMs));
        ASSERT_TRUE(rig.send(beginReport()));
        if (pulled)
            rig.backend->unplug();
        runTimersDueWithin(2 * latencyMs);
        EXPECT_EQ(rig.owner.inputs(), pulled ? 0 : 1);
        EXPECT_EQ(rig.owner.events(), pulled ? "R" : "");
    }
}

TEST(EmulatedHidBackend, NothingArrivesAfterTheDeviceControllerLetGo)
{
    constexpr int latencyMs = 50;
    Rig rig(options(true, scenarioModel, latencyMs));
    ASSERT_TRUE(rig.send(beginReport()));
    rig.ctrl.finalize(); // destroys the backend while its answer is on the way
    rig.backend = nullptr;
    runTimersDueWithin(2 * latencyMs);
    EXPECT_EQ(rig.owner.inputs(), 0);
}

TEST(EmulatedHidBackend, AnswerLengthReachesTheDeviceController)
{
    for (const int length : { 1, 3, Emu::maxReplySize })
    {
        Rig rig(options(true), Emu::defaultBlockSize,
                { { Fault::REPLY_LENGTH, Emu::any, Emu::any, Emu::always, length } });
        ASSERT_TRUE(rig.send(beginReport()));
        ASSERT_TRUE(runUntil([&rig] { return rig.owner.inputs() == 1; }));
        EXPECT_EQ(rig.ctrl.getLength(), length);
        EXPECT_EQ(rig.ctrl.getData()[Report::codeOffset], Report::RPL_READY);
    }
}

TEST_F(EmulatedBackendUpdate, ScenariosEndAsTheFaultPlanSays)
{
    for (const int latencyMs : { 0, 2 })
    {
        for (const auto& scenario : deviceScenarios())
        {
            SCOPED_TRACE(testing::Message() << scenario.name << ", latency " << latencyMs << " ms");
            Rig rig(options(true, scenarioModel, latencyMs), scenario.blockSize, scenario.faults);
            const bool result = rig.owner.run(folder);
            expectOutcome(scenario, result, rig.owner, rig.device, folder);
        }
    }
}
