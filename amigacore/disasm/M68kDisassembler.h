#pragma once
// Disassembler for the MC68000 and the MC68020 (68EC020) instruction sets. Told the CPU is a 68000, it
// knows no 68010+ encoding (those come out as DC.W); told it is a 68020, it also decodes the 68010's and
// 68020's instructions (MOVEC, MOVES, RTD, BKPT, bit fields, 32-bit multiply and divide, CAS/CAS2,
// CHK2/CMP2, PACK/UNPK, EXTB, LINK.L, TRAPcc, Bcc.L) and addressing modes. CALLM and RTM, which the
// 68EC020 does not have, and coprocessor (line F) instructions stay DC.W.
//
// Text conventions, which the frontend's debugger parses:
// - upper-case mnemonics with a size suffix where the instruction has one (MOVE.L, BNE.B, DIVU.W);
// - hexadecimal numbers with "$"; immediates as "#$12" / "#$1234" / "#$12345678" by operand size;
// - d16(An) as "(A0,$0010)", d8(An,Xn) as "(A0,D1.W,$10)", absolute short as "$1234.W" and absolute
//   long as "$00FC0000";
// - PC-relative operands and branch displacements carry their resolved address as an annotation:
//   "(PC,$0010) == $00FC0124", "BNE.B #$FE == $00001000", "DBF D0,#$FFFC == $00002FFE";
// - undecodable words are "DC.W $A000" with a length of 2;
// - given the live registers, memory operands carry their effective address and the value there:
//   "MOVE.L (A0) == $00C01234 [0000ABCD],D0" (address only for LEA, PEA, JMP, JSR and MOVEM); an
//   absolute operand, whose address is already in the text, gets just the value: "$00DFF006 [1234]".
// 68020 notation:
// - a scaled index as "D1.L*4": "(A0,D1.L*4,$10)" is the brief extension word;
// - the full extension word writes its displacements with their size, a null one not at all, and a
//   suppressed base or index register not at all: "(A0,D1.L*4,$1234.W)", "(D1.W,$12345678.L)",
//   memory indirect with the index before ("([A0,D1.L*4,$1234.W],$0010.W)") or after the fetch
//   ("([A0,$1234.W],D1.L*4)"); a suppressed PC is "ZPC"; where nothing else would be left to tell the
//   form apart from a plain (An), the suppressed index shows as "ZD0": "(A0,ZD0)";
// - bit fields as "BFEXTU D1{4:8},D0", "BFINS D0,(A0){D2:32}" (a width of 0 in the word is 32);
// - register pairs as "MULU.L D1,D2:D0", "DIVU.L D1,D2:D0" (64/32), "DIVUL.L D1,D2:D0" (32/32 with a
//   remainder), "CAS2.L D0:D1,D2:D3,(A0):(A1)"; branch displacements of 32 bits as "BRA.L #$00000100".
//
// Stateless and thread-safe; memory is read through the caller's callback.

#include <cstdint>
#include <functional>
#include <string>

namespace vsl::builtin {

enum class M68000Model : uint8_t;

class M68kDisassembler {
public:
    // Reads the big-endian word at a (24-bit wrapped) address.
    using WordReader = std::function<uint16_t(uint32_t address)>;

    struct Result {
        std::string text;
        uint32_t length = 2;  // bytes, 2 to 10 on the 68000, up to 22 on the 68020
    };

    // The 68030 and 68040 read as the 68020 does, with their FPU's instructions (and the 68040's MOVE16)
    // besides: "FADD.X FP1,FP0", "FMOVE.D FP0,(A0)", "FMOVEM.X FP2-FP7,-(A7)", "FMOVE.L D0,FPCR",
    // "FMOVECR.X #$00,FP0", "FBGT.W #$0008 == $0000002A", "FDBNE D2,#$000E == ...", "FSEQ D3".
    enum class Cpu : uint8_t { MC68000, MC68020, MC68030, MC68040 };

    // Registers for the live annotations; a[7] is the active stack pointer.
    struct Registers {
        uint32_t d[8];
        uint32_t a[8];
    };

    // live may be null: no annotations beyond the static ones.
    static Result Disassemble(uint32_t address, const WordReader& read, const Registers* live = nullptr,
                              Cpu cpu = Cpu::MC68000);
    // The instruction set of a CPU model (the 68EC020 has the 68020's).
    static Cpu CpuOf(M68000Model model);

    // "4E75" / "4EB9 00FC 0000": the instruction's words as upper-case hex, separated by blanks.
    static std::string HexWords(uint32_t address, uint32_t length, const WordReader& read);
};

}  // namespace vsl::builtin
