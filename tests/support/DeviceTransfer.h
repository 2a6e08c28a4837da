#pragma once

#include "HidCtrl.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <string>

// The owner of a device controller during an update, as the program is: the program's
// TransferWorker sends and receives through HidCtrl; device events arrive on the message thread.
// A removal or a new arrival ends the transfer with a cleared reply.
class DeviceTransfer : public HidHandler
{
public:
    // A safety net for a test that fails, never a timing assertion.
    static constexpr int deadlineMs = 30000;

    explicit DeviceTransfer(HidCtrl& ctrl) : m_ctrl(ctrl) {}

    void removalCallBack() override;
    void matchingCallBack() override;
    void inputCallBack() override;

    // Sends the images of the model that the update files in `folder` are for, while the message
    // loop turns on this thread, and returns the transfer's result once the events posted
    // meanwhile have been delivered.
    bool run(const juce::File& folder);

    // Removals and arrivals in order ('R', 'M'); read on the message thread.
    const std::string& events() const { return m_events; }
    int inputs() const { return m_inputs; }
    // Whether any call-back came on another thread than the message thread.
    bool strayCallBack() const { return m_stray; }

private:
    void checkThread();
    void abandon();

    HidCtrl& m_ctrl;
    std::string m_events;
    int m_inputs = 0;
    std::atomic<bool> m_stray { false };
};
