#pragma once

#include "HidConnection.h"
#include "HidDeviceInfo.h"
#include "OpenFailure.h"
#include "ReplyMailbox.h"

#include <memory>
#include <string>
#include <vector>

// What the HID policy (HidPolicy) needs of a platform: its HID devices listed, watched, opened,
// read and written. Declared once for every platform; each platform folder defines it, with a
// private implementation (Native) of its own: HidrawTransport.cpp (App/Linux/HidUtil: hidraw and
// libudev) and WinHidTransport.cpp (App/Windows/HidUtil: SetupAPI, the HID library, device
// notifications). Every call and every call-back is on the message thread unless it says
// otherwise.
class HidTransport
{
public:
    // The most of one input report kept: the controllers send 64 bytes at most.
    static constexpr unsigned int inputReportSize = 64;

    // Why a device could not be opened: the reason the screen gives, and the system's error.
    struct Refusal
    {
        OpenFailure reason = OpenFailure::none;
        unsigned long error = 0;
    };

    // Hears of the devices; called through the message loop only, never from inside a call to
    // the transport.
    class Listener
    {
    public:
        virtual void deviceArrived(const HidDeviceInfo& device) = 0;
        virtual void deviceRemoved(const std::string& id) = 0;
        // The opened device sent `report` (cut to inputReportSize), which is in the mailbox
        // already.
        virtual void inputArrived(const unsigned char* report, unsigned int length) = 0;
        // The opened device failed (it went away); nothing more is read from it.
        virtual void openedDeviceFailed() = 0;

    protected:
        ~Listener() = default;
    };

    HidTransport();
    ~HidTransport(); // closes the opened device and stops watching
    HidTransport(const HidTransport&) = delete;
    HidTransport& operator=(const HidTransport&) = delete;

    // Starts telling `listener` of arrivals and removals. A failure is told on stderr.
    void startWatching(Listener& listener);
    // Stops telling of arrivals and removals, until startWatching again.
    void stopWatching();
    // Every HID device present, in ascending USB location order (the host controller or bus,
    // then the port chain, port numbers as numbers); empty when the platform's devices cannot
    // be read at all (startWatching told why).
    std::vector<HidDeviceInfo> listPresent();
    // Opens `device` for this program alone and starts reading it: each input report goes into
    // `replies` and then to the listener. Null when it cannot; `refusal` then says why, or has
    // no reason when the device was opened but cannot be read (stderr says why). One device is
    // open at a time; nothing is printed about a refusal (tell()).
    std::shared_ptr<HidConnection> open(const HidDeviceInfo& device, ReplyMailbox& replies, Refusal& refusal);
    // Stops reading the opened device and forgets it; the listener hears nothing more of it.
    // The device itself closes when the last holder of its connection lets go.
    void close();
    // Drops the input reports the opened device has sent that have not reached the listener
    // yet; none of them reaches the mailbox or the listener afterwards.
    void discardInput();
    // One line on stderr: the device, why it could not be opened and what the user can do.
    void tell(const HidDeviceInfo& device, const Refusal& refusal);

    // What the platform holds: its handles, the opened device and its message-loop entry points.
    class Native;

private:
    const std::unique_ptr<Native> m_native;
};
