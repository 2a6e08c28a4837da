#pragma once

// The reports of the firmware transfer, as the host writes them and the controller reads them,
// and the replies that come back. Every report is `size` bytes:
//
//   offset  0      code         CMD_BEGIN or CMD_RECORD
//           1      target       1 MAIN, 2 USB
//           2..3   value        CMD_BEGIN: the image's record count; CMD_RECORD: the record's
//                               position in its block, from 1
//           4..29  data         CMD_RECORD: one record of the update file's body
//           30..31 check value  CMD_RECORD: the check value of the data
//
// A reply begins the same way: its code, the target, and a value (after CMD_BEGIN the block
// size in records, after CMD_RECORD the position the controller took). 16-bit values are sent
// low byte first. Bytes the layout does not use are 0.
namespace Report
{
constexpr unsigned char CMD_BEGIN = 0xF0;
constexpr unsigned char CMD_RECORD = 0xF1;
constexpr unsigned char RPL_READY = 0xF8;
constexpr unsigned char RPL_RECORD_OK = 0xF9;
constexpr unsigned char RPL_BLOCK_DONE = 0xFB;
constexpr unsigned char RPL_IMAGE_DONE = 0xFC;

constexpr int codeOffset = 0;
constexpr int targetOffset = 1;
constexpr int valueOffset = 2; // record count, position or block size
constexpr int dataOffset = 4;
constexpr int checkOffset = 30;
constexpr int size = 32;

// What the host reads of a reply: code, target and value.
constexpr int replyBytesRead = valueOffset + 2;
// The most of one input report the program keeps. The controller's replies are shorter; a
// longer input report is cut to this.
constexpr int replySize = 256;

// The target of an image (0 MAIN, 1 USB), and back.
inline unsigned char targetOf(int image)
{
    return static_cast<unsigned char>(image + 1);
}
inline int imageOf(unsigned char target)
{
    return target - 1;
}

inline int getLittleEndian16(const unsigned char* at)
{
    return at[0] | at[1] << 8;
}
inline void putLittleEndian16(unsigned char* at, int value)
{
    at[0] = static_cast<unsigned char>(value & 0xFF);
    at[1] = static_cast<unsigned char>((value >> 8) & 0xFF);
}
} // namespace Report
