#pragma once

#include <juce_core/juce_core.h>

// Keeps the computer from sleeping, shutting down or going idle while firmware is written: a
// computer that suspends in the middle of a transfer leaves the controller half-written.
// The lock is a logind inhibitor taken over the system bus; logind keeps it for as long as the
// file descriptor it hands out stays open. Without a system bus or logind the update simply
// goes on unprotected. Used from one thread, the message thread.
class SleepInhibitor
{
public:
    SleepInhibitor() = default;
    ~SleepInhibitor();

    // Takes the lock, showing `reason` to whoever asks logind why the computer stays awake
    // (logind keeps one reason; `shownReason`, the user's-language text that Windows shows at
    // the session's end, is not used here). True when the lock is held, also when it already
    // was. False, after one line on stderr, when there is no bus or logind refuses.
    bool hold(const juce::String& reason, const juce::String& shownReason);
    // Gives the lock back; nothing happens when none is held.
    void release();

private:
    int m_fd = -1;

    JUCE_DECLARE_NON_COPYABLE(SleepInhibitor)
};
