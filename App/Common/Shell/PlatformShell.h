#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

// The parts of the application shell that each platform does its own way (App/<platform>/Shell):
// what the process needs before the framework starts, the single-instance rule and the
// platform's own requests to quit.
class PlatformShell
{
public:
    // What start found.
    enum class Start
    {
        first,       // this is the running copy
        anotherRuns, // another copy runs and has been told to come to the front: this one ends
        refused,     // the rule cannot be kept; the platform has said why (refusalNote): this one fails
    };

    // Before the framework's first text and before any other thread starts. False when the
    // process cannot run here; the platform has said why (refusalNote).
    static bool prepareProcess();
    // Says that no display could be opened (refusalNote).
    static void reportNoDisplay();

    PlatformShell();
    ~PlatformShell();
    PlatformShell(const PlatformShell&) = delete;
    PlatformShell& operator=(const PlatformShell&) = delete;

    // Starts the platform's part of the running copy `name`, on the message thread, with the
    // single-instance rule: one running copy per user (the framework's rule is one for everyone,
    // which anyone could take). When a later copy starts, `bringToFront` runs; `quit` runs when
    // the platform asks the program to end in a way the framework does not hear. Both on the
    // message thread.
    Start start(const juce::String& name, std::function<void()> bringToFront, std::function<void()> quit);
    // Where losing the display ends the process at once, `awaitWrite` runs first, on the thread
    // that found the display gone, and returns once no firmware is being written.
    void finishWriteOnDisplayLoss(std::function<void()> awaitWrite);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
