#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// Keeps the computer from sleeping, and the session from ending, while firmware is written: a
// computer that suspends, shuts down, logs off or restarts in the middle of a transfer leaves the
// controller half-written. Each platform takes its own lock (App/<platform>/SleepInhibitor: a
// logind inhibitor on Linux; the thread's execution state and the window's reason to block the
// session's end on Windows). Without one the update goes on unprotected. Used from one thread,
// the message thread.
class SleepInhibitor
{
public:
    SleepInhibitor();
    ~SleepInhibitor();

    // Takes the lock. `reason` is for the system's records (logind shows it to whoever asks why
    // the computer stays awake); `shownReason`, in the user's language, is what a system that
    // asks the user to wait at the session's end shows (Windows). True when the lock is held,
    // also when it already was. False, after a note, when the system refuses.
    bool hold(const juce::String& reason, const juce::String& shownReason);
    // Gives the lock back; nothing happens when none is held.
    void release();

private:
    struct Held; // what the platform holds, defined beside its hold()
    const std::unique_ptr<Held> m_held;

    JUCE_DECLARE_NON_COPYABLE(SleepInhibitor)
};
