/*
 * Decodes fixed-width and LEB128 numbers and strings from a byte range while keeping the position
 * at or below the end. The readers share the position and the ok flag, and none of them sets the
 * flag again, so a failure early in a record still shows after its last read.
 */
#include "core/debug/DwarfCursor.h"

namespace vsl::core {

void DwarfCursor::Seek(size_t position)
{
    if (position > m_end) {
        m_position = m_end;
        m_ok = false;
        return;
    }
    m_position = position;
}

uint64_t DwarfCursor::Fixed(size_t width)
{
    // Compared with what is left rather than by adding to the position, which could overflow for a
    // huge width.
    if (width > Left()) {
        m_position = m_end;
        m_ok = false;
        return 0;
    }
    uint64_t value = 0;
    for (size_t i = 0; i < width; ++i) value = (value << 8) | m_bytes[m_position + i];
    m_position += width;
    return value;
}

uint64_t DwarfCursor::Uleb()
{
    uint64_t value = 0;
    unsigned shift = 0;
    while (true) {
        if (m_position >= m_end) {
            m_ok = false;
            return value;
        }
        const uint8_t byte = m_bytes[m_position++];
        // Seven bits a byte, lowest first: 0x96 0x01 gives 22 + (1 << 7) = 150. Bytes beyond 64
        // bits are still consumed but not shifted in, as a shift of 64 or more is undefined.
        if (shift < 64) value |= uint64_t(byte & 0x7F) << shift;
        shift += 7;
        if (!(byte & 0x80)) return value;
    }
}

int64_t DwarfCursor::Sleb()
{
    uint64_t value = 0;
    unsigned shift = 0;
    while (true) {
        if (m_position >= m_end) {
            m_ok = false;
            return int64_t(value);
        }
        const uint8_t byte = m_bytes[m_position++];
        if (shift < 64) value |= uint64_t(byte & 0x7F) << shift;
        shift += 7;
        if (!(byte & 0x80)) {
            // Bit 6 of the last byte is the sign, copied into all higher bits: a single 0x7F gives
            // 127, then 127 | (~0 << 7) = -1.
            if (shift < 64 && (byte & 0x40)) value |= ~uint64_t{0} << shift;
            return int64_t(value);
        }
    }
}

void DwarfCursor::Skip(uint64_t count)
{
    // Tested in 64 bits before the cast to size_t below, so a large count cannot be cut down to a
    // small one.
    if (count > Left()) {
        m_position = m_end;
        m_ok = false;
        return;
    }
    m_position += size_t(count);
}

std::string DwarfCursor::CString()
{
    const size_t start = m_position;
    while (m_position < m_end && m_bytes[m_position] != 0) ++m_position;
    std::string text(reinterpret_cast<const char*>(m_bytes.data()) + start, m_position - start);
    if (m_position >= m_end) {
        m_ok = false;
        return text;
    }
    ++m_position;
    return text;
}

std::string DwarfStringAt(std::span<const uint8_t> section, uint64_t offset)
{
    if (offset >= section.size()) return {};
    size_t end = size_t(offset);
    while (end < section.size() && section[end] != 0) ++end;
    return std::string(reinterpret_cast<const char*>(section.data()) + offset, end - size_t(offset));
}

}  // namespace vsl::core
