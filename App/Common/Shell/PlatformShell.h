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
        refused,     // the rule cannot be kept; the platform has said why on stderr: this one fails
    };

    // How the platform asks the program to end: a request of the user or the session, or only
    // the loss of the terminal it was started from, which is no request to stop writing firmware.
    enum class QuitRequest
    {
        quit,
        terminalClosed,
    };

    // Before the framework's first text and before any other thread starts.
    static void prepareProcess();
    // True where the framework's own single-instance rule reaches the running copy; the
    // application then lets the framework keep it.
    static bool frameworkKeepsSingleInstance();

    PlatformShell();
    ~PlatformShell();
    PlatformShell(const PlatformShell&) = delete;
    PlatformShell& operator=(const PlatformShell&) = delete;

    // Starts the platform's part of the running copy `name`, on the message thread. Where the
    // platform itself tells of a later copy, `bringToFront` runs then; `quit` runs when the
    // platform asks the program to end in a way the framework does not hear. Both on the
    // message thread.
    Start start(const juce::String& name, std::function<void()> bringToFront,
                std::function<void(QuitRequest)> quit);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
