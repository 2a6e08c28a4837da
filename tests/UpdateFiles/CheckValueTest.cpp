/*
 * Checks calcCRC against known results and against a slow bit-by-bit calculation of the same
 * 16-bit value. The fixed cases pin down the polynomial and the start value. The random ones
 * compare both calculations over many lengths, in one call and in two, where the first call's
 * result is handed to the second.
 */
#include "CheckValue.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace
{
std::vector<uint8_t> bytesOf(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// The check value by its definition, one bit at a time, most significant first.
uint16_t bitwiseCrc(const std::vector<uint8_t>& data)
{
    constexpr uint16_t polynomial = 0x1021;
    constexpr uint16_t topBit = 0x8000;
    uint16_t crc = 0;
    for (uint8_t byte : data)
        for (int bit = 7; bit >= 0; --bit)
        {
            // The top bit has to be read before the shift drops it. For the single byte 0x01,
            // seven zero bits leave crc at 0, then the last bit sets feedback and the result is
            // 0x1021.
            const bool feedback = ((crc & topBit) != 0) != (((byte >> bit) & 1) != 0);
            crc = static_cast<uint16_t>(crc << 1);
            if (feedback)
                crc ^= polynomial;
        }
    return crc;
}
} // namespace

TEST(CalcCRC, MatchesTheStandardCheckValues)
{
    // The start value is 0, so zero bytes leave it there: no input and 26 zeros both give 0x0000.
    const struct
    {
        std::vector<uint8_t> data;
        uint16_t crc;
    } cases[] = {
        { bytesOf("123456789"), 0x31C3 },
        { {}, 0x0000 },
        { bytesOf("abc"), 0x9DD6 },
        { std::vector<uint8_t>(26, 0xFF), 0xF322 },
        { std::vector<uint8_t>(26, 0x00), 0x0000 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(calcCRC(c.data.data(), static_cast<int>(c.data.size())), c.crc)
            << "length " << c.data.size();
}

TEST(CalcCRC, EqualsTheBitwiseDefinitionAtEveryLengthAndSplit)
{
    constexpr int longest = 40; // several groups of bytes and every remainder
    constexpr int seed = 1234;
    // A fixed seed gives the same bytes on each run, so a failing length can be reproduced.
    juce::Random random(seed);
    std::vector<uint8_t> data(longest);
    for (auto& byte : data)
        byte = static_cast<uint8_t>(random.nextInt(256));
    for (int length = 0; length <= longest; ++length)
    {
        const std::vector<uint8_t> part(data.begin(), data.begin() + length);
        const uint16_t expected = bitwiseCrc(part);
        EXPECT_EQ(calcCRC(part.data(), length), expected) << "length " << length;
        // Taken in two calls, as a file is read in chunks.
        for (int split = 0; split <= length; ++split)
            EXPECT_EQ(calcCRC(part.data() + split, length - split, calcCRC(part.data(), split)), expected)
                << "length " << length << ", split at " << split;
    }
}
