/*
 * Copies the atomic source into the target on a timer; both must outlive the relay.
 */
#include "ProgressRelay.h"

ProgressRelay::ProgressRelay(const std::atomic<double>& source, double& target)
    : m_source(source), m_target(target)
{
}

ProgressRelay::~ProgressRelay()
{
    stopTimer();
}

void ProgressRelay::start()
{
    // Copies at once, so the target holds no stale value during the first interval.
    timerCallback();
    startTimer(intervalMs);
}

void ProgressRelay::stop()
{
    stopTimer();
    timerCallback();
}

void ProgressRelay::timerCallback()
{
    m_target = m_source.load();
}
