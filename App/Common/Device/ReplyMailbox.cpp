/*
 * Guards one reply slot and its full flag with a mutex: put and fail fill the slot and signal,
 * take sleeps until it is full and then empties it, so a reply is handed out once.
 */
#include "ReplyMailbox.h"

#include <algorithm>
#include <chrono>
#include <cstring>

void ReplyMailbox::put(const unsigned char* report, unsigned int length)
{
    if (length == 0)
        return; // no reply at all
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // A report longer than the slot is cut to fit.
        std::memcpy(m_reply, report, std::min<size_t>(length, sizeof(m_reply)));
        m_full = true;
    }
    m_arrived.notify_all();
}

void ReplyMailbox::fail()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        std::memset(m_reply, 0, sizeof(m_reply));
        m_full = true;
    }
    m_arrived.notify_all();
}

void ReplyMailbox::clear()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    std::memset(m_reply, 0, sizeof(m_reply));
    m_full = false;
}

bool ReplyMailbox::take(int timeoutMs, unsigned char* reply)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Checked before sleeping too, so a reply already there is taken at once, even with a timeout
    // of 0.
    const auto full = [this] { return m_full; };
    if (timeoutMs == noTimeout)
        m_arrived.wait(lock, full);
    else if (!m_arrived.wait_for(lock, std::chrono::milliseconds(timeoutMs), full))
        return false;
    std::memcpy(reply, m_reply, sizeof(m_reply));
    m_full = false;
    return true;
}
