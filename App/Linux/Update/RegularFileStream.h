#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// A regular file read through its own descriptor. Opened without blocking, so that a FIFO
// without a writer cannot hold the program up, and checked with fstat before anything is read.
class RegularFileStream : public juce::InputStream
{
public:
    // Null when the file cannot be opened or is not a regular file.
    static std::unique_ptr<RegularFileStream> open(const juce::File& file);

    ~RegularFileStream() override;
    RegularFileStream(const RegularFileStream&) = delete;
    RegularFileStream& operator=(const RegularFileStream&) = delete;

    juce::int64 getTotalLength() override { return m_length; }
    bool isExhausted() override { return m_position >= m_length; }
    // As many bytes as the file still holds, up to maxBytesToRead; fewer if reading fails.
    int read(void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override { return m_position; }
    bool setPosition(juce::int64 newPosition) override;

private:
    RegularFileStream(int fd, juce::int64 length) : m_fd(fd), m_length(length) {}

    const int m_fd;
    const juce::int64 m_length;
    juce::int64 m_position = 0;
};
