#pragma once

#include "ReplyMailbox.h"

#include <atomic>
#include <deque>
#include <memory>
#include <vector>
#include <mutex>
#include <thread>

class HidrawDevice;

// Reads the held controller's input reports on a thread of its own, so that a reply reaches the
// thread waiting for it however long the message thread is held up: by a display that does not
// answer, by a busy desktop. Each report goes into the mailbox the moment it is read, and waits
// for the message thread, which hears of each one through notifyFd(): readable while there is
// something to tell.
class InputReader
{
public:
    // What the message thread is told when notifyFd() is readable.
    enum class News
    {
        nothing,
        input, // the next report came
        gone,  // the node failed (the controller went away): nothing more is read
    };

    // Reads `device`, which outlives it.
    InputReader(const HidrawDevice& device, ReplyMailbox& replies);
    ~InputReader(); // stops the thread and waits for it
    InputReader(const InputReader&) = delete;
    InputReader& operator=(const InputReader&) = delete;

    // False when the thread or its descriptors cannot be made; nothing is read then.
    bool start();
    int notifyFd() const { return m_notifyFd; }
    // Stops the thread and waits for it; nothing is read on it or told afterwards.
    void stop();
    // On the message thread, when notifyFd() is readable: one piece of news at a time, in order;
    // with input, the report into `report`.
    News takeNews(std::vector<unsigned char>& report);
    // Reads what the node holds now into the mailbox, on the calling thread.
    void collect();
    // Reads the node empty and forgets every report not yet told of; none of them reaches the
    // mailbox or the message thread afterwards.
    void discard();

private:
    void run();
    // Under m_readLock: one report from the node, put into the mailbox and queued for the
    // message thread when `deliver`. False when none is waiting or the node failed.
    bool readOne(bool deliver);
    void tell();

    const HidrawDevice& m_device;
    ReplyMailbox& m_replies;
    int m_stopFd = -1;
    int m_notifyFd = -1;
    std::thread m_thread;

    // One reader of the node at a time, so that a report read by the thread is in the mailbox
    // before a collect or a discard on another thread returns.
    // Also guards what waits for the message thread.
    std::mutex m_readLock;
    std::deque<std::vector<unsigned char>> m_untold; // at most as many as hidraw itself queues
    std::atomic<bool> m_gone { false };
};
