#include "HidUtil.h"

#include "DeviceIds.h"
#include "ReleaseVersion.h"

#include <juce_events/juce_events.h>
#include <libudev.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

const int HidVendorId = DeviceIds::vendorId;
const int HidDeviceType[HidModelCount] = { 0, DeviceIds::productA5, DeviceIds::productB5, DeviceIds::productTide };

HidUtil* HidUtil::m_pinstance = nullptr;

std::unique_ptr<HidBackend> createPlatformHidBackend()
{
    return std::make_unique<HidUtil>();
}

HidUtil::HidUtil() = default;

HidUtil::~HidUtil()
{
    finalize();
}

bool HidUtil::initialize(HidHandler* handler, int model, ReplyMailbox& replies)
{
    if (m_pinstance != nullptr)
        return false;

    m_pinstance = this;
    m_pHandler = handler;
    m_pReplies = &replies;
    m_model = (model >= 0 && model < HidModelCount) ? model : 0;
    openDeviceManager();
    return true;
}

void HidUtil::openDeviceManager()
{
    m_pUdev = udev_new();
    if (m_pUdev != nullptr)
        m_pMonitor = udev_monitor_new_from_netlink(m_pUdev, "udev");
    // The monitor listens from here on, before the scan, so that a controller plugged in
    // meanwhile is listed or announced, never lost.
    if (m_pMonitor == nullptr || udev_monitor_filter_add_match_subsystem_devtype(m_pMonitor, "hidraw", nullptr) < 0
        || udev_monitor_enable_receiving(m_pMonitor) < 0)
    {
        std::fprintf(stderr, KRM_MESSAGE_PREFIX "cannot watch HID devices: libudev is not available\n");
        closeDeviceManager();
        return;
    }
    m_deviceList = HidDeviceInfo::listPresent(m_pUdev);
}

void HidUtil::closeDeviceManager()
{
    m_deviceList.clear();
    if (m_pMonitor != nullptr)
    {
        if (m_registered)
            juce::LinuxEventLoop::unregisterFdCallback(udev_monitor_get_fd(m_pMonitor));
        udev_monitor_unref(m_pMonitor);
        m_pMonitor = nullptr;
    }
    if (m_pUdev != nullptr)
    {
        udev_unref(m_pUdev);
        m_pUdev = nullptr;
    }
}

bool HidUtil::deviceMatching()
{
    if (m_device != nullptr)
        return true;

    for (const auto& device : m_deviceList)
        if (checkID(device))
            break;
    registerDeviceMatching();
    return m_device != nullptr;
}

void HidUtil::registerDeviceMatching()
{
    if (m_registered || m_pMonitor == nullptr)
        return;

    m_registered = true;
    juce::LinuxEventLoop::registerFdCallback(udev_monitor_get_fd(m_pMonitor), Handle_DeviceMatchingCallback);
}

bool HidUtil::checkID(const HidDeviceInfo& device)
{
    // While one device is held every other is refused, and so is the held one reported again.
    if (m_device != nullptr)
        return false;
    if (device.vendorId != HidVendorId || device.productId != HidDeviceType[m_model])
        return false;

    auto opened = HidDevice::open(device);
    if (opened == nullptr || m_pReplies == nullptr)
        return false;
    auto reader = std::make_shared<InputReader>(opened, *m_pReplies);
    if (!reader->start())
    {
        std::fprintf(stderr, KRM_MESSAGE_PREFIX "cannot read %s: no thread to read it on\n", device.devnode.c_str());
        return false;
    }

    {
        const std::lock_guard<std::mutex> lock(m_deviceLock);
        m_device = opened;
        m_reader = reader;
    }
    juce::LinuxEventLoop::registerFdCallback(reader->notifyFd(), Handle_DeviceReportCallback);
    return true;
}

bool HidUtil::deviceRemoval()
{
    if (m_device == nullptr)
        return false;

    juce::LinuxEventLoop::unregisterFdCallback(m_reader->notifyFd());
    std::shared_ptr<HidDevice> released;
    std::shared_ptr<InputReader> stopped;
    {
        const std::lock_guard<std::mutex> lock(m_deviceLock);
        released.swap(m_device);
        stopped.swap(m_reader);
    }
    return true;
}

void HidUtil::Handle_DeviceMatchingCallback(int fd)
{
    // Drain the monitor; the handler may finalize the backend between two events.
    while (HidUtil* self = m_pinstance)
    {
        if (self->m_pMonitor == nullptr || udev_monitor_get_fd(self->m_pMonitor) != fd)
            return;
        udev_device* event = udev_monitor_receive_device(self->m_pMonitor);
        if (event == nullptr)
            return;

        const char* action = udev_device_get_action(event);
        const bool added = action != nullptr && std::strcmp(action, "add") == 0;
        const bool removed = action != nullptr && std::strcmp(action, "remove") == 0;
        const auto device = HidDeviceInfo::fromUdevDevice(event);
        udev_device_unref(event);

        if (added)
            self->deviceArrival(device);
        else if (removed && self->m_device != nullptr && self->m_device->info().syspath == device.syspath)
            self->deviceGone();
    }
}

void HidUtil::Handle_DeviceReportCallback(int fd)
{
    HidUtil* self = m_pinstance;
    if (self == nullptr || self->m_reader == nullptr || self->m_reader->notifyFd() != fd)
        return;

    switch (self->m_reader->takeNews())
    {
    case InputReader::News::nothing:
        return;
    case InputReader::News::gone:
        // The node went away. The monitor's removal event that follows then finds nothing held.
        self->deviceGone();
        return;
    case InputReader::News::input:
        // Reports that came while the message thread was busy are told once: only the newest is
        // kept for it, and every one of them is in the mailbox already.
        if (self->m_pHandler != nullptr)
            self->m_pHandler->inputCallBack();
        return;
    }
}

void HidUtil::deviceArrival(const HidDeviceInfo& device)
{
    if (checkID(device) && m_pHandler != nullptr)
        m_pHandler->matchingCallBack();
}

void HidUtil::deviceGone()
{
    if (deviceRemoval() && m_pHandler != nullptr)
        m_pHandler->removalCallBack();
}

int HidUtil::deviceVersion()
{
    return m_device != nullptr ? versionFromRelease(m_device->info().release) : 0;
}

unsigned int HidUtil::deviceInput(unsigned char* buffer, unsigned int size)
{
    if (buffer == nullptr || size == 0 || m_reader == nullptr)
        return 0;
    return m_reader->latest(buffer, size);
}

bool HidUtil::deviceOutput(const unsigned char* data, unsigned int size)
{
    if (data == nullptr || size == 0)
        return false;

    std::shared_ptr<HidDevice> device;
    {
        const std::lock_guard<std::mutex> lock(m_deviceLock);
        device = m_device;
    }
    return device != nullptr && device->writeReport(data, size);
}

void HidUtil::deviceDiscardInput()
{
    if (m_reader != nullptr)
        m_reader->discard();
}

void HidUtil::deviceCollectInput()
{
    std::shared_ptr<InputReader> reader;
    {
        const std::lock_guard<std::mutex> lock(m_deviceLock);
        reader = m_reader;
    }
    if (reader != nullptr)
        reader->collect();
}

void HidUtil::finalize()
{
    // A refused backend owns nothing shared: it has no device and no device manager.
    deviceRemoval();
    closeDeviceManager();
    if (m_pinstance == this)
        m_pinstance = nullptr;
    m_pHandler = nullptr;
    m_pReplies = nullptr;
}
