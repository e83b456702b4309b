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
// Told the CPU is a 68030 or 68040, it takes their FPU's instructions as m68k-linux-gnu-as -m68030 /
// -m68040 does: the general operations "FADD.X FP1,FP0", "FMUL.D (A0),FP2", "FABS.X FP3" (one register
// for both), "FSINCOS.X FP0,FP1:FP2" (cosine, sine), FTST, FMOVE in and out in every format ("FMOVE.P
// FP0,(A0){#5}" or "{D2}" for packed decimal's k-factor), FMOVE/FMOVEM.L of FPCR, FPSR and FPIAR,
// FMOVEM.X of "FP2-FP7" or a data register, FMOVECR.X #n,FPn, FScc, FBcc (.W unless the target is
// further), FDBcc, FTRAPcc, FNOP, FSAVE and FRESTORE; the 68040 also its FSxxx and FDxxx
// forms. An FPU immediate of the integer formats is a number; of the others the bits of its memory
// format in hexadecimal ("#$3FF8000000000000", as the disassembler prints it, or 0x...), or a decimal
// number after "0r" for single, double and extended ("#0r1.5"). The 68030's MMU instructions: PMOVE and
// PMOVEFD of TC, SRP, CRP, TT0, TT1 and PSR (MMUSR), PFLUSHA, "PFLUSH fc,#mask[,<ea>]", PLOADR/PLOADW,
// "PTESTR fc,<ea>,#level[,An]" with fc SFC, DFC, Dn or #n. The 68040's: MOVE16 in its five forms,
// CINVL/P/A and CPUSHL/P/A of NC, DC, IC or BC, PFLUSH, PFLUSHN, PFLUSHA(N), PTESTR and PTESTW of (An),
// and MOVEC with TC, ITT0/1, DTT0/1, MMUSR, URP and SRP (the 68040 has no CAAR). A CPU that lacks such
// a line refuses it with the reason: kNeedsFpu, kNeeds68030 or kNeeds68040, nothing written.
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
    static constexpr int kNeedsFpu = -5;    // an FPU instruction, the CPU (a 68000 or 68020) has no FPU
    static constexpr int kNeeds68030 = -6;  // one of the 68030's MMU instructions, the CPU is another
    static constexpr int kNeeds68040 = -7;  // an instruction only the 68040 has

    // Assembles the line as placed at `address` into words (their values; the guest stores them
    // big-endian); the number of words (1 to 11), kTooLong, kSyntaxError or a reason the CPU lacks it.
    static int Assemble(const std::string& line, uint32_t address, uint16_t* words, int maxWords,
                        M68kDisassembler::Cpu cpu = M68kDisassembler::Cpu::MC68000);

private:
    static int AssembleFor(const std::string& line, uint32_t address, uint16_t* words, int maxWords,
                           M68kDisassembler::Cpu cpu);
};

}  // namespace vsl::builtin
