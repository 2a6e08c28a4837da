#pragma once

#include "HidCtrl.h"
#include "SleepInhibitor.h"
#include "TransferWorker.h"
#include "UpdateFiles.h"

#include <juce_events/juce_events.h>

#include <atomic>

enum Sequence
{
    SEQ_SELECT_LANGUAGE = 0,
    SEQ_NOT_CONNECTED = 1,
    SEQ_READY = 2,
    SEQ_UPDATING = 3,
    SEQ_COMPLETE = 4,
    SEQ_ERROR = 5
};

// One run of the program's update: the update files found at start, the controller, the
// sequence of states from the language screen to the final one, and the worker that writes the
// firmware. Everything but the worker lives on the message thread; the worker hands its outcome
// over with a posted state. The view hears of each change and asks for what it shows.
class UpdateSession : private juce::AsyncUpdater, private HidHandler
{
public:
    // The view of the session; called on the message thread.
    class Listener
    {
    public:
        // The state was set again, or what its screen shows changed: the screen is rebuilt.
        virtual void sessionChanged() = 0;
        // Why the plugged-in controller is not held has changed.
        virtual void openFailureChanged() = 0;
        // The updating screen's plea to wait, in the chosen language: the reason the system shows
        // where it asks the user to wait for the write.
        virtual juce::String pleaToWait() const = 0;

    protected:
        ~Listener() = default;
    };

    // Everything a screen shows of the session.
    struct Facts
    {
        int sequence = SEQ_SELECT_LANGUAGE;
        int model = 0;
        int deviceVersion = -1;
        int updateVersion = -1;
        // The update ended on an update file that changed since the start: nothing was sent.
        bool updateFilesChanged = false;
        // The folder the update files were looked for in, when it held none of them; none when a
        // file was there, if not a valid one.
        juce::File folderWithoutUpdateFiles;
        OpenFailure openFailure = OpenFailure::none;
    };

    // Checks the update files beside the program and looks for the controller of their model.
    explicit UpdateSession(Listener& listener);
    ~UpdateSession() override;

    // The user's steps. OK: from the language screen to the controller's state, from the ready
    // screen to the update; anywhere else it quits, as Cancel and Close do.
    void proceed();
    void quit();
    // A request to quit while firmware is written waits for the write's end, which then carries
    // it out: a half-written controller may no longer start. True when the request is held.
    bool holdQuit();
    // Returns once no transfer runs; for a process that must end without its message loop.
    void awaitTransferEnd();

    // Message thread, as the rest, but for the worker's progress, which any thread may read.
    int sequence() const { return m_sequence; }
    // The model the update files are for; 0 when there are none valid.
    int model() const { return m_model; }
    // The controller's firmware version as the screens show it: learnt at the language
    // screen's OK and at each arrival; -1 after a removal, or with none held at that OK.
    int deviceVersion() const { return m_deviceVersion; }
    Facts facts() const;
    bool transferRunning() const { return m_worker.running(); }
    const std::atomic<double>& progress() const { return m_worker.progress(); }
    // The device controller's snapshot: state, version, the last input report.
    const HidCtrl& device() const { return m_device; }

private:
    static constexpr int noPendingSequence = -1;

    void handleAsyncUpdate() override;
    void removalCallBack() override;
    void matchingCallBack() override;
    void inputCallBack() override;
    void openFailureCallBack() override;

    void postSequence(int next);
    void updateSequence(int next);
    void startTransfer();

    Listener& m_listener;
    int m_model = 0;
    int m_recordCount[UpdateFiles::imageCount] = { 0, 0 };
    // What validation saw of each image's file: the transfer sends a file only if it is still that one.
    UpdateFiles::Fingerprint m_validated[UpdateFiles::imageCount];
    int m_updateVersion = -1;
    juce::File m_folderWithoutUpdateFiles;
    int m_deviceVersion = -1;
    int m_sequence = SEQ_SELECT_LANGUAGE;
    bool m_quitHeld = false;

    // The worker's hand-over: the state it posts, taken on the message thread.
    juce::CriticalSection m_lock;
    int m_pendingSequence = noPendingSequence;
    // Set by the worker before it posts SEQ_ERROR: an update file changed before anything was sent.
    std::atomic<bool> m_updateFilesChanged { false };

    HidCtrl m_device;
    TransferWorker m_worker;
    // Held while firmware is written: a computer that sleeps mid-transfer leaves the controller
    // half-written.
    SleepInhibitor m_sleepInhibitor;

    JUCE_DECLARE_NON_COPYABLE(UpdateSession)
};
