#include "DeviceTransfer.h"

#include <chrono>
#include <cstring>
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
    {
        // HidCtrl keeps the older bytes behind a short report, so its first bytes are the reply.
        const std::lock_guard<std::mutex> lock(m_replyLock);
        std::memcpy(m_reply, m_ctrl.getData(), sizeof m_reply);
    }
    m_replyEvent.signal();
}

bool DeviceTransfer::run(const juce::File& folder)
{
    const UpdateFiles::Selection files = UpdateFiles::selectModel(folder);
    FirmwareTransfer::Link link;
    link.send = [this](const unsigned char* report, int size) {
        return m_ctrl.setData(report, static_cast<unsigned int>(size));
    };
    link.receive = [this](int timeoutMs, unsigned char* reply) { return receive(timeoutMs, reply); };
    link.progress = [](double) {};

    std::atomic<bool> done { false };
    bool succeeded = false;
    std::thread worker([&] {
        succeeded = FirmwareTransfer(folder, files.model, files.recordCount, files.validated, link).run();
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
    {
        const std::lock_guard<std::mutex> lock(m_replyLock);
        std::memset(m_reply, 0, sizeof m_reply);
    }
    m_replyEvent.signal();
}

bool DeviceTransfer::receive(int timeoutMs, unsigned char* reply)
{
    if (!m_replyEvent.wait(timeoutMs))
        return false;
    m_replyEvent.reset();
    const std::lock_guard<std::mutex> lock(m_replyLock);
    std::memcpy(reply, m_reply, sizeof m_reply);
    return true;
}
