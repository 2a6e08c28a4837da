/*
 * Runs one firmware transfer on a worker while this thread keeps turning the message loop, so that
 * device events can arrive in the middle of it. run() waits for the worker's outcome or the
 * deadline, ends the worker, then drains the events already queued. Removals and arrivals are
 * logged in order and fail the pending receive, while inputs are only counted.
 */
#include "DeviceTransfer.h"

#include "TransferWorker.h"

#include <chrono>

void DeviceTransfer::removalCallBack()
{
    checkThread();
    m_events += 'R';
    abandon();
}

void DeviceTransfer::matchingCallBack()
{
    checkThread();
    m_events += 'M';
    abandon();
}

void DeviceTransfer::inputCallBack()
{
    checkThread();
    ++m_inputs;
}

bool DeviceTransfer::run(const juce::File& folder)
{
    const UpdateFiles::Selection files = UpdateFiles::selectModel(folder);
    std::atomic<bool> done { false };
    std::atomic<bool> succeeded { false };
    TransferWorker worker(m_ctrl, [&](FirmwareTransfer::Outcome outcome) {
        // The result is stored before the flag, so a loop that sees done set also reads the final
        // result.
        succeeded = outcome == FirmwareTransfer::Outcome::complete;
        done = true;
    });
    if (!worker.start(folder, files.model, files.recordCount, files.validated))
        return false;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadlineMs);
    while (!done && std::chrono::steady_clock::now() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    if (done)
        worker.awaitEnd();
    else
        worker.stop(); // a worker in a wait without limit would never end

    // Events posted before the worker ended, such as the arrival behind a removal, come first.
    bool flushed = false;
    juce::MessageManager::callAsync([&flushed] { flushed = true; });
    while (!flushed)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    return succeeded;
}

void DeviceTransfer::checkThread()
{
    if (!juce::MessageManager::getInstance()->isThisTheMessageThread())
        m_stray = true;
}

void DeviceTransfer::abandon()
{
    m_ctrl.failReceive();
}
