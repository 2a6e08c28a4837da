/*
 * Raises real signals in the test process and checks which ones reach a SignalWatcher's callback,
 * in what order and on which thread. Delivery is expected on the message thread, so a test raises
 * first and then dispatches messages through runUntil until the expected state shows or the
 * deadline passes.
 */
#include "SignalWatcher.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <csignal>
#include <thread>
#include <vector>

namespace
{
constexpr int deadlineMs = 10000; // a safety net for a signal that never arrives
constexpr int sliceMs = 5;

bool runUntil(const std::function<bool()>& condition)
{
    const auto deadline = juce::Time::getMillisecondCounter() + deadlineMs;
    while (!condition() && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(sliceMs);
    // Asked once more, so that a condition met during the last slice still counts.
    return condition();
}
} // namespace

TEST(SignalWatcher, SignalsArriveOnTheMessageThreadInTheirOrder)
{
    SignalWatcher watcher;
    std::vector<int> received;
    bool onMessageThread = true;
    ASSERT_TRUE(watcher.watch({ SIGUSR1, SIGUSR2 }, [&](int signal) {
        received.push_back(signal);
        onMessageThread = onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
    }));

    // Sent from another thread, as a signal may land on any thread of the process.
    std::thread([] {
        // The reverse of the order given to watch(), so a watcher that reported by its list would
        // fail.
        raise(SIGUSR2);
        raise(SIGUSR1);
    }).join();
    ASSERT_TRUE(runUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(received, (std::vector<int> { SIGUSR2, SIGUSR1 }));
    EXPECT_TRUE(onMessageThread);
}

TEST(SignalWatcher, OneWatcherAtATime)
{
    {
        SignalWatcher first;
        ASSERT_TRUE(first.watch({ SIGUSR1 }, [](int) {}));
        SignalWatcher second;
        EXPECT_FALSE(second.watch({ SIGUSR1 }, [](int) {}));
    }
    // Can only succeed once `first` has released the signals at the end of the block.
    SignalWatcher later;
    int received = 0;
    ASSERT_TRUE(later.watch({ SIGUSR1 }, [&](int) { ++received; }));
    raise(SIGUSR1);
    EXPECT_TRUE(runUntil([&] { return received == 1; }));
}
