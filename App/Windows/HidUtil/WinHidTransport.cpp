#include "WinHidTransport.h"

#include "WinHidInterface.h"

// The HID library's headers declare its functions without C linkage.
extern "C" {
#include <hidusage.h>
#include <hidpi.h>
#include <hidsdi.h>
}

#include <cstdio>

namespace
{
constexpr const wchar_t* windowClassName = L"KRMUpdaterHidWindow";
// Posted by the report reader when a read has ended.
constexpr UINT inputReportMessage = WM_APP + 1;

HWND createMessageWindow(WNDPROC handler)
{
    WNDCLASSEXW windowClass {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = handler;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = windowClassName;
    // A class registered by an earlier transport of this process stays and serves again.
    if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return nullptr;
    return CreateWindowExW(0, windowClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, windowClass.hInstance, nullptr);
}
} // namespace

WinHidTransport* WinHidTransport::m_pwatching = nullptr;

std::unique_ptr<HidTransport> createPlatformHidTransport()
{
    return std::make_unique<WinHidTransport>();
}

WinHidTransport::~WinHidTransport()
{
    close();
    stopWatching();
}

void WinHidTransport::startWatching(Listener& listener)
{
    m_pListener = &listener;
    m_window = createMessageWindow(Handle_WindowMessage);
    if (m_window == nullptr)
    {
        std::fprintf(stderr, KRM_MESSAGE_PREFIX "cannot watch HID devices (error %lu)\n", GetLastError());
        return;
    }
    m_pwatching = this;
    m_reader = std::make_unique<ReportReader>(m_window, inputReportMessage);
    DEV_BROADCAST_DEVICEINTERFACE_W filter {};
    filter.dbcc_size = sizeof(filter);
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    HidD_GetHidGuid(&filter.dbcc_classguid);
    m_notification = RegisterDeviceNotificationW(m_window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
    // Without notifications the window still serves the reads: the controller present at
    // start is taken, and its removal is seen as a failed read.
    if (m_notification == nullptr)
        std::fprintf(stderr, KRM_MESSAGE_PREFIX "cannot watch HID devices (error %lu)\n", GetLastError());
}

void WinHidTransport::stopWatching()
{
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
    if (m_pwatching == this)
        m_pwatching = nullptr;
    m_pListener = nullptr;
}

std::vector<HidDeviceInfo> WinHidTransport::listPresent()
{
    std::vector<HidDeviceInfo> devices;
    if (m_window == nullptr)
        return devices; // nothing could be read
    for (const auto& present : WinHidInterface::listPresent())
        devices.push_back(present.info);
    return devices;
}

std::shared_ptr<HidConnection> WinHidTransport::open(const HidDeviceInfo& device, ReplyMailbox& replies,
                                                     Refusal& refusal)
{
    if (m_reader == nullptr || m_opened != nullptr)
        return nullptr;
    auto opened = WinHidDevice::open(device, refusal);
    if (opened == nullptr || !m_reader->start(*opened))
        return nullptr;
    m_pReplies = &replies;
    m_opened = opened;
    return opened;
}

void WinHidTransport::close()
{
    if (m_opened == nullptr)
        return;
    m_reader->stop();
    m_opened.reset();
    m_pReplies = nullptr;
}

void WinHidTransport::discardInput()
{
    if (m_opened == nullptr)
        return;
    // The read in progress may hold a report already, and the driver queues those that came
    // after it: the read is stopped (its message, if posted, is then ignored) and reading
    // starts afresh through a new opening, whose queue holds none of them. A device that cannot
    // be read again has gone; its removal notification lets go of it.
    m_reader->stop();
    m_reader->start(*m_opened);
}

void WinHidTransport::tell(const HidDeviceInfo& device, const Refusal& refusal)
{
    WinHidDevice::tell(device, refusal);
}

LRESULT CALLBACK WinHidTransport::Handle_WindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    WinHidTransport* self = m_pwatching;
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
    return DefWindowProcW(window, message, wParam, lParam);
}

void WinHidTransport::deviceChanged(WPARAM event, const DEV_BROADCAST_HDR* header)
{
    if (header == nullptr || header->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE)
        return;
    const std::wstring path = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(header)->dbcc_name;
    if (event == DBT_DEVICEARRIVAL)
        m_pListener->deviceArrived(WinHidInterface::fromPath(path).info);
    else if (event == DBT_DEVICEREMOVECOMPLETE)
        m_pListener->deviceRemoved(WinHidInterface::idOf(path));
}

void WinHidTransport::reportRead(WPARAM token)
{
    if (m_opened == nullptr)
        return; // a read of a device let go since
    // One report per message; the reader has started the next read already.
    unsigned char report[inputReportSize];
    const int length = m_reader->finish(token, report, inputReportSize);
    if (length < 0)
    {
        m_pListener->openedDeviceFailed();
        return;
    }
    if (length == 0 && m_reader->reading())
        return;

    if (length > 0)
    {
        m_pReplies->put(report, static_cast<unsigned int>(length));
        m_pListener->inputArrived(report, static_cast<unsigned int>(length));
    }
    // The listener may have let go of the device or stopped this transport; a next read that
    // could not start means the device has gone.
    if (m_pwatching == this && m_opened != nullptr && !m_reader->reading())
        m_pListener->openedDeviceFailed();
}
