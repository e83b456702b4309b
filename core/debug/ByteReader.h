#pragma once
// A bounded little-endian cursor over bytes it does not own. A read that finds fewer bytes than it
// needs answers 0, leaves the cursor where it was and clears ok for good.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vsl::core {

class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size) : cursor(data), end(data + size) {}

    uint8_t U8() { return static_cast<uint8_t>(Read(1)); }
    uint16_t U16() { return static_cast<uint16_t>(Read(2)); }
    uint32_t U32() { return static_cast<uint32_t>(Read(4)); }
    uint64_t U64() { return Read(8); }
    // Moves past count bytes and answers where they start; null (and ok cleared) when fewer are left.
    const uint8_t* Take(uint64_t count);
    size_t Left() const { return static_cast<size_t>(end - cursor); }
    bool Ok() const { return ok; }
    void Fail() { ok = false; }
    const uint8_t* Cursor() const { return cursor; }

private:
    uint64_t Read(size_t width);

    const uint8_t* cursor;
    const uint8_t* end;
    bool ok = true;
};

// Appends the low width bytes of value, least significant first: the writing side of the reader.
inline void AppendLittle(std::vector<uint8_t>& out, uint64_t value, int width)
{
    for (int i = 0; i < width; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace vsl::core
