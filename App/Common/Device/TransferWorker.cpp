#include "TransferWorker.h"

TransferWorker::TransferWorker(HidCtrl& device, Ended ended)
    : juce::Thread("Transfer"), m_device(device), m_ended(std::move(ended))
{
}

TransferWorker::~TransferWorker()
{
    stop();
}

bool TransferWorker::start(const juce::File& folder, int model, const int (&recordCount)[UpdateFiles::imageCount],
                           const UpdateFiles::Fingerprint (&validated)[UpdateFiles::imageCount])
{
    FirmwareTransfer::Link link;
    link.send = [this](const unsigned char* report, int size) {
        // Once stopped, nothing more goes out: the cleared reply that ends the transfer can be
        // overwritten by the answer to a report sent just before, and the controller may go on
        // answering for as long as it is sent reports.
        return !threadShouldExit() && m_device.sendReport(report, static_cast<unsigned int>(size));
    };
    link.receive = [this](int timeoutMs, unsigned char* reply) { return m_device.receiveData(timeoutMs, reply); };
    link.dropReplies = [this] { m_device.dropReplies(); };
    link.progress = [this](double value) { m_progress.store(value); };
    m_transfer = std::make_unique<FirmwareTransfer>(folder, model, recordCount, validated, std::move(link));
    return startThread();
}

void TransferWorker::stop()
{
    if (!isThreadRunning())
        return; // a cleared reply left behind would fail the next wait of whoever waits next
    signalThreadShouldExit();
    m_device.failReceive();
    stopThread(-1);
}

void TransferWorker::awaitEnd()
{
    waitForThreadToExit(-1);
}

void TransferWorker::run()
{
    m_ended(m_transfer->run());
}
