#include "ImageLoader.h"

#include "Table.h"

#include <cstdint>
#include <cstring>
#include <utility>

ImageLoader* ImageLoader::m_pinstance = nullptr;

namespace
{
// Uncompressed Windows bitmap: a 14-byte file header, a 40-byte information header, then
// the pixel rows, bottom row first, each padded to a multiple of four bytes.
constexpr int fileHeaderSize = 14;
constexpr int infoHeaderSize = 40;
constexpr int pixelOffset = fileHeaderSize + infoHeaderSize;
constexpr int offsetField = 10;
constexpr int infoSizeField = 14;
constexpr int widthField = 18;
constexpr int heightField = 22;
constexpr int bitCountField = 28;
constexpr int compressionField = 30;
constexpr int uncompressed = 0;
constexpr int rgbBits = 24;
constexpr int argbBits = 32;
constexpr int rowAlignment = 4;
// Large enough for any picture of this program; keeps the size arithmetic far from overflow.
constexpr std::int32_t maxSide = 16384;

int IsLittleEndian()
{
    const std::uint16_t one = 1;
    unsigned char first;
    std::memcpy(&first, &one, 1);
    return first == 1 ? 1 : 0;
}

void ByteShift(char* bytes, int count)
{
    for (int i = 0; i < count / 2; ++i)
        std::swap(bytes[i], bytes[count - 1 - i]);
}

std::int16_t LittleEndian16(std::int16_t value)
{
    if (IsLittleEndian() == 0)
        ByteShift(reinterpret_cast<char*>(&value), sizeof(value));
    return value;
}

std::int32_t LittleEndian32(std::int32_t value)
{
    if (IsLittleEndian() == 0)
        ByteShift(reinterpret_cast<char*>(&value), sizeof(value));
    return value;
}

std::int16_t field16(const char* bytes, int offset)
{
    std::int16_t value;
    std::memcpy(&value, bytes + offset, sizeof(value));
    return LittleEndian16(value);
}

std::int32_t field32(const char* bytes, int offset)
{
    std::int32_t value;
    std::memcpy(&value, bytes + offset, sizeof(value));
    return LittleEndian32(value);
}

// Decodes a 24- or 32-bit uncompressed bitmap; an invalid image for anything else, and for
// any file whose pixel rows would run past its end.
juce::Image decodeBitmap(const char* bytes, int length)
{
    if (length < pixelOffset || bytes[0] != 'B' || bytes[1] != 'M'
        || field32(bytes, offsetField) != pixelOffset
        || field32(bytes, infoSizeField) != infoHeaderSize
        || field32(bytes, compressionField) != uncompressed)
        return {};
    const int bitCount = field16(bytes, bitCountField);
    const std::int32_t width = field32(bytes, widthField);
    const std::int32_t height = field32(bytes, heightField);
    if ((bitCount != rgbBits && bitCount != argbBits) || width <= 0 || height <= 0
        || width > maxSide || height > maxSide)
        return {};

    const int bytesPerPixel = bitCount / 8;
    const std::int64_t stride = ((std::int64_t) width * bytesPerPixel + rowAlignment - 1)
                                & ~(std::int64_t) (rowAlignment - 1);
    if (pixelOffset + stride * height > length)
        return {};

    juce::Image image(bitCount == argbBits ? juce::Image::ARGB : juce::Image::RGB, width,
                      height, true);
    juce::Image::BitmapData pixels(image, juce::Image::BitmapData::writeOnly);
    for (int row = 0; row < height; ++row)
    {
        const auto* stored = reinterpret_cast<const std::uint8_t*>(bytes + pixelOffset + row * stride);
        for (int x = 0; x < width; ++x, stored += bytesPerPixel)
        {
            const std::uint8_t alpha = bytesPerPixel == 4 ? stored[3] : 0xFF;
            pixels.setPixelColour(x, height - 1 - row,
                                  juce::Colour(stored[2], stored[1], stored[0], alpha));
        }
    }
    return image;
}
} // namespace

ImageLoader::ImageLoader()
{
    for (unsigned int i = 0; i < (unsigned int) imageCount; ++i)
        Load(i, &m_image[i]);
}

ImageLoader::~ImageLoader()
{
    for (juce::Image* image : m_image)
        delete image;
}

void ImageLoader::createInstance()
{
    if (m_pinstance == nullptr)
        m_pinstance = new ImageLoader();
}

ImageLoader* ImageLoader::getInstance()
{
    if (m_pinstance == nullptr)
        createInstance();
    return m_pinstance;
}

void ImageLoader::releaseInstance()
{
    delete m_pinstance;
    m_pinstance = nullptr;
}

juce::Image* ImageLoader::getImage(unsigned int index)
{
    return index < (unsigned int) imageCount ? m_image[index] : nullptr;
}

void ImageLoader::Load(unsigned int index, juce::Image** out)
{
    *out = nullptr;
    if (index < (unsigned int) imageCount)
        Load(pimageList[index].pointer, pimageList[index].length, out);
}

void ImageLoader::Load(const char* const* data, const int* length, juce::Image** out)
{
    *out = nullptr;
    if (*length <= 0)
        return;
    // The framework's cache decodes PNG, JPEG and GIF and hands out images by value; the
    // loader keeps its own copy so that the pixels live as long as the loader.
    juce::Image image = juce::ImageCache::getFromMemory(*data, *length);
    if (!image.isValid())
        image = decodeBitmap(*data, *length);
    if (image.isValid())
        *out = new juce::Image(image);
}
