/*
 * Puts the emulated controller where the device controller can find it, in one of two ways chosen
 * at build time. Over hidraw, plug() describes the device and places the emulator on an emulated
 * bus. Otherwise a factory handed to HidCtrl builds an in-process backend, and later calls go
 * straight to it.
 */
#include "EngineDevice.h"

#include "DeviceIds.h"
#include "HidCtrl.h"

#if KRM_ENGINE_OVER_HIDRAW
#include "EmulatorOnBed.h"
#include "UmockdevBed.h"

struct EngineDevice::Impl
{
    Impl(ControllerEmulator& c) : controller(c) {}

    ControllerEmulator& controller;
    UmockdevBed bed;
    // Empty until the first plug(), which unplug() and sendInput() therefore need. Declared after
    // the bed, so it is destroyed while the bed still exists.
    std::unique_ptr<EmulatorOnBed> onBed;
};

EngineDevice::EngineDevice(ControllerEmulator& controller, bool pluggedAtStart)
    : m_impl(std::make_unique<Impl>(controller))
{
    if (pluggedAtStart)
        plug();
}

EngineDevice::~EngineDevice() = default;

void EngineDevice::plug()
{
    UmockdevBed::Controller description;
    description.vendorId = DeviceIds::vendorId;
    description.productId = DeviceIds::productA5;
    description.release = releaseNumber;
    m_impl->onBed = std::make_unique<EmulatorOnBed>(m_impl->bed, m_impl->controller, description);
}

void EngineDevice::unplug()
{
    m_impl->bed.unplug(m_impl->onBed->id());
}

bool EngineDevice::sendInput(const std::vector<uint8_t>& report)
{
    return m_impl->bed.sendInput(m_impl->onBed->id(), report);
}

#else
#include "EmulatedHidBackend.h"

struct EngineDevice::Impl
{
    EmulatedHidBackend* backend = nullptr; // owned by HidCtrl
};

EngineDevice::EngineDevice(ControllerEmulator& controller, bool pluggedAtStart)
    : m_impl(std::make_unique<Impl>())
{
    EmulatedHidBackend::Options options;
    options.version = version;
    options.plugged = pluggedAtStart;
    Impl* impl = m_impl.get();
    HidCtrl::setBackendFactory([impl, &controller, options] {
        auto made = std::make_unique<EmulatedHidBackend>(controller, options);
        // Null until this factory has run, so plug(), unplug() and sendInput() must come after
        // that.
        impl->backend = made.get();
        return made;
    });
}

EngineDevice::~EngineDevice()
{
    // The factory holds a bare pointer to m_impl, so it is withdrawn before m_impl is freed.
    HidCtrl::setBackendFactory(nullptr);
}

void EngineDevice::plug()
{
    m_impl->backend->plug();
}

void EngineDevice::unplug()
{
    m_impl->backend->unplug();
}

bool EngineDevice::sendInput(const std::vector<uint8_t>& report)
{
    m_impl->backend->sendInput(report);
    return true;
}
#endif
