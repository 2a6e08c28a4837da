// The Linux transport: hidraw nodes found and watched through libudev, whose monitor joins JUCE's
// message loop, so every call-back runs on the message thread; the opened node is read by its
// InputReader, which puts replies into the mailbox at once and tells the message loop of them
// through a descriptor that joins the loop too.
#include "HidTransport.h"
#include "Notes.h"

#include "HidrawDevice.h"
#include "HidrawNode.h"
#include "InputReader.h"

#include <juce_events/juce_events.h>
#include <libudev.h>

#include <cstring>

class HidTransport::Native
{
public:
    // Message-loop entry points. The loop may still call back, in the same turn, for a
    // descriptor that an earlier call-back released: they reach the transport through
    // `watching` and check that the descriptor is still the one they serve.
    static void monitorReadable(int fd); // the udev monitor: arrivals, removals
    static void readerNews(int fd);      // the opened node's reader: reports, hang-up
    static Native* watching;             // the transport that watches, at most one

    Listener* listener = nullptr;
    udev* context = nullptr;
    udev_monitor* monitor = nullptr;
    std::shared_ptr<HidrawDevice> opened;
};

HidTransport::Native* HidTransport::Native::watching = nullptr;

HidTransport::HidTransport() : m_native(std::make_unique<Native>()) {}

void HidTransport::startWatching(Listener& listener)
{
    Native& native = *m_native;
    native.listener = &listener;
    native.context = udev_new();
    if (native.context != nullptr)
        native.monitor = udev_monitor_new_from_netlink(native.context, "udev");
    if (native.monitor == nullptr
        || udev_monitor_filter_add_match_subsystem_devtype(native.monitor, "hidraw", nullptr) < 0
        || udev_monitor_enable_receiving(native.monitor) < 0)
    {
        note("cannot watch HID devices: libudev is not available");
        stopWatching();
        return;
    }
    Native::watching = &native;
    juce::LinuxEventLoop::registerFdCallback(udev_monitor_get_fd(native.monitor), Native::monitorReadable);
}

void HidTransport::stopWatching()
{
    Native& native = *m_native;
    if (Native::watching == &native)
    {
        juce::LinuxEventLoop::unregisterFdCallback(udev_monitor_get_fd(native.monitor));
        Native::watching = nullptr;
    }
    if (native.monitor != nullptr)
    {
        udev_monitor_unref(native.monitor);
        native.monitor = nullptr;
    }
    if (native.context != nullptr)
    {
        udev_unref(native.context);
        native.context = nullptr;
    }
    native.listener = nullptr;
}

std::vector<HidDeviceInfo> HidTransport::listPresent()
{
    // Without the monitor libudev does not work here, and the list is not asked for.
    if (m_native->monitor == nullptr)
        return {};
    return HidrawNode::listPresent(m_native->context);
}

std::shared_ptr<HidConnection> HidTransport::open(const HidDeviceInfo& device, ReplyMailbox& replies, Refusal& refusal)
{
    Native& native = *m_native;
    if (native.opened != nullptr)
        return nullptr;
    native.opened = HidrawDevice::open(device, replies, refusal);
    if (native.opened != nullptr)
        juce::LinuxEventLoop::registerFdCallback(native.opened->reader().notifyFd(), Native::readerNews);
    return native.opened;
}

void HidTransport::close()
{
    Native& native = *m_native;
    if (native.opened == nullptr)
        return;
    juce::LinuxEventLoop::unregisterFdCallback(native.opened->reader().notifyFd());
    native.opened->reader().stop();
    native.opened.reset();
}

void HidTransport::discardInput()
{
    if (m_native->opened != nullptr)
        m_native->opened->reader().discard();
}

void HidTransport::tell(const HidDeviceInfo& device, const Refusal& refusal)
{
    HidrawDevice::tell(device, refusal);
}

HidTransport::~HidTransport()
{
    close();
    stopWatching();
}

void HidTransport::Native::monitorReadable(int fd)
{
    // Drain the monitor; the listener may stop the watching between two events.
    while (Native* self = watching)
    {
        if (udev_monitor_get_fd(self->monitor) != fd)
            return;
        udev_device* event = udev_monitor_receive_device(self->monitor);
        if (event == nullptr)
            return;

        const char* action = udev_device_get_action(event);
        const bool added = action != nullptr && std::strcmp(action, "add") == 0;
        const bool removed = action != nullptr && std::strcmp(action, "remove") == 0;
        const auto node = HidrawNode::fromUdevDevice(event);
        udev_device_unref(event);

        if (added)
            self->listener->deviceArrived(node.info);
        else if (removed)
            self->listener->deviceRemoved(node.info.id);
    }
}

void HidTransport::Native::readerNews(int fd)
{
    Native* self = watching;
    if (self == nullptr || self->opened == nullptr || self->opened->reader().notifyFd() != fd)
        return;

    std::vector<unsigned char> report;
    switch (self->opened->reader().takeNews(report))
    {
    case InputReader::News::nothing:
        return;
    case InputReader::News::gone:
        self->listener->openedDeviceFailed();
        return;
    case InputReader::News::input:
        // The report is in the mailbox already; the message thread hears of it now.
        self->listener->inputArrived(report.data(), static_cast<unsigned int>(report.size()));
        return;
    }
}
