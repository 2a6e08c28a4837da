#include "SingleInstance.h"

#include <juce_events/juce_events.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr int listenBacklog = 4;
constexpr mode_t privateFolderMode = S_IRWXU;
constexpr mode_t lockFileMode = S_IRUSR | S_IWUSR;

// The environment is the user's and may hold malformed UTF-8: decoded character by character
// and encoded again, never handed to the framework's plain conversion.
juce::String fromEnvironment(const char* variable)
{
    const char* value = std::getenv(variable);
    return value != nullptr ? juce::String(juce::CharPointer_UTF8(value), std::strlen(value)) : juce::String();
}

// A real folder (a link is not followed) that belongs to this user and that nobody else may
// write to.
bool isPrivateFolder(const juce::String& path)
{
    struct stat info {};
    return lstat(path.toRawUTF8(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid()
           && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Made for this user alone if missing, with the folder above it; what was there stays as it
// was, and the check of the folder decides.
void makePrivateFolder(const juce::File& folder)
{
    mkdir(folder.getParentDirectory().getFullPathName().toRawUTF8(), privateFolderMode);
    mkdir(folder.getFullPathName().toRawUTF8(), privateFolderMode);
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

// The framework's File::deleteFile takes a socket for a folder and calls rmdir on it.
void removeSocket(const juce::File& socketFile)
{
    ::unlink(socketFile.getFullPathName().toRawUTF8());
}
} // namespace

SingleInstance::SingleInstance(const juce::String& name) : m_name(name) {}

SingleInstance::~SingleInstance()
{
    if (m_listenFd >= 0)
    {
        juce::LinuxEventLoop::unregisterFdCallback(m_listenFd);
        close(m_listenFd);
        removeSocket(m_socketFile); // before the lock goes, so that it is never the next copy's
    }
    if (m_lockFd >= 0)
        close(m_lockFd);
}

juce::StringArray SingleInstance::candidateFolders() const
{
    juce::StringArray folders;
    const juce::String runtime = fromEnvironment("XDG_RUNTIME_DIR");
    if (runtime.isNotEmpty())
        folders.add(runtime);
    folders.add("/tmp/" + m_name + "-" + juce::String(static_cast<juce::int64>(getuid())));
    const juce::String home = fromEnvironment("HOME");
    if (home.isNotEmpty())
        folders.add(home + "/.cache/" + m_name);
    return folders;
}

juce::File SingleInstance::socketFileIn(const juce::File& folder) const
{
    return folder.getChildFile(m_name + ".socket");
}

SingleInstance::Outcome SingleInstance::acquire(std::function<void()> onAnotherStart)
{
    for (const juce::String& path : candidateFolders())
    {
        // A relative path would be taken from the working folder, which is anybody's.
        if (!juce::File::isAbsolutePath(path))
            continue;
        const juce::File folder(path);
        sockaddr_un address {};
        if (!fillAddress(address, socketFileIn(folder)))
            continue; // a folder whose socket could not be reached could not be told of a start
        makePrivateFolder(folder);
        if (!isPrivateFolder(path))
            continue;
        const juce::File lockFile = folder.getChildFile(m_name + ".lock");
        const int fd = open(lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW,
                            lockFileMode);
        if (fd < 0)
            continue;
        if (flock(fd, LOCK_EX | LOCK_NB) != 0)
        {
            const bool taken = errno == EWOULDBLOCK;
            close(fd);
            if (!taken)
                continue;
            knock(socketFileIn(folder));
            return Outcome::anotherRuns;
        }
        m_lockFd = fd;
        m_onAnotherStart = std::move(onAnotherStart);
        listen(socketFileIn(folder));
        return Outcome::first;
    }
    return Outcome::noSafeFolder;
}

void SingleInstance::listen(const juce::File& socketFile)
{
    sockaddr_un address {};
    if (!fillAddress(address, socketFile))
        return;
    removeSocket(socketFile); // left by a copy that crashed; the lock proves it is gone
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
