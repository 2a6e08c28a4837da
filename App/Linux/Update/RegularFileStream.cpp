#include "RegularFileStream.h"

#include "RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

std::unique_ptr<juce::InputStream> openRegularFile(const juce::File& file)
{
    return RegularFileStream::open(file);
}

std::unique_ptr<RegularFileStream> RegularFileStream::open(const juce::File& file)
{
    const int fd = ::open(file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
    {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<RegularFileStream>(new RegularFileStream(fd, status.st_size));
}

RegularFileStream::~RegularFileStream()
{
    ::close(m_fd);
}

int RegularFileStream::read(void* destBuffer, int maxBytesToRead)
{
    auto* bytes = static_cast<char*>(destBuffer);
    int done = 0;
    while (done < maxBytesToRead)
    {
        const ssize_t got = ::read(m_fd, bytes + done, static_cast<size_t>(maxBytesToRead - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<int>(got);
    }
    m_position += done;
    return done;
}

bool RegularFileStream::setPosition(juce::int64 newPosition)
{
    if (lseek(m_fd, static_cast<off_t>(newPosition), SEEK_SET) < 0)
        return false;
    m_position = newPosition;
    return true;
}
