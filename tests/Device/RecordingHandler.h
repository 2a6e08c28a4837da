#pragma once

#include "HidHandler.h"

#include <atomic>
#include <functional>
#include <string>

// Receives the device call-backs in a test: counts them, notes their order ('R' removal,
// 'M' matching, 'I' input, 'F' open failure) and runs the test's own look at the controller
// inside each.
class RecordingHandler : public HidHandler
{
public:
    void removalCallBack() override { record(removals, 'R', onRemoval); }
    void matchingCallBack() override { record(matchings, 'M', onMatching); }
    void inputCallBack() override { record(inputs, 'I', onInput); }
    void openFailureCallBack() override { record(openFailures, 'F', onOpenFailure); }

    // Read by waiting threads too.
    std::atomic<int> removals { 0 };
    std::atomic<int> matchings { 0 };
    std::atomic<int> inputs { 0 };
    std::atomic<int> openFailures { 0 };
    std::string order; // message thread only

    std::function<void()> onRemoval;
    std::function<void()> onMatching;
    std::function<void()> onInput;
    std::function<void()> onOpenFailure;

private:
    void record(std::atomic<int>& count, char event, const std::function<void()>& look)
    {
        order += event;
        if (look)
            look();
        ++count;
    }
};
