#include "DeviceTransfer.h"

#include <chrono>
#include <thread>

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
    FirmwareTransfer::Link link;
    link.send = [this](const unsigned char* report, int size) {
        return m_ctrl.sendReport(report, static_cast<unsigned int>(size));
    };
    link.receive = [this](int timeoutMs, unsigned char* reply) { return m_ctrl.receiveData(timeoutMs, reply); };
    link.dropReplies = [this] { m_ctrl.dropReplies(); };
    link.progress = [](double) {};

    std::atomic<bool> done { false };
    bool succeeded = false;
    std::thread worker([&] {
        succeeded = FirmwareTransfer(folder, files.model, files.recordCount, files.validated, link).run()
                    == FirmwareTransfer::Outcome::complete;
        done = true;
    });

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadlineMs);
    while (!done && std::chrono::steady_clock::now() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    if (!done)
        abandon(); // a worker in a wait without limit would never end
    worker.join();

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
