#pragma once

#include <cstdint>

// Where the check of an update file reads its bytes from: the program reads through the
// framework's streams, a maker's build through a file descriptor of its own, without the
// framework.
class ByteSource
{
public:
    virtual ~ByteSource() = default;
    // The length at the moment the source was opened, known before any byte is read.
    virtual int64_t totalLength() = 0;
    // Up to `size` bytes into `buffer`; fewer only at the end or when reading fails.
    virtual int read(unsigned char* buffer, int size) = 0;
};
