#pragma once
// The nominal execution time of one 68000 instruction, in CPU clock cycles with no wait states, worked
// out from its opcode words. The CPU trace times each instruction in colour clocks of the beam, so
// its measured time includes every wait for the chip bus; set beside this estimate (two CPU cycles
// per colour clock) it tells the instruction's own work from the time the bus made it wait.
//
// The estimate follows the 68000's published instruction timing tables where they are unambiguous,
// and simplifies where the time depends on data: MULU/MULS and DIVU/DIVS count their worst case; the
// bit operations on a data register count the time of a bit above 15; Scc and DBcc do not tell a true
// condition from a false one or an expired counter. Instructions it does not model give -1.
//
// Pure functions; any thread.

#include <cstdint>

namespace vsl::core {

// words: the operation word then its extension words, wordCount of them (at least 1).
// branchTaken: the next instruction executed was not the one after this (Bcc, DBcc).
// dataRegs: D0-D7 before the instruction, or null (a shift by a register count then gives -1).
int EstimateM68000Cycles(const uint16_t* words, int wordCount, bool branchTaken, const uint32_t* dataRegs);

namespace m68k_detail {
// The effective-address calculation time of one operand (mode and register fields of the opcode).
int EaTime(int mode, int reg, bool isLong);
}  // namespace m68k_detail

}  // namespace vsl::core
