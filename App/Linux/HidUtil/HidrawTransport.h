#pragma once

#include "HidTransport.h"
#include "HidrawDevice.h"

#include <memory>

struct udev;
struct udev_monitor;

// The Linux transport: hidraw nodes found and watched through libudev, whose monitor joins
// JUCE's message loop, so every call-back runs on the message thread; the opened node is read
// by its InputReader, which puts replies into the mailbox at once and tells the message loop of
// them through a descriptor that joins the loop too.
class HidrawTransport : public HidTransport
{
public:
    HidrawTransport() = default;
    ~HidrawTransport() override;
    HidrawTransport(const HidrawTransport&) = delete;
    HidrawTransport& operator=(const HidrawTransport&) = delete;

    void startWatching(Listener& listener) override;
    void stopWatching() override;
    std::vector<HidDeviceInfo> listPresent() override;
    std::shared_ptr<HidConnection> open(const HidDeviceInfo& device, ReplyMailbox& replies, Refusal& refusal) override;
    void close() override;
    void discardInput() override;
    void tell(const HidDeviceInfo& device, const Refusal& refusal) override;

private:
    // Message-loop entry points. The loop may still call back, in the same turn, for a
    // descriptor that an earlier call-back released: they reach the transport through
    // m_pwatching and check that the descriptor is still the one they serve.
    static void Handle_DeviceMatchingCallback(int fd); // the udev monitor: arrivals, removals
    static void Handle_DeviceReportCallback(int fd);   // the opened node's reader: reports, hang-up

    Listener* m_pListener = nullptr;
    udev* m_pUdev = nullptr;
    udev_monitor* m_pMonitor = nullptr;
    std::shared_ptr<HidrawDevice> m_opened;

    static HidrawTransport* m_pwatching; // the transport that watches, at most one
};
