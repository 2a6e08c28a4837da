#pragma once

#include <cstdint>

// The check value of an update file and of every record sent: CRC-16/XMODEM, that is width 16,
// polynomial 0x1021, initial value 0, input and output not reflected, no final XOR; the check
// value of the nine bytes "123456789" is 0x31C3. `crc`, the check value of the bytes before
// `data`, lets a long run of bytes be checked piece by piece.
uint16_t calcCRC(const unsigned char* data, int length, uint16_t crc = 0);
