/*
 * Checks the built-in warning image and the decoding of bitmaps that the tests build in memory.
 * bitmap() lays out a file with put16 and put32, load() passes its bytes to ImageLoader::Load and
 * takes over the resulting image, and the tests then compare pixels or expect null. The reject
 * cases start from the same valid 3 x 2 bitmap and spoil one thing each, so a null result can be
 * put down to that one change.
 */
#include "ImageLoader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace
{
constexpr int warningWidth = 56;
constexpr int warningHeight = 55;

// Writes the low byte first, as the bitmap format demands, whatever the byte order of the machine.
// Bits above the lowest 16 are dropped, and both `at` and `at + 1` must lie inside the vector,
// since operator[] does not check.
void put16(std::vector<char>& bytes, size_t at, std::int32_t value)
{
    bytes[at] = (char) (value & 0xFF);
    bytes[at + 1] = (char) ((value >> 8) & 0xFF);
}

void put32(std::vector<char>& bytes, size_t at, std::int32_t value)
{
    // The low half goes first. For the height -2 the halves are 0xFFFE and 0xFFFF, which gives the
    // bytes FE FF FF FF.
    put16(bytes, at, value & 0xFFFF);
    put16(bytes, at + 2, (value >> 16) & 0xFFFF);
}

// A Windows bitmap with the 40-byte information header; `rows` are the stored pixel rows,
// bottom row first, padding included.
std::vector<char> bitmap(std::int32_t width, std::int32_t height, int bits, const std::vector<std::uint8_t>& rows)
{
    // The 54 bytes are a 14-byte file header and the 40-byte information header. The vector starts
    // zeroed, so fields not set below stay 0, among them the compression field at offset 30.
    std::vector<char> bytes(54 + rows.size());
    bytes[0] = 'B';
    bytes[1] = 'M';
    // Total file size: the 3 x 2 bitmap has 24 bytes of rows, so 78 is stored.
    put32(bytes, 2, (std::int32_t) (54 + rows.size()));
    // The pixels begin right behind the two headers.
    put32(bytes, 10, 54);
    put32(bytes, 14, 40);
    put32(bytes, 18, width);
    put32(bytes, 22, height);
    put16(bytes, 26, 1);
    put16(bytes, 28, bits);
    put32(bytes, 34, (std::int32_t) rows.size());
    std::copy(rows.begin(), rows.end(), bytes.begin() + 54);
    return bytes;
}

// 3 x 2 at 24 bits: rows of 9 pixel bytes padded to a stride of 12.
const std::vector<std::uint8_t> rows3x2 = {
    0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0xEE, 0xEE, 0xEE, // bottom: red, green, blue
    0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x10, 0x20, 0x30, 0xEE, 0xEE, 0xEE, // top: white, black, 0x302010
};

// Decodes a copy of `bytes` in a buffer exactly as long as the file, so that a decoder that
// reads past the end shows under the address sanitizer.
std::unique_ptr<juce::Image> load(const std::vector<char>& bytes)
{
    // An empty file is allowed: new char[0] gives a valid pointer that must not be read, which
    // suits the "Empty" case.
    const std::unique_ptr<char[]> exact(new char[bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), exact.get());
    const char* pointer = exact.get();
    const int length = (int) bytes.size();
    // Starts as null, so null comes back both when Load stores null and when it leaves the pointer
    // alone. LoadByIndexOutOfRangeGivesNull tells the two apart for the overload with an index.
    juce::Image* image = nullptr;
    ImageLoader::Load(&pointer, &length, &image);
    return std::unique_ptr<juce::Image>(image);
}

TEST(ImageLoader, WarningImageIsDecodedOnce)
{
    ImageLoader* loader = ImageLoader::getInstance();
    juce::Image* warning = loader->getImage(0);
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(warning->getWidth(), warningWidth);
    EXPECT_EQ(warning->getHeight(), warningHeight);
    EXPECT_TRUE(warning->hasAlphaChannel());
    EXPECT_EQ(warning->getPixelAt(0, 0).getAlpha(), 0) << "transparent background";
    const juce::Colour yellow = warning->getPixelAt(18, 40);
    EXPECT_EQ(yellow.getAlpha(), 0xFF);
    EXPECT_GT(yellow.getRed(), 0xC0);
    EXPECT_GT(yellow.getGreen(), 0xA0);
    EXPECT_LT(yellow.getBlue(), 0x40);
    EXPECT_EQ(warning->getPixelAt(28, 27), juce::Colours::black) << "exclamation mark";
    // Index 1 is just past the image at 0, and 0xFFFFFFFF is what -1 becomes as an unsigned index.
    EXPECT_EQ(loader->getImage(1), nullptr);
    EXPECT_EQ(loader->getImage(0xFFFFFFFFu), nullptr);
    // Creating again while an instance exists must keep that instance. The same pointer coming
    // back shows that the image was not decoded a second time.
    ImageLoader::createInstance();
    EXPECT_EQ(ImageLoader::getInstance()->getImage(0), warning);
    ImageLoader::releaseInstance();
}

TEST(ImageLoader, LoadByIndexOutOfRangeGivesNull)
{
    // Starting from a non-null pointer proves that Load itself writes the null. The placeholder
    // lives on the stack, so Load may replace the pointer but not delete what it points to.
    juce::Image placeholder;
    juce::Image* image = &placeholder;
    ImageLoader::Load(1, &image);
    EXPECT_EQ(image, nullptr);
}

TEST(ImageLoader, Bitmap24BitsIsStoredBottomUp)
{
    const std::unique_ptr<juce::Image> image = load(bitmap(3, 2, 24, rows3x2));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getFormat(), juce::Image::RGB);
    ASSERT_EQ(image->getWidth(), 3);
    ASSERT_EQ(image->getHeight(), 2);
    // The first stored row is the bottom one and appears at y = 1. Each pixel is stored as blue,
    // green, red, so 00 00 FF is red and 10 20 30 becomes 0x302010. A decoder that took the stride
    // as 9 would read the 0xEE padding as the first pixel of the top row.
    EXPECT_EQ(image->getPixelAt(0, 1), juce::Colour(0xFF, 0x00, 0x00));
    EXPECT_EQ(image->getPixelAt(1, 1), juce::Colour(0x00, 0xFF, 0x00));
    EXPECT_EQ(image->getPixelAt(2, 1), juce::Colour(0x00, 0x00, 0xFF));
    EXPECT_EQ(image->getPixelAt(0, 0), juce::Colour(0xFF, 0xFF, 0xFF));
    EXPECT_EQ(image->getPixelAt(1, 0), juce::Colour(0x00, 0x00, 0x00));
    EXPECT_EQ(image->getPixelAt(2, 0), juce::Colour(0x30, 0x20, 0x10));
}

