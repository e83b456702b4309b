#pragma once
// One-line assembler for the MC68000, the inverse of M68kDisassembler: it finds the encoding whose
// disassembly says what the line says, so the two always agree on every instruction and operand form.
//
// Syntax (Motorola, case-insensitive, as the debugger's CPU window and m68k-linux-gnu-as take it):
// - numbers in hexadecimal with "$" or "0x", else decimal, optionally negative;
// - Dn, An, SP (A7), FP (A6), (An), (An)+, -(An), d(An) or (d,An), d(An,Xn.W/.L) or (d,An,Xn),
//   d(PC) or (d,PC) with d the displacement, d(PC,Xn), $1234.W / $1234.L / $1234 (short when the
//   value fits a sign-extended word), #immediate, register lists like D0-D3/A0/A6, SR, CCR, USP;
// - branch and DBcc targets are absolute addresses; BRA/Bcc/BSR without a size take the word form;
// - a missing size means .W where the instruction has one; like the GNU assembler, MOVE.L #n,Dn
//   becomes MOVEQ for -128..127, ADD/SUB #1..8 become ADDQ/SUBQ, an immediate source makes
//   ADDI/SUBI/CMPI/ANDI/ORI/EORI, an address register destination ADDA/SUBA/CMPA/MOVEA, and
//   CMP (Ay)+,(Ax)+ is CMPM. DBRA is DBF, BHS/BLO are BCC/BCS; EXG An,Dn is EXG Dn,An.
//
// Told the CPU is a 68020, it also takes the 68020's instructions (EXTB.L, LINK.L, RTD, BKPT, TRAPcc,
// Bcc.L, PACK/UNPK, CHK.L, MOVE CCR, bit fields as "BFEXTU D1{4:8},D0" or "{#4:#8}", MULx.L and
// DIVx.L/DIVxL.L with register pairs "D2:D0", CAS, CAS2 "D0:D1,D2:D3,(A0):(A1)", CHK2/CMP2, MOVES,
// MOVEC with SFC, DFC, CACR, USP, VBR, CAAR, MSP and ISP) and its addressing modes: scaled indexes
// "(d,An,Xn.L*4)", base and outer displacements of each size, suppressed registers (ZPC, ZAn, no base)
// and memory indirection, "([bd,An,Xn*4],od)" / "([bd,An],Xn*4,od)", written as the GNU assembler
// takes them or as the disassembler prints them ("$1234.W" sizes a displacement); like the GNU
// assembler it takes the brief form where the displacement fits it.
// Told it is a 68000, a line only a 68020 has is refused as kNeeds68020 and nothing is written.
//
// Thread-safe; the first call builds a table of all opcodes once per CPU (a few milliseconds).

#include "amigacore/disasm/M68kDisassembler.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace vsl::builtin {

class M68kAssembler {
public:
    static constexpr size_t kMaxLine = 255;
    // Results besides a word count.
    static constexpr int kTooLong = -1;     // a line over kMaxLine, or an instruction over maxWords
    static constexpr int kSyntaxError = 0;  // the line is not an instruction this assembler knows
    static constexpr int kNeeds68020 = -4;  // an instruction of the 68020, the CPU is a 68000

    // Assembles the line as placed at `address` into words (their values; the guest stores them
    // big-endian); the number of words (1 to 5), kTooLong or kSyntaxError.
    static int Assemble(const std::string& line, uint32_t address, uint16_t* words, int maxWords,
                        M68kDisassembler::Cpu cpu = M68kDisassembler::Cpu::MC68000);

private:
    static int AssembleFor(const std::string& line, uint32_t address, uint16_t* words, int maxWords,
                           M68kDisassembler::Cpu cpu);
};

}  // namespace vsl::builtin
