#pragma once

#include <functional>
#include <initializer_list>
#include <vector>

// Turns POSIX signals into calls on the message thread. The handler itself only writes the
// signal's number into a pipe; the message loop reads the pipe and runs the call-back, where
// anything may be done. One watcher per process at a time; create and destroy it on the
// message thread, once the MessageManager exists.
class SignalWatcher
{
public:
    using Callback = std::function<void(int signal)>;

    SignalWatcher() = default;
    ~SignalWatcher();
    SignalWatcher(const SignalWatcher&) = delete;
    SignalWatcher& operator=(const SignalWatcher&) = delete;

    // Catches `signals` from now on; `callback` runs on the message thread once per signal
    // received. False, catching nothing, if the pipe cannot be made or another watcher lives.
    bool watch(std::initializer_list<int> signals, Callback callback);

private:
    void drain();

    int m_readFd = -1;
    int m_writeFd = -1;
    std::vector<int> m_signals;
    Callback m_callback;
};
