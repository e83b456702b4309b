#include "amigacore/disasm/M68kDisassembler.h"

#include <cstdio>

namespace vsl::builtin {

namespace {

constexpr const char* kConditionNames[16] = {"T",  "F",  "HI", "LS", "CC", "CS", "NE", "EQ",
                                             "VC", "VS", "PL", "MI", "GE", "LT", "GT", "LE"};
constexpr char kSizeLetter[3] = {'B', 'W', 'L'};
// kAddressOnly: an operand whose address is used but whose contents are not read (LEA, JMP, MOVEM).
enum Size { kByte = 0, kWord = 1, kLong = 2, kAddressOnly = 3 };

// Effective-address classes as masks over the twelve modes, in encoding order: Dn, An, (An), (An)+,
// -(An), d16(An), d8(An,Xn), abs.W, abs.L, d16(PC), d8(PC,Xn), #imm.
enum : uint16_t {
    kDn = 1 << 0,
    kAn = 1 << 1,
    kInd = 1 << 2,
    kPost = 1 << 3,
    kPre = 1 << 4,
    kDisp = 1 << 5,
    kIdx = 1 << 6,
    kAbsW = 1 << 7,
    kAbsL = 1 << 8,
    kPcDisp = 1 << 9,
    kPcIdx = 1 << 10,
    kImm = 1 << 11,
    kAll = 0x0FFF,
    kData = kAll & ~kAn,
    kAlterable = kDn | kAn | kInd | kPost | kPre | kDisp | kIdx | kAbsW | kAbsL,
    kDataAlt = kAlterable & ~kAn,
    kMemAlt = kDataAlt & ~kDn,
    kControl = kInd | kDisp | kIdx | kAbsW | kAbsL | kPcDisp | kPcIdx,
    kCtrlAlt = kControl & kAlterable,
};

std::string Hex(uint32_t value, int digits)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "$%0*X", digits, value);
    return buffer;
}

std::string Target(uint32_t target)
{
    return " == " + Hex(target, 8);
}

class Decoder {
public:
    Decoder(uint32_t address, const M68kDisassembler::WordReader& read, const M68kDisassembler::Registers* live)
        : start_(address), pc_(address + 2), read_(read), live_(live), op_(read(address))
    {}

    M68kDisassembler::Result Run()
    {
        std::string text = Decode();
        if (text.empty()) {
            return {"DC.W " + Hex(op_, 4), 2};
        }
        return {text, pc_ - start_};
    }

private:
    uint16_t Next()
    {
        uint16_t word = read_(pc_);
        pc_ += 2;
        return word;
    }

    static bool Allowed(int mode, int reg, uint16_t classes)
    {
        int index = mode < 7 ? mode : (reg <= 4 ? 7 + reg : -1);
        return index >= 0 && (classes & (1u << index)) != 0;
    }
    bool AllowedField(int field, uint16_t classes) const { return Allowed((field >> 3) & 7, field & 7, classes); }

    // Formats the operand and takes its extension words; the mode must have been checked.
    std::string Operand(int mode, int reg, int size)
    {
        const std::string an = "A" + std::to_string(reg);
        const uint32_t areg = live_ ? live_->a[reg] : 0;
        switch (mode) {
        case 0: return "D" + std::to_string(reg);
        case 1: return an;
        case 2: return "(" + an + ")" + Live(areg, size);
        case 3: return "(" + an + ")+" + Live(areg, size);
        case 4: return "-(" + an + ")" + Live(areg - StepOf(size, reg), size);
        case 5: {
            const uint16_t displacement = Next();
            return "(" + an + "," + Hex(displacement, 4) + ")" + Live(areg + SignExtend16(displacement), size);
        }
        case 6: {
            const uint16_t extension = Next();
            return "(" + an + "," + IndexPart(extension) + ")" + Live(areg + IndexOffset(extension), size);
        }
        default: break;
        }
        switch (reg) {
        case 0: {
            const uint16_t word = Next();
            return Hex(word, 4) + ".W" + LiveValue(SignExtend16(word), size);
        }
        case 1: {
            const uint32_t high = Next();
            const uint32_t absolute = (high << 16) | Next();
            return Hex(absolute, 8) + LiveValue(absolute, size);
        }
        case 2: {
            const uint32_t base = pc_;
            const uint16_t displacement = Next();
            const uint32_t target = base + SignExtend16(displacement);
            return "(PC," + Hex(displacement, 4) + ")" + Target(target) + LiveValue(target, size);
        }
        case 3: {
            const uint32_t base = pc_;
            const uint16_t extension = Next();
            return "(PC," + IndexPart(extension) + ")" + Live(base + IndexOffset(extension), size);
        }
        default: return Immediate(size);
        }
    }

