#pragma once

#include "HidBackend.h"
#include "HidTransport.h"

#include <juce_events/juce_events.h>

#include <memory>
#include <mutex>
#include <vector>

// The USB ids of the controller family, from the build configuration.
extern const int HidVendorId;
constexpr int HidModelCount = 4;
// Product id of each model, indexed by model number; entry 0 (no model) is 0.
extern const int HidDeviceType[HidModelCount];

// The HID backend of every platform: which controller is taken, over the platform's transport.
// It takes the controller of the chosen model, the one at the lowest location among those
// present at start, and holds at most one; a controller that cannot be opened is remembered
// with the reason, told once, and tried again while another program holds it. At most one
// backend is live at a time. Every call-back runs on the message thread.
class HidPolicy : public HidBackend, private HidTransport::Listener, private juce::Timer
{
public:
    HidPolicy();
    ~HidPolicy() override;
    HidPolicy(const HidPolicy&) = delete;
    HidPolicy& operator=(const HidPolicy&) = delete;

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
    void deviceArrived(const HidDeviceInfo& device) override;
    void deviceRemoved(const std::string& id) override;
    void inputArrived(const unsigned char* report, unsigned int length) override;
    void openedDeviceFailed() override;
    // The retry of a controller in use by another program.
    void timerCallback() override;

    // Opens and locks `device` and holds it, when it is a controller of the model and none is
    // held; otherwise false, and a device that could not be opened is remembered.
    bool tryToHold(const HidDeviceInfo& device);
    bool release();
    void refuse(const HidDeviceInfo& device, const HidTransport::Refusal& refusal);
    void forgetRefusal();
    void arrival(const HidDeviceInfo& device);
    void heldGone();
    void refusedGone();
    std::shared_ptr<HidConnection> held();

    HidTransport m_transport;
    HidHandler* m_pHandler = nullptr;
    ReplyMailbox* m_pReplies = nullptr;
    int m_model = 0;
    // Written on the message thread under m_heldLock; a sending or waiting thread takes its own
    // reference under the lock.
    std::shared_ptr<HidConnection> m_held;
    std::mutex m_heldLock;
    HidDeviceInfo m_heldInfo;
    std::vector<unsigned char> m_latest; // the held device's latest input report
    // The controller of the model that is plugged in but could not be opened, and why; an
    // empty id when there is none.
    HidDeviceInfo m_refused;
    HidTransport::Refusal m_refusal;
    std::vector<HidDeviceInfo> m_deviceList; // the devices present at start, in location order

    static HidPolicy* m_pinstance;
};
