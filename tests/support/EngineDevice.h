#pragma once

#include "ControllerEmulator.h"

#include <memory>

// The emulated controller as the update sequence meets it: either in this process behind the
// device controller's backend seam, or on a umockdev bus behind the real hidraw backend (the
// EngineHidrawTest build). Make it before the MainComponent and drop it after.
class EngineDevice
{
public:
    static constexpr int releaseNumber = 0x0123; // reported as version 123, shown as 1.23
    static constexpr int version = 123;

    EngineDevice(ControllerEmulator& controller, bool pluggedAtStart);
    ~EngineDevice();

    void plug();
    void unplug();
    // A report the controller sends on its own; on return it waits to be handled (false when
    // it cannot be sent).
    bool sendInput(const std::vector<uint8_t>& report);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
