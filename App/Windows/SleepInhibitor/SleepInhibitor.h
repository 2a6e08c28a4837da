#pragma once

#include <juce_core/juce_core.h>

// Keeps the computer from sleeping while firmware is written: a computer that suspends in the
// middle of a transfer leaves the controller half-written. The lock is the calling thread's
// execution state "system required", which Windows keeps until the thread clears it or the
// program ends. Used from one thread, the message thread.
class SleepInhibitor
{
public:
    SleepInhibitor() = default;
    ~SleepInhibitor();

    // Takes the lock. True when the lock is held, also when it already was. False, after one
    // line on stderr, when Windows refuses; the update then goes on without it. The reason is
    // not shown: Windows names the program itself (powercfg /requests).
    bool hold(const juce::String& reason);
    // Gives the lock back; nothing happens when none is held.
    void release();

private:
    bool m_held = false;

    JUCE_DECLARE_NON_COPYABLE(SleepInhibitor)
};
