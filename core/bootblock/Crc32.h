#pragma once
// The standard CRC-32 (reflected polynomial 0xEDB88320, as zlib, PNG and ZIP compute it).

#include <array>
#include <cstddef>
#include <cstdint>

namespace vsl::core {

namespace detail {
constexpr std::array<uint32_t, 256> MakeCrc32Table()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}
}  // namespace detail

// Entry n is the register after shifting the byte value n through eight steps.
inline constexpr std::array<uint32_t, 256> crc32Table = detail::MakeCrc32Table();

// Continues a CRC register over bytes; start with 0xFFFFFFFF and complement the final register.
inline uint32_t Crc32Update(uint32_t crc, const uint8_t* data, size_t size)
{
    for (size_t i = 0; i < size; ++i) crc = crc32Table[(crc ^ data[i]) & 0xFFu] ^ (crc >> 8);
    return crc;
}

}  // namespace vsl::core
