#pragma once
// SHA-1 (FIPS 180-4) of a byte stream, for identifying tracks, sectors and files; not for security.
//
// Threading: one object per digest; no shared state.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace vsl::core::sha1 {

class SHA1 {
public:
    void Update(const uint8_t* data, size_t length);
    // The digest; the object is spent afterwards.
    std::array<uint8_t, 20> Final();
    // 40 lower-case hexadecimal digits of the bytes' digest.
    static std::string Hex(const uint8_t* data, size_t length);

private:
    void Block(const uint8_t* block);

    std::array<uint32_t, 5> m_state{0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
    std::array<uint8_t, 64> m_buffer{};
    size_t m_buffered = 0;
    uint64_t m_length = 0;
};

}  // namespace vsl::core::sha1
