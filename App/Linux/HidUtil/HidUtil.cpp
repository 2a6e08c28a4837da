/*
 * Finds the controller of one model among the hidraw nodes, holds it open with a reader, and tells
 * a HidHandler of its arrival, input and loss. initialize() starts the udev monitor and lists the
 * nodes present; deviceMatching() tries that list, then joins the monitor and retry timer to the
 * message loop, whose call-backs drive what follows. Only checkID() takes a device and only
 * deviceRemoval() lets it go, so m_device and m_reader are both set or both null. m_deviceLock
 * guards the two pointers for threads other than the message thread.
 */
#include "HidUtil.h"

#include "DeviceIds.h"
#include "Notes.h"
#include "ReleaseVersion.h"

#include <juce_events/juce_events.h>
#include <libudev.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

const int HidVendorId = DeviceIds::vendorId;
const int HidDeviceType[HidModelCount] = { 0, DeviceIds::productA5, DeviceIds::productB5, DeviceIds::productTide };

HidUtil* HidUtil::m_pinstance = nullptr;

namespace
{
constexpr long millisecondsPerSecond = 1000;
constexpr long nanosecondsPerMillisecond = 1000000;
// Split in two because tv_nsec must stay below one second: 1500 ms would give 1 s and 500000000
// ns.
constexpr timespec retryInterval { HidBackend::retryIntervalMs / millisecondsPerSecond,
                                   HidBackend::retryIntervalMs % millisecondsPerSecond * nanosecondsPerMillisecond };
} // namespace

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
    // Keeps the index into HidDeviceType in range: a model of 4 or -1 becomes 0.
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
        note("cannot watch HID devices: libudev is not available");
        // Releases what was made so far and leaves both pointers null, so registerDeviceMatching()
        // joins nothing to the loop and the device list stays empty.
        closeDeviceManager();
        return;
    }
    // Without a timer a controller in use is still taken when it is plugged in again.
    m_retryTimer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    m_deviceList = HidDeviceInfo::listPresent(m_pUdev);
}

// Both descriptors leave the message loop before they are closed, since the system may give their
// numbers to other files. m_registered tells whether they joined it at all: without
// deviceMatching() they did not.
void HidUtil::closeDeviceManager()
{
    m_deviceList.clear();
    forgetRefusal();
    if (m_retryTimer >= 0)
    {
        if (m_registered)
            juce::LinuxEventLoop::unregisterFdCallback(m_retryTimer);
        ::close(m_retryTimer);
        m_retryTimer = -1;
    }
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

    // The list is in location order, so of several controllers the first that opens is taken; a
    // refused one does not end the search.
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
    if (m_retryTimer >= 0)
        juce::LinuxEventLoop::registerFdCallback(m_retryTimer, Handle_RetryCallback);
}

bool HidUtil::checkID(const HidDeviceInfo& device)
{
    // While one device is held every other is refused, and so is the held one reported again.
    if (m_device != nullptr)
        return false;
    if (device.vendorId != HidVendorId || device.productId != HidDeviceType[m_model])
        return false;

    HidDevice::Refusal refusal;
    auto opened = HidDevice::open(device, refusal);
    if (opened == nullptr)
    {
        refuse(device, refusal);
        return false;
    }
    if (m_pReplies == nullptr)
        return false;
    // The reader starts before the members are set, so a failed start leaves the backend holding
    // nothing.
    auto reader = std::make_shared<InputReader>(opened, *m_pReplies);
    if (!reader->start())
    {
        note("cannot read %s: no thread to read it on", device.devnode.c_str());
        return false;
    }

    forgetRefusal();
    {
        const std::lock_guard<std::mutex> lock(m_deviceLock);
        m_device = opened;
        m_reader = reader;
    }
    juce::LinuxEventLoop::registerFdCallback(reader->notifyFd(), Handle_DeviceReportCallback);
    return true;
}

void HidUtil::refuse(const HidDeviceInfo& device, const HidDevice::Refusal& refusal)
{
    // A node tried again is told about once, and again only when the reason changes.
    if (device.syspath != m_refused.syspath || refusal.reason != m_refusal.reason)
        HidDevice::tell(device.devnode, refusal);
    m_refused = device;
    m_refusal = refusal;
    // Only a node in use elsewhere is polled; after another failure the timer is off, and the node
    // is tried again when it is next announced.
    armRetry(refusal.reason == OpenFailure::inUse);
}

