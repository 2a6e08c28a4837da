#pragma once

#include "HidBackend.h"
#include "Report.h"

#include <atomic>
#include <functional>
#include <memory>

// The platform-neutral device controller: keeps a snapshot of the held controller (state,
// version, last input report), or of why the plugged-in one is not held, that is complete
// before each event is forwarded to the owner.
class HidCtrl : public HidHandler
{
public:
    // The program asks only whether a controller is held (not NONE); SENT, a report went to
    // the held controller since it was taken, is for the tests.
    enum State
    {
        HID_STATE_NONE = 0,
        HID_STATE_MATCHED = 1,
        HID_STATE_SENT = 2
    };

    using BackendFactory = std::function<std::unique_ptr<HidBackend>()>;
    // Tests hand in an emulated device here; the program always uses the platform backend.
    static void setBackendFactory(BackendFactory factory);

    void removalCallBack() override;
    void matchingCallBack() override;
    void inputCallBack() override;
    void openFailureCallBack() override;
    virtual ~HidCtrl();

    bool initialize(HidHandler* handler, int model);
    void finalize();
    // Sends one output report to the held controller from the calling thread; false without one.
    bool sendReport(const unsigned char* data, unsigned int size);
    // Forgets every input report received so far, also those still on their way up: what comes
    // afterwards was sent after this call. On the message thread.
    void discardInput();

    // The replies, for the thread that sends: they reach it straight from the device, never
    // through the message loop, so a window that does not answer for a while cannot make a
    // reply late. Waits up to `timeoutMs` (ReplyMailbox::noTimeout: without limit) for the next
    // reply and copies its Report::replyBytesRead bytes; false only when the controller sent none
    // in that time, also when the whole process stood still meanwhile.
    bool receiveData(int timeoutMs, unsigned char* reply);
    // Forgets the replies that came so far, also those still on their way: the next one taken
    // was sent after this call. On the thread that sends, right before a command.
    void dropReplies();
    // Any thread: a thread waiting in receiveData gets a cleared reply at once, which fails any
    // transfer.
    void failReceive();

    int getState() const { return m_state.load(); }
    int getVersion() const { return m_version; }
    // Message thread only.
    OpenFailure getOpenFailure() const { return m_openFailure; }
    const unsigned char* getData() const { return m_data; }
    int getLength() const { return m_length; }

private:
    bool deviceMatching();
    OpenFailure deviceOpenFailure();
    int deviceVersion();
    unsigned int deviceInput(unsigned char* buffer, unsigned int size);
    bool deviceOutput(const unsigned char* data, unsigned int size);

    HidHandler* m_pHandler = nullptr;
    ReplyMailbox m_replies; // before the backend, which puts into it until it goes
    std::unique_ptr<HidBackend> m_pBackend;
    std::atomic<int> m_state { HID_STATE_NONE };
    int m_version = 0;
    OpenFailure m_openFailure = OpenFailure::none;
    unsigned char m_data[Report::replySize] = {};
    int m_length = 0;
};
