#pragma once

#include <cstdint>

namespace vsl::builtin {

class M68000;

// The 592-byte extended state block the frontend reads (vsl_get_cpu_ext_state): the processor, its
// stack pointers and MOVEC control registers (a bit per slot in use; the slot of a register is its
// MOVEC code's low bits, 9 on for the $8xx ones), and on the 68030 and 68040 the FPU's registers (each
// as sign and exponent, mantissa and a decimal text) and the 68030's MMU registers.
class CpuExtStateBlock {
public:
    // Writes the block (kCpuExtStateBytes) for this processor; returns its size.
    static int Write(const M68000& cpu, uint8_t* out);
};

}  // namespace vsl::builtin