void HidUtil::forgetRefusal()
{
    m_refused = {};
    m_refusal = {};
    armRetry(false);
}

void HidUtil::armRetry(bool armed)
{
    if (m_retryTimer < 0)
        return;
    // The repeat period comes first, then the time to the first expiry, where zero disarms the
    // timer. Armed, it first fires one full interval from now.
    const itimerspec setting { armed ? retryInterval : timespec {}, armed ? retryInterval : timespec {} };
    timerfd_settime(m_retryTimer, 0, &setting, nullptr);
}

bool HidUtil::deviceRemoval()
{
    if (m_device == nullptr)
        return false;

    juce::LinuxEventLoop::unregisterFdCallback(m_reader->notifyFd());
    // These outlive the lock below, so the reader and then the device are released without it, and
    // no sender waits for that. A send under way keeps its own reference to the device.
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

        // checkID() sorts out added nodes of other devices. A removal is matched by syspath alone,
        // against the held device and then the refused one; other actions are ignored.
        if (added)
            self->deviceArrival(device);
        else if (removed && self->m_device != nullptr && self->m_device->info().syspath == device.syspath)
            self->deviceGone();
        else if (removed && !self->m_refused.syspath.empty() && self->m_refused.syspath == device.syspath)
            self->refusedGone();
    }
}

// Goes through deviceArrival(), so success or a changed reason reaches the handler as it does for
// a plug-in. It passes a copy, because taking the device makes forgetRefusal() clear m_refused.
void HidUtil::Handle_RetryCallback(int fd)
{
    HidUtil* self = m_pinstance;
    if (self == nullptr || self->m_retryTimer != fd)
        return;
    // The read also resets the count of expirations; unread, the descriptor would stay readable
    // and the loop would call again at once.
    uint64_t expirations = 0;
    if (::read(fd, &expirations, sizeof(expirations)) != static_cast<ssize_t>(sizeof(expirations)))
        return; // not due yet (the loop may call once more after a read)
    // An arrival of another controller may have been taken meanwhile; then nothing is refused.
    if (self->m_device == nullptr && self->m_refusal.reason == OpenFailure::inUse)
        self->deviceArrival(HidDeviceInfo(self->m_refused));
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
        // Every report is in the mailbox already; the message thread keeps the latest.
        if (self->m_pHandler != nullptr)
            self->m_pHandler->inputCallBack();
        return;
    }
}

void HidUtil::deviceArrival(const HidDeviceInfo& device)
{
    // Taken first, because checkID() may change it. A retry that finds the node still in use goes
    // from inUse to inUse and stays silent; a first refusal goes from none to inUse and is
    // reported.
    const OpenFailure before = deviceOpenFailure();
    if (checkID(device))
    {
        if (m_pHandler != nullptr)
            m_pHandler->matchingCallBack();
    }
    else if (deviceOpenFailure() != before && m_pHandler != nullptr)
        m_pHandler->openFailureCallBack();
}

void HidUtil::deviceGone()
{
    // The device is let go before the handler hears of it, so a query from the call-back finds
    // none held.
    if (deviceRemoval() && m_pHandler != nullptr)
        m_pHandler->removalCallBack();
}

void HidUtil::refusedGone()
{
    forgetRefusal();
    if (m_pHandler != nullptr)
        m_pHandler->openFailureCallBack();
}

OpenFailure HidUtil::deviceOpenFailure()
{
    return m_device == nullptr ? m_refusal.reason : OpenFailure::none;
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

    // The write blocks, so it runs outside the lock on a reference of its own; under the lock it
    // would make deviceRemoval() hold up the message thread.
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
    // As in deviceOutput(), an own reference keeps the reader alive when deviceRemoval() runs
    // meanwhile.
    std::shared_ptr<InputReader> reader;
    {
        const std::lock_guard<std::mutex> lock(m_deviceLock);
        reader = m_reader;
    }
    if (reader != nullptr)
        reader->collect();
}

// Uses deviceRemoval() rather than deviceGone(), so the handler gets no removal call-back on
// shutdown.
void HidUtil::finalize()
{
    // A refused backend owns nothing shared: it has no device and no device manager.
    deviceRemoval();
    closeDeviceManager();
    // A backend that initialize() turned down must not clear the pointer of the live one.
    if (m_pinstance == this)
        m_pinstance = nullptr;
    m_pHandler = nullptr;
    m_pReplies = nullptr;
}
