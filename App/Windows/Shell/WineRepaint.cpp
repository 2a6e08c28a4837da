/*
 * Flushes the pending repaints of the program's windows on a timer; Wine is recognised by a
 * function that its ntdll exports and that of Windows does not.
 */
#include "WineRepaint.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <windows.h>

bool WineRepaint::underWine()
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

WineRepaint::WineRepaint()
{
    startTimer(intervalMs);
}

WineRepaint::~WineRepaint()
{
    stopTimer();
}

void WineRepaint::timerCallback()
{
    for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
        if (auto* peer = juce::ComponentPeer::getPeer(i))
            peer->performAnyPendingRepaintsNow();
}
