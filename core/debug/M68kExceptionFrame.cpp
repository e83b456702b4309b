#include "core/debug/M68kExceptionFrame.h"

namespace vsl::core {

uint32_t M68kExceptionFrame::FormatBytes(int format)
{
    // Formats 0 and 1 (throwaway), 2 (with an instruction's address), 9 (coprocessor mid-instruction),
    // $A and $B (the short and long bus faults).
    static constexpr uint8_t kBytes[16] = {8, 8, 12, 0, 0, 0, 0, 0, 0, 20, 32, 92, 0, 0, 0, 0};
    return format >= 0 && format < 16 ? kBytes[format] : 0;
}

std::optional<M68kExceptionFrame> M68kExceptionFrame::Read(uint32_t address, bool formatWord, const WordReader& read)
{
    uint16_t sr = 0, high = 0, low = 0;
    if (!read || (address & 1) != 0 || !read(address, sr) || !read(address + 2, high) || !read(address + 4, low))
        return std::nullopt;
    M68kExceptionFrame frame;
    frame.address = address;
    frame.sr = sr;
    frame.pc = uint32_t(high) << 16 | low;
    // The SR bits neither processor has: 11, 7, 6 and 5 (and on the 68000 T0 and M as well).
    const uint16_t never = formatWord ? 0x08E0 : 0x58E0;
    if ((sr & never) != 0 || (frame.pc & 1) != 0) return std::nullopt;
    if (!formatWord) {
        frame.size = 6;
        return frame;
    }
    uint16_t word = 0;
    if (!read(address + 6, word) || (word & 3) != 0) return std::nullopt;
    frame.format = word >> 12;
    frame.vector = (word & 0x0FFF) >> 2;
    frame.size = FormatBytes(frame.format);
    if (frame.size == 0) return std::nullopt;
    return frame;
}

}  // namespace vsl::core
