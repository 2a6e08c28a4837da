/*
 * Turns the message loop in short slices until a condition holds or time runs out; settle() uses
 * the same loop with an empty queue as its condition.
 */
#include "MessageLoop.h"

#include <juce_events/juce_events.h>

#if JUCE_WINDOWS
#include <windows.h>
#else
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <poll.h>

#include <vector>
#endif

#include <chrono>

namespace
{
constexpr int sliceMs = 5; // one turn of the message loop between two looks
using Clock = std::chrono::steady_clock;

bool nothingWaiting()
{
#if JUCE_WINDOWS
    MSG message;
    return PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE) == FALSE;
#else
    std::vector<pollfd> watched;
    for (const int fd : juce::LinuxEventLoopInternal::getRegisteredFds())
        watched.push_back({ fd, POLLIN, 0 });
    // With a timeout of 0, poll only looks and returns at once; a ready descriptor or an error
    // counts as still waiting.
    return poll(watched.data(), watched.size(), 0) == 0;
#endif
}
} // namespace

bool MessageLoop::runUntil(const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // The condition is tested before the deadline, so one that already holds succeeds even with a
    // timeout of 0.
    while (!condition())
    {
        if (Clock::now() >= deadline)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(sliceMs);
    }
    return true;
}

bool MessageLoop::settle(int timeoutMs)
{
    return runUntil(nothingWaiting, timeoutMs);
}
