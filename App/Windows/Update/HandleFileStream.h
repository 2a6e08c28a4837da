#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// A regular file read through its own handle, checked before anything is read: a folder, a
// pipe, a console or another device under an update file's name is refused.
class HandleFileStream : public juce::InputStream
{
public:
    // Null when the file cannot be opened or is not a regular file.
    static std::unique_ptr<HandleFileStream> open(const juce::File& file);

    ~HandleFileStream() override;
    HandleFileStream(const HandleFileStream&) = delete;
    HandleFileStream& operator=(const HandleFileStream&) = delete;

    juce::int64 getTotalLength() override { return m_length; }
    bool isExhausted() override { return m_position >= m_length; }
    // As many bytes as the file still holds, up to maxBytesToRead; fewer if reading fails.
    int read(void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override { return m_position; }
    bool setPosition(juce::int64 newPosition) override;

private:
    HandleFileStream(void* handle, juce::int64 length) : m_handle(handle), m_length(length) {}

    void* const m_handle;
    const juce::int64 m_length;
    juce::int64 m_position = 0;
};
