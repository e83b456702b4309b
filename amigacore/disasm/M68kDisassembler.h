#pragma once
// Disassembler for the MC68000 instruction set (no 68010+ encodings: those come out as DC.W).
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
//
// Stateless and thread-safe; memory is read through the caller's callback.

#include <cstdint>
#include <functional>
#include <string>

namespace vsl::builtin {

class M68kDisassembler {
public:
    // Reads the big-endian word at a (24-bit wrapped) address.
    using WordReader = std::function<uint16_t(uint32_t address)>;

    struct Result {
        std::string text;
        uint32_t length = 2;  // bytes, 2 to 10
    };

    // Registers for the live annotations; a[7] is the active stack pointer.
    struct Registers {
        uint32_t d[8];
        uint32_t a[8];
    };

    // live may be null: no annotations beyond the static ones.
    static Result Disassemble(uint32_t address, const WordReader& read, const Registers* live = nullptr);

    // "4E75" / "4EB9 00FC 0000": the instruction's words as upper-case hex, separated by blanks.
    static std::string HexWords(uint32_t address, uint32_t length, const WordReader& read);
};

}  // namespace vsl::builtin
