#pragma once

#include "HidHandler.h"
#include "ReplyMailbox.h"
#include "OpenFailure.h"

#include <memory>

// What HidCtrl needs from a HID layer. Implemented by HidPolicy (App/Common/Device), one for
// every platform, over the platform's HidTransport (defined in
// App/Linux/HidUtil/HidrawTransport.cpp and App/Windows/HidUtil/WinHidTransport.cpp); tests
// substitute EmulatedHidBackend (tools/emulator), an in-process device.
class HidBackend
{
public:
    static constexpr int retryIntervalMs = 1000;

    virtual ~HidBackend() = default;

    // False when another backend is live; otherwise `handler` receives the call-backs, and
    // every input report of the held device also goes into `replies`.
    virtual bool initialize(HidHandler* handler, int model, ReplyMailbox& replies) = 0;
    // True when a device of the model is held; scans the devices present once and arms
    // the arrival notification. A controller of the model that another program holds is tried
    // again, at most once every retryIntervalMs, while it stays plugged in and none is held, so
    // that it is taken once that program lets go.
    virtual bool deviceMatching() = 0;
    // Why the controller of the model that is plugged in is not held; none while one is held
    // or none is plugged in. A change is told by openFailureCallBack, except during
    // deviceMatching's scan, as a controller held from the start is.
    virtual OpenFailure deviceOpenFailure() = 0;
    // Release number's hex digits read as decimal digits (0x0123 -> 123); 0 with no device.
    virtual int deviceVersion() = 0;
    // Copies the latest input report (at most `size` bytes); returns the bytes copied.
    virtual unsigned int deviceInput(unsigned char* buffer, unsigned int size) = 0;
    // Sends one output report synchronously from the calling thread.
    virtual bool deviceOutput(const unsigned char* data, unsigned int size) = 0;
    // Drops the input reports the held device has sent that have not been handed up yet, and
    // the latest one kept; none of them makes a call-back afterwards. On the message thread.
    virtual void deviceDiscardInput() = 0;
    // On the thread that waits for replies: puts the reports the held device has sent and that
    // are still on their way into the mailbox now. A backend whose reports reach the mailbox
    // only through the message thread has nothing to add here.
    virtual void deviceCollectInput() = 0;
    // Lets go of the device; no call-back arrives afterwards. Safe to call twice.
    virtual void finalize() = 0;
};

// The backend of the platform that is built: a HidPolicy over its transport.
std::unique_ptr<HidBackend> createPlatformHidBackend();
