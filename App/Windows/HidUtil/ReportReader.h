#pragma once

#include "WinHidDevice.h"

#include <windows.h>

#include <memory>
#include <vector>

// Reads one device's input reports, one after the other, with no thread of its own: each read is
// overlapped, Windows' thread pool waits for it to end and posts `message` to `window`, and the
// message thread takes the report with finish(), which starts the next read. Reports that
// arrive meanwhile wait in the HID driver's queue of the reader's own opening of the device: an
// opening made at start(), so its queue holds only reports that arrived after it.
class ReportReader
{
public:
    ReportReader(HWND window, UINT message);
    ~ReportReader();
    ReportReader(const ReportReader&) = delete;
    ReportReader& operator=(const ReportReader&) = delete;

    // Starts reading `device` through an opening of its own, after stopping any earlier reading.
    // False when the device cannot be opened or the first read cannot start.
    bool start(const WinHidDevice& device);
    // For a posted `message` with `token` as its wParam: the length of the report just read, its
    // ID byte left out, copied into `buffer` (cut to `size`), and the next read started; 0 when
    // the message is about a read that was stopped; -1 when the device failed (it went away).
    int finish(WPARAM token, unsigned char* buffer, unsigned int size);
    // False once a read could not start or failed: the device is gone.
    bool reading() const { return m_pending; }
    // Cancels the read in progress, waits until Windows has let go of it and closes the reader's
    // opening, with the reports still queued there. No message about it is taken afterwards.
    void stop();

private:
    // What the thread pool's call-back needs; fixed while the wait is registered.
    struct Waiter
    {
        HWND window;
        UINT message;
        WPARAM token;
    };
    static void CALLBACK readEnded(void* waiter, BOOLEAN timedOut);
    bool read();

    const HWND m_window;
    const UINT m_message;
    HANDLE m_event;
    HANDLE m_handle = INVALID_HANDLE_VALUE; // the reader's own opening of the device
    std::vector<unsigned char> m_buffer;
    OVERLAPPED m_overlapped {};
    bool m_pending = false;
    std::unique_ptr<Waiter> m_waiter;
    HANDLE m_wait = nullptr;
    WPARAM m_token = 0; // counts the devices read, so that a message about an earlier one is known
};
