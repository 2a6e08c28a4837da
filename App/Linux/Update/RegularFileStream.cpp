/*
 * Adapts the reader to the framework's stream, counting the position itself in step with the
 * descriptor's offset.
 */
#include "RegularFileStream.h"

#include "RegularFile.h"

std::unique_ptr<juce::InputStream> openRegularFile(const juce::File& file)
{
    return RegularFileStream::open(file);
}

std::unique_ptr<RegularFileStream> RegularFileStream::open(const juce::File& file)
{
    auto reader = RegularFileReader::open(file.getFullPathName().toRawUTF8());
    if (reader == nullptr)
        return nullptr;
    return std::unique_ptr<RegularFileStream>(new RegularFileStream(std::move(reader)));
}

int RegularFileStream::read(void* destBuffer, int maxBytesToRead)
{
    const int done = m_reader->read(static_cast<unsigned char*>(destBuffer), maxBytesToRead);
    // Counts what arrived, not what was asked: 10 bytes of 64 move it by 10.
    m_position += done;
    return done;
}

bool RegularFileStream::setPosition(juce::int64 newPosition)
{
    // A failed seek leaves both the descriptor and the count unmoved.
    if (!m_reader->seek(newPosition))
        return false;
    m_position = newPosition;
    return true;
}
