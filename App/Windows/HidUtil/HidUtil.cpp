#include "HidUtil.h"

#include "DeviceIds.h"
#include "Notes.h"
#include "ReleaseVersion.h"

// The HID library's headers declare its functions without C linkage.
extern "C" {
#include <hidusage.h>
#include <hidpi.h>
#include <hidsdi.h>
}

#include <algorithm>
#include <cstring>

namespace
{
constexpr const wchar_t* windowClassName = L"KRMUpdaterHidWindow";
// Posted by the report reader when a read has ended.
constexpr UINT inputReportMessage = WM_APP + 1;
// The window's one timer: a controller in use by another program is tried again.
constexpr UINT_PTR retryTimerId = 1;

HWND createMessageWindow(WNDPROC handler)
{
    WNDCLASSEXW windowClass {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = handler;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = windowClassName;
    // A class registered by an earlier backend of this process stays and serves again.
    if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return nullptr;
    return CreateWindowExW(0, windowClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, windowClass.hInstance, nullptr);
}
} // namespace

const int HidVendorId = DeviceIds::vendorId;
const int HidDeviceType[HidModelCount] = { 0, DeviceIds::productA5, DeviceIds::productB5, DeviceIds::productTide };

HidUtil* HidUtil::m_pinstance = nullptr;

std::unique_ptr<HidBackend> createPlatformHidBackend()
{
    return std::make_unique<HidUtil>();
}

HidUtil::HidUtil() : m_pReport(new unsigned char[reportSize]()) {}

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
    m_window = createMessageWindow(Handle_WindowMessage);
    if (m_window == nullptr)
    {
        note("cannot watch HID devices (error %lu)", GetLastError());
        return;
    }
    m_reader = std::make_unique<ReportReader>(m_window, inputReportMessage);
    // Notifications are asked for before the scan, so that a controller plugged in meanwhile
    // is listed or announced, never lost. They arrive through the message loop, after
    // deviceMatching has taken what the scan found.
    DEV_BROADCAST_DEVICEINTERFACE_W filter {};
    filter.dbcc_size = sizeof(filter);
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    HidD_GetHidGuid(&filter.dbcc_classguid);
    m_notification = RegisterDeviceNotificationW(m_window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
    if (m_notification == nullptr)
        note("cannot watch HID devices (error %lu)", GetLastError());
    m_deviceList = HidDeviceInfo::listPresent();
}

void HidUtil::closeDeviceManager()
{
    m_deviceList.clear();
    forgetRefusal();
    if (m_notification != nullptr)
    {
        UnregisterDeviceNotification(m_notification);
        m_notification = nullptr;
    }
    m_reader.reset();
    if (m_window != nullptr)
    {
        DestroyWindow(m_window);
        m_window = nullptr;
    }
}

bool HidUtil::deviceMatching()
{
    if (m_device != nullptr)
        return true;

    for (const auto& device : m_deviceList)
        if (checkID(device))
            break;
    return m_device != nullptr;
}

bool HidUtil::checkID(const HidDeviceInfo& device)
{
    // While one device is held every other is refused, and so is the held one reported again.
    if (m_device != nullptr || m_reader == nullptr)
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
    if (!m_reader->start(*opened))
        return false;

    forgetRefusal();
    std::fill_n(m_pReport.get(), reportSize, 0);
    m_reportLength = 0;
    const std::lock_guard<std::mutex> lock(m_deviceLock);
    m_device = opened;
    return true;
}

void HidUtil::refuse(const HidDeviceInfo& device, const HidDevice::Refusal& refusal)
{
    // An interface tried again is told about once, and again only when the reason changes.
    if (!m_refused.hasPath(device.path) || refusal.reason != m_refusal.reason)
        HidDevice::tell(device.path, refusal);
    m_refused = device;
    m_refusal = refusal;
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
    if (m_window == nullptr)
        return;
    if (armed)
        SetTimer(m_window, retryTimerId, static_cast<UINT>(retryIntervalMs), nullptr);
    else
        KillTimer(m_window, retryTimerId);
}

bool HidUtil::deviceRemoval()
{
    if (m_device == nullptr)
        return false;

    m_reader->stop();
    std::shared_ptr<HidDevice> released;
    {
        const std::lock_guard<std::mutex> lock(m_deviceLock);
        released.swap(m_device);
    }
    std::fill_n(m_pReport.get(), reportSize, 0);
    m_reportLength = 0;
    return true;
}

LRESULT CALLBACK HidUtil::Handle_WindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    HidUtil* self = m_pinstance;
    if (self == nullptr || self->m_window != window)
        return DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_DEVICECHANGE)
    {
        self->deviceChanged(wParam, reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam));
        return TRUE;
    }
    if (message == inputReportMessage)
    {
        self->reportRead(wParam);
        return 0;
    }
    if (message == WM_TIMER && wParam == retryTimerId)
    {
        self->retryRefused();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void HidUtil::deviceChanged(WPARAM event, const DEV_BROADCAST_HDR* header)
{
    if (header == nullptr || header->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE)
        return;
    const std::wstring path = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(header)->dbcc_name;
    if (event == DBT_DEVICEARRIVAL)
        deviceArrival(HidDeviceInfo::fromPath(path));
    else if (event == DBT_DEVICEREMOVECOMPLETE && m_device != nullptr && m_device->info().hasPath(path))
        deviceGone();
    else if (event == DBT_DEVICEREMOVECOMPLETE && !m_refused.path.empty() && m_refused.hasPath(path))
        refusedGone();
}

void HidUtil::retryRefused()
{
    // An arrival of another controller may have been taken meanwhile; then nothing is refused.
    if (m_device == nullptr && m_refusal.reason == OpenFailure::inUse)
        deviceArrival(HidDeviceInfo(m_refused));
}

void HidUtil::reportRead(WPARAM token)
{
    // One report per message; the reader has started the next read already.
    const int length = m_reader->finish(token, m_pReport.get(), reportSize);
    if (length < 0)
    {
        // The device failed: it went away. The removal notification that follows then finds
        // nothing held.
        deviceGone();
        return;
    }
    if (length == 0 && m_reader->reading())
        return;

    if (length > 0)
    {
        m_reportLength = static_cast<unsigned int>(length);
        if (m_pReplies != nullptr)
            m_pReplies->put(m_pReport.get(), m_reportLength);
        if (m_pHandler != nullptr)
            m_pHandler->inputCallBack();
    }
    // The handler may have finalized this backend; a next read that could not start means the
    // device has gone.
    if (m_pinstance == this && m_device != nullptr && !m_reader->reading())
        deviceGone();
}

void HidUtil::deviceArrival(const HidDeviceInfo& device)
{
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
    if (buffer == nullptr || size == 0 || m_device == nullptr)
        return 0;

    const unsigned int length = std::min(m_reportLength, size);
    std::memcpy(buffer, m_pReport.get(), length);
    return length;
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
    if (m_device == nullptr)
        return;
    // The read in progress may hold a report already, and the driver queues those that came
    // after it: the read is stopped (its message, if posted, is then ignored) and reading
    // starts afresh through a new opening, whose queue holds none of them. A device that cannot
    // be read again has gone; its removal notification lets go of it.
    m_reader->stop();
    std::fill_n(m_pReport.get(), reportSize, 0);
    m_reportLength = 0;
    m_reader->start(*m_device);
}

void HidUtil::deviceCollectInput()
{
    // Reports reach the mailbox on the message thread here, where the reader's messages arrive:
    // none waits anywhere else.
}

void HidUtil::finalize()
{
    // A refused backend owns nothing shared: it has no device and no device manager.
    if (m_pinstance != this)
        return;
    deviceRemoval();
    closeDeviceManager();
    m_pinstance = nullptr;
    m_pHandler = nullptr;
    m_pReplies = nullptr;
}