    static uint32_t SignExtend16(uint16_t value) { return static_cast<uint32_t>(static_cast<int16_t>(value)); }

    // A byte access through A7 moves the stack pointer by two; MOVEM shows the register itself.
    static uint32_t StepOf(int size, int reg)
    {
        if (size == kAddressOnly) return 0;
        if (size == kByte) return reg == 7 ? 2 : 1;
        return size == kLong ? 4 : 2;
    }

    uint32_t IndexOffset(uint16_t extension) const
    {
        if (!live_) return 0;
        const int index = (extension >> 12) & 7;
        uint32_t value = (extension & 0x8000) ? live_->a[index] : live_->d[index];
        if (!(extension & 0x0800)) value = SignExtend16(static_cast<uint16_t>(value));
        return value + static_cast<uint32_t>(static_cast<int8_t>(extension & 0xFF));
    }

    // " == $address [value]" for a memory operand, when live registers are known.
    std::string Live(uint32_t address, int size) const
    {
        if (!live_) return "";
        return Target(address & 0xFFFFFF) + LiveValue(address, size);
    }

    std::string LiveValue(uint32_t address, int size) const
    {
        if (!live_ || size == kAddressOnly) return "";
        address &= 0xFFFFFF;
        const uint16_t word = read_(address & ~1u);
        uint32_t value = 0;
        int digits = 2;
        if (size == kByte) {
            value = (address & 1) ? (word & 0xFF) : (word >> 8);
        } else if (size == kWord) {
            value = word;
            digits = 4;
        } else {
            value = (static_cast<uint32_t>(word) << 16) | read_((address + 2) & ~1u);
            digits = 8;
        }
        return " [" + Hex(value, digits).substr(1) + "]";
    }
    std::string OperandField(int field, int size) { return Operand((field >> 3) & 7, field & 7, size); }

    static std::string IndexPart(uint16_t extension)
    {
        std::string text = (extension & 0x8000) ? "A" : "D";
        text += std::to_string((extension >> 12) & 7);
        text += (extension & 0x0800) ? ".L," : ".W,";
        return text + Hex(extension & 0xFF, 2);
    }

    std::string Immediate(int size)
    {
        if (size == kLong) {
            uint32_t high = Next();
            return "#" + Hex((high << 16) | Next(), 8);
        }
        uint16_t word = Next();
        return size == kByte ? "#" + Hex(word & 0xFF, 2) : "#" + Hex(word, 4);
    }

    static std::string Sized(const char* name, int size) { return std::string(name) + "." + kSizeLetter[size]; }

    static std::string RegisterList(uint16_t mask)
    {
        std::string text;
        for (int group = 0; group < 2; ++group) {
            const char prefix = group == 0 ? 'D' : 'A';
            for (int i = 0; i < 8; ++i) {
                if (!(mask & (1u << (group * 8 + i)))) continue;
                int last = i;
                while (last + 1 < 8 && (mask & (1u << (group * 8 + last + 1)))) ++last;
                if (!text.empty()) text += "/";
                text += prefix + std::to_string(i);
                if (last > i) text += std::string("-") + prefix + std::to_string(last);
                i = last;
            }
        }
        return text;
    }

