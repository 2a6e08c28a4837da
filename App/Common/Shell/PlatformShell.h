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
    // Before the framework's first text and before any other thread starts.
    static void prepareProcess();
    // True where the framework's own single-instance rule reaches the running copy; the
    // application then lets the framework keep it.
    static bool frameworkKeepsSingleInstance();

    PlatformShell();
    ~PlatformShell();
    PlatformShell(const PlatformShell&) = delete;
    PlatformShell& operator=(const PlatformShell&) = delete;

    // Starts the platform's part of the running copy `name`, on the message thread. False when
    // another copy runs: it has been told to come to the front, and this copy ends. Where the
    // platform itself tells of a later copy, `bringToFront` runs then; `quit` runs when the
    // platform asks the program to end in a way the framework does not hear. Both on the
    // message thread.
    bool start(const juce::String& name, std::function<void()> bringToFront, std::function<void()> quit);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
