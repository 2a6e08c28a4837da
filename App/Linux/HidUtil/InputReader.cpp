#include "InputReader.h"

#include "HidrawDevice.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace
{
// hidraw keeps this many input reports per open node; the message thread is owed no more.
constexpr size_t untoldReportLimit = 64;

void signalFd(int fd)
{
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(fd, &one, sizeof one);
}

bool takeSignal(int fd)
{
    uint64_t count = 0;
    return ::read(fd, &count, sizeof count) == static_cast<ssize_t>(sizeof count);
}
} // namespace

InputReader::InputReader(const HidrawDevice& device, ReplyMailbox& replies) : m_device(device), m_replies(replies) {}

InputReader::~InputReader()
{
    stop();
    for (const int fd : { m_stopFd, m_notifyFd })
        if (fd >= 0)
            ::close(fd);
}

bool InputReader::start()
{
    m_stopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // A counter: each read takes one piece of news, and the fd stays readable while more wait.
    m_notifyFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK | EFD_SEMAPHORE);
    if (m_stopFd < 0 || m_notifyFd < 0)
        return false;
    try
    {
        m_thread = std::thread([this] { run(); });
    }
    catch (const std::system_error&)
    {
        return false; // the system has no thread to spare
    }
    return true;
}

void InputReader::stop()
{
    if (m_thread.joinable())
    {
        signalFd(m_stopFd);
        m_thread.join();
    }
}

void InputReader::run()
{
    pollfd fds[] = { { m_device.fd(), POLLIN, 0 }, { m_stopFd, POLLIN, 0 } };
    for (;;)
    {
        if (::poll(fds, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[1].revents != 0)
            return;
        if ((fds[0].revents & POLLIN) != 0)
        {
            const std::lock_guard<std::mutex> lock(m_readLock);
            if (readOne(true))
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                continue; // a collect or a discard took it first
        }
        else if (fds[0].revents == 0)
            continue;
        break; // hang-up, error, or a read that failed: the node has gone
    }
    m_gone = true;
    // A transfer waiting for a reply fails now, not after its wait or never (a block's last
    // record is awaited without limit).
    m_replies.fail();
    tell();
}

bool InputReader::readOne(bool deliver)
{
    unsigned char report[HidTransport::inputReportSize];
    const ssize_t length = m_device.readReport(report, sizeof report);
    if (length <= 0)
    {
        if (length == 0)
            errno = EIO;
        return false;
    }
    if (deliver)
    {
        m_replies.put(report, static_cast<unsigned int>(length));
        if (m_untold.size() == untoldReportLimit)
            m_untold.pop_front();
        m_untold.emplace_back(report, report + length);
        tell();
    }
    return true;
}

void InputReader::tell()
{
    signalFd(m_notifyFd);
}

InputReader::News InputReader::takeNews(std::vector<unsigned char>& report)
{
    if (!takeSignal(m_notifyFd))
        return News::nothing;
    const std::lock_guard<std::mutex> lock(m_readLock);
    if (!m_untold.empty())
    {
        report = std::move(m_untold.front());
        m_untold.pop_front();
        return News::input;
    }
    // Reports read before the node failed are told first; news of discarded ones is no news.
    return m_gone ? News::gone : News::nothing;
}

void InputReader::collect()
{
    const std::lock_guard<std::mutex> lock(m_readLock);
    while (readOne(true))
        continue;
}

void InputReader::discard()
{
    // A controller cannot send reports faster than they are read here, so this ends; a node that
    // has failed is left to the thread, which notices it too.
    const std::lock_guard<std::mutex> lock(m_readLock);
    while (readOne(false))
        continue;
    m_untold.clear();
}