    std::string Decode()
    {
        switch (op_ >> 12) {
        case 0x0: return Line0();
        case 0x1: return Move(kByte);
        case 0x2: return Move(kLong);
        case 0x3: return Move(kWord);
        case 0x4: return Line4();
        case 0x5: return Line5();
        case 0x6: return Branch();
        case 0x7: return (op_ & 0x0100) ? "" : "MOVEQ #" + Hex(op_ & 0xFF, 2) + ",D" + std::to_string((op_ >> 9) & 7);
        case 0x8: return Logical("OR", "DIVU.W", "DIVS.W", "SBCD");
        case 0x9: return Arithmetic("SUB");
        case 0xB: return Compare();
        case 0xC: return LineC();
        case 0xD: return Arithmetic("ADD");
        case 0xE: return Shift();
        default: return "";  // line A and line F
        }
    }

    std::string Line0()
    {
        const int ea = op_ & 0x3F;
        const int type = (op_ >> 6) & 3;
        static constexpr const char* kBitNames[4] = {"BTST", "BCHG", "BCLR", "BSET"};
        if (op_ & 0x0100) {
            const int dataReg = (op_ >> 9) & 7;
            if (((ea >> 3) & 7) == 1) {
                const std::string size = (type & 1) ? ".L" : ".W";
                const std::string memory = "(A" + std::to_string(ea & 7) + "," + Hex(Next(), 4) + ")";
                const std::string reg = "D" + std::to_string(dataReg);
                return type < 2 ? "MOVEP" + size + " " + memory + "," + reg : "MOVEP" + size + " " + reg + "," + memory;
            }
            if (!AllowedField(ea, type == 0 ? kData : kDataAlt)) return "";
            return std::string(kBitNames[type]) + " D" + std::to_string(dataReg) + "," + OperandField(ea, kByte);
        }
        const int which = (op_ >> 9) & 7;
        if (which == 4) {
            if (!AllowedField(ea, type == 0 ? (kData & ~kImm) : kDataAlt)) return "";
            const std::string bit = "#" + Hex(Next() & 0xFF, 2);
            return std::string(kBitNames[type]) + " " + bit + "," + OperandField(ea, kByte);
        }
        static constexpr const char* kImmediateNames[8] = {"ORI", "ANDI", "SUBI", "ADDI", "", "EORI", "CMPI", ""};
        const char* name = kImmediateNames[which];
        if (name[0] == 0 || type == 3) return "";
        if (ea == 0x3C && (which == 0 || which == 1 || which == 5) && type < 2) {
            return Sized(name, type) + " " + Immediate(type) + (type == kByte ? ",CCR" : ",SR");
        }
        if (!AllowedField(ea, kDataAlt)) return "";
        std::string source = Immediate(type);
        return Sized(name, type) + " " + source + "," + OperandField(ea, type);
    }

    std::string Move(int size)
    {
        const int source = op_ & 0x3F;
        const int destMode = (op_ >> 6) & 7;
        const int destReg = (op_ >> 9) & 7;
        if (!AllowedField(source, size == kByte ? kAll & ~kAn : kAll)) return "";
        if (destMode == 1) {
            if (size == kByte) return "";
            std::string text = Sized("MOVEA", size) + " " + OperandField(source, size);
            return text + ",A" + std::to_string(destReg);
        }
        if (!Allowed(destMode, destReg, kDataAlt)) return "";
        std::string text = Sized("MOVE", size) + " " + OperandField(source, size);
        return text + "," + Operand(destMode, destReg, size);
    }

