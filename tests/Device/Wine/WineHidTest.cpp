// The Windows HID backend over an emulated USB bus: the real SetupAPI, HID library and
// notification code, cross-built into HidProbe.exe and run under Wine, whose HID stack reads the
// controllers this test plugs into its umockdev bus. Each test starts its own Windows (a probe in
// a fresh prefix, so a wineserver inside this bus), after plugging what is present at start.
//
// The probe's events come in the order Wine's HID bus saw the changes, so "nothing happened"
// is shown by what comes next: after the change that must give no call-back, one that must;
// the next line is that one's.
#include "DeviceIds.h"
#include "MessageLoop.h"
#include "UmockdevBed.h"
#include "WineProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace
{
constexpr int otherVendor = 0x046D;
constexpr int otherProduct = 0xC52B;
constexpr size_t outputSize = 32;
// Windows reads every input report at the length the report descriptor gives.
constexpr size_t inputReportLength = 64;
constexpr unsigned long sharingViolation = 32; // ERROR_SHARING_VIOLATION

UmockdevBed::Controller device(int vendorId, int productId, int release, const char* port, int bus = 1)
{
    return { vendorId, productId, release, bus, port };
}

UmockdevBed::Controller krm(int productId, int release, const char* port, int bus = 1)
{
    return device(DeviceIds::vendorId, productId, release, port, bus);
}

std::vector<uint8_t> pattern(size_t length, uint8_t first)
{
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<uint8_t>(first + i);
    return bytes;
}

std::string hexOf(const std::vector<uint8_t>& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (const uint8_t byte : bytes)
    {
        text += digits[byte >> 4];
        text += digits[byte & 0x0F];
    }
    return text;
}

// A report as the controller sends it on USB: the length its report descriptor gives, whatever
// it has to say. Wine's HID class driver drops shorter ones ("dropping short report").
std::vector<uint8_t> onTheWire(std::vector<uint8_t> report)
{
    report.resize(inputReportLength, 0);
    return report;
}

std::string reportEvent(const std::vector<uint8_t>& report)
{
    return "report " + hexOf(onTheWire(report));
}

std::string sendCommand(const std::vector<uint8_t>& data)
{
    return "send " + hexOf(data);
}

class WineHidTest : public testing::Test
{
protected:
    UmockdevBed bed; // first: Wine's HID bus must find the emulated one when it starts

    // The probe takes the KRM-A5 with release 1.00, once Wine lists the `devices` plugged in.
    static void holdTheA5(WineProbe& probe, int devices)
    {
        ASSERT_TRUE(probe.ready());
        ASSERT_TRUE(probe.awaitDevices(devices));
        ASSERT_EQ(probe.ask("start 1"), "started held 100");
    }
};

TEST_F(WineHidTest, EveryDeviceIsListedWithItsIdsAndRelease)
{
    bed.plug(krm(DeviceIds::productA5, 0x0123, "1"));
    bed.plug(krm(DeviceIds::productB5, 0x0200, "2"));
    bed.plug(krm(DeviceIds::productTide, 0x1A05, "3", 2));
    bed.plug(device(otherVendor, otherProduct, 0x1200, "4"));
    WineProbe probe;
    ASSERT_TRUE(probe.ready());
    ASSERT_TRUE(probe.awaitDevices(4));

    probe.tell("list");
    std::vector<std::string> listed;
    for (std::string line = probe.next(); !line.empty() && line != "listed"; line = probe.next())
        listed.push_back(line.substr(0, line.rfind(' '))); // the location aside: Wine gives none
    for (const char* expected : { "device 1209 0001 0123", "device 1209 0002 0200", "device 1209 0003 1a05",
                                  "device 046d c52b 1200" })
        EXPECT_EQ(std::count(listed.begin(), listed.end(), expected), 1) << expected;
}

TEST_F(WineHidTest, StartUpScanTakesTheChosenModelOfTheMakerOnly)
{
    bed.plug(krm(DeviceIds::productB5, 0x0200, "1"));
    bed.plug(device(otherVendor, DeviceIds::productA5, 0x0300, "2"));
    const int chosen = bed.plug(krm(DeviceIds::productA5, 0x0123, "3"));
    bed.plug(krm(DeviceIds::productTide, 0x0400, "4"));
    WineProbe probe;
    ASSERT_TRUE(probe.ready());
    ASSERT_TRUE(probe.awaitDevices(4));

    EXPECT_EQ(probe.ask("start 1"), "started held 123");
    const auto data = pattern(outputSize, 0xF0);
    EXPECT_EQ(probe.ask(sendCommand(data), "sent"), "sent ok");
    std::vector<uint8_t> sent { 0 };
    sent.insert(sent.end(), data.begin(), data.end());
    EXPECT_EQ(bed.writes(chosen), std::vector<std::vector<uint8_t>> { sent }) << "report ID 0, then the bytes";
}

TEST_F(WineHidTest, ArrivalOfTheChosenModelIsTakenAndOfOthersIsNot)
{
    WineProbe probe;
    ASSERT_TRUE(probe.ready());
    ASSERT_EQ(probe.ask("start 1"), "started none");

    bed.plug(krm(DeviceIds::productB5, 0x0200, "1"));
    bed.plug(krm(DeviceIds::productTide, 0x0300, "2"));
    bed.plug(device(otherVendor, DeviceIds::productA5, 0x0400, "3"));
    bed.plug(krm(DeviceIds::productA5, 0x0123, "4"));

    EXPECT_EQ(probe.next(), "matched 123");
    EXPECT_EQ(probe.ask("version"), "version 123");
}

TEST_F(WineHidTest, ControllerPluggedInBetweenTheStartAndTheScanIsTakenOnce)
{
    // Watching starts with initialize: an arrival before the scan is not lost, and the scan
    // then finds the controller held.
    WineProbe probe;
    ASSERT_TRUE(probe.ready());
    ASSERT_EQ(probe.ask("initialize 1"), "initialized");
    const int id = bed.plug(krm(DeviceIds::productA5, 0x0123, "1"));
    EXPECT_EQ(probe.next(), "matched 123");

    EXPECT_EQ(probe.ask("scan"), "scanned held 123");
    bed.unplug(id);
    EXPECT_EQ(probe.next(), "removed") << "told of once";
}

TEST_F(WineHidTest, SecondBackendIsRefusedAndTheFirstKeepsWorking)
{
    const int id = bed.plug(krm(DeviceIds::productA5, 0x0100, "1"));
    WineProbe probe;
    ASSERT_NO_FATAL_FAILURE(holdTheA5(probe, 1));

    // Finalized and destroyed, the refused one touches nothing of the live one.
    EXPECT_EQ(probe.ask("second 1"), "second refused");
    const auto report = pattern(20, 1);
    ASSERT_TRUE(bed.sendInput(id, onTheWire(report)));
    EXPECT_EQ(probe.next(), reportEvent(report));
    EXPECT_EQ(probe.ask(sendCommand(pattern(outputSize, 2)), "sent"), "sent ok");
    bed.unplug(id);
    EXPECT_EQ(probe.next(), "removed");
}

TEST_F(WineHidTest, RemovalsOfOtherDevicesGoUnseenAndTheHeldOnesIsToldOnce)
{
    const int held = bed.plug(krm(DeviceIds::productA5, 0x0100, "1"));
    const int other = bed.plug(device(otherVendor, otherProduct, 0x1200, "3"));
    WineProbe probe;
    ASSERT_NO_FATAL_FAILURE(holdTheA5(probe, 2));

    // A second controller arrives while one is held, then another device leaves. Wine's HID
    // stack tells of an arrival only once it has started the new device, which comes after a
    // removal that follows at once: the arrival must have been told before the held one leaves.
    bed.plug(krm(DeviceIds::productA5, 0x0200, "2"));
    ASSERT_TRUE(probe.awaitDevices(3));
    bed.unplug(other);
    bed.unplug(held);
    EXPECT_EQ(probe.next(), "removed");
    // The controller still present is not taken on its own.
    EXPECT_EQ(probe.ask("version"), "version 0");
}

TEST_F(WineHidTest, HeldControllerPluggedInAgainIsTakenAgain)
{
    int held = bed.plug(krm(DeviceIds::productA5, 0x0100, "1"));
    WineProbe probe;
    ASSERT_NO_FATAL_FAILURE(holdTheA5(probe, 1));

    // Back into the same port, then into another one.
    const struct
    {
        const char* port;
        int release;
        const char* matched;
    } plugs[] = { { "1", 0x0101, "matched 101" }, { "2", 0x0102, "matched 102" } };
    for (const auto& plug : plugs)
    {
        bed.unplug(held);
        EXPECT_EQ(probe.next(), "removed") << plug.port;
        // Wine tells of the removal before its HID bus has finished it; a person plugging the
        // controller in again takes longer than that.
        ASSERT_TRUE(probe.awaitBusSettled()) << plug.port;
        held = bed.plug(krm(DeviceIds::productA5, plug.release, plug.port));
        EXPECT_EQ(probe.next(), plug.matched) << plug.port;
    }
    EXPECT_EQ(probe.exitStatus(), 0) << "the probe ends when its input ends";
}

TEST_F(WineHidTest, ReportsOfTwentyAndSixtyFourBytesAndRepliesReachTheCallBack)
{
    const int id = bed.plug(krm(DeviceIds::productA5, 0x0100, "1"), [](const uint8_t* report, size_t length) {
        return onTheWire({ static_cast<uint8_t>(report[0] + 1), static_cast<uint8_t>(length) });
    });
    WineProbe probe;
    ASSERT_NO_FATAL_FAILURE(holdTheA5(probe, 1));

    for (const size_t length : { 20, 64 })
    {
        const auto report = pattern(length, static_cast<uint8_t>(length));
        ASSERT_TRUE(bed.sendInput(id, onTheWire(report)));
        EXPECT_EQ(probe.next(), reportEvent(report)) << length << " bytes";
    }

    EXPECT_EQ(probe.ask(sendCommand(pattern(outputSize, 0xF0)), "sent"), "sent ok");
    EXPECT_EQ(probe.take("report"), reportEvent({ 0xF1, outputSize }));
}

TEST_F(WineHidTest, ReportsWaitingAtADiscardNeverReachTheCallBack)
{
    const int id = bed.plug(krm(DeviceIds::productA5, 0x0100, "1"));
    WineProbe probe;
    ASSERT_NO_FATAL_FAILURE(holdTheA5(probe, 1));
    ASSERT_TRUE(bed.sendInput(id, onTheWire(pattern(20, 1))));
    ASSERT_EQ(probe.next(), reportEvent(pattern(20, 1)));

    // Stray reports arrive while the message thread is busy. The last one is seen by another
    // opening of the controller: then all of them wait for the backend, past Wine's HID stack.
    ASSERT_EQ(probe.ask("watch"), "watching");
    ASSERT_EQ(probe.ask("busy"), "busy");
    const auto last = pattern(64, 0x80);
    for (const auto& stray : { pattern(40, 0), pattern(20, 0), last })
        ASSERT_TRUE(bed.sendInput(id, onTheWire(stray)));
    ASSERT_EQ(probe.ask("seen " + hexOf(onTheWire(last))), "seen");

    probe.tell("discard");
    EXPECT_EQ(probe.next(), "discarded");
    ASSERT_TRUE(bed.sendInput(id, onTheWire(pattern(8, 9))));
    EXPECT_EQ(probe.next(), reportEvent(pattern(8, 9))) << "a stray report came first";
}

TEST_F(WineHidTest, FailedSendIsReportedAndTheNextOneGoesOut)
{
    const int id = bed.plug(krm(DeviceIds::productA5, 0x0100, "1"));
    WineProbe probe;
    ASSERT_NO_FATAL_FAILURE(holdTheA5(probe, 1));

    bed.failWrite(id);
    EXPECT_EQ(probe.ask(sendCommand(pattern(outputSize, 1)), "sent"), "sent failed");
    EXPECT_EQ(probe.ask(sendCommand(pattern(outputSize, 2)), "sent"), "sent ok");
    EXPECT_EQ(bed.writes(id).size(), 2u);
    EXPECT_EQ(probe.ask("version"), "version 100") << "the controller stays held";
}

TEST_F(WineHidTest, RemovalDuringASendIsToldOnceAndTheSendFails)
{
    const int id = bed.plug(krm(DeviceIds::productA5, 0x0100, "1"));
    WineProbe probe;
    ASSERT_NO_FATAL_FAILURE(holdTheA5(probe, 1));

    bed.holdWrites(id);
    probe.tell(sendCommand(pattern(outputSize, 0xF0)));
    ASSERT_TRUE(MessageLoop::runUntil([&] { return bed.writes(id).size() == 1; }));
    bed.unplug(id);
    EXPECT_EQ(probe.next(), "removed");

    bed.releaseWrites(id);
    EXPECT_EQ(probe.next(), "sent failed");
    EXPECT_EQ(probe.ask("version"), "version 0");
}

TEST_F(WineHidTest, AControllerHeldByOneProcessIsWrittenByNoOther)
{
    const int id = bed.plug(krm(DeviceIds::productA5, 0x0100, "1"));
    WineProbe first;
    ASSERT_TRUE(first.ready());
    ASSERT_TRUE(first.awaitDevices(1));
    ASSERT_EQ(first.ask("start 1"), "started held 100");

    WineProbe second(&first);
    ASSERT_TRUE(second.ready());
    // Windows' HID class driver refuses an opening that the holder's share mode excludes;
    // Wine 8's does not look at share modes.
    if (second.ask("openwrite") == "openwrite ok")
        GTEST_SKIP() << "this Wine lets every process open a HID device for writing";
    EXPECT_EQ(second.ask("openwrite"), "openwrite error " + std::to_string(sharingViolation));
    EXPECT_EQ(second.ask("start 1"), "started none");
    EXPECT_EQ(second.ask(sendCommand(pattern(outputSize, 2)), "sent"), "sent failed");
    EXPECT_EQ(first.ask(sendCommand(pattern(outputSize, 1)), "sent"), "sent ok");
    ASSERT_EQ(bed.writes(id).size(), 1u) << "only the holder wrote";
    EXPECT_EQ(bed.writes(id)[0][1], 1);

    // The other way round: the program does not take a controller another one writes to.
    EXPECT_EQ(first.ask("finalize"), "finalized");
    EXPECT_EQ(second.ask("openwrite"), "openwrite ok");
    EXPECT_EQ(first.ask("start 1"), "started none");
    EXPECT_EQ(first.ask(sendCommand(pattern(outputSize, 3)), "sent"), "sent failed");
    EXPECT_EQ(bed.writes(id).size(), 1u);

    const std::string secondTold = second.end();
    EXPECT_NE(secondTold.find("is in use by another program"), std::string::npos) << secondTold;
    const std::string firstTold = first.end();
    EXPECT_NE(firstTold.find("is in use by another program"), std::string::npos) << firstTold;
}
} // namespace
