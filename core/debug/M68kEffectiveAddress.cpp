#include "core/debug/M68kEffectiveAddress.h"

#include <bit>

namespace vsl::core {

namespace {

enum class Use { Read = 1, Write = 2, ReadWrite = 3 };

struct Stream {
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    uint32_t pc = 0;
    size_t position = 2;  // just after the opcode word

    bool HasWords(size_t count) const { return position + 2 * count <= length; }
    uint16_t WordAt(size_t at) const { return uint16_t(bytes[at] << 8 | bytes[at + 1]); }
};

struct Ea {
    enum class Kind { Memory, NoMemory, Undecodable } kind = Kind::Undecodable;
    uint32_t address = 0;
};

Ea Memory(uint32_t address)
{
    return {Ea::Kind::Memory, address};
}

constexpr Ea kNoMemory{Ea::Kind::NoMemory, 0};
constexpr Ea kUndecodable{Ea::Kind::Undecodable, 0};

uint32_t SignExtend16(uint16_t value)
{
    return uint32_t(int32_t(int16_t(value)));
}

uint32_t BriefIndex(uint16_t extension, const M68kRegisters& regs)
{
    const unsigned number = (extension >> 12) & 7;
    const uint32_t value = (extension & 0x8000) ? regs.a[number] : regs.d[number];
    return (extension & 0x0800) ? value : SignExtend16(uint16_t(value));
}

uint32_t BriefDisplacement(uint16_t extension)
{
    return uint32_t(int32_t(int8_t(extension & 0xFF)));
}

Ea ResolveEa(unsigned mode, unsigned reg, unsigned size, const M68kRegisters& regs, Stream& stream)
{
    switch (mode) {
    case 0:
    case 1: return kNoMemory;
    case 2:
    case 3: return Memory(regs.a[reg]);
    case 4: return Memory(regs.a[reg] - ((reg == 7 && size == 1) ? 2 : size));
    case 5:
    case 6: {
        if (!stream.HasWords(1)) return kUndecodable;
        const uint16_t extension = stream.WordAt(stream.position);
        stream.position += 2;
        if (mode == 5) return Memory(regs.a[reg] + SignExtend16(extension));
        return Memory(regs.a[reg] + BriefDisplacement(extension) + BriefIndex(extension, regs));
    }
    default: break;
    }
    switch (reg) {
    case 0: {
        if (!stream.HasWords(1)) return kUndecodable;
        const uint16_t word = stream.WordAt(stream.position);
        stream.position += 2;
        return Memory(SignExtend16(word));
    }
    case 1: {
        if (!stream.HasWords(2)) return kUndecodable;
        const uint32_t address = uint32_t(stream.WordAt(stream.position)) << 16 | stream.WordAt(stream.position + 2);
        stream.position += 4;
        return Memory(address);
    }
    case 2:
    case 3: {
        if (!stream.HasWords(1)) return kUndecodable;
        const size_t at = stream.position;
        const uint16_t extension = stream.WordAt(at);
        stream.position += 2;
        const uint32_t base = stream.pc + uint32_t(at);
        if (reg == 2) return Memory(base + SignExtend16(extension));
        return Memory(base + BriefDisplacement(extension) + BriefIndex(extension, regs));
    }
    case 4:
        // The immediate is skipped unchecked; an operand after it then finds no bytes left.
        stream.position += size == 4 ? 4 : 2;
        return kNoMemory;
    default: return kUndecodable;
    }
}

void Emit(std::vector<M68kAccess>& accesses, const Ea& operand, unsigned size, Use use)
{
    if (operand.kind != Ea::Kind::Memory) return;
    accesses.push_back({operand.address, uint8_t(size), use != Use::Write, use != Use::Read});
}

void EmitStackPush(std::vector<M68kAccess>& accesses, const M68kRegisters& regs, unsigned size)
{
    accesses.push_back({regs.a[7] - size, uint8_t(size), false, true});
}

unsigned SizeOf(unsigned bits)
{
    return bits == 0 ? 1 : bits == 1 ? 2 : bits == 2 ? 4 : 0;
}

void DecodeMovem(uint16_t op, Stream& stream, const M68kRegisters& regs, std::vector<M68kAccess>& accesses)
{
    if (stream.length < 4) return;
    const uint16_t mask = stream.WordAt(2);
    stream.position = 4;
    const unsigned size = (op & 0x40) ? 4 : 2;
    const unsigned mode = (op >> 3) & 7, reg = op & 7;
    const Ea operand = ResolveEa(mode, reg, size, regs, stream);
    if (operand.kind != Ea::Kind::Memory) return;
    const unsigned count = unsigned(std::popcount(mask));
    const bool toRegisters = (op & 0x0400) != 0;
    uint32_t address = mode == 4 ? regs.a[reg] - count * size : operand.address;
    for (unsigned i = 0; i < count; ++i, address += size)
        accesses.push_back({address, uint8_t(size), toRegisters, !toRegisters});
}

}  // namespace

std::vector<M68kAccess> M68kEffectiveAddress::Decode(const uint8_t* bytes, size_t length, uint32_t pc,
                                                     const M68kRegisters& regs)
{
    std::vector<M68kAccess> accesses;
    if (bytes == nullptr || length < 2) return accesses;
    const uint16_t op = uint16_t(bytes[0] << 8 | bytes[1]);
    if (op > 0xEFFF) return accesses;
    Stream stream{bytes, length, pc, 2};
    const unsigned line = op >> 12, sizeBits = (op >> 6) & 3, mode = (op >> 3) & 7, reg = op & 7,
                   opmode = (op >> 6) & 7;
    const unsigned size = SizeOf(sizeBits);
    const auto ea = [&](unsigned operandSize) { return ResolveEa(mode, reg, operandSize, regs, stream); };

    switch (line) {
    case 0: {
        if ((op & 0xF138) == 0x0108) return accesses;  // MOVEP
        const Use bitUse = sizeBits == 0 ? Use::Read : Use::ReadWrite;
        if (op & 0x0100) {
            Emit(accesses, ea(1), 1, bitUse);
            return accesses;
        }
        if (((op >> 9) & 7) == 4) {
            if (length < 4) return accesses;
            stream.position = 4;
            Emit(accesses, ea(1), 1, bitUse);
            return accesses;
        }
        if (sizeBits == 3 || (mode == 7 && reg == 4)) return accesses;
        if (length < (size == 4 ? 6u : 4u)) return accesses;
        stream.position = size == 4 ? 6 : 4;
        Emit(accesses, ea(size), size, ((op >> 9) & 7) == 6 ? Use::Read : Use::ReadWrite);
        return accesses;
    }
    case 1:
    case 2:
    case 3: {
        const unsigned moveSize = line == 1 ? 1 : line == 2 ? 4 : 2;
        const Ea source = ea(moveSize);
        const Ea destination = ResolveEa((op >> 6) & 7, (op >> 9) & 7, moveSize, regs, stream);
        Emit(accesses, source, moveSize, Use::Read);
        Emit(accesses, destination, moveSize, Use::Write);
        return accesses;
    }
    case 4: {
        if ((op & 0xFFC0) == 0x4E80) {
            EmitStackPush(accesses, regs, 4);  // JSR
        } else if ((op & 0xFFC0) == 0x4EC0 || (op & 0xF1C0) == 0x41C0) {
            // JMP, LEA: an address, no access
        } else if ((op & 0xFFC0) == 0x4840) {
            if (mode != 0) EmitStackPush(accesses, regs, 4);  // PEA; SWAP has none
        } else if ((op & 0xFB80) == 0x4880) {
            DecodeMovem(op, stream, regs, accesses);
        } else if ((op & 0xFFC0) == 0x4AC0) {
            Emit(accesses, ea(1), 1, Use::ReadWrite);  // TAS
        } else if (sizeBits != 3) {
            switch (op & 0xFF00) {
            case 0x4000:
            case 0x4400:
            case 0x4600: Emit(accesses, ea(size), size, Use::ReadWrite); break;
            case 0x4200: Emit(accesses, ea(size), size, Use::Write); break;
            case 0x4A00: Emit(accesses, ea(size), size, Use::Read); break;
            default: break;
            }
        }
        return accesses;
    }
    case 5:
        if (sizeBits != 3) {
            Emit(accesses, ea(size), size, Use::ReadWrite);  // ADDQ, SUBQ
        } else if (mode != 1) {
            Emit(accesses, ea(1), 1, Use::Write);  // Scc; DBcc has none
        }
        return accesses;
    case 6:
        if ((op & 0x0F00) == 0x0100) EmitStackPush(accesses, regs, 4);  // BSR
        return accesses;
    case 7:
    case 10: return accesses;
    case 14:
        if (sizeBits == 3) Emit(accesses, ea(2), 2, Use::ReadWrite);
        return accesses;
    default: break;
    }

    // Lines 8, 9, 11, 12 and 13.
    if ((line == 8 || line == 12) && sizeBits == 3) {
        Emit(accesses, ea(2), 2, Use::Read);  // DIVU, DIVS, MULU, MULS
        return accesses;
    }
    if ((line == 9 || line == 11 || line == 13) && sizeBits == 3) {
        const unsigned addressSize = opmode == 7 ? 4 : 2;  // SUBA, CMPA, ADDA
        Emit(accesses, ea(addressSize), addressSize, Use::Read);
        return accesses;
    }
    if (opmode <= 2) {
        Emit(accesses, ea(size), size, Use::Read);
        return accesses;
    }
    if (line == 11) {
        if (mode == 1) {
            // CMPM (Ay)+,(Ax)+
            accesses.push_back({regs.a[reg], uint8_t(size), true, false});
            accesses.push_back({regs.a[(op >> 9) & 7], uint8_t(size), true, false});
        } else {
            Emit(accesses, ea(size), size, Use::ReadWrite);  // EOR
        }
        return accesses;
    }
    if (mode <= 1) return accesses;  // SBCD, SUBX, ABCD, ADDX, EXG
    Emit(accesses, ea(size), size, Use::ReadWrite);
    return accesses;
}

}  // namespace vsl::core
