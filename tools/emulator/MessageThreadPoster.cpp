#include "MessageThreadPoster.h"

#include <juce_events/juce_events.h>

void MessageThreadPoster::post(int delayMs, std::function<void()> event)
{
    std::function<void()> guarded = [alive = std::weak_ptr<int>(m_alive), event = std::move(event)] {
        if (!alive.expired())
            event();
    };
    // A timer waits on JUCE's timer thread and calls back on the message thread: nothing spins.
    if (delayMs > 0)
        juce::Timer::callAfterDelay(delayMs, std::move(guarded));
    else
        juce::MessageManager::callAsync(std::move(guarded));
}