    std::string Line4()
    {
        const int ea = op_ & 0x3F;
        const int mode = (ea >> 3) & 7;
        const int reg = ea & 7;
        const int type = (op_ >> 6) & 3;
        const std::string regText = std::to_string((op_ >> 9) & 7);
        if ((op_ & 0x01C0) == 0x01C0) {
            if (!AllowedField(ea, kControl)) return "";
            return "LEA " + OperandField(ea, kAddressOnly) + ",A" + regText;
        }
        if ((op_ & 0x01C0) == 0x0180) {
            if (!AllowedField(ea, kData)) return "";
            return "CHK.W " + OperandField(ea, kWord) + ",D" + regText;
        }
        if (op_ & 0x0100) return "";
        switch ((op_ >> 8) & 0xF) {
        case 0x0:
            if (!AllowedField(ea, kDataAlt)) return "";
            return type == 3 ? "MOVE.W SR," + OperandField(ea, kWord)
                             : Sized("NEGX", type) + " " + OperandField(ea, type);
        case 0x2:
            if (type == 3 || !AllowedField(ea, kDataAlt)) return "";
            return Sized("CLR", type) + " " + OperandField(ea, type);
        case 0x4:
            if (type == 3) return AllowedField(ea, kData) ? "MOVE.W " + OperandField(ea, kWord) + ",CCR" : "";
            return AllowedField(ea, kDataAlt) ? Sized("NEG", type) + " " + OperandField(ea, type) : "";
        case 0x6:
            if (type == 3) return AllowedField(ea, kData) ? "MOVE.W " + OperandField(ea, kWord) + ",SR" : "";
            return AllowedField(ea, kDataAlt) ? Sized("NOT", type) + " " + OperandField(ea, type) : "";
        case 0x8:
            if (type == 0) return AllowedField(ea, kDataAlt) ? "NBCD " + OperandField(ea, kByte) : "";
            if (type == 1) {
                if (mode == 0) return "SWAP D" + std::to_string(reg);
                return AllowedField(ea, kControl) ? "PEA " + OperandField(ea, kAddressOnly) : "";
            }
            if (mode == 0) return std::string(type == 2 ? "EXT.W" : "EXT.L") + " D" + std::to_string(reg);
            return Movem(false);
        case 0xA:
            if (op_ == 0x4AFC) return "ILLEGAL";
            if (type == 3) return AllowedField(ea, kDataAlt) ? "TAS " + OperandField(ea, kByte) : "";
            return AllowedField(ea, kDataAlt) ? Sized("TST", type) + " " + OperandField(ea, type) : "";
        case 0xC: return type >= 2 ? Movem(true) : "";
        case 0xE: return Line4E(ea, type);
        default: return "";
        }
    }

    std::string Movem(bool toRegisters)
    {
        const int ea = op_ & 0x3F;
        const int size = (op_ & 0x40) ? kLong : kWord;
        if (!AllowedField(ea, toRegisters ? (kControl | kPost) : (kCtrlAlt | kPre))) return "";
        uint16_t mask = Next();
        if (((ea >> 3) & 7) == 4) {
            // Pre-decrement lists are stored with A7 in bit 0.
            uint16_t reversed = 0;
            for (int i = 0; i < 16; ++i) {
                if (mask & (1u << i)) reversed |= static_cast<uint16_t>(1u << (15 - i));
            }
            mask = reversed;
        }
        const std::string list = mask == 0 ? "#" + Hex(0, 4) : RegisterList(mask);
        const std::string memory = OperandField(ea, kAddressOnly);
        return Sized("MOVEM", size) + " " + (toRegisters ? memory + "," + list : list + "," + memory);
    }

    std::string Line4E(int ea, int type)
    {
        const std::string reg = std::to_string(op_ & 7);
        if (type == 2 || type == 3) {
            if (!AllowedField(ea, kControl)) return "";
            return std::string(type == 2 ? "JSR " : "JMP ") + OperandField(ea, kAddressOnly);
        }
        if (type != 1) return "";
        switch ((op_ >> 3) & 7) {
        case 0:
        case 1: return "TRAP #" + std::to_string(op_ & 0xF);
        case 2: return "LINK.W A" + reg + ",#" + Hex(Next(), 4);
        case 3: return "UNLK A" + reg;
        case 4: return "MOVE.L A" + reg + ",USP";
        case 5: return "MOVE.L USP,A" + reg;
        default: break;
        }
        switch (op_) {
        case 0x4E70: return "RESET";
        case 0x4E71: return "NOP";
        case 0x4E72: return "STOP #" + Hex(Next(), 4);
        case 0x4E73: return "RTE";
        case 0x4E75: return "RTS";
        case 0x4E76: return "TRAPV";
        case 0x4E77: return "RTR";
        default: return "";
        }
    }

