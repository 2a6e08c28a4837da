#pragma once

#include <juce_events/juce_events.h>

// Under Wine the framework paints each window once and never again: it lets queued repaints
// go when the display reports a vertical blank, and Wine's wait for one never returns. This
// timer hands the queued repaints to the windows itself, about as often as a display refreshes.
// Windows itself never needs it: the program starts it only under Wine.
class WineRepaint : private juce::Timer
{
public:
    static constexpr int intervalMs = 16;

    // True when the program runs under Wine, which names itself through an export of its ntdll.
    static bool underWine();

    WineRepaint();
    ~WineRepaint() override;

private:
    void timerCallback() override;
};
