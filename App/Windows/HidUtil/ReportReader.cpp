#include "ReportReader.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr size_t reportIdBytes = 1;
}

ReportReader::ReportReader(HWND window, UINT message)
    : m_window(window), m_message(message), m_event(CreateEventW(nullptr, FALSE, FALSE, nullptr))
{
}

ReportReader::~ReportReader()
{
    stop();
    if (m_event != nullptr)
        CloseHandle(m_event);
}

bool ReportReader::start(const WinHidDevice& device)
{
    stop();
    if (m_event == nullptr || device.inputLength() <= reportIdBytes)
        return false;
    // Reading only, and sharing both ways, so that the holder's writing opening is not refused
    // and the one-writer rule stays that opening's. Windows' HID class driver queues each report
    // for every opening; a new one starts empty. (Emptying a queue with HidD_FlushQueue would
    // do as well on Windows; Wine 8 refuses it with ERROR_NOT_SUPPORTED.)
    m_handle = CreateFileW(device.path().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (m_handle == INVALID_HANDLE_VALUE)
        return false;
    m_buffer.assign(device.inputLength(), 0);
    m_waiter = std::make_unique<Waiter>(Waiter { m_window, m_message, m_token });
    // Called again each time the read's event is set, until the wait is unregistered.
    if (!RegisterWaitForSingleObject(&m_wait, m_event, readEnded, m_waiter.get(), INFINITE, WT_EXECUTEINWAITTHREAD))
    {
        m_wait = nullptr;
        stop();
        return false;
    }
    if (!read())
    {
        stop();
        return false;
    }
    return true;
}

void CALLBACK ReportReader::readEnded(void* waiter, BOOLEAN)
{
    const auto* posted = static_cast<const Waiter*>(waiter);
    PostMessageW(posted->window, posted->message, posted->token, 0);
}

bool ReportReader::read()
{
    std::memset(&m_overlapped, 0, sizeof(m_overlapped));
    m_overlapped.hEvent = m_event;
    // A read that ends at once sets the event as well, so every report takes the same path.
    m_pending = ReadFile(m_handle, m_buffer.data(), static_cast<DWORD>(m_buffer.size()), nullptr, &m_overlapped)
                || GetLastError() == ERROR_IO_PENDING;
    return m_pending;
}

int ReportReader::finish(WPARAM token, unsigned char* buffer, unsigned int size)
{
    if (token != m_token || !m_pending)
        return 0;
    DWORD length = 0;
    if (!GetOverlappedResult(m_handle, &m_overlapped, &length, FALSE))
    {
        if (GetLastError() == ERROR_IO_INCOMPLETE)
            return 0;
        m_pending = false;
        return -1;
    }
    m_pending = false;
    const size_t report = length > reportIdBytes ? length - reportIdBytes : 0;
    const size_t copied = std::min(report, static_cast<size_t>(size));
    std::memcpy(buffer, m_buffer.data() + reportIdBytes, copied);
    read();
    return static_cast<int>(copied);
}

void ReportReader::stop()
{
    if (m_wait != nullptr)
    {
        UnregisterWaitEx(m_wait, INVALID_HANDLE_VALUE); // waits for a call-back in progress
        m_wait = nullptr;
    }
    if (m_pending)
    {
        CancelIoEx(m_handle, &m_overlapped);
        DWORD length = 0;
        GetOverlappedResult(m_handle, &m_overlapped, &length, TRUE);
        m_pending = false;
    }
    if (m_handle != INVALID_HANDLE_VALUE)
    {
        CloseHandle(m_handle);
        m_handle = INVALID_HANDLE_VALUE;
    }
    m_waiter.reset();
    ++m_token;
}
