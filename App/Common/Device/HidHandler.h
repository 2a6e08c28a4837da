#pragma once

// Device events travel upwards through this interface: backend -> HidCtrl -> MainComponent.
// All three arrive on the message thread.
class HidHandler
{
public:
    virtual void removalCallBack() = 0;
    virtual void matchingCallBack() = 0;
    virtual void inputCallBack() = 0;

protected:
    ~HidHandler() = default;
};
