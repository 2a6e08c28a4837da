/*
 * Turns a path into an owned descriptor of a regular file, whose length is taken once at opening,
 * and fills buffers from it across short reads.
 */
#include "RegularFileReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

std::unique_ptr<RegularFileReader> RegularFileReader::open(const char* path)
{
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
    {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<RegularFileReader>(new RegularFileReader(fd, status.st_size));
}

RegularFileReader::~RegularFileReader()
{
    ::close(m_fd);
}

int RegularFileReader::read(unsigned char* buffer, int size)
{
    int done = 0;
    while (done < size)
    {
        // One call may give less than asked: for 100 bytes, 60 and then 40 take two rounds.
        const ssize_t got = ::read(m_fd, buffer + done, static_cast<size_t>(size - done));
        // A signal that came before any byte is no failure.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<int>(got);
    }
    return done;
}

bool RegularFileReader::seek(int64_t position)
{
    return lseek(m_fd, static_cast<off_t>(position), SEEK_SET) >= 0;
}
