// Text straight to the serial port, waiting for the transmit buffer before each character.
#pragma once

#include "amiga.h"

enum { kSerdatr = 0x018, kSerdat = 0x030 };

static inline void SerialChar(char c)
{
    while (!(CUSTOM(kSerdatr) & 0x2000)) {}
    CUSTOM(kSerdat) = (u16)(0x100 | (u8)c);  // with its stop bit
}

static inline void SerialText(const char* text)
{
    for (; *text; ++text) SerialChar(*text);
}

// Eight hexadecimal digits.
static inline void SerialHex(u32 value)
{
    for (int shift = 28; shift >= 0; shift -= 4) SerialChar("0123456789ABCDEF"[(value >> shift) & 15]);
}
