#include "SingleInstance.h"

#include <juce_events/juce_events.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace
{
constexpr int listenBacklog = 4;

// A folder only this user can enter: anything else could let another user block or steer
// this user's copy.
bool isPrivateFolder(const juce::File& folder)
{
    struct stat info {};
    return lstat(folder.getFullPathName().toRawUTF8(), &info) == 0 && S_ISDIR(info.st_mode)
           && info.st_uid == getuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool fillAddress(sockaddr_un& address, const juce::File& socketFile)
{
    const juce::String path = socketFile.getFullPathName();
    if (static_cast<size_t>(path.getNumBytesAsUTF8()) >= sizeof(address.sun_path))
        return false;
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.toRawUTF8());
    return true;
}

void knock(const juce::File& socketFile)
{
    sockaddr_un address {};
    if (!fillAddress(address, socketFile))
        return;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0)
    {
        const char byte = 1;
        // The running copy may close before reading; that must not kill this one with SIGPIPE.
        [[maybe_unused]] const ssize_t sent = send(fd, &byte, 1, MSG_NOSIGNAL);
    }
    close(fd);
}
} // namespace

SingleInstance::SingleInstance(const juce::String& name) : m_name(name) {}

SingleInstance::~SingleInstance()
{
    if (m_listenFd >= 0)
    {
        juce::LinuxEventLoop::unregisterFdCallback(m_listenFd);
        close(m_listenFd);
        m_socketFile.deleteFile();
    }
    if (m_lockFd >= 0)
        close(m_lockFd);
}

juce::File SingleInstance::privateFolder() const
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && *runtime != '\0' && isPrivateFolder(juce::File(runtime)))
        return juce::File(runtime);

    const juce::File fallback("/tmp/" + m_name + "-" + juce::String(static_cast<int>(getuid())));
    mkdir(fallback.getFullPathName().toRawUTF8(), S_IRWXU);
    return fallback;
}

bool SingleInstance::acquire(std::function<void()> onAnotherStart)
{
    const juce::File folder = privateFolder();
    if (!isPrivateFolder(folder))
        return true; // no safe place for the rule: run rather than refuse to start

    const juce::File lockFile = folder.getChildFile(m_name + ".lock");
    const juce::File socketFile = folder.getChildFile(m_name + ".socket");
    m_lockFd = open(lockFile.getFullPathName().toRawUTF8(),
                    O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
    if (m_lockFd < 0)
        return true;
    if (flock(m_lockFd, LOCK_EX | LOCK_NB) != 0)
    {
        close(m_lockFd);
        m_lockFd = -1;
        knock(socketFile);
        return false;
    }

    m_onAnotherStart = std::move(onAnotherStart);
    listen(socketFile);
    return true;
}

void SingleInstance::listen(const juce::File& socketFile)
{
    sockaddr_un address {};
    if (!fillAddress(address, socketFile))
        return;
    socketFile.deleteFile(); // left by a copy that crashed; the lock proves it is gone
    m_listenFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_listenFd < 0)
        return;
    if (bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0
        || ::listen(m_listenFd, listenBacklog) != 0)
    {
        close(m_listenFd);
        m_listenFd = -1;
        return;
    }
    m_socketFile = socketFile;
    juce::LinuxEventLoop::registerFdCallback(m_listenFd, [this](int) { acceptAll(); }, POLLIN);
}

void SingleInstance::acceptAll()
{
    for (;;)
    {
        const int peer = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0)
            return;
        ucred credentials {};
        socklen_t size = sizeof(credentials);
        const bool sameUser = getsockopt(peer, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0
                              && credentials.uid == getuid();
        close(peer);
        if (sameUser && m_onAnotherStart)
            m_onAnotherStart();
    }
}