    std::string Line5()
    {
        const int ea = op_ & 0x3F;
        const int size = (op_ >> 6) & 3;
        if (size == 3) {
            const std::string condition = kConditionNames[(op_ >> 8) & 0xF];
            if (((ea >> 3) & 7) == 1) {
                const uint16_t displacement = Next();
                return "DB" + condition + " D" + std::to_string(ea & 7) + ",#" + Hex(displacement, 4) +
                       Target(start_ + 2 + static_cast<uint32_t>(static_cast<int16_t>(displacement)));
            }
            return AllowedField(ea, kDataAlt) ? "S" + condition + " " + OperandField(ea, kByte) : "";
        }
        if (!AllowedField(ea, size == kByte ? kDataAlt : kAlterable)) return "";
        const int quick = ((op_ >> 9) & 7) == 0 ? 8 : (op_ >> 9) & 7;
        return Sized((op_ & 0x0100) ? "SUBQ" : "ADDQ", size) + " #" + std::to_string(quick) + "," +
               OperandField(ea, size);
    }

    std::string Branch()
    {
        const int condition = (op_ >> 8) & 0xF;
        const std::string name = condition == 0   ? "BRA"
                                 : condition == 1 ? "BSR"
                                                  : std::string("B") + kConditionNames[condition];
        if ((op_ & 0xFF) == 0) {
            const uint16_t displacement = Next();
            return name + ".W #" + Hex(displacement, 4) +
                   Target(start_ + 2 + static_cast<uint32_t>(static_cast<int16_t>(displacement)));
        }
        const uint8_t displacement = op_ & 0xFF;
        return name + ".B #" + Hex(displacement, 2) +
               Target(start_ + 2 + static_cast<uint32_t>(static_cast<int8_t>(displacement)));
    }

    std::string DataRegister() const { return "D" + std::to_string((op_ >> 9) & 7); }

    // The register-to-register and predecrement pair forms (ABCD, SBCD, ADDX, SUBX).
    std::string PairForm(const std::string& name) const
    {
        const std::string x = std::to_string((op_ >> 9) & 7);
        const std::string y = std::to_string(op_ & 7);
        return (op_ & 0x0008) ? name + " -(A" + y + "),-(A" + x + ")" : name + " D" + y + ",D" + x;
    }

    // OR / AND style lines: <ea>,Dn and Dn,<ea> forms, the word multiply/divide pair and a BCD pair.
    std::string Logical(const char* name, const char* unsignedOp, const char* signedOp, const char* bcd)
    {
        const int ea = op_ & 0x3F;
        const int opmode = (op_ >> 6) & 7;
        if (opmode == 3 || opmode == 7) {
            if (!AllowedField(ea, kData)) return "";
            return std::string(opmode == 3 ? unsignedOp : signedOp) + " " + OperandField(ea, kWord) + "," +
                   DataRegister();
        }
        if (opmode < 3) {
            if (!AllowedField(ea, kData)) return "";
            return Sized(name, opmode) + " " + OperandField(ea, opmode) + "," + DataRegister();
        }
        if (((ea >> 3) & 7) <= 1) return opmode == 4 ? PairForm(bcd) : "";
        if (!AllowedField(ea, kMemAlt)) return "";
        return Sized(name, opmode - 4) + " " + DataRegister() + "," + OperandField(ea, opmode - 4);
    }

    std::string Arithmetic(const char* name)
    {
        const int ea = op_ & 0x3F;
        const int opmode = (op_ >> 6) & 7;
        const std::string base = name;
        if (opmode == 3 || opmode == 7) {
            if (!AllowedField(ea, kAll)) return "";
            const int size = opmode == 3 ? kWord : kLong;
            return Sized((base + "A").c_str(), size) + " " + OperandField(ea, size) + ",A" +
                   std::to_string((op_ >> 9) & 7);
        }
        if (opmode < 3) {
            if (!AllowedField(ea, opmode == kByte ? kAll & ~kAn : kAll)) return "";
            return Sized(name, opmode) + " " + OperandField(ea, opmode) + "," + DataRegister();
        }
        const int size = opmode - 4;
        if (((ea >> 3) & 7) <= 1) return PairForm(Sized((base + "X").c_str(), size));
        if (!AllowedField(ea, kMemAlt)) return "";
        return Sized(name, size) + " " + DataRegister() + "," + OperandField(ea, size);
    }

