#pragma once

#include "RegularFileReader.h"

#include <juce_core/juce_core.h>

#include <memory>

// A regular file as the framework's stream (RegularFileReader: how it is opened and read).
class RegularFileStream : public juce::InputStream
{
public:
    // Null when the file cannot be opened or is not a regular file.
    static std::unique_ptr<RegularFileStream> open(const juce::File& file);

    juce::int64 getTotalLength() override { return m_reader->totalLength(); }
    bool isExhausted() override { return m_position >= m_reader->totalLength(); }
    // As many bytes as the file still holds, up to maxBytesToRead; fewer if reading fails.
    int read(void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override { return m_position; }
    bool setPosition(juce::int64 newPosition) override;

private:
    explicit RegularFileStream(std::unique_ptr<RegularFileReader> reader) : m_reader(std::move(reader)) {}

    const std::unique_ptr<RegularFileReader> m_reader;
    juce::int64 m_position = 0;
};
