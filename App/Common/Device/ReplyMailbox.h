#pragma once

#include "Report.h"

#include <condition_variable>
#include <mutex>

// Hands the controller's replies to the thread that waits for one. A reply goes in on whichever
// thread read it from the device, so the wait for the controller never waits for the window's
// message loop as well. One slot: the newest reply replaces an older one not yet taken.
class ReplyMailbox
{
public:
    // For take(): wait as long as it takes.
    static constexpr int noTimeout = -1;

    // Any thread. Writes the first Report::replyBytesRead bytes of `report` over the reply held
    // (a shorter report leaves the older bytes behind it in place) and wakes a waiting take().
    // An empty report is no reply and changes nothing.
    void put(const unsigned char* report, unsigned int length);
    // Any thread. Wakes a waiting take() with a cleared reply, whose code 0 fails any transfer:
    // the controller went away or came back and has forgotten what it was sent.
    void fail();
    // Forgets every reply so far.
    void clear();
    // Waits up to `timeoutMs` for a reply and copies its Report::replyBytesRead bytes; false
    // when none came in time.
    bool take(int timeoutMs, unsigned char* reply);

private:
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    bool m_full = false;
    unsigned char m_reply[Report::replyBytesRead] = {};
};
