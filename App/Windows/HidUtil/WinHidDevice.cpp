#include "WinHidDevice.h"

#include "WinHidInterface.h"
#include "Notes.h"

#include <windows.h>

// The HID library's headers declare its functions without C linkage.
extern "C" {
#include <hidusage.h>
#include <hidpi.h>
#include <hidsdi.h>
}

#include <cstring>
#include <vector>

namespace
{
// Report ID 0 leads every report of a device without numbered reports.
constexpr unsigned char unnumberedReportId = 0;

// Only another program's opening is a reason the user can act on: Windows has no per-user
// rule for a controller, so a refused access is no permission the user could give.
HidTransport::Refusal refusalFor(DWORD error)
{
    return { error == ERROR_SHARING_VIOLATION ? OpenFailure::inUse : OpenFailure::other, error };
}

// The lengths of the device's input and output reports; false when it cannot say.
bool reportLengths(HANDLE handle, unsigned int& input, unsigned int& output)
{
    PHIDP_PREPARSED_DATA preparsed = nullptr;
    if (!HidD_GetPreparsedData(handle, &preparsed))
        return false;
    HIDP_CAPS caps {};
    const bool known = HidP_GetCaps(preparsed, &caps) == HIDP_STATUS_SUCCESS;
    HidD_FreePreparsedData(preparsed);
    input = caps.InputReportByteLength;
    output = caps.OutputReportByteLength;
    return known;
}
} // namespace

void WinHidDevice::tell(const HidDeviceInfo& device, const HidTransport::Refusal& refusal)
{
    const char* node = device.name.c_str();
    if (refusal.reason == OpenFailure::inUse)
        note("the controller %s is in use by another program; close it, and the "
             "controller is taken as soon as it is free", node);
    else
        note("cannot open %s (error %lu)", node, refusal.error);
}

std::shared_ptr<WinHidDevice> WinHidDevice::open(const HidDeviceInfo& device, HidTransport::Refusal& refusal)
{
    std::wstring path = WinHidInterface::pathOf(device);
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
    {
        refusal = refusalFor(GetLastError());
        return nullptr;
    }
    unsigned int input = 0;
    unsigned int output = 0;
    if (!reportLengths(handle, input, output))
    {
        refusal = refusalFor(GetLastError());
        CloseHandle(handle);
        return nullptr;
    }
    return std::make_shared<WinHidDevice>(std::move(path), handle, input, output);
}

WinHidDevice::WinHidDevice(std::wstring path, void* handle, unsigned int inputLength, unsigned int outputLength)
    : m_path(std::move(path)), m_handle(handle), m_inputLength(inputLength), m_outputLength(outputLength)
{
}

WinHidDevice::~WinHidDevice()
{
    CloseHandle(m_handle);
}

bool WinHidDevice::write(const unsigned char* data, unsigned int size)
{
    if (size >= m_outputLength)
        return false; // with the report ID it would not fit; and size + 1 must not wrap
    std::vector<unsigned char> report(m_outputLength, 0);
    report[0] = unnumberedReportId;
    std::memcpy(report.data() + 1, data, size);

    OVERLAPPED overlapped {};
    overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (overlapped.hEvent == nullptr)
        return false;
    DWORD written = 0;
    bool sent = false;
    if (WriteFile(m_handle, report.data(), m_outputLength, nullptr, &overlapped) || GetLastError() == ERROR_IO_PENDING)
    {
        if (WaitForSingleObject(overlapped.hEvent, writeTimeoutMs) != WAIT_OBJECT_0)
            CancelIoEx(m_handle, &overlapped);
        // Waits for the end of a cancelled write too: the report buffer must outlive it.
        sent = GetOverlappedResult(m_handle, &overlapped, &written, TRUE) != FALSE;
    }
    CloseHandle(overlapped.hEvent);
    return sent && written == m_outputLength;
}
