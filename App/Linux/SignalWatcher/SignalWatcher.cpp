#include "SignalWatcher.h"

#include <juce_events/juce_events.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace
{
// Where the handler writes; -1 while no watcher lives. A handler may only touch lock-free data.
std::atomic<int> pipeForHandler { -1 };
static_assert(std::atomic<int>::is_always_lock_free);

void onSignal(int signal)
{
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    // A full pipe drops the signal: the same signals are already waiting to be handled.
    [[maybe_unused]] const ssize_t written = write(pipeForHandler.load(), &number, 1);
    errno = saved;
}
} // namespace

SignalWatcher::~SignalWatcher()
{
    if (m_readFd < 0)
        return;
    for (const int signal : m_signals)
        ::signal(signal, SIG_DFL);
    pipeForHandler = -1;
    juce::LinuxEventLoop::unregisterFdCallback(m_readFd);
    close(m_readFd);
    close(m_writeFd);
}

bool SignalWatcher::watch(std::initializer_list<int> signals, Callback callback)
{
    int fds[2];
    if (m_readFd >= 0 || pipeForHandler.load() >= 0 || pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    m_readFd = fds[0];
    m_writeFd = fds[1];
    m_callback = std::move(callback);
    pipeForHandler = m_writeFd;
    juce::LinuxEventLoop::registerFdCallback(m_readFd, [this](int) { drain(); }, POLLIN);

    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Restarted calls: the signal is handled later on the message thread, so no other thread
    // needs to see EINTR; stopped children are none of the watcher's business.
    action.sa_flags = SA_RESTART | SA_NOCLDSTOP;
    for (const int signal : signals)
        if (sigaction(signal, &action, nullptr) == 0)
            m_signals.push_back(signal);
    return true;
}

void SignalWatcher::drain()
{
    unsigned char number;
    while (read(m_readFd, &number, 1) == 1)
        m_callback(number);
}