    std::string Compare()
    {
        const int ea = op_ & 0x3F;
        const int opmode = (op_ >> 6) & 7;
        if (opmode == 3 || opmode == 7) {
            if (!AllowedField(ea, kAll)) return "";
            const int size = opmode == 3 ? kWord : kLong;
            return Sized("CMPA", size) + " " + OperandField(ea, size) + ",A" + std::to_string((op_ >> 9) & 7);
        }
        if (opmode < 3) {
            if (!AllowedField(ea, opmode == kByte ? kAll & ~kAn : kAll)) return "";
            return Sized("CMP", opmode) + " " + OperandField(ea, opmode) + "," + DataRegister();
        }
        const int size = opmode - 4;
        if (((ea >> 3) & 7) == 1) {
            return Sized("CMPM", size) + " (A" + std::to_string(op_ & 7) + ")+,(A" + std::to_string((op_ >> 9) & 7) +
                   ")+";
        }
        if (!AllowedField(ea, kDataAlt)) return "";
        return Sized("EOR", size) + " " + DataRegister() + "," + OperandField(ea, size);
    }

    std::string LineC()
    {
        const int opmode = (op_ >> 6) & 7;
        const int mode = (op_ >> 3) & 7;
        const std::string x = std::to_string((op_ >> 9) & 7);
        const std::string y = std::to_string(op_ & 7);
        if (opmode == 5 && mode == 0) return "EXG D" + x + ",D" + y;
        if (opmode == 5 && mode == 1) return "EXG A" + x + ",A" + y;
        if (opmode == 6 && mode == 1) return "EXG D" + x + ",A" + y;
        if (opmode == 6 && mode == 0) return "";
        if (opmode == 5 && mode <= 1) return "";
        return Logical("AND", "MULU.W", "MULS.W", "ABCD");
    }

    std::string Shift()
    {
        static constexpr const char* kNames[4] = {"AS", "LS", "ROX", "RO"};
        const char direction = (op_ & 0x0100) ? 'L' : 'R';
        const int size = (op_ >> 6) & 3;
        if (size == 3) {
            const int type = (op_ >> 9) & 7;
            const int ea = op_ & 0x3F;
            if (type >= 4 || !AllowedField(ea, kMemAlt)) return "";
            return std::string(kNames[type]) + direction + ".W " + OperandField(ea, kWord);
        }
        const std::string name = std::string(kNames[(op_ >> 3) & 3]) + direction;
        const int count = (op_ >> 9) & 7;
        const std::string source =
            (op_ & 0x0020) ? "D" + std::to_string(count) : "#" + std::to_string(count == 0 ? 8 : count);
        return Sized(name.c_str(), size) + " " + source + ",D" + std::to_string(op_ & 7);
    }

    uint32_t start_;
    uint32_t pc_;
    const M68kDisassembler::WordReader& read_;
    const M68kDisassembler::Registers* live_;
    uint16_t op_;
};

}  // namespace

M68kDisassembler::Result M68kDisassembler::Disassemble(uint32_t address, const WordReader& read, const Registers* live)
{
    return Decoder(address, read, live).Run();
}

std::string M68kDisassembler::HexWords(uint32_t address, uint32_t length, const WordReader& read)
{
    std::string text;
    for (uint32_t offset = 0; offset + 1 < length; offset += 2) {
        char buffer[8];
        std::snprintf(buffer, sizeof buffer, "%04X", read(address + offset));
        if (!text.empty()) text += ' ';
        text += buffer;
    }
    return text;
}

}  // namespace vsl::builtin
