#pragma once

#include "FirmwareTransfer.h"
#include "HidCtrl.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>

// Runs one update on a thread of its own, through the device controller: each report goes out
// with HidCtrl::sendReport and each reply is taken from HidCtrl's mailbox, so neither waits for the
// message loop. The owner hears the outcome from the worker's thread, as its last act.
class TransferWorker : private juce::Thread
{
public:
    // Called on the worker's thread once the transfer has ended.
    using Ended = std::function<void(FirmwareTransfer::Outcome)>;

    TransferWorker(HidCtrl& device, Ended ended);
    ~TransferWorker() override;

    // Sends the model's images from the update files in `folder`, which must still be the ones
    // validated. False when the system has no thread to spare; nothing was sent then.
    bool start(const juce::File& folder, int model, const int (&recordCount)[UpdateFiles::imageCount],
               const UpdateFiles::Fingerprint (&validated)[UpdateFiles::imageCount]);
    // Ends a transfer that runs: a wait for a reply ends at once with a cleared reply, and no
    // report goes out any more, either of which fails the transfer. Returns once the thread is
    // gone.
    void stop();
    // Returns once no transfer runs, without ending it.
    void awaitEnd();
    bool running() const { return isThreadRunning(); }
    // The share of the records confirmed, from 0 to 1; written by the worker, any thread reads.
    const std::atomic<double>& progress() const { return m_progress; }

private:
    void run() override;

    HidCtrl& m_device;
    Ended m_ended;
    std::unique_ptr<FirmwareTransfer> m_transfer; // made before the thread starts, run by it
    std::atomic<double> m_progress { 0.0 };
};