TEST(ImageLoader, Bitmap32BitsKeepsAlpha)
{
    // One row of two 4-byte pixels is 8 bytes and needs no padding. The fourth byte of a pixel is
    // its alpha: 0xFF for the red one, 0x80 for the blue one.
    const std::unique_ptr<juce::Image> image =
        load(bitmap(2, 1, 32, { 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x80 }));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getFormat(), juce::Image::ARGB);
    EXPECT_EQ(image->getPixelAt(0, 0), juce::Colour(0xFF, 0x00, 0x00));
    const juce::Colour halfBlue = image->getPixelAt(1, 0);
    EXPECT_EQ(halfBlue.getAlpha(), 0x80);
    EXPECT_EQ(halfBlue.getRed(), 0x00);
    EXPECT_EQ(halfBlue.getGreen(), 0x00);
    // At alpha 0x80 a blue of 0xFF is held as about 0x80, and scaling it up again can miss the old
    // value slightly.
    EXPECT_NEAR(halfBlue.getBlue(), 0xFF, 2) << "stored premultiplied, so rounded";
}

// One way to spoil a bitmap. The name also becomes part of the test's name, so it must be unique
// and made of letters, digits and underscores.
struct RejectCase
{
    const char* name;
    // Gets the bytes by reference and may change their number as well as their values.
    std::function<void(std::vector<char>&)> spoil;
};

// GoogleTest finds this by argument-dependent lookup and prints the name for a failing case in
// place of the raw bytes of the struct.
void PrintTo(const RejectCase& c, std::ostream* os) { *os << c.name; }

// Each case spoils a valid 3 x 2, 24-bit bitmap.
const RejectCase rejectCases[] = {
    { "Palette8Bits", [](std::vector<char>& b) { put16(b, 28, 8); } },
    { "Bits16", [](std::vector<char>& b) { put16(b, 28, 16); } },
    { "PixelDataOneByteShort", [](std::vector<char>& b) { b.pop_back(); } },
    { "HeadersOnly", [](std::vector<char>& b) { b.resize(54); } },
    { "ShorterThanHeaders", [](std::vector<char>& b) { b.resize(30); } },
    { "NotBM", [](std::vector<char>& b) { b[1] = 'A'; } },
    { "TopDownNegativeHeight", [](std::vector<char>& b) { put32(b, 22, -2); } },
    { "NegativeWidth", [](std::vector<char>& b) { put32(b, 18, -3); } },
    { "ZeroWidth", [](std::vector<char>& b) { put32(b, 18, 0); } },
    { "ZeroHeight", [](std::vector<char>& b) { put32(b, 22, 0); } },
    { "AbsurdWidth", [](std::vector<char>& b) { put32(b, 18, 0x7FFFFFFF); } },
    { "AbsurdHeight", [](std::vector<char>& b) { put32(b, 22, 0x40000000); } },
    { "Compressed", [](std::vector<char>& b) { put32(b, 30, 3); } },
    { "OtherInfoHeader", [](std::vector<char>& b) { put32(b, 14, 108); } },
    { "PixelsElsewhere", [](std::vector<char>& b) { put32(b, 10, 58); } },
    { "Empty", [](std::vector<char>& b) { b.clear(); } },
};

class RejectTest : public testing::TestWithParam<RejectCase>
{
};

// Some cases are legal bitmaps that the loader still turns down, such as the top-down one with
// height -2. Others contradict themselves: after pop_back() 77 bytes remain while the header still
// announces 78.
TEST_P(RejectTest, GivesNoImage)
{
    std::vector<char> bytes = bitmap(3, 2, 24, rows3x2);
    // Without this check a loader that refused everything would pass all the cases.
    ASSERT_NE(load(bytes), nullptr) << "the unspoilt bitmap must decode";
    GetParam().spoil(bytes);
    EXPECT_EQ(load(bytes), nullptr);
}

INSTANTIATE_TEST_SUITE_P(ImageLoader, RejectTest, testing::ValuesIn(rejectCases),
                         [](const testing::TestParamInfo<RejectCase>& info) { return info.param.name; });
} // namespace
