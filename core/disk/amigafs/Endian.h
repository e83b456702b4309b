#pragma once
// Big-endian access to AmigaDOS blocks. Every multi-byte number on an Amiga disk is big-endian.
// Always inlined: the fuzzing build's -O1 kept them as calls, a few hundred a block walked, and their
// byte accesses are checked by the sanitizer where they are inlined all the same.

#include <cstddef>
#include <cstdint>

namespace vsl::core::amigafs {

[[gnu::always_inline]] inline uint32_t GetBE32(const uint8_t* p)
{
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

[[gnu::always_inline]] inline int32_t GetBE32Signed(const uint8_t* p)
{
    return static_cast<int32_t>(GetBE32(p));
}

[[gnu::always_inline]] inline uint16_t GetBE16(const uint8_t* p)
{
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

[[gnu::always_inline]] inline void PutBE32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

}  // namespace vsl::core::amigafs
