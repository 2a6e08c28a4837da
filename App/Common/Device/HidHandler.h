#pragma once

// Device events travel upwards through this interface: backend -> HidCtrl -> UpdateSession.
// All of them arrive on the message thread.
class HidHandler
{
public:
    virtual void removalCallBack() = 0;
    virtual void matchingCallBack() = 0;
    virtual void inputCallBack() = 0;
    // The reason why the plugged-in controller is not held (HidBackend::deviceOpenFailure) has
    // changed. Only a handler that tells the user why needs it.
    virtual void openFailureCallBack() {}

protected:
    ~HidHandler() = default;
};
