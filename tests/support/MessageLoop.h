#pragma once

#include <functional>

// Runs the JUCE message loop of the calling (message) thread for tests, benchmarks and the demo.
namespace MessageLoop
{
// How long the helpers wait at most: a safety net for a test that fails, never a timing
// assertion.
constexpr int deadlineMs = 10000;

// Runs the loop until `condition` holds; false if the deadline passed first.
bool runUntil(const std::function<bool()>& condition, int timeoutMs = deadlineMs);
// Runs the loop until nothing is left waiting for it (on Linux: no descriptor it watches is
// ready; on Windows: no message is queued), so that every event already sent has been dealt
// with. False if something stays waiting until the deadline: nobody takes it.
bool settle(int timeoutMs = deadlineMs);
} // namespace MessageLoop
