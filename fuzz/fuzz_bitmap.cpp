// The loader's own decoder of uncompressed 24- and 32-bit Windows bitmaps, reached through
// ImageLoader::Load as the program reaches it. Every input is made to start with "BM", which no
// format of the framework starts with, so the framework's decoders (not this project's code)
// decline it and the loader's decoder gets it. The bytes are copied into a buffer of their
// exact size, so AddressSanitizer sees any read beyond them.
#include "FuzzSupport.h"
#include "ImageLoader.h"

#include <cstdint>
#include <limits>
#include <vector>

namespace
{
constexpr int widthField = 18;
constexpr int heightField = 22;
constexpr int bitCountField = 28;
constexpr int pixelOffset = 54;
constexpr int argbBits = 32;

// A little-endian field of `size` bytes.
int32_t field(const uint8_t* bytes, int offset, int size)
{
    uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | bytes[offset + i];
    return static_cast<int32_t>(value);
}

// A decoded bitmap has the header's size and format, and its bottom-left pixel is the first
// stored one (blue, green, red, alpha). Alpha alone is compared for ARGB, whose colours are
// stored premultiplied and so lose precision.
void checkBitmap(const uint8_t* bytes, const juce::Image& image)
{
    const int32_t width = field(bytes, widthField, 4);
    const int32_t height = field(bytes, heightField, 4);
    const bool argb = field(bytes, bitCountField, 2) == argbBits;
    require(image.getWidth() == width && image.getHeight() == height, "the image has the header's size");
    require(image.getFormat() == (argb ? juce::Image::ARGB : juce::Image::RGB), "the image has the header's format");
    const uint8_t* first = bytes + pixelOffset;
    const juce::Colour pixel = image.getPixelAt(0, height - 1);
    if (argb)
        require(pixel.getAlpha() == first[3], "the first stored pixel's alpha lands bottom left");
    else
        require(pixel.getBlue() == first[0] && pixel.getGreen() == first[1] && pixel.getRed() == first[2],
                "the first stored pixel lands bottom left");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > static_cast<size_t>(std::numeric_limits<int>::max()))
        return 0;
    std::vector<uint8_t> bytes(data, data + size);
    bytes[0] = 'B';
    bytes[1] = 'M';
    const char* pointer = reinterpret_cast<const char*>(bytes.data());
    const int length = static_cast<int>(size);
    juce::Image* image = nullptr;
    ImageLoader::Load(&pointer, &length, &image);
    if (image != nullptr)
    {
        require(size > static_cast<size_t>(pixelOffset), "a bitmap holds at least one pixel");
        checkBitmap(bytes.data(), *image);
    }
    delete image;
    return 0;
}
