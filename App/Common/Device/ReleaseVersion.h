#pragma once

// The controller's firmware version from its USB release number (bcdDevice): the four
// hexadecimal digits read as decimal digits (0x0123 gives 123); a digit above 9 carries into
// the next place (0x00FF gives 165).
constexpr int versionFromRelease(int release)
{
    constexpr int releaseDigits = 4; // bcdDevice is 16 bits
    constexpr int hexDigitBits = 4;
    constexpr int hexDigitMask = 0xF;
    constexpr int decimalBase = 10;
    int version = 0;
    for (int digit = 0, place = 1; digit < releaseDigits; ++digit, place *= decimalBase)
        version += ((release >> (digit * hexDigitBits)) & hexDigitMask) * place;
    return version;
}

static_assert(versionFromRelease(0x0123) == 123 && versionFromRelease(0x00FF) == 165);
