#pragma once

#include "HidBackend.h"
#include "HidDevice.h"
#include "HidDeviceInfo.h"
#include "ReportReader.h"

#include <windows.h>

#include <dbt.h>

#include <memory>
#include <mutex>
#include <vector>

// The USB ids of the controller family, from the build configuration.
extern const int HidVendorId;
constexpr int HidModelCount = 4;
// Product id of each model, indexed by model number; entry 0 (no model) is 0.
extern const int HidDeviceType[HidModelCount];

// The Windows HID backend: HID interfaces found through SetupAPI, arrivals and removals told by
// RegisterDeviceNotification to a message-only window, input reports read overlapped and
// handed to that window; so every call-back runs on the message thread that made the backend.
// Holds at most one controller of the chosen model; at most one backend is live at a time.
class HidUtil : public HidBackend
{
public:
    static constexpr unsigned int reportSize = 64;

    HidUtil();
    ~HidUtil() override;
    HidUtil(const HidUtil&) = delete;
    HidUtil& operator=(const HidUtil&) = delete;

    bool initialize(HidHandler* handler, int model, ReplyMailbox& replies) override;
    bool deviceMatching() override;
    OpenFailure deviceOpenFailure() override;
    int deviceVersion() override;
    unsigned int deviceInput(unsigned char* buffer, unsigned int size) override;
    bool deviceOutput(const unsigned char* data, unsigned int size) override;
    void deviceDiscardInput() override;
    void deviceCollectInput() override;
    void finalize() override;

private:
    bool checkID(const HidDeviceInfo& device);
    bool deviceRemoval();
    void refuse(const HidDeviceInfo& device, const HidDevice::Refusal& refusal);
    void forgetRefusal();
    void armRetry(bool armed);

    // The window's message handler; it reaches the backend through m_pinstance, so a message
    // already queued for a backend that has gone since finds nothing to do.
    static LRESULT CALLBACK Handle_WindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void deviceChanged(WPARAM event, const DEV_BROADCAST_HDR* header);
    void reportRead(WPARAM token);
    void retryRefused();

    void openDeviceManager();
    void closeDeviceManager();
    void deviceArrival(const HidDeviceInfo& device);
    void deviceGone();
    void refusedGone();

    HidHandler* m_pHandler = nullptr;
    ReplyMailbox* m_pReplies = nullptr;
    int m_model = 0;
    std::shared_ptr<HidDevice> m_device; // written on the message thread under m_deviceLock
    std::unique_ptr<unsigned char[]> m_pReport;
    unsigned int m_reportLength = 0;

    HWND m_window = nullptr;
    HDEVNOTIFY m_notification = nullptr;
    std::unique_ptr<ReportReader> m_reader;
    // The controller of the model that is plugged in but could not be opened, and why; an
    // empty path when there is none. While another program holds it, the window's timer
    // tries it again.
    HidDeviceInfo m_refused;
    HidDevice::Refusal m_refusal;
    std::vector<HidDeviceInfo> m_deviceList; // the devices present at start, in location order
    std::mutex m_deviceLock;                 // lets a sending thread take its own reference

    static HidUtil* m_pinstance;
};
