#pragma once
// Bounded big-endian reads over a DWARF section. A read that would pass the bound clears the ok
// flag, yields 0 or what was read so far and leaves the position at the bound; once cleared the flag
// stays cleared, so a reader can run a whole record and test the flag once.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace vsl::core {

class DwarfCursor {
public:
    DwarfCursor(std::span<const uint8_t> bytes, size_t position, size_t end)
        : m_bytes(bytes), m_position(position), m_end(end < bytes.size() ? end : bytes.size())
    {
        if (m_position > m_end) {
            m_position = m_end;
            m_ok = false;
        }
    }

    bool Ok() const { return m_ok; }
    void Fail() { m_ok = false; }
    size_t Position() const { return m_position; }
    size_t End() const { return m_end; }
    size_t Left() const { return m_end - m_position; }
    // Moves within the bound; a target past it clears the flag and stops at the bound.
    void Seek(size_t position);

    uint64_t Fixed(size_t width);  // big-endian, 1 to 8 bytes
    uint8_t U8() { return uint8_t(Fixed(1)); }
    uint16_t U16() { return uint16_t(Fixed(2)); }
    uint32_t U32() { return uint32_t(Fixed(4)); }
    uint64_t Uleb();
    int64_t Sleb();
    void Skip(uint64_t count);
    // Text up to a NUL, which is consumed; reaching the bound first clears the flag and keeps the text.
    std::string CString();

private:
    std::span<const uint8_t> m_bytes;
    size_t m_position;
    size_t m_end;
    bool m_ok = true;
};

// The NUL-terminated text at an offset of a string section; empty when the offset is at or past its
// end; a text without NUL ends at the section's end.
std::string DwarfStringAt(std::span<const uint8_t> section, uint64_t offset);

}  // namespace vsl::core
