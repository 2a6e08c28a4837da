#include "HidPolicy.h"

#include "DeviceIds.h"
#include "ReleaseVersion.h"

#include <algorithm>

const int HidVendorId = DeviceIds::vendorId;
const int HidDeviceType[HidModelCount] = { 0, DeviceIds::productA5, DeviceIds::productB5, DeviceIds::productTide };

HidPolicy* HidPolicy::m_pinstance = nullptr;

std::unique_ptr<HidBackend> createPlatformHidBackend()
{
    return std::make_unique<HidPolicy>();
}

HidPolicy::HidPolicy() = default;

HidPolicy::~HidPolicy()
{
    finalize();
}

bool HidPolicy::initialize(HidHandler* handler, int model, ReplyMailbox& replies)
{
    if (m_pinstance != nullptr)
        return false;

    m_pinstance = this;
    m_pHandler = handler;
    m_pReplies = &replies;
    m_model = (model >= 0 && model < HidModelCount) ? model : 0;
    // Watching starts before the devices present are listed: a controller plugged in between
    // the two is then listed or announced, never lost (if both, the announcement finds it held,
    // or refused for the same reason, which is told once). Announcements come through the
    // message loop, so after the scan of deviceMatching when it is called in the same turn, as
    // HidCtrl does; one that comes before the scan is taken as any arrival.
    m_transport.startWatching(*this);
    m_deviceList = m_transport.listPresent();
    return true;
}

bool HidPolicy::deviceMatching()
{
    if (m_held != nullptr)
        return true;

    for (const auto& device : m_deviceList)
        if (tryToHold(device))
            break;
    return m_held != nullptr;
}

bool HidPolicy::tryToHold(const HidDeviceInfo& device)
{
    // While one device is held every other is refused, and so is the held one reported again.
    if (m_held != nullptr || m_pReplies == nullptr)
        return false;
    if (device.vendorId != HidVendorId || device.productId != HidDeviceType[m_model])
        return false;

    HidTransport::Refusal refusal;
    auto opened = m_transport.open(device, *m_pReplies, refusal);
    if (opened == nullptr)
    {
        // Without a reason the device was opened but cannot be read, which the transport has
        // told: nothing the user could do about it is remembered.
        if (refusal.reason != OpenFailure::none)
            refuse(device, refusal);
        return false;
    }

    forgetRefusal();
    m_heldInfo = device;
    m_latest.clear();
    const std::lock_guard<std::mutex> lock(m_heldLock);
    m_held = std::move(opened);
    return true;
}

void HidPolicy::refuse(const HidDeviceInfo& device, const HidTransport::Refusal& refusal)
{
    // A device tried again is told about once, and again only when the reason changes.
    if (device.id != m_refused.id || refusal.reason != m_refusal.reason)
        m_transport.tell(device, refusal);
    m_refused = device;
    m_refusal = refusal;
    // The other program may let go at any time, and nothing tells of it: asking again once
    // every retryIntervalMs is the only way to learn it. A missing permission needs the
    // controller plugged in again, which is an arrival.
    if (refusal.reason == OpenFailure::inUse)
        startTimer(retryIntervalMs);
    else
        stopTimer();
}

void HidPolicy::forgetRefusal()
{
    m_refused = {};
    m_refusal = {};
    stopTimer();
}

void HidPolicy::timerCallback()
{
    // An arrival of another controller may have been taken meanwhile; then nothing is refused.
    if (m_held == nullptr && m_refusal.reason == OpenFailure::inUse)
        arrival(HidDeviceInfo(m_refused));
}

bool HidPolicy::release()
{
    if (m_held == nullptr)
        return false;

    m_transport.close();
    std::shared_ptr<HidConnection> released;
    {
        const std::lock_guard<std::mutex> lock(m_heldLock);
        released.swap(m_held);
    }
    m_heldInfo = {};
    m_latest.clear();
    return true;
}

void HidPolicy::deviceArrived(const HidDeviceInfo& device)
{
    arrival(device);
}

void HidPolicy::deviceRemoved(const std::string& id)
{
    if (m_held != nullptr && m_heldInfo.id == id)
        heldGone();
    else if (!m_refused.id.empty() && m_refused.id == id)
        refusedGone();
}

void HidPolicy::inputArrived(const unsigned char* report, unsigned int length)
{
    m_latest.assign(report, report + std::min(length, HidTransport::inputReportSize));
    if (m_pHandler != nullptr)
        m_pHandler->inputCallBack();
}

void HidPolicy::openedDeviceFailed()
{
    // The device went away. The removal the transport tells afterwards then finds nothing held.
    heldGone();
}

void HidPolicy::arrival(const HidDeviceInfo& device)
{
    const OpenFailure before = deviceOpenFailure();
    if (tryToHold(device))
    {
        if (m_pHandler != nullptr)
            m_pHandler->matchingCallBack();
    }
    else if (deviceOpenFailure() != before && m_pHandler != nullptr)
        m_pHandler->openFailureCallBack();
}

void HidPolicy::heldGone()
{
    if (release() && m_pHandler != nullptr)
        m_pHandler->removalCallBack();
}

void HidPolicy::refusedGone()
{
    forgetRefusal();
    if (m_pHandler != nullptr)
        m_pHandler->openFailureCallBack();
}

OpenFailure HidPolicy::deviceOpenFailure()
{
    return m_held == nullptr ? m_refusal.reason : OpenFailure::none;
}

int HidPolicy::deviceVersion()
{
    return m_held != nullptr ? versionFromRelease(m_heldInfo.release) : 0;
}

unsigned int HidPolicy::deviceInput(unsigned char* buffer, unsigned int size)
{
    if (buffer == nullptr || size == 0 || m_held == nullptr)
        return 0;

    const unsigned int length = std::min(static_cast<unsigned int>(m_latest.size()), size);
    std::copy_n(m_latest.begin(), length, buffer);
    return length;
}

std::shared_ptr<HidConnection> HidPolicy::held()
{
    const std::lock_guard<std::mutex> lock(m_heldLock);
    return m_held;
}

bool HidPolicy::deviceOutput(const unsigned char* data, unsigned int size)
{
    if (data == nullptr || size == 0)
        return false;

    const auto connection = held();
    return connection != nullptr && connection->write(data, size);
}

void HidPolicy::deviceDiscardInput()
{
    if (m_held == nullptr)
        return;
    m_transport.discardInput();
    m_latest.clear();
}

void HidPolicy::deviceCollectInput()
{
    if (const auto connection = held())
        connection->collectInput();
}

void HidPolicy::finalize()
{
    // Only the live backend has anything to let go of: a refused one must not touch the live
    // one's devices, its watching or the transport's call-backs, which all belong to that one.
    if (m_pinstance != this)
        return;
    release();
    forgetRefusal();
    m_deviceList.clear();
    m_transport.stopWatching();
    m_pinstance = nullptr;
    m_pHandler = nullptr;
    m_pReplies = nullptr;
}
