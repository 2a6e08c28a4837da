#pragma once

#include <juce_events/juce_events.h>

#include <atomic>

// Carries a value that another thread writes to a plain double that a control reads on the
// message thread, so neither side needs a lock.
class ProgressRelay : private juce::Timer
{
public:
    static constexpr int intervalMs = 30;

    ProgressRelay(const std::atomic<double>& source, double& target);
    ~ProgressRelay() override;

    void start();
    // Copies the last value once more and stops.
    void stop();

private:
    void timerCallback() override;

    const std::atomic<double>& m_source;
    double& m_target;
};
