#pragma once

#include "HidTransport.h"
#include "ReportReader.h"
#include "WinHidDevice.h"

#include <windows.h>

#include <dbt.h>

#include <memory>

// The Windows transport: HID interfaces found through SetupAPI, arrivals and removals told by
// RegisterDeviceNotification to a message-only window, input reports read overlapped and
// handed to that window; so every call-back runs on the message thread that made it.
class WinHidTransport : public HidTransport
{
public:
    WinHidTransport() = default;
    ~WinHidTransport() override;
    WinHidTransport(const WinHidTransport&) = delete;
    WinHidTransport& operator=(const WinHidTransport&) = delete;

    void startWatching(Listener& listener) override;
    void stopWatching() override;
    std::vector<HidDeviceInfo> listPresent() override;
    std::shared_ptr<HidConnection> open(const HidDeviceInfo& device, ReplyMailbox& replies, Refusal& refusal) override;
    void close() override;
    void discardInput() override;
    void tell(const HidDeviceInfo& device, const Refusal& refusal) override;

private:
    // The window's message handler; it reaches the transport through m_pwatching, so a message
    // already queued for a transport that has stopped since finds nothing to do.
    static LRESULT CALLBACK Handle_WindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void deviceChanged(WPARAM event, const DEV_BROADCAST_HDR* header);
    void reportRead(WPARAM token);

    Listener* m_pListener = nullptr;
    ReplyMailbox* m_pReplies = nullptr;
    HWND m_window = nullptr;
    HDEVNOTIFY m_notification = nullptr;
    std::unique_ptr<ReportReader> m_reader;
    std::shared_ptr<WinHidDevice> m_opened;

    static WinHidTransport* m_pwatching; // the transport that watches, at most one
};
