#include "SleepInhibitor.h"

#include "Notes.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <windows.h>

namespace
{
// The program's window, the one the user sees at the session's end; none in a program without one.
HWND programWindow()
{
    for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
        if (auto* peer = juce::ComponentPeer::getPeer(i))
            if (dynamic_cast<juce::TopLevelWindow*>(&peer->getComponent()) != nullptr)
                return static_cast<HWND>(peer->getNativeHandle());
    return nullptr;
}
} // namespace

// Windows keeps the execution state "system required" until the thread clears it or the program
// ends; the window answers WM_QUERYENDSESSION with FALSE while a transfer runs, as the framework
// asks the application, which holds the quit (UpdateSession::holdQuit), and shows the reason.
struct SleepInhibitor::Held
{
    bool awake = false;
    void* reasonWindow = nullptr; // the window (HWND) that shows the reason, while it does
};

SleepInhibitor::SleepInhibitor() : m_held(std::make_unique<Held>()) {}

SleepInhibitor::~SleepInhibitor()
{
    release();
}

bool SleepInhibitor::hold(const juce::String&, const juce::String& shownReason)
{
    if (m_held->reasonWindow == nullptr)
    {
        const HWND window = programWindow();
        if (window != nullptr && ShutdownBlockReasonCreate(window, shownReason.toWideCharPointer()))
            m_held->reasonWindow = window;
    }
    if (m_held->awake)
        return true;
    // The power request API would show a reason too, but Wine, where the tests run, lacks it.
    if (SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED) == 0)
    {
        note("cannot keep the computer awake during the update; the update goes on without it");
        return false;
    }
    m_held->awake = true;
    return true;
}

void SleepInhibitor::release()
{
    if (m_held->reasonWindow != nullptr)
    {
        ShutdownBlockReasonDestroy(static_cast<HWND>(m_held->reasonWindow));
        m_held->reasonWindow = nullptr;
    }
    if (!m_held->awake)
        return;
    SetThreadExecutionState(ES_CONTINUOUS);
    m_held->awake = false;
}
