// The Windows transport: HID interfaces found through SetupAPI, arrivals and removals told by
// RegisterDeviceNotification to a message-only window, input reports read overlapped and handed
// to that window; so every call-back runs on the message thread that started the watching.
#include "HidTransport.h"
#include "Notes.h"

#include "ReportReader.h"
#include "WinHidDevice.h"
#include "WinHidInterface.h"

#include <windows.h>

#include <dbt.h>
// The HID library's headers declare its functions without C linkage.
extern "C" {
#include <hidusage.h>
#include <hidpi.h>
#include <hidsdi.h>
}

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

class HidTransport::Native
{
public:
    // The window's message handler; it reaches the transport through `watching`, so a message
    // already queued for a transport that has stopped since finds nothing to do.
    static LRESULT CALLBACK windowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static Native* watching; // the transport that watches, at most one
    void deviceChanged(WPARAM event, const DEV_BROADCAST_HDR* header);
    void reportRead(WPARAM token);

    Listener* listener = nullptr;
    ReplyMailbox* replies = nullptr;
    HWND window = nullptr;
    HDEVNOTIFY notification = nullptr;
    std::unique_ptr<ReportReader> reader;
    std::shared_ptr<WinHidDevice> opened;
};

HidTransport::Native* HidTransport::Native::watching = nullptr;

HidTransport::HidTransport() : m_native(std::make_unique<Native>()) {}

HidTransport::~HidTransport()
{
    close();
    stopWatching();
}

void HidTransport::startWatching(Listener& listener)
{
    Native& native = *m_native;
    native.listener = &listener;
    native.window = createMessageWindow(Native::windowMessage);
    if (native.window == nullptr)
    {
        note("cannot watch HID devices (error %lu)", GetLastError());
        return;
    }
    Native::watching = &native;
    native.reader = std::make_unique<ReportReader>(native.window, inputReportMessage);
    DEV_BROADCAST_DEVICEINTERFACE_W filter {};
    filter.dbcc_size = sizeof(filter);
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    HidD_GetHidGuid(&filter.dbcc_classguid);
    native.notification = RegisterDeviceNotificationW(native.window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
    // Without notifications the window still serves the reads: the controller present at
    // start is taken, and its removal is seen as a failed read.
    if (native.notification == nullptr)
        note("cannot watch HID devices (error %lu)", GetLastError());
}

void HidTransport::stopWatching()
{
    Native& native = *m_native;
    if (native.notification != nullptr)
    {
        UnregisterDeviceNotification(native.notification);
        native.notification = nullptr;
    }
    native.reader.reset();
    if (native.window != nullptr)
    {
        DestroyWindow(native.window);
        native.window = nullptr;
    }
    if (Native::watching == &native)
        Native::watching = nullptr;
    native.listener = nullptr;
}

std::vector<HidDeviceInfo> HidTransport::listPresent()
{
    std::vector<HidDeviceInfo> devices;
    if (m_native->window == nullptr)
        return devices; // none could be read
    for (const auto& present : WinHidInterface::listPresent())
        devices.push_back(present.info);
    return devices;
}

std::shared_ptr<HidConnection> HidTransport::open(const HidDeviceInfo& device, ReplyMailbox& replies, Refusal& refusal)
{
    Native& native = *m_native;
    if (native.reader == nullptr || native.opened != nullptr)
        return nullptr;
    auto opened = WinHidDevice::open(device, refusal);
    if (opened == nullptr || !native.reader->start(*opened))
        return nullptr;
    native.replies = &replies;
    native.opened = opened;
    return opened;
}

void HidTransport::close()
{
    Native& native = *m_native;
    if (native.opened == nullptr)
        return;
    native.reader->stop();
    native.opened.reset();
    native.replies = nullptr;
}

void HidTransport::discardInput()
{
    Native& native = *m_native;
    if (native.opened == nullptr)
        return;
    // The read in progress may hold a report already, and the driver queues those that came
    // after it: the read is stopped (its message, if posted, is then ignored) and reading
    // starts afresh through a new opening, whose queue holds none of them. A device that cannot
    // be read again has gone; its removal notification lets go of it.
    native.reader->stop();
    native.reader->start(*native.opened);
}

void HidTransport::tell(const HidDeviceInfo& device, const Refusal& refusal)
{
    WinHidDevice::tell(device, refusal);
}

LRESULT CALLBACK HidTransport::Native::windowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    Native* self = watching;
    if (self == nullptr || self->window != window)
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

void HidTransport::Native::deviceChanged(WPARAM event, const DEV_BROADCAST_HDR* header)
{
    if (header == nullptr || header->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE)
        return;
    const std::wstring path = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(header)->dbcc_name;
    if (event == DBT_DEVICEARRIVAL)
        listener->deviceArrived(WinHidInterface::fromPath(path).info);
    else if (event == DBT_DEVICEREMOVECOMPLETE)
        listener->deviceRemoved(WinHidInterface::idOf(path));
}

void HidTransport::Native::reportRead(WPARAM token)
{
    if (opened == nullptr)
        return; // a read of a device let go since
    // One report per message; the reader has started the next read already.
    unsigned char report[inputReportSize];
    const int length = reader->finish(token, report, inputReportSize);
    if (length < 0)
    {
        listener->openedDeviceFailed();
        return;
    }
    if (length == 0 && reader->reading())
        return;

    if (length > 0)
    {
        replies->put(report, static_cast<unsigned int>(length));
        listener->inputArrived(report, static_cast<unsigned int>(length));
    }
    // The listener may have let go of the device or stopped this transport; a next read that
    // could not start means the device has gone.
    if (watching == this && opened != nullptr && !reader->reading())
        listener->openedDeviceFailed();
}
