#pragma once
// How a 68000 instruction moves the flow of control, from its operation word: the CPU trace's views
// use it to indent calls, mark jumps and follow the call stack through a frame.
//
// Pure functions; any thread.

#include <cstdint>

namespace vsl::core {

enum class M68kFlow : uint8_t { Plain = 0, Jump = 1, Call = 2, Return = 3 };

inline M68kFlow ClassifyM68kFlow(uint16_t op)
{
    if ((op & 0xFFC0) == 0x4E80 || (op & 0xFF00) == 0x6100) return M68kFlow::Call;              // JSR, BSR
    if (op == 0x4E75 || op == 0x4E73 || op == 0x4E77 || op == 0x4E74) return M68kFlow::Return;  // RTS RTE RTR RTD
    if ((op & 0xFFC0) == 0x4EC0 || (op & 0xF000) == 0x6000 || (op & 0xF0F8) == 0x50C8) return M68kFlow::Jump;
    return M68kFlow::Plain;
}

}  // namespace vsl::core
