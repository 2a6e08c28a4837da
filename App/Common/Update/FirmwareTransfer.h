#pragma once

#include "Report.h"
#include "UpdateFiles.h"

#include <functional>
#include <vector>

// Sends a model's MAIN and then USB image to the controller, one report out and one reply in
// at a time. It knows nothing of threads or devices: the owner supplies how a report goes out,
// how a reply is awaited and where progress goes.
class FirmwareTransfer
{
public:
    static constexpr int beginTimeoutMs = 10000;
    static constexpr int recordTimeoutMs = 2000;
    // The controller may be erasing or writing flash after a block's last record.
    static constexpr int noTimeout = -1;

    enum class Outcome
    {
        complete,     // every announced image was confirmed
        filesChanged, // an image's file is no longer the one validated: nothing was sent
        failed,       // a missing or wrong reply, or a report that could not be sent
    };

    struct Link
    {
        // Hands one report to the device; false when it could not be sent. No reply can come to
        // a report that never went out, so the transfer fails at once instead of waiting.
        std::function<bool(const unsigned char* report, int size)> send;
        // Waits for the next reply (noTimeout: without limit) and copies its first
        // Report::replyBytesRead bytes; false when the wait timed out.
        std::function<bool(int timeoutMs, unsigned char* reply)> receive;
        // Forgets every reply that came so far, also those still on their way: called right
        // before each CMD_BEGIN, so that only what the controller sends after it is its answer.
        std::function<void()> dropReplies;
        std::function<void(double)> progress;
    };

    // The model's images are read again from its update files in `folder`, which must still be
    // the files that validation saw (`validated`) and hold `recordCount` records.
    FirmwareTransfer(const juce::File& folder, int model, const int (&recordCount)[UpdateFiles::imageCount],
                     const UpdateFiles::Fingerprint (&validated)[UpdateFiles::imageCount], Link link);

    // Ends at the first missing or wrong reply; nothing is sent to abort.
    Outcome run();

private:
    bool sendImage(int image, const std::vector<unsigned char>& records);
    bool sendBegin(int image);
    bool sendRecord(int image, int position, const unsigned char* record);
    void showProgress(int image);

    juce::File m_folder;
    int m_model;
    int m_recordCount[UpdateFiles::imageCount];
    UpdateFiles::Fingerprint m_validated[UpdateFiles::imageCount];
    Link m_link;
    int m_acknowledged[UpdateFiles::imageCount] = { 0, 0 };
};
