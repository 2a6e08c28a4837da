#pragma once

// MainComponent with its real worker thread, message loop and device controller over an
// emulated controller: the update sequence as the user drives it. Each test makes its update
// files, then the controller and the component with start().
#include "EngineDevice.h"
#include "ExecutableFile.h"
#include "MainComponent.h"
#include "MessageLoop.h"
#include "ScreenControls.h"
#include "UpdateFileWriter.h"
#include "UpdateFiles.h"

#include <gtest/gtest.h>

class EngineFixture : public testing::Test
{
protected:
    static constexpr int model = 1;
    static constexpr int updateVersion = 105;
    // Long enough for the longest wait of the protocol, with room to spare.
    static constexpr int eventTimeoutMs = 30000;

    juce::File folder = getExecutableFile().getParentDirectory();
    std::vector<uint8_t> bodies[UpdateFiles::imageCount];
    std::unique_ptr<ControllerEmulator> emulator;
    std::unique_ptr<EngineDevice> device;
    std::unique_ptr<MainComponent> component;
    std::unique_ptr<ScreenControls> screen;

    void TearDown() override
    {
        screen.reset();
        component.reset();
        MessageLoop::settle();
        device.reset();
        removeUpdateFiles();
    }

    void removeUpdateFiles()
    {
        for (const auto& file : folder.findChildFiles(juce::File::findFiles, false, "*.UPD"))
            file.deleteFile();
    }

    void writeFiles(int mainRecords, int usbRecords, int partialBytes = 0)
    {
        removeUpdateFiles();
        const int records[UpdateFiles::imageCount] = { mainRecords, usbRecords };
        for (int image = 0; image < UpdateFiles::imageCount; ++image)
        {
            bodies[image] = UpdateFileWriter::sampleBody(records[image], 11u + static_cast<uint32_t>(image));
            if (records[image] == 0)
                continue;
            bodies[image].resize(bodies[image].size() - static_cast<size_t>(partialBytes));
            ASSERT_TRUE(UpdateFileWriter::write(folder, model, image, updateVersion, bodies[image]));
        }
    }

    void start(bool plugged, int blockSize = 8, std::vector<ControllerEmulator::Fault> faults = {})
    {
        emulator = std::make_unique<ControllerEmulator>(blockSize, std::move(faults));
        device = std::make_unique<EngineDevice>(*emulator, plugged);
        component = std::make_unique<MainComponent>();
        screen = std::make_unique<ScreenControls>(*component);
        ASSERT_TRUE(MessageLoop::settle());
    }

    static bool runUntil(const std::function<bool()>& condition)
    {
        return MessageLoop::runUntil(condition, eventTimeoutMs);
    }

    UpdateSession& session() const { return component->session(); }
    int state() const { return session().sequence(); }

    bool reaches(int sequence)
    {
        return runUntil([&] { return state() == sequence; });
    }

    // Settles the loop so that every event already sent has been handled.
    void settle() { ASSERT_TRUE(MessageLoop::settle()); }

    bool finalState() const { return state() == SEQ_COMPLETE || state() == SEQ_ERROR; }

    std::size_t reportCount() const { return emulator->reports().size(); }
};
