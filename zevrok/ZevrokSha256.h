#pragma once
// SHA-256 (FIPS 180-4), fed in pieces: the kit's identity is a digest nobody can steer to a
// trusted value by editing the kit.
//
// Threading: one object per thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace vsl::core {

class ZevrokSha256 {
public:
    ZevrokSha256();
    void Update(const void* data, size_t size);
    // The digest as 64 lower-case hexadecimal digits; the object is spent afterwards.
    std::string FinalHex();

private:
    void Block(const uint8_t* block);

    std::array<uint32_t, 8> state;
    std::array<uint8_t, 64> buffer{};
    size_t buffered = 0;
    uint64_t total = 0;
};

}  // namespace vsl::core
