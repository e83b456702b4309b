#include "core/debug/M68000CycleEstimate.h"

#include <bitset>

namespace vsl::core {

namespace m68k_detail {

int EaTime(int mode, int reg, bool isLong)
{
    const int extra = isLong ? 4 : 0;
    switch (mode) {
    case 0:
    case 1: return 0;
    case 2:
    case 3: return 4 + extra;
    case 4: return 6 + extra;
    case 5: return 8 + extra;
    case 6: return 10 + extra;
    default: break;
    }
    switch (reg) {
    case 0:  // abs.W
    case 2:  // d16(PC)
        return 8 + extra;
    case 1:  // abs.L
        return 12 + extra;
    case 3:  // d8(PC,Xn)
        return 10 + extra;
    case 4:  // #imm
        return 4 + extra;
    default: return 0;
    }
}

}  // namespace m68k_detail

namespace {

using m68k_detail::EaTime;

// The fields of an operation word every rule reads.
struct Op {
    uint16_t word;
    int mode, reg, size, opmode, reg2;
    bool isLong;

    explicit Op(uint16_t w)
        : word(w), mode((w >> 3) & 7), reg(w & 7), size((w >> 6) & 3), opmode((w >> 6) & 7), reg2((w >> 9) & 7),
          isLong(size == 2)
    {}
    int Ea() const { return EaTime(mode, reg, isLong); }
    int EaSized(bool longSize) const { return EaTime(mode, reg, longSize); }
    bool IsDn() const { return mode == 0; }
    bool IsImmediate() const { return mode == 7 && reg == 4; }
};

// One table for the control addressing modes of PEA, LEA, JMP and JSR: (An), d16(An), d8(An,Xn),
// abs.W, abs.L, d16(PC), d8(PC,Xn); -1 for any other mode.
int ControlTime(const Op& op, const int (&times)[7])
{
    switch (op.mode) {
    case 2: return times[0];
    case 5: return times[1];
    case 6: return times[2];
    case 7:
        switch (op.reg) {
        case 0: return times[3];
        case 1: return times[4];
        case 2: return times[5];
        case 3: return times[6];
        default: return -1;
        }
    default: return -1;
    }
}

// A read-modify-write on a data register or memory: ORI/ANDI/SUBI/ADDI/EORI, CLR/NEG/NOT, ADDQ/SUBQ, EOR.
int ReadModifyWrite(const Op& op, int dnWord, int dnLong, int memWord, int memLong)
{
    if (op.IsDn()) return op.isLong ? dnLong : dnWord;
    return op.Ea() + (op.isLong ? memLong : memWord);
}

// ADD/SUB/AND/OR <ea>,Dn and ADDA.L/SUBA.L.
int IntoRegister(const Op& op, bool longSize)
{
    if (!longSize) return op.EaSized(false) + 4;
    // A long operation takes two more cycles when its source is a register or immediate data.
    return op.EaSized(true) + (op.mode == 0 || op.mode == 1 || op.IsImmediate() ? 8 : 6);
}

int Group0(const Op& op)
{
    const uint16_t w = op.word;
    const int bitOp = op.size;  // 0 BTST, 1 BCHG, 2 BCLR, 3 BSET
    if ((w & 0xFF00) == 0x0800) {
        if (op.IsDn()) return bitOp == 0 ? 10 : bitOp == 2 ? 14 : 12;
        return op.EaSized(false) + (bitOp == 0 ? 8 : 12);
    }
    if (w & 0x0100) {
        if (op.IsDn()) return bitOp == 0 ? 6 : bitOp == 2 ? 10 : 8;
        return op.EaSized(false) + (bitOp == 0 ? 4 : 8);
    }
    if ((w & 0x0F00) == 0x0C00) {  // CMPI
        if (op.IsDn()) return op.isLong ? 14 : 8;
        return op.Ea() + (op.isLong ? 12 : 8);
    }
    if (op.reg2 == 7) return -1;
    return ReadModifyWrite(op, 8, 16, 12, 20);
}

int Move(const Op& op, bool longSize)
{
    // A predecrement destination costs a MOVE no more than (An): the decrement overlaps the fetch.
    const int destinationMode = (op.word >> 6) & 7;
    const int destinationTime = EaTime(destinationMode == 4 ? 2 : destinationMode, op.reg2, longSize);
    return EaTime(op.mode, op.reg, longSize) + destinationTime + 4;
}

int Group4(const Op& op, const uint16_t* words, int wordCount)
{
    const uint16_t w = op.word;
    switch (w) {
    case 0x4E71:  // NOP
        return 4;
    case 0x4E75:  // RTS
        return 16;
    case 0x4E70:  // RESET
        return 132;
    case 0x4E73:  // RTE
    case 0x4E77:  // RTR
        return 20;
    default: break;
    }
    if ((w & 0xFFF0) == 0x4E40) return 34;  // TRAP
    if ((w & 0xFFF8) == 0x4E50) return 16;  // LINK
    if ((w & 0xFFF8) == 0x4E58) return 12;  // UNLK
    if ((w & 0xFFF8) == 0x4840) return 4;   // SWAP
    if ((w & 0xFFB8) == 0x4880) return 4;   // EXT.W, EXT.L
    if ((w & 0xFF00) == 0x4A00) {           // TST; TAS and ILLEGAL count as TST
        if (op.IsDn()) return 4;
        return op.Ea() + 4;
    }
    const int high = w & 0xFF00;
    if (high == 0x4000 || high == 0x4200 || high == 0x4400 || high == 0x4600)  // NEGX, CLR, NEG, NOT
        return ReadModifyWrite(op, 4, 6, 8, 12);
    if ((w & 0xFFC0) == 0x4840) {  // PEA
        static constexpr int kPea[7] = {12, 16, 20, 16, 20, 16, 20};
        return ControlTime(op, kPea);
    }
    if ((w & 0xF1C0) == 0x41C0) {  // LEA
        static constexpr int kLea[7] = {4, 8, 12, 8, 12, 8, 12};
        return ControlTime(op, kLea);
    }
    if ((w & 0xFFC0) == 0x4EC0) {  // JMP
        static constexpr int kJmp[7] = {8, 10, 14, 10, 12, 10, 14};
        return ControlTime(op, kJmp);
    }
    if ((w & 0xFFC0) == 0x4E80) {  // JSR
        static constexpr int kJsr[7] = {16, 18, 22, 18, 20, 18, 22};
        return ControlTime(op, kJsr);
    }
    if ((w & 0xFB80) == 0x4880) {  // MOVEM (register mode 0 was EXT above)
        // Base times by mode: (An), (An)+, -(An), d16(An), d8(An,Xn), abs.W, abs.L, d16(PC), d8(PC,Xn);
        // then 4 cycles a word or 8 a long per register moved.
        static constexpr int kToRegisters[9] = {12, 12, -1, 16, 18, 16, 20, 16, 18};
        static constexpr int kToMemory[9] = {8, -1, 8, 12, 14, 12, 16, -1, -1};
        const bool toRegisters = (w & 0x0400) != 0;
        const int index = op.mode < 7 ? op.mode - 2 : op.reg <= 3 ? 5 + op.reg : -1;
        if (index < 0 || index > 8) return -1;
        const int base = toRegisters ? kToRegisters[index] : kToMemory[index];
        if (base < 0) return -1;
        const int count = wordCount >= 2 ? static_cast<int>(std::bitset<16>(words[1]).count()) : 0;
        return base + count * ((w & 0x0040) != 0 ? 8 : 4);
    }
    if ((w & 0xF1C0) == 0x4180) return op.EaSized(false) + 10;  // CHK
    return -1;                                                  // NBCD, STOP, TRAPV, MOVE USP and the rest
}

int Group5(const Op& op, bool branchTaken)
{
    if ((op.word & 0x00F8) == 0x00C8) return branchTaken ? 10 : 12;  // DBcc
    if (op.size == 3) return op.IsDn() ? 4 : op.EaSized(false) + 8;  // Scc
    if (op.mode == 1) return 8;                                      // ADDQ/SUBQ to An
    return ReadModifyWrite(op, 4, 8, 8, 12);
}

int Group6(const Op& op, bool branchTaken)
{
    const int condition = (op.word >> 8) & 0xF;
    if (condition == 1) return 18;  // BSR
    if (condition == 0 || branchTaken) return 10;
    return (op.word & 0xFF) != 0 ? 8 : 12;
}

// OR/AND (groups 8 and 12) and ADD/SUB (groups 9 and 13) in their register and memory forms.
int Arithmetic(const Op& op)
{
    if (op.opmode >= 4) return op.Ea() + (op.isLong ? 12 : 8);  // Dn is the source, memory the destination
    return IntoRegister(op, op.opmode == 2);
}

int Group8Or12(const Op& op)
{
    const uint16_t w = op.word;
    const bool mul = (w & 0xF000) == 0xC000;
    if ((w & 0xF1C0) == 0x80C0) return op.EaSized(false) + 140;  // DIVU
    if ((w & 0xF1C0) == 0x81C0) return op.EaSized(false) + 158;  // DIVS
    if (mul && ((w & 0xF1C0) == 0xC0C0 || (w & 0xF1C0) == 0xC1C0)) return op.EaSized(false) + 70;
    if (mul) {
        const uint16_t exg = w & 0xF1F8;
        if (exg == 0xC140 || exg == 0xC148 || exg == 0xC188) return 6;
    }
    if ((w & 0xF1F0) == 0x8100 || (w & 0xF1F0) == 0xC100) return 6;  // SBCD, ABCD
    return Arithmetic(op);
}

int Group9Or13(const Op& op)
{
    const uint16_t w = op.word;
    if ((w & 0x0130) == 0x0100 && op.size != 3) {  // SUBX, ADDX
        if (w & 0x0008) return op.isLong ? 30 : 18;
        return op.isLong ? 8 : 4;
    }
    if (op.opmode == 3) return op.EaSized(false) + 8;   // SUBA.W, ADDA.W
    if (op.opmode == 7) return IntoRegister(op, true);  // SUBA.L, ADDA.L
    return Arithmetic(op);
}

int Group11(const Op& op)
{
    if (op.opmode == 3 || op.opmode == 7) return EaTime(op.mode, op.reg, op.opmode == 7) + 6;  // CMPA
    if ((op.word & 0xF138) == 0xB108) return op.isLong ? 20 : 12;                              // CMPM
    if (op.opmode >= 4) return ReadModifyWrite(op, 4, 8, 8, 12);                               // EOR
    return op.Ea() + (op.isLong ? 6 : 4);                                                      // CMP
}

int Group14(const Op& op, const uint32_t* dataRegs)
{
    if (op.size == 3) return op.EaSized(false) + 8;  // memory shift or rotate
    const int base = 6 + (op.isLong ? 2 : 0);
    if (op.word & 0x0020) {
        if (dataRegs == nullptr) return -1;
        return base + 2 * static_cast<int>(dataRegs[op.reg2] % 64);
    }
    const int count = op.reg2 == 0 ? 8 : op.reg2;
    return base + 2 * count;
}

}  // namespace

int EstimateM68000Cycles(const uint16_t* words, int wordCount, bool branchTaken, const uint32_t* dataRegs)
{
    if (words == nullptr || wordCount <= 0) return -1;
    const Op op(words[0]);
    switch (op.word >> 12) {
    case 0: return Group0(op);
    case 1:
    case 3: return Move(op, false);
    case 2: return Move(op, true);
    case 4: return Group4(op, words, wordCount);
    case 5: return Group5(op, branchTaken);
    case 6: return Group6(op, branchTaken);
    case 7: return 4;  // MOVEQ
    case 8:
    case 12: return Group8Or12(op);
    case 9:
    case 13: return Group9Or13(op);
    case 11: return Group11(op);
    case 14: return Group14(op, dataRegs);
    default: return -1;  // line A and line F
    }
}

}  // namespace vsl::core
