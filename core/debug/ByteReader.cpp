/*
 * Checks the bytes left before the cursor moves, so a failed read consumes nothing and a later,
 * smaller one can still succeed.
 */
#include "core/debug/ByteReader.h"

namespace vsl::core {

uint64_t ByteReader::Read(size_t width)
{
    if (Left() < width) {
        ok = false;
        return 0;
    }
    uint64_t value = 0;
    // Bytes 34 12 read as $1234.
    for (size_t i = 0; i < width; ++i) value |= static_cast<uint64_t>(cursor[i]) << (8 * i);
    cursor += width;
    return value;
}

const uint8_t* ByteReader::Take(uint64_t count)
{
    if (Left() < count) {
        ok = false;
        return nullptr;
    }
    const uint8_t* start = cursor;
    cursor += count;
    return start;
}

}  // namespace vsl::core
