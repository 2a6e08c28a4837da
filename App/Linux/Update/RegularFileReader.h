#pragma once

#include "ByteSource.h"

#include <memory>

// A regular file read through its own descriptor, free of the framework so that a maker's
// build can check update files before the framework is compiled. Opened without blocking, so
// that a FIFO without a writer cannot hold the reader up, and checked with fstat before
// anything is read.
class RegularFileReader : public ByteSource
{
public:
    // Null when the file cannot be opened or is not a regular file.
    static std::unique_ptr<RegularFileReader> open(const char* path);

    ~RegularFileReader() override;
    RegularFileReader(const RegularFileReader&) = delete;
    RegularFileReader& operator=(const RegularFileReader&) = delete;

    int64_t totalLength() override { return m_length; }
    // As many bytes as the file still holds, up to `size`; fewer if reading fails.
    int read(unsigned char* buffer, int size) override;
    bool seek(int64_t position);

private:
    RegularFileReader(int fd, int64_t length) : m_fd(fd), m_length(length) {}

    const int m_fd;
    const int64_t m_length;
};
