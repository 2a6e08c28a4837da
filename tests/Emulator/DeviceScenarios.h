#pragma once

#include "ControllerEmulator.h"
#include "DeviceTransfer.h"
#include "UpdateFileWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Updates through the device controller that end the same way whichever backend carries the
// reports: the emulator in this process, or the hidraw backend on a umockdev bus.
struct DeviceScenario
{
    const char* name;
    int blockSize;
    std::vector<ControllerEmulator::Fault> faults;
    bool success;
    int imagesTaken;    // images the controller holds in full afterwards: none, MAIN, both
    std::string events; // removals and arrivals the owner saw, in order
};

constexpr int scenarioModel = 1;
constexpr int scenarioRecords[UpdateFiles::imageCount] = { 20, 6 };

inline std::vector<DeviceScenario> deviceScenarios()
{
    using Emu = ControllerEmulator;
    using Fault = Emu::Fault;
    using UpdateFiles::IMAGE_MAIN;
    using UpdateFiles::IMAGE_USB;
    return {
        { "clean", 8, {}, true, 2, "" },
        { "block size 1", 1, {}, true, 2, "" },
        { "wrong position twice", 8, { { Fault::WRONG_POSITION, IMAGE_MAIN, 3, 2 } }, true, 2, "" },
        { "late answer at a block's end", 8, { { Fault::LATE_REPLY, IMAGE_MAIN, 7, 1, 150 } }, true, 2, "" },
        { "four-byte answers", 8, { { Fault::REPLY_LENGTH, Emu::any, Emu::any, Emu::always, 4 } }, true, 2, "" },
        { "one-byte answers", 8, { { Fault::REPLY_LENGTH, Emu::any, Emu::any, Emu::always, 1 } }, false, 0, "" },
        { "wrong code", 8, { { Fault::WRONG_CODE, IMAGE_USB, 2, 1, 0xFC } }, false, 1, "" },
        { "block size 0", 8, { { Fault::BLOCK_SIZE, IMAGE_USB, Emu::begin, 1, 0 } }, false, 1, "" },
        { "unplugged at a record", 8, { { Fault::UNPLUG, IMAGE_MAIN, 12 } }, false, 0, "R" },
        { "replugged at the USB begin", 8, { { Fault::REPLUG, IMAGE_USB, Emu::begin } }, false, 1, "RM" },
    };
}

// Writes the model's two update files, with different bodies, into `folder`.
inline void writeScenarioFiles(const juce::File& folder)
{
    for (int image = 0; image < UpdateFiles::imageCount; ++image)
        ASSERT_TRUE(UpdateFileWriter::write(folder, scenarioModel, image, 123,
                                            UpdateFileWriter::sampleBody(scenarioRecords[image], 11 + static_cast<uint32_t>(image))));
}

// A folder of its own holding the scenarios' update files, for each test.
class ScenarioFolder : public testing::Test
{
protected:
    juce::TemporaryFile temp;
    juce::File folder = temp.getFile();

    void SetUp() override
    {
        ASSERT_TRUE(folder.createDirectory());
        writeScenarioFiles(folder);
    }
    void TearDown() override { folder.deleteRecursively(); }
};

inline void expectOutcome(const DeviceScenario& scenario, bool result, const DeviceTransfer& owner,
                          const ControllerEmulator& device, const juce::File& folder)
{
    EXPECT_EQ(result, scenario.success);
    EXPECT_EQ(owner.events(), scenario.events);
    EXPECT_FALSE(owner.strayCallBack());
    EXPECT_TRUE(device.errors().empty());
    for (int image = 0; image < UpdateFiles::imageCount; ++image)
    {
        const auto file = folder.getChildFile(UpdateFiles::fileName(scenarioModel, image));
        EXPECT_EQ(device.matchesFile(image, file), image < scenario.imagesTaken) << "image " << image;
    }
}
