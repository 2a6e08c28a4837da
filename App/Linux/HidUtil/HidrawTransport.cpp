#include "HidrawTransport.h"

#include "HidrawNode.h"
#include "InputReader.h"

#include <juce_events/juce_events.h>
#include <libudev.h>

#include <cstdio>
#include <cstring>
#include <vector>

HidrawTransport* HidrawTransport::m_pwatching = nullptr;

std::unique_ptr<HidTransport> createPlatformHidTransport()
{
    return std::make_unique<HidrawTransport>();
}

HidrawTransport::~HidrawTransport()
{
    close();
    stopWatching();
}

void HidrawTransport::startWatching(Listener& listener)
{
    m_pListener = &listener;
    m_pUdev = udev_new();
    if (m_pUdev != nullptr)
        m_pMonitor = udev_monitor_new_from_netlink(m_pUdev, "udev");
    if (m_pMonitor == nullptr || udev_monitor_filter_add_match_subsystem_devtype(m_pMonitor, "hidraw", nullptr) < 0
        || udev_monitor_enable_receiving(m_pMonitor) < 0)
    {
        std::fprintf(stderr, KRM_MESSAGE_PREFIX "cannot watch HID devices: libudev is not available\n");
        stopWatching();
        return;
    }
    m_pwatching = this;
    juce::LinuxEventLoop::registerFdCallback(udev_monitor_get_fd(m_pMonitor), Handle_DeviceMatchingCallback);
}

void HidrawTransport::stopWatching()
{
    if (m_pwatching == this)
    {
        juce::LinuxEventLoop::unregisterFdCallback(udev_monitor_get_fd(m_pMonitor));
        m_pwatching = nullptr;
    }
    if (m_pMonitor != nullptr)
    {
        udev_monitor_unref(m_pMonitor);
        m_pMonitor = nullptr;
    }
    if (m_pUdev != nullptr)
    {
        udev_unref(m_pUdev);
        m_pUdev = nullptr;
    }
    m_pListener = nullptr;
}

std::vector<HidDeviceInfo> HidrawTransport::listPresent()
{
    // Without the monitor libudev does not work here, and the list is not asked for.
    return m_pMonitor != nullptr ? HidrawNode::listPresent(m_pUdev) : std::vector<HidDeviceInfo> {};
}

std::shared_ptr<HidConnection> HidrawTransport::open(const HidDeviceInfo& device, ReplyMailbox& replies,
                                                     Refusal& refusal)
{
    if (m_opened != nullptr)
        return nullptr;
    m_opened = HidrawDevice::open(device, replies, refusal);
    if (m_opened != nullptr)
        juce::LinuxEventLoop::registerFdCallback(m_opened->reader().notifyFd(), Handle_DeviceReportCallback);
    return m_opened;
}

void HidrawTransport::close()
{
    if (m_opened == nullptr)
        return;
    juce::LinuxEventLoop::unregisterFdCallback(m_opened->reader().notifyFd());
    m_opened->reader().stop();
    m_opened.reset();
}

void HidrawTransport::discardInput()
{
    if (m_opened != nullptr)
        m_opened->reader().discard();
}

void HidrawTransport::tell(const HidDeviceInfo& device, const Refusal& refusal)
{
    HidrawDevice::tell(device, refusal);
}

void HidrawTransport::Handle_DeviceMatchingCallback(int fd)
{
    // Drain the monitor; the listener may stop the watching between two events.
    while (HidrawTransport* self = m_pwatching)
    {
        if (udev_monitor_get_fd(self->m_pMonitor) != fd)
            return;
        udev_device* event = udev_monitor_receive_device(self->m_pMonitor);
        if (event == nullptr)
            return;

        const char* action = udev_device_get_action(event);
        const bool added = action != nullptr && std::strcmp(action, "add") == 0;
        const bool removed = action != nullptr && std::strcmp(action, "remove") == 0;
        const auto node = HidrawNode::fromUdevDevice(event);
        udev_device_unref(event);

        if (added)
            self->m_pListener->deviceArrived(node.info);
        else if (removed)
            self->m_pListener->deviceRemoved(node.info.id);
    }
}

void HidrawTransport::Handle_DeviceReportCallback(int fd)
{
    HidrawTransport* self = m_pwatching;
    if (self == nullptr || self->m_opened == nullptr || self->m_opened->reader().notifyFd() != fd)
        return;

    std::vector<unsigned char> report;
    switch (self->m_opened->reader().takeNews(report))
    {
    case InputReader::News::nothing:
        return;
    case InputReader::News::gone:
        self->m_pListener->openedDeviceFailed();
        return;
    case InputReader::News::input:
        // The report is in the mailbox already; the message thread hears of it now.
        self->m_pListener->inputArrived(report.data(), static_cast<unsigned int>(report.size()));
        return;
    }
}
