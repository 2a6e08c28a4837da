#pragma once

#include <juce_core/juce_core.h>

// Keeps the computer from sleeping and the session from ending while firmware is written: a
// computer that suspends, logs off or restarts in the middle of a transfer leaves the controller
// half-written. The sleep lock is the calling thread's execution state "system required", which
// Windows keeps until the thread clears it or the program ends. Against the session's end the
// program's window gives Windows a reason to show (ShutdownBlockReasonCreate); the window itself
// answers WM_QUERYENDSESSION with FALSE while a transfer runs, as the framework asks the
// application, which holds the quit (MainComponent::holdQuit). Used from one thread, the
// message thread.
class SleepInhibitor
{
public:
    SleepInhibitor() = default;
    ~SleepInhibitor();

    // Takes the lock. `reason` is for the system's records, where it keeps them (Windows names
    // the program itself: powercfg /requests); `shownReason` is what Windows shows to a user who
    // logs off or shuts down meanwhile, in the user's language. True when the computer is kept
    // awake, also when it already was. False, after a note, when Windows refuses; the update
    // then goes on without it. A window that cannot show the reason shows the program's name.
    bool hold(const juce::String& reason, const juce::String& shownReason);
    // Gives the lock and the reason back; nothing happens when none is held.
    void release();

private:
    bool m_awake = false;
    void* m_reasonWindow = nullptr; // the window (HWND) that shows the reason, while it does

    JUCE_DECLARE_NON_COPYABLE(SleepInhibitor)
};
