#pragma once

#include "HidBackend.h"
#include "HidDevice.h"
#include "HidDeviceInfo.h"
#include "InputReader.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct udev_monitor;

// The USB ids of the controller family, from the build configuration.
extern const int HidVendorId;
constexpr int HidModelCount = 4;
// Product id of each model, indexed by model number; entry 0 (no model) is 0.
extern const int HidDeviceType[HidModelCount];

// The Linux HID backend: hidraw nodes found and watched through libudev on JUCE's message loop,
// so every call-back runs on the message thread; the held node is read by an InputReader,
// which puts replies into the mailbox at once and tells the message loop of them. Holds at
// most one controller of the chosen model; at most one backend is live at a time.
class HidUtil : public HidBackend
{
public:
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
    void registerDeviceMatching();
    bool deviceRemoval();
    void refuse(const HidDeviceInfo& device, const HidDevice::Refusal& refusal);
    void forgetRefusal();
    void armRetry(bool armed);

    // Message-loop entry points; they reach the backend through m_pinstance, so a call-back
    // already queued for a backend that has gone since finds nothing to do.
    static void Handle_DeviceMatchingCallback(int fd); // the udev monitor: arrivals, removals
    static void Handle_DeviceReportCallback(int fd);   // the held node's reader: reports, hang-up
    static void Handle_RetryCallback(int fd);          // the retry timer: the refused node again

    void openDeviceManager();
    void closeDeviceManager();
    void deviceArrival(const HidDeviceInfo& device);
    void deviceGone();
    void refusedGone();

    HidHandler* m_pHandler = nullptr;
    ReplyMailbox* m_pReplies = nullptr;
    int m_model = 0;
    // Written on the message thread under m_deviceLock; a sending or waiting thread takes its own
    // reference under the lock.
    std::shared_ptr<HidDevice> m_device;
    std::shared_ptr<InputReader> m_reader;
    bool m_registered = false;
    // The controller of the model that is plugged in but could not be opened, and why; an
    // empty syspath when there is none.
    HidDeviceInfo m_refused;
    HidDevice::Refusal m_refusal;
    int m_retryTimer = -1; // a timerfd, armed while m_refused is in use by another program

    udev* m_pUdev = nullptr;
    udev_monitor* m_pMonitor = nullptr;
    std::vector<HidDeviceInfo> m_deviceList; // the devices present at start, in location order
    std::mutex m_deviceLock;

    static HidUtil* m_pinstance;
};
