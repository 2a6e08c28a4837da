#include "CheckValue.h"

#include <array>
#include <cstddef>

// Table-driven, slice-by-8: eight bytes per step through eight tables of 256 entries, worked
// out at compile time. Validating the update files was a good part of the start-up.
namespace
{
constexpr uint16_t crcPolynomial = 0x1021;
constexpr uint16_t crcTopBit = 0x8000;
constexpr int bitsPerByte = 8;
constexpr int byteValues = 256;

// What each byte value does to the check value: its eight shifts worked out once, not again for
// every byte of every file.
constexpr std::array<uint16_t, byteValues> makeCrcTable()
{
    std::array<uint16_t, byteValues> table {};
    for (int value = 0; value < byteValues; ++value)
    {
        uint16_t crc = static_cast<uint16_t>(value << bitsPerByte);
        for (int bit = 0; bit < bitsPerByte; ++bit)
            crc = static_cast<uint16_t>((crc & crcTopBit) != 0 ? (crc << 1) ^ crcPolynomial : crc << 1);
        table[static_cast<size_t>(value)] = crc;
    }
    return table;
}

// The check value is taken a group of bytes at a time: one byte after another, each step
// waits for the last. Table k holds what a byte does when k more bytes of the group follow it,
// so the lookups of a group are independent of each other.
constexpr int groupSize = 8;
using CrcTables = std::array<std::array<uint16_t, byteValues>, groupSize>;
constexpr CrcTables makeCrcTables()
{
    CrcTables tables {};
    tables[0] = makeCrcTable();
    for (size_t k = 1; k < tables.size(); ++k)
        for (size_t value = 0; value < byteValues; ++value)
        {
            const uint16_t before = tables[k - 1][value]; // followed by one zero byte more
            tables[k][value] = static_cast<uint16_t>((before << bitsPerByte) ^ tables[0][before >> bitsPerByte]);
        }
    return tables;
}
constexpr CrcTables crcTables = makeCrcTables();
constexpr uint16_t lowByte = 0xFF;

uint16_t crcOfByte(uint16_t crc, unsigned char byte)
{
    return static_cast<uint16_t>((crc << bitsPerByte) ^ crcTables[0][((crc >> bitsPerByte) ^ byte) & lowByte]);
}

// The check value so far enters as if added to the group's first two bytes.
uint16_t crcOfGroup(uint16_t crc, const unsigned char* group)
{
    uint16_t result = static_cast<uint16_t>(crcTables[groupSize - 1][(crc >> bitsPerByte) ^ group[0]]
                                            ^ crcTables[groupSize - 2][(crc & lowByte) ^ group[1]]);
    for (int i = 2; i < groupSize; ++i)
        result ^= crcTables[static_cast<size_t>(groupSize - 1 - i)][group[i]];
    return result;
}
} // namespace

uint16_t calcCRC(const unsigned char* data, int length, uint16_t crc)
{
    int i = 0;
    for (; i + groupSize <= length; i += groupSize)
        crc = crcOfGroup(crc, data + i);
    for (; i < length; ++i)
        crc = crcOfByte(crc, data[i]);
    return crc;
}
