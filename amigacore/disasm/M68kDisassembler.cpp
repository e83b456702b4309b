/*
 * Turns the instruction at one address into text and a length in bytes. The decoder branches on
 * the opcode's top four bits to a method for that line, which checks the addressing mode against a
 * mask of allowed ones and then builds the text. Extension words are taken from a shared read
 * position, so operands must be formatted in the order their words are stored, and the final
 * position gives the length. Any method can refuse by returning an empty string, and the word then
 * comes out as DC.W with length 2. With live registers, memory operands also show their address
 * and contents.
 */
#include "amigacore/disasm/M68kDisassembler.h"

#include "amigacore/cpu/M68000.h"

#include <cstdio>
#include <initializer_list>
#include <utility>

namespace vsl::builtin {

namespace {

// Indexed by the four condition bits of an opcode. Branch replaces the first two with BRA and BSR,
// while Scc, DBcc and TRAPcc use them as they stand.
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
    // Data modes leave out An, alterable ones leave out PC-relative and immediate operands, and
    // control modes are those that give a memory address without stepping a register. For example,
    // kMemAlt comes to 0x1FC, bits 2 to 8: (An) up to abs.L.
    kData = kAll & ~kAn,
    kAlterable = kDn | kAn | kInd | kPost | kPre | kDisp | kIdx | kAbsW | kAbsL,
    kDataAlt = kAlterable & ~kAn,
    kMemAlt = kDataAlt & ~kDn,
    kControl = kInd | kDisp | kIdx | kAbsW | kAbsL | kPcDisp | kPcIdx,
    kCtrlAlt = kControl & kAlterable,
};

// The digit count is a minimum, not a limit: Hex(0x1234, 2) gives $1234. Callers that want two
// digits of a wider value mask it first.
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

// Decodes a single instruction per object. The opcode is read on construction, pc_ moves forward
// as extension words are taken, and Run gives the result. It keeps a reference to the reader, so
// the reader must outlive it.
class Decoder {
public:
    // The processor becomes a set of flags that build on each other: the 68030 and 68040 set both
    // cpu020_ and fpu_, and the 68040 adds cpu040_. The 68020 leaves fpu_ clear, so line F words
    // are data for it.
    Decoder(uint32_t address, const M68kDisassembler::WordReader& read, const M68kDisassembler::Registers* live,
            M68kDisassembler::Cpu cpu)
        : start_(address), pc_(address + 2), read_(read), live_(live), op_(read(address)),
          cpu020_(cpu != M68kDisassembler::Cpu::MC68000),
          fpu_(cpu == M68kDisassembler::Cpu::MC68030 || cpu == M68kDisassembler::Cpu::MC68040),
          cpu040_(cpu == M68kDisassembler::Cpu::MC68040),
          addressMask_(cpu == M68kDisassembler::Cpu::MC68030 || cpu == M68kDisassembler::Cpu::MC68040 ? 0xFFFFFFFFu
                                                                                                      : 0xFFFFFFu)
    {}

    // The length is the distance pc_ has moved, 2 bytes plus 2 for each extension word taken. A
    // refused decode may have taken some words already, so the failure result ignores pc_ and
    // gives 2, which lets a caller resume at the very next word.
    M68kDisassembler::Result Run()
    {
        std::string text = Decode();
        if (text.empty() || bad_) {
            return {"DC.W " + Hex(op_, 4), 2};
        }
        return {text, pc_ - start_};
    }

private:
    // Takes the next extension word and moves on, so the order of calls is the order of the words
    // in memory. In (high << 16) | Next() the high word is read in a statement of its own, as C++
    // doesn't fix which side of | is evaluated first.
    uint16_t Next()
    {
        uint16_t word = read_(pc_);
        pc_ += 2;
        return word;
    }

    static bool Allowed(int mode, int reg, uint16_t classes)
    {
        // Mode 7 uses the register field to choose among five further modes: register 2, d16(PC),
        // becomes index 9, the bit of kPcDisp. Registers 5 to 7 name no mode and are refused for
        // any mask.
        int index = mode < 7 ? mode : (reg <= 4 ? 7 + reg : -1);
        return index >= 0 && (classes & (1u << index)) != 0;
    }
    bool AllowedField(int field, uint16_t classes) const { return Allowed((field >> 3) & 7, field & 7, classes); }

    // Formats the operand and takes its extension words; the mode must have been checked.
    std::string Operand(int mode, int reg, int size)
    {
        const std::string an = "A" + std::to_string(reg);
        // Live registers hold the values from before the instruction. Without them the address is
        // 0, which never shows, because Live and LiveValue then return an empty string.
        const uint32_t areg = live_ ? live_->a[reg] : 0;
        switch (mode) {
        case 0: return "D" + std::to_string(reg);
        case 1: return an;
        case 2: return "(" + an + ")" + Live(areg, size);
        case 3: return "(" + an + ")+" + Live(areg, size);
        // Shows the address the access will use, after the decrement.
        case 4: return "-(" + an + ")" + Live(areg - StepOf(size, reg), size);
        case 5: {
            const uint16_t displacement = Next();
            // The text keeps the raw word while the live address adds it sign-extended: $FFFC
            // appears as such and means four bytes below the register.
            return "(" + an + "," + Hex(displacement, 4) + ")" + Live(areg + SignExtend16(displacement), size);
        }
        case 6: {
            const uint16_t extension = Next();
            // From the 68020 on, the extension word can carry a scale and select the full format.
            // The 68000 path reads neither, so the same word can give different text on the two.
            if (cpu020_) return Indexed020(extension, an, areg, false, size);
            return "(" + an + "," + IndexPart(extension) + ")" + Live(areg + IndexOffset(extension), size);
        }
        default: break;
        }
        switch (reg) {
        case 0: {
            const uint16_t word = Next();
            // A short absolute address is sign-extended: $8000.W means $FFFF8000, and the address
            // mask is applied when the value is read.
            return Hex(word, 4) + ".W" + LiveValue(SignExtend16(word), size);
        }
        case 1: {
            const uint32_t high = Next();
            const uint32_t absolute = (high << 16) | Next();
            return Hex(absolute, 8) + LiveValue(absolute, size);
        }
        case 2: {
            // PC-relative operands count from the address of their extension word, so the base
            // must be saved before Next moves pc_.
            const uint32_t base = pc_;
            const uint16_t displacement = Next();
            const uint32_t target = base + SignExtend16(displacement);
            // The target depends on the PC alone, so it is shown even without live registers. The
            // indexed form below needs a register value and shows its address only with them.
            return "(PC," + Hex(displacement, 4) + ")" + Target(target) + LiveValue(target, size);
        }
        case 3: {
            const uint32_t base = pc_;
            const uint16_t extension = Next();
            if (cpu020_) return Indexed020(extension, "PC", base, true, size);
            return "(PC," + IndexPart(extension) + ")" + Live(base + IndexOffset(extension), size);
        }
        // Register 4, the immediate operand. Registers 5 to 7 don't get here when the mode was
        // checked with Allowed.
        default: return Immediate(size);
        }
    }

    // Widens to 32 bits so that plain unsigned addition moves backwards: 0xFFFC becomes
    // 0xFFFFFFFC, and adding it subtracts 4.
    static uint32_t SignExtend16(uint16_t value) { return static_cast<uint32_t>(static_cast<int16_t>(value)); }

    // A byte access through A7 moves the stack pointer by two; MOVEM shows the register itself.
    static uint32_t StepOf(int size, int reg)
    {
        if (size == kAddressOnly) return 0;
        if (size == kByte) return reg == 7 ? 2 : 1;
        return size == kLong ? 4 : 2;
    }

    // Index register plus signed 8-bit displacement, in the 68000's form without a scale. The 0
    // without live registers is harmless, as the address is then not printed.
    uint32_t IndexOffset(uint16_t extension) const
    {
        if (!live_) return 0;
        const int index = (extension >> 12) & 7;
        uint32_t value = (extension & 0x8000) ? live_->a[index] : live_->d[index];
        // With bit 11 clear, just the low word of the index register counts, as a signed number:
        // 0x0001FFFF is -1.
        if (!(extension & 0x0800)) value = SignExtend16(static_cast<uint16_t>(value));
        return value + static_cast<uint32_t>(static_cast<int8_t>(extension & 0xFF));
    }

    // " == $address [value]" for a memory operand, when live registers are known.
    std::string Live(uint32_t address, int size) const
    {
        // The printed address is cut to the processor's bus width; LiveValue gets the full one and
        // masks it itself.
        if (!live_) return "";
        return Target(address & addressMask_) + LiveValue(address, size);
    }

    // Calls the reader on the operand's own memory, outside the instruction's words, and leaves
    // pc_ alone. Address-only operands return before any read.
    std::string LiveValue(uint32_t address, int size) const
    {
        if (!live_ || size == kAddressOnly) return "";
        address &= addressMask_;
        // The reader works in words, so bit 0 is cleared and a byte is cut out of the word around
        // it. Memory is big-endian: address 0x1001 with the word 0x12AB at 0x1000 shows AB, the
        // low half.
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
        // Drops the dollar sign that Hex puts in front, so the value can't be mistaken for another
        // address.
        return " [" + Hex(value, digits).substr(1) + "]";
    }
    std::string OperandField(int field, int size) { return Operand((field >> 3) & 7, field & 7, size); }

    // The index register of an extension word with its size and scale, "D1.L*4" (no "*1").
    static std::string IndexName020(uint16_t extension)
    {
        std::string text = (extension & 0x8000) ? "A" : "D";
        text += std::to_string((extension >> 12) & 7);
        text += (extension & 0x0800) ? ".L" : ".W";
        const int scale = (extension >> 9) & 3;
        if (scale) text += "*" + std::to_string(1 << scale);
        return text;
    }

    // The live value of the scaled index of an extension word (0 without live registers).
    uint32_t ScaledIndex(uint16_t extension) const
    {
        if (!live_) return 0;
        const int index = (extension >> 12) & 7;
        uint32_t value = (extension & 0x8000) ? live_->a[index] : live_->d[index];
        // A word index is sign-extended before scaling, so negative ones stay negative: 0xFFFF
        // with scale bits of 2 is -1 shifted left twice, or -4.
        if (!(extension & 0x0800)) value = SignExtend16(static_cast<uint16_t>(value));
        return value << ((extension >> 9) & 3);
    }

    // Fetches the pointer of a memory-indirect operand. Its caller gets here only with live
    // registers, since the address would otherwise have no meaning.
    uint32_t PeekLong(uint32_t address) const
    {
        address &= addressMask_;
        return (static_cast<uint32_t>(read_(address & ~1u)) << 16) | read_((address + 2) & addressMask_ & ~1u);
    }

    // A base or outer displacement of a full extension word by its size field (1 null, 2 word, 3 long):
    // its value and its text ("" for a null one).
    std::pair<uint32_t, std::string> Displacement020(int sizeField)
    {
        if (sizeField == 2) {
            const uint16_t word = Next();
            return {SignExtend16(word), Hex(word, 4) + ".W"};
        }
        if (sizeField == 3) {
            const uint32_t high = Next();
            const uint32_t value = (high << 16) | Next();
            return {value, Hex(value, 8) + ".L"};
        }
        return {0, ""};
    }

    // Skips empty parts together with their commas, so suppressed registers and null displacements
    // leave no gap in the operand.
    static std::string JoinParts(std::initializer_list<std::string> parts)
    {
        std::string text;
        for (const std::string& part : parts) {
            if (part.empty()) continue;
            if (!text.empty()) text += ",";
            text += part;
        }
        return text;
    }

    // The 68020's d8(An,Xn*scale) and full-format operands; `base` is the value of An, or for the PC
    // the address of the extension word.
    std::string Indexed020(uint16_t extension, const std::string& baseName, uint32_t base, bool pc, int size)
    {
        const std::string index = IndexName020(extension);
        // Bit 8 clear marks the brief format: one word with an index, a scale and a signed 8-bit
        // displacement. Set, it marks the full format, whose displacements follow as further
        // words.
        if (!(extension & 0x0100)) {
            const uint32_t address =
                base + ScaledIndex(extension) + static_cast<uint32_t>(static_cast<int8_t>(extension));
            return "(" + baseName + "," + index + "," + Hex(extension & 0xFF, 2) + ")" + Live(address, size);
        }
        const bool baseSuppressed = extension & 0x0080;
        const bool indexSuppressed = extension & 0x0040;
        const int baseSize = (extension >> 4) & 3;
        const int select = extension & 7;
        // Refuses the reserved encodings: a base size of 0, bit 3 set, or an indirection choice
        // that doesn't exist with or without an index.
        if (baseSize == 0 || (extension & 0x0008) || (indexSuppressed ? select > 3 : select == 4)) {
            // The empty string returned here would just be joined into the caller's text, as in a
            // LEA with a blank operand. The flag makes Run discard the whole instruction.
            bad_ = true;
            return "";
        }
        // The two calls stay separate statements in this order because the base displacement's
        // words come before the outer displacement's.
        const auto [bd, bdText] = Displacement020(baseSize);
        const auto [od, odText] = Displacement020(select & 3);
        // A suppressed PC is written ZPC, which keeps the operand recognizable as PC-relative. A
        // suppressed An is simply left out.
        const std::string baseText = baseSuppressed ? (pc ? "ZPC" : "") : baseName;
        const std::string indexText = indexSuppressed ? "" : index;
        const uint32_t baseValue = baseSuppressed ? 0 : base;
        const uint32_t indexValue = indexSuppressed ? 0 : ScaledIndex(extension);
        if (select == 0) {
            // ZD0 stands for a suppressed index when there is no displacement either. It keeps
            // (A0,ZD0), which has an extension word, apart from plain (A0), and fills an operand
            // that would be empty.
            const std::string shown = indexText.empty() && bdText.empty() ? "ZD0" : indexText;
            return "(" + JoinParts({baseText, shown, bdText}) + ")" + Live(baseValue + indexValue + bd, size);
        }
        // Choices 5 to 7 add the index after the pointer is loaded, 1 to 3 before. The brackets in
        // the text hold what is added before the load.
        const bool postIndexed = select > 4;
        const std::string inner = "[" + JoinParts({baseText, postIndexed ? "" : indexText, bdText}) + "]";
        const std::string text = "(" + JoinParts({inner, postIndexed ? indexText : "", odText}) + ")";
        if (!live_) return text;
        // Worked example, postindexed: A0 = 0x1000 and a base displacement of 0x10 load the
        // pointer from 0x1010. If that is 0x2000, an index of 3 scaled by 4 and an outer
        // displacement of 8 give 0x2014.
        const uint32_t pointer = PeekLong(baseValue + bd + (postIndexed ? 0 : indexValue));
        return text + Live(pointer + (postIndexed ? indexValue : 0) + od, size);
    }

    // The 68000's index text, without a scale. The displacement stays the raw byte, so $FE means
    // -2.
    static std::string IndexPart(uint16_t extension)
    {
        std::string text = (extension & 0x8000) ? "A" : "D";
        text += std::to_string((extension >> 12) & 7);
        text += (extension & 0x0800) ? ".L," : ".W,";
        return text + Hex(extension & 0xFF, 2);
    }

    // A byte immediate still takes a whole word, of which the low half is used. Callers passing
    // kAddressOnly exclude immediates or handle them beforehand, as that size would be read as a
    // word here.
    std::string Immediate(int size)
    {
        if (size == kLong) {
            uint32_t high = Next();
            return "#" + Hex((high << 16) | Next(), 8);
        }
        uint16_t word = Next();
        return size == kByte ? "#" + Hex(word & 0xFF, 2) : "#" + Hex(word, 4);
    }

    // The size must be 0 to 2, the range of kSizeLetter. Opcodes with a size field of 3 are sorted
    // out before callers get here.
    static std::string Sized(const char* name, int size) { return std::string(name) + "." + kSizeLetter[size]; }

    // Expects D0 in bit 0 and A7 in bit 15, and folds neighbours into ranges: 0x030F gives
    // D0-D3/A0-A1. The groups run separately, so D7 and A0 never join into one range.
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
                // Continues behind the range just written; otherwise its registers would be listed
                // again.
                i = last;
            }
        }
        return text;
    }

    std::string Decode()
    {
        switch (op_ >> 12) {
        case 0x0: return Line0();
        // MOVE encodes its size in the line number in an order of its own, 1 byte, 2 long, 3 word,
        // so the size is spelled out here instead of taken from a field.
        case 0x1: return Move(kByte);
        case 0x2: return Move(kLong);
        case 0x3: return Move(kWord);
        case 0x4: return Line4();
        case 0x5: return Line5();
        case 0x6: return Branch();
        // Bit 8 must be clear. The immediate is shown as its raw byte, though the processor
        // sign-extends it: $FF loads -1.
        case 0x7: return (op_ & 0x0100) ? "" : "MOVEQ #" + Hex(op_ & 0xFF, 2) + ",D" + std::to_string((op_ >> 9) & 7);
        case 0x8:
            // PACK and UNPK use the register forms of opmodes 5 and 6, which Logical refuses, so
            // they must be picked out before it.
            if (cpu020_ && ((op_ & 0xF1F0) == 0x8140 || (op_ & 0xF1F0) == 0x8180)) return PackUnpack();
            return Logical("OR", "DIVU.W", "DIVS.W", "SBCD");
        case 0x9: return Arithmetic("SUB");
        case 0xB: return Compare();
        case 0xC: return LineC();
        case 0xD: return Arithmetic("ADD");
        case 0xE: return Shift();
        case 0xF: return fpu_ ? LineF() : "";
        default: return "";  // line A
        }
    }
    // ---------------------------------------------------------------- the 68030's and 68040's line F
    // The FPU's instructions (coprocessor 1), the 68030's PMOVE/PFLUSH/PTEST/PLOAD and the 68040's
    // MOVE16, CINV/CPUSH, PFLUSH and PTEST. Floating-point registers as FP0-FP7, FPCR, FPSR, FPIAR;
    // the operand format as the size letter: .L .S .X .P .W .D .B.
    static constexpr const char* kFpuConditions[32] = {
        "F",  "EQ",  "OGT", "OGE", "OLT", "OLE", "OGL", "OR",  "UN",   "UEQ", "UGT", "UGE", "ULT", "ULE", "NE",  "T",
        "SF", "SEQ", "GT",  "GE",  "LT",  "LE",  "GL",  "GLE", "NGLE", "NGL", "NLE", "NLT", "NGE", "NGT", "SNE", "ST"};
    // Looks up a general FPU operation by its 7-bit opmode. Null means no such operation, or one
    // that needs the 68040, and the caller turns it into data.
    static const char* FpuOpName(int opmode, bool has040)
    {
        static constexpr const char* kNames[0x3B] = {
            "FMOVE",   "FINT",    "FSINH",  "FINTRZ",  "FSQRT",   nullptr,   "FLOGNP1", nullptr,   "FETOXM1",
            "FTANH",   "FATAN",   nullptr,  "FASIN",   "FATANH",  "FSIN",    "FTAN",    "FETOX",   "FTWOTOX",
            "FTENTOX", nullptr,   "FLOGN",  "FLOG10",  "FLOG2",   nullptr,   "FABS",    "FCOSH",   "FNEG",
            nullptr,   "FACOS",   "FCOS",   "FGETEXP", "FGETMAN", "FDIV",    "FMOD",    "FADD",    "FMUL",
            "FSGLDIV", "FREM",    "FSCALE", "FSGLMUL", "FSUB",    nullptr,   nullptr,   nullptr,   nullptr,
            nullptr,   nullptr,   nullptr,  "FSINCOS", "FSINCOS", "FSINCOS", "FSINCOS", "FSINCOS", "FSINCOS",
            "FSINCOS", "FSINCOS", "FCMP",   nullptr,   "FTST"};
        if (opmode < 0x3B) return kNames[opmode];
        if (!has040) return nullptr;
        // Most of these codes are the plain operation plus 0x40 for single rounding or 0x44 for
        // double: FADD 0x22 gives 0x62 and 0x66. The square root breaks the pattern, 0x04 against
        // 0x41 and 0x45, so the codes are listed rather than computed.
        switch (opmode) {
        case 0x40: return "FSMOVE";
        case 0x44: return "FDMOVE";
        case 0x41: return "FSSQRT";
        case 0x45: return "FDSQRT";
        case 0x58: return "FSABS";
        case 0x5C: return "FDABS";
        case 0x5A: return "FSNEG";
        case 0x5E: return "FDNEG";
        case 0x60: return "FSDIV";
        case 0x64: return "FDDIV";
        case 0x62: return "FSADD";
        case 0x66: return "FDADD";
        case 0x63: return "FSMUL";
        case 0x67: return "FDMUL";
        case 0x68: return "FSSUB";
        case 0x6C: return "FDSUB";
        default: return nullptr;
        }
    }
    // The mask lets a caller pass a wider field whose low three bits are the register, as FSINCOS
    // does with its opmode: 0x33 gives FP3.
    static std::string Fp(int n) { return "FP" + std::to_string(n & 7); }
    // An operand of an FPU format: the integer and single formats as the ordinary sizes, the wider
    // ones (address and immediate words only).
    std::string FpuOperand(int ea, int format)
    {
        // Both tables are indexed by the format field. Formats wider than a long have no ordinary
        // size, so they count as address-only and show no live value.
        static constexpr int kSize[8] = {kLong, kLong,        kAddressOnly, kAddressOnly,
                                         kWord, kAddressOnly, kByte,        kAddressOnly};
        static constexpr int kWords[8] = {2, 2, 6, 6, 1, 4, 1, 6};
        if (ea == 0x3C && kSize[format] == kAddressOnly) {
            std::string text = "#$";
            // Wide immediates are written as one run of digits, word by word: a double takes four
            // words and gives 16 digits. Immediate can't do this, as it reads two words at most.
            for (int i = 0; i < kWords[format]; ++i) text += Hex(Next(), 4).substr(1);
            return text;
        }
        return OperandField(ea, kSize[format]);
    }
    std::string FpuControlList(int list) const
    {
        std::string text;
        if (list & 4) text = "FPCR";
        if (list & 2) text += std::string(text.empty() ? "" : "/") + "FPSR";
        if (list & 1) text += std::string(text.empty() ? "" : "/") + "FPIAR";
        return text;
    }
    // The mask's bit order depends on the addressing mode: with pre-decrement bit 0 is FP0,
    // otherwise bit 7 is. The mask 0x03 is thus FP0-FP1 in one case and FP6-FP7 in the other. The
    // test r < 8 ends a run at FP7.
    static std::string FpuDataList(int mask, bool predecrement)
    {
        std::string text;
        for (int i = 0; i < 8; ++i) {
            const auto on = [&](int r) { return r < 8 && ((mask >> (predecrement ? r : 7 - r)) & 1); };
            if (!on(i)) continue;
            int last = i;
            while (on(last + 1)) ++last;
            if (!text.empty()) text += "/";
            text += Fp(i);
            if (last > i) text += "-" + Fp(last);
            i = last;
        }
        return text;
    }
    std::string Fpu()
    {
        const int ea = op_ & 0x3F, mode = (ea >> 3) & 7;
        switch ((op_ >> 6) & 7) {
        case 0: return FpuGeneral();
        case 1: {
            const uint16_t predicate = Next();
            if (predicate & 0xFFC0) return "";
            const std::string condition = kFpuConditions[predicate];
            if (mode == 1) {
                // The displacement counts from its own word, which follows the predicate, so the
                // base is taken after the predicate has been read.
                const uint32_t base = pc_;
                const uint16_t displacement = Next();
                return "FDB" + condition + " D" + std::to_string(ea & 7) + ",#" + Hex(displacement, 4) +
                       Target(base + SignExtend16(displacement));
            }
            if (ea == 0x3C) return "FTRAP" + condition;
            if (ea == 0x3A || ea == 0x3B)
                return "FTRAP" + condition + (ea == 0x3A ? ".W " : ".L ") + Immediate(ea == 0x3A ? kWord : kLong);
            return AllowedField(ea, kDataAlt) ? "FS" + condition + " " + OperandField(ea, kByte) : "";
        }
        case 2:
        case 3: {
            // With bit 5 set the condition would lie outside the 32 entries of the name table, so
            // the word is refused.
            if (op_ & 0x20) return "";
            const bool longForm = (op_ & 0x40) != 0;
            const uint32_t base = pc_;
            uint32_t displacement = Next();
            if (longForm) displacement = displacement << 16 | Next();
            // FNOP has no opcode of its own: it is the word branch on the condition F with a
            // displacement of 0.
            if (op_ == 0xF280 && displacement == 0) return "FNOP";
            // Both forms count from the first displacement word. A long displacement is already 32
            // bits wide and needs no sign extension.
            const uint32_t target = base + (longForm ? displacement : SignExtend16(uint16_t(displacement)));
            return "FB" + std::string(kFpuConditions[op_ & 0x1F]) +
                   (longForm ? ".L #" + Hex(displacement, 8) : ".W #" + Hex(displacement, 4)) + Target(target);
        }
        // A state frame is stored downwards and restored upwards, so FSAVE also takes
        // pre-decrement and FRESTORE post-increment. The frame's contents are not shown.
        case 4: return AllowedField(ea, kCtrlAlt) || mode == 4 ? "FSAVE " + OperandField(ea, kAddressOnly) : "";
        case 5: return AllowedField(ea, kControl) || mode == 3 ? "FRESTORE " + OperandField(ea, kAddressOnly) : "";
        default: return "";
        }
    }
    std::string FpuGeneral()
    {
        static constexpr char kFormat[8] = {'L', 'S', 'X', 'P', 'W', 'D', 'B', 'P'};
        const uint16_t cmd = Next();
        // The command word's top three bits choose the group below. The next three are a source
        // register, a data format or a register list depending on that group, so spec changes its
        // meaning from case to case.
        const int ea = op_ & 0x3F, opclass = cmd >> 13, spec = (cmd >> 10) & 7, dst = (cmd >> 7) & 7;
        const int opmode = cmd & 0x7F;
        // Expects the source already formatted, with its extension words taken. An unknown opmode
        // still refuses the instruction, as Run then disregards those words.
        const auto arithmetic = [&](const std::string& source, char format) -> std::string {
            const char* name = FpuOpName(opmode, cpu040_);
            if (!name) return "";
            const std::string head = std::string(name) + "." + format + " " + source;
            // FTST only sets the condition codes, so it has no destination. FSINCOS has two: the
            // opmode's low bits name the cosine's register and the usual field the sine's.
            if (opmode == 0x3A) return head;
            if (opmode >= 0x30 && opmode <= 0x37) return head + "," + Fp(opmode) + ":" + Fp(dst);
            return head + "," + Fp(dst);
        };
        switch (opclass) {
        case 0:
            // With a register as source, spec holds that register and the effective address field
            // must be 0.
            if (ea != 0) return "";
            return arithmetic(Fp(spec), 'X');
        case 2:
            // A load in format 7 is no memory format but FMOVECR, where the opmode bits are the
            // number of a constant in the FPU's ROM.
            if (spec == 7) return ea == 0 ? "FMOVECR.X #" + Hex(opmode, 2) + "," + Fp(dst) : "";
            // Formats 2, 3 and 5 (X, P and D) are wider than a data register, so they can't come
            // from Dn.
            if (!AllowedField(ea, kData) || (((ea >> 3) & 7) == 0 && (spec == 2 || spec == 3 || spec == 5))) return "";
            return arithmetic(FpuOperand(ea, spec), kFormat[spec]);
        case 3: {
            if (!AllowedField(ea, kDataAlt) ||
                (((ea >> 3) & 7) == 0 && (spec == 2 || spec == 3 || spec == 5 || spec == 7)))
                return "";
            std::string text = std::string("FMOVE.") + kFormat[spec] + " " + Fp(dst) + "," + FpuOperand(ea, spec);
            // Packed decimal takes a 7-bit signed k-factor. Shifting left and back right as a
            // signed byte extends its sign: 0x7D becomes 0xFA, or -6, and then -3.
            if (spec == 3)
                text += "{#" + std::to_string(static_cast<int8_t>(static_cast<uint8_t>(opmode << 1)) >> 1) + "}";
            // Format 7 is packed decimal as well, with its k-factor in a data register.
            if (spec == 7) text += "{D" + std::to_string((cmd >> 4) & 7) + "}";
            return text;
        }
        case 4:
        case 5: {
            // Here spec is a bit list of FPCR, FPSR and FPIAR. An empty list and set bits in the
            // unused low part are refused.
            if (spec == 0 || (cmd & 0x3FF)) return "";
            const int count = (spec & 1) + ((spec >> 1) & 1) + ((spec >> 2) & 1);
            const int mode = (ea >> 3) & 7;
            // A data register can take one control register, and an address register just FPIAR,
            // whose bit is 1.
            if ((mode == 0 && count != 1) || (mode == 1 && spec != 1)) return "";
            if (opclass == 5 ? !AllowedField(ea, kAlterable) : !AllowedField(ea, kAll)) return "";
            const std::string name = count == 1 ? "FMOVE.L " : "FMOVEM.L ";
            const std::string operand =
                ea == 0x3C ? "#" + Hex(static_cast<uint32_t>(Next()) << 16 | Next(), 8) : OperandField(ea, kLong);
            return opclass == 5 ? name + FpuControlList(spec) + "," + operand
                                : name + operand + "," + FpuControlList(spec);
        }
        default: {
            const int listMode = (cmd >> 11) & 3;
            // Bit 12 of the command says how the mask is ordered. It must agree with the
            // addressing mode, or the list would be read back to front, so a mismatch is refused.
            const bool predecrement = (listMode & 2) == 0;
            const int mode = (ea >> 3) & 7;
            if ((cmd & 0x0700) || (predecrement != (mode == 4))) return "";
            if (opclass == 7 ? !(AllowedField(ea, kCtrlAlt) || mode == 4) : !(AllowedField(ea, kControl) || mode == 3))
                return "";
            // In a dynamic list the mask is in a data register named by bits 4 to 6, and the other
            // low bits must be clear.
            if ((listMode & 1) && (cmd & 0x8F)) return "";
            const std::string list =
                (listMode & 1) ? "D" + std::to_string((cmd >> 4) & 7) : FpuDataList(cmd & 0xFF, predecrement);
            if (list.empty()) return "";
            const std::string operand = OperandField(ea, kAddressOnly);
            return opclass == 7 ? "FMOVEM.X " + list + "," + operand : "FMOVEM.X " + operand + "," + list;
        }
        }
    }
    // The 68040's MOVE16.
    std::string Move16()
    {
        const std::string y = "A" + std::to_string(op_ & 7);
        // The form with two post-increments keeps its second register in an extension word, where
        // bit 15 is set and the low 12 bits are clear. The other forms carry a 32-bit absolute
        // address instead.
        if ((op_ & 0xFFF8) == 0xF620) {
            const uint16_t ext = Next();
            if ((ext & 0x8FFF) != 0x8000) return "";
            return "MOVE16 (" + y + ")+,(A" + std::to_string((ext >> 12) & 7) + ")+";
        }
        const uint32_t high = Next();
        const std::string absolute = Hex(high << 16 | Next(), 8);
        switch ((op_ >> 3) & 3) {
        case 0: return "MOVE16 (" + y + ")+," + absolute;
        case 1: return "MOVE16 " + absolute + ",(" + y + ")+";
        case 2: return "MOVE16 (" + y + ")," + absolute;
        default: return "MOVE16 " + absolute + ",(" + y + ")";
        }
    }
    // The 68030's PMOVE, PFLUSH, PLOAD and PTEST; a function code as SFC, DFC, Dn or #n.
    static std::string FunctionCode(int field)
    {
        if (field == 0) return "SFC";
        if (field == 1) return "DFC";
        if ((field & 0x18) == 0x08) return "D" + std::to_string(field & 7);
        if ((field & 0x18) == 0x10) return "#" + std::to_string(field & 7);
        return "";
    }
    std::string Mmu030()
    {
        const uint16_t ext = Next();
        // The second word holds the operation: kind in the top three bits, a subtype in the next
        // three, and the direction in bit 9. Kinds 1 and 4 are PFLUSH, PLOAD and PTEST; the rest
        // are PMOVE's registers.
        const int ea = op_ & 0x3F, kind = ext >> 13, sub = (ext >> 10) & 7;
        const bool toMemory = (ext & 0x200) != 0;
        if (kind == 1 || kind == 4) {
            const std::string fc = FunctionCode(ext & 0x1F);
            // PFLUSHA has no function code operand, so it is handled before an invalid code is
            // refused.
            if (kind == 1 && sub == 1) return ea == 0 && (ext & 0x3FF) == 0 ? "PFLUSHA" : "";
            if (fc.empty()) return "";
            if (kind == 1 && sub == 0) {
                if ((ext & 0x1E0) || !AllowedField(ea, kCtrlAlt)) return "";
                return std::string(toMemory ? "PLOADR " : "PLOADW ") + fc + "," + OperandField(ea, kAddressOnly);
            }
            if (kind == 1 && (sub == 4 || sub == 6)) {
                if (ext & 0x200) return "";
                const std::string head = "PFLUSH " + fc + ",#" + std::to_string((ext >> 5) & 15);
                // Subtype 4 flushes by function code and mask alone, so the address field must be
                // 0. Subtype 6 adds an address.
                if (sub == 4) return ea == 0 ? head : "";
                return AllowedField(ea, kCtrlAlt) ? head + "," + OperandField(ea, kAddressOnly) : "";
            }
            // Kind 1 at this point is a subtype with no instruction. For PTEST, bit 8 says that an
            // address register receives a result, and without it the register field must be 0.
            if (kind == 1 || !AllowedField(ea, kCtrlAlt) || (!(ext & 0x100) && (ext & 0xE0))) return "";
            std::string text = std::string(toMemory ? "PTESTR " : "PTESTW ") + fc + "," +
                               OperandField(ea, kAddressOnly) + ",#" + std::to_string(sub);
            if (ext & 0x100) text += ",A" + std::to_string((ext >> 5) & 7);
            return text;
        }
        const char* name = nullptr;
        int size = kLong;
        if (kind == 2) name = sub == 0 ? "TC" : sub == 2 ? "SRP" : sub == 3 ? "CRP" : nullptr;
        if (kind == 0) name = sub == 2 ? "TT0" : sub == 3 ? "TT1" : nullptr;
        if (kind == 3 && sub == 0) {
            name = "PSR";
            size = kWord;
        }
        if (!name || (ext & 0xFF) || (kind == 3 && (ext & 0x100))) return "";
        // Root pointers are two longs. As address-only operands they show their address but no
        // value, which could cover just half of them.
        if (kind == 2 && sub != 0) size = kAddressOnly;  // the 64-bit root pointers
        // A store needs alterable memory, while a load takes any memory operand. An immediate root
        // pointer is refused because Immediate has no 64-bit form.
        if (!AllowedField(ea, toMemory ? kMemAlt : (kAll & ~(kDn | kAn))) || (ea == 0x3C && size == kAddressOnly))
            return "";
        const std::string mnemonic = (ext & 0x100) ? "PMOVEFD " : "PMOVE ";
        const std::string operand = OperandField(ea, size);
        return toMemory ? mnemonic + name + "," + operand : mnemonic + operand + "," + name;
    }
    // The 68040's CINV and CPUSH, PFLUSH and PTEST.
    std::string Cache040() const
    {
        static constexpr const char* kCaches[4] = {"NC", "DC", "IC", "BC"};
        const std::string an = "(A" + std::to_string(op_ & 7) + ")";
        if ((op_ & 0xFF00) == 0xF400) {
            // Scopes 1 to 3 are line, page and all. The last names no address, so its register
            // field isn't printed; scope 0 is no instruction.
            const int scope = (op_ >> 3) & 3;
            if (scope == 0) return "";
            static constexpr const char* kScopes[4] = {"", "L", "P", "A"};
            return std::string((op_ & 0x20) ? "CPUSH" : "CINV") + kScopes[scope] + " " + kCaches[(op_ >> 6) & 3] +
                   (scope == 3 ? "" : "," + an);
        }
        if ((op_ & 0xFFE0) == 0xF500) {
            switch ((op_ >> 3) & 3) {
            case 0: return "PFLUSHN " + an;
            case 1: return "PFLUSH " + an;
            case 2: return "PFLUSHAN";
            default: return "PFLUSHA";
            }
        }
        // LineF lets just two patterns through to here, 0xF548 and 0xF568 with a register in the
        // low bits, and bit 5 tells them apart.
        return ((op_ & 0x20) ? "PTESTR " : "PTESTW ") + an;
    }
    // The FPU's words come first, as both processors share them. Coprocessor 0 is the 68030's MMU,
    // so those words stay data on a 68040, and the 68040's cache, MMU and MOVE16 words stay data
    // on a 68030.
    std::string LineF()
    {
        if ((op_ & 0xFE00) == 0xF200) return Fpu();
        if (!cpu040_ && (op_ & 0xFFC0) == 0xF000) return Mmu030();
        if (cpu040_ && (op_ & 0xFF00) == 0xF400) return Cache040();
        if (cpu040_ && ((op_ & 0xFFE0) == 0xF500 || (op_ & 0xFFD8) == 0xF548)) return Cache040();
        if (cpu040_ && ((op_ & 0xFFE0) == 0xF600 || (op_ & 0xFFF8) == 0xF620)) return Move16();
        return "";
    }

    std::string Line0()
    {
        const int ea = op_ & 0x3F;
        const int type = (op_ >> 6) & 3;
        // Size 3 with bit 8 clear is free for the 68020's additions except in group 4, where it is
        // BSET with an immediate bit number.
        if (cpu020_ && type == 3 && !(op_ & 0x0100) && ((op_ >> 9) & 7) != 4) return Line0Of020(ea);
        if (cpu020_ && (op_ & 0xFF00) == 0x0E00) return Moves(ea, type);
        static constexpr const char* kBitNames[4] = {"BTST", "BCHG", "BCLR", "BSET"};
        if (op_ & 0x0100) {
            const int dataReg = (op_ >> 9) & 7;
            // A bit operation on an address register doesn't exist, and that gap in the encoding
            // holds MOVEP.
            if (((ea >> 3) & 7) == 1) {
                const std::string size = (type & 1) ? ".L" : ".W";
                const std::string memory = "(A" + std::to_string(ea & 7) + "," + Hex(Next(), 4) + ")";
                const std::string reg = "D" + std::to_string(dataReg);
                return type < 2 ? "MOVEP" + size + " " + memory + "," + reg : "MOVEP" + size + " " + reg + "," + memory;
            }
            // BTST just reads, so it also takes PC-relative and immediate operands. The other
            // three write back and need an alterable one.
            if (!AllowedField(ea, type == 0 ? kData : kDataAlt)) return "";
            return std::string(kBitNames[type]) + " D" + std::to_string(dataReg) + "," + OperandField(ea, kByte);
        }
        const int which = (op_ >> 9) & 7;
        if (which == 4) {
            if (!AllowedField(ea, type == 0 ? (kData & ~kImm) : kDataAlt)) return "";
            // The bit number's word comes before the operand's extension words, so it must be
            // taken first.
            const std::string bit = "#" + Hex(Next() & 0xFF, 2);
            return std::string(kBitNames[type]) + " " + bit + "," + OperandField(ea, kByte);
        }
        static constexpr const char* kImmediateNames[8] = {"ORI", "ANDI", "SUBI", "ADDI", "", "EORI", "CMPI", ""};
        const char* name = kImmediateNames[which];
        if (name[0] == 0 || type == 3) return "";
        // With the immediate mode as destination, ORI, ANDI and EORI work on the status register:
        // a byte on CCR, a word on SR.
        if (ea == 0x3C && (which == 0 || which == 1 || which == 5) && type < 2) {
            return Sized(name, type) + " " + Immediate(type) + (type == kByte ? ",CCR" : ",SR");
        }
        const bool pcDestination = cpu020_ && which == 6;  // CMPI reads a PC-relative operand on a 68020
        if (!AllowedField(ea, pcDestination ? (kData & ~kImm) : kDataAlt)) return "";
        // A separate statement, so that the immediate's words are taken before the destination's.
        std::string source = Immediate(type);
        return Sized(name, type) + " " + source + "," + OperandField(ea, type);
    }

    // CHK2/CMP2 and CAS/CAS2: the 68020's size-3 forms of the immediate lines (CALLM/RTM stay data).
    std::string Line0Of020(int ea)
    {
        const int field = (op_ >> 9) & 7;
        if (field <= 2) {
            if (!AllowedField(ea, kControl)) return "";
            const uint16_t extension = Next();
            if (extension & 0x07FF) return "";
            const std::string reg =
                std::string((extension & 0x8000) ? "A" : "D") + std::to_string((extension >> 12) & 7);
            // The memory operand is a pair of bounds, lower first. The live value has the size of
            // one bound and so shows the lower.
            return Sized((extension & 0x0800) ? "CHK2" : "CMP2", field) + " " + OperandField(ea, field) + "," + reg;
        }
        if (field < 5) return "";
        // Fields 5 to 7 are byte, word and long, so 6 gives 1, a word. Field 3 was refused above.
        const int size = field - 5;
        // CAS on an immediate operand would make no sense, and that encoding is CAS2, which has
        // word and long forms only.
        if (ea == 0x3C && size > 0) {
            const uint16_t first = Next();
            const uint16_t second = Next();
            if ((first | second) & 0x0E38) return "";
            auto d = [](uint16_t word, int shift) { return "D" + std::to_string((word >> shift) & 7); };
            auto r = [](uint16_t word) {
                return std::string("(") + ((word & 0x8000) ? "A" : "D") + std::to_string((word >> 12) & 7) + ")";
            };
            // Each of the two words describes one location: bits 0 to 2 the compare register, 6 to
            // 8 the update register and the top four the address register. The text pairs them up:
            // compares, updates, addresses.
            return Sized("CAS2", size) + " " + d(first, 0) + ":" + d(second, 0) + "," + d(first, 6) + ":" +
                   d(second, 6) + "," + r(first) + ":" + r(second);
        }
        if (!AllowedField(ea, kMemAlt)) return "";
        const uint16_t extension = Next();
        if (extension & 0xFE38) return "";
        return Sized("CAS", size) + " D" + std::to_string(extension & 7) + ",D" + std::to_string((extension >> 6) & 7) +
               "," + OperandField(ea, size);
    }

    std::string Moves(int ea, int type)
    {
        if (type == 3 || !AllowedField(ea, kMemAlt)) return "";
        const uint16_t extension = Next();
        if (extension & 0x07FF) return "";
        const std::string reg = std::string((extension & 0x8000) ? "A" : "D") + std::to_string((extension >> 12) & 7);
        // The operand is formatted after the extension word has been taken, and bit 11 then
        // decides on which side of the comma it goes.
        const std::string memory = OperandField(ea, type);
        return Sized("MOVES", type) + " " + ((extension & 0x0800) ? reg + "," + memory : memory + "," + reg);
    }

    std::string Move(int size)
    {
        const int source = op_ & 0x3F;
        const int destMode = (op_ >> 6) & 7;
        // MOVE's destination field is swapped against the source's: the register is in the high
        // bits and the mode in the low ones. That is why it is split by hand and not passed to
        // AllowedField.
        const int destReg = (op_ >> 9) & 7;
        if (!AllowedField(source, size == kByte ? kAll & ~kAn : kAll)) return "";
        if (destMode == 1) {
            if (size == kByte) return "";
            std::string text = Sized("MOVEA", size) + " " + OperandField(source, size);
            return text + ",A" + std::to_string(destReg);
        }
        if (!Allowed(destMode, destReg, kDataAlt)) return "";
        // The source is formatted in its own statement before the destination, as its extension
        // words come first.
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
        // The 68020's forms lie in gaps of the 68000's patterns, so they are tested first. EXTB.L,
        // for one, matches the LEA pattern below with a data register and would be refused there.
        if (cpu020_) {
            if ((op_ & 0xFFF8) == 0x49C0) return "EXTB.L D" + std::to_string(reg);
            if ((op_ & 0x01C0) == 0x0100)
                return AllowedField(ea, kData) ? "CHK.L " + OperandField(ea, kLong) + ",D" + regText : "";
            if ((op_ & 0xFFC0) == 0x42C0)
                return AllowedField(ea, kDataAlt) ? "MOVE.W CCR," + OperandField(ea, kWord) : "";
            if ((op_ & 0xFFF8) == 0x4808) {
                const uint32_t high = Next();
                return "LINK.L A" + std::to_string(reg) + ",#" + Hex((high << 16) | Next(), 8);
            }
            if ((op_ & 0xFFF8) == 0x4848) return "BKPT #" + std::to_string(reg);
            if ((op_ & 0xFF80) == 0x4C00) return LongMultiplyDivide(ea);
            // From the 68020 on, TST also takes PC-relative and immediate operands, and An except
            // for a byte. The 68000's narrower rule is in case 0xA below.
            if ((op_ & 0xFF00) == 0x4A00 && type != 3) {
                return AllowedField(ea, type == kByte ? kAll & ~kAn : kAll)
                           ? Sized("TST", type) + " " + OperandField(ea, type)
                           : "";
            }
        }
        if ((op_ & 0x01C0) == 0x01C0) {
            if (!AllowedField(ea, kControl)) return "";
            return "LEA " + OperandField(ea, kAddressOnly) + ",A" + regText;
        }
        if ((op_ & 0x01C0) == 0x0180) {
            if (!AllowedField(ea, kData)) return "";
            return "CHK.W " + OperandField(ea, kWord) + ",D" + regText;
        }
        // LEA and CHK.W have been handled, so an opcode with bit 8 still set is no instruction,
        // and the switch sees only even values.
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
            // A register set can't be moved to a data register, so that mode of MOVEM's encoding
            // holds EXT.
            if (mode == 0) return std::string(type == 2 ? "EXT.W" : "EXT.L") + " D" + std::to_string(reg);
            return Movem(false);
        case 0xA:
            // ILLEGAL lies in TAS's pattern with an immediate operand, which the next line would
            // refuse as not alterable.
            if (op_ == 0x4AFC) return "ILLEGAL";
            if (type == 3) return AllowedField(ea, kDataAlt) ? "TAS " + OperandField(ea, kByte) : "";
            return AllowedField(ea, kDataAlt) ? Sized("TST", type) + " " + OperandField(ea, type) : "";
        case 0xC: return type >= 2 ? Movem(true) : "";
        case 0xE: return Line4E(ea, type);
        default: return "";
        }
    }

    // MULU.L/MULS.L and DIVU.L/DIVS.L/DIVUL.L/DIVSL.L: the second word names the registers.
    std::string LongMultiplyDivide(int ea)
    {
        if (!AllowedField(ea, kData)) return "";
        const uint16_t extension = Next();
        if (extension & 0x83F8) return "";
        const bool isSigned = extension & 0x0800;
        const bool wide = extension & 0x0400;
        const std::string low = "D" + std::to_string((extension >> 12) & 7);
        const std::string high = "D" + std::to_string(extension & 7);
        const std::string source = OperandField(ea, kLong);
        // Opcode bit 6 separates multiply from divide. The wide bit gives a multiply a 64-bit
        // product and a divide a 64-bit dividend, both in a register pair written high:low.
        if (!(op_ & 0x0040)) {
            return std::string(isSigned ? "MULS.L " : "MULU.L ") + source + "," + (wide ? high + ":" + low : low);
        }
        if (wide) return std::string(isSigned ? "DIVS.L " : "DIVU.L ") + source + "," + high + ":" + low;
        if (high == low) return std::string(isSigned ? "DIVS.L " : "DIVU.L ") + source + "," + low;
        // A 32-bit dividend with separate registers for remainder and quotient. The second word
        // 0x1002 gives DIVUL.L with D2:D1, D2 taking the remainder. With equal registers just the
        // quotient is kept, the plain form above.
        return std::string(isSigned ? "DIVSL.L " : "DIVUL.L ") + source + "," + high + ":" + low;
    }

    std::string Movem(bool toRegisters)
    {
        const int ea = op_ & 0x3F;
        const int size = (op_ & 0x40) ? kLong : kWord;
        // Loads may step upwards through memory and stores downwards, but not the other way round.
        if (!AllowedField(ea, toRegisters ? (kControl | kPost) : (kCtrlAlt | kPre))) return "";
        // The mask follows the opcode directly, ahead of the operand's extension words.
        uint16_t mask = Next();
        if (((ea >> 3) & 7) == 4) {
            // Pre-decrement lists are stored with A7 in bit 0.
            uint16_t reversed = 0;
            for (int i = 0; i < 16; ++i) {
                if (mask & (1u << i)) reversed |= static_cast<uint16_t>(1u << (15 - i));
            }
            // Once reversed, the mask has D0 in bit 0 as RegisterList expects: a stored 0x8000
            // becomes 0x0001, D0.
            mask = reversed;
        }
        // An empty mask is valid but would leave a blank operand, so it is written as a number.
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
        // The trap number has four bits and reaches into the field switched on here, so two cases
        // share it.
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
        default: break;
        }
        // RTD and MOVEC begin with the 68010, so on a 68000 they stay data.
        if (!cpu020_) return "";
        if (op_ == 0x4E74) return "RTD #" + Hex(Next(), 4);
        if (op_ == 0x4E7A || op_ == 0x4E7B) {
            const uint16_t extension = Next();
            const char* control = ControlRegister(extension & 0x0FFF);
            if (!control) return "";
            const std::string general =
                std::string((extension & 0x8000) ? "A" : "D") + std::to_string((extension >> 12) & 7);
            // Opcode bit 0 gives the direction: 0x4E7A reads the control register and 0x4E7B
            // writes it.
            return op_ == 0x4E7A ? "MOVEC " + std::string(control) + "," + general : "MOVEC " + general + "," + control;
        }
        return "";
    }

    // The MOVEC control registers by their code: the 68020's (the 68030's are the same), and the 68040's,
    // which has no CAAR but its MMU's registers.
    const char* ControlRegister(int code) const
    {
        if (cpu040_) {
            switch (code) {
            case 0x003: return "TC";
            case 0x004: return "ITT0";
            case 0x005: return "ITT1";
            case 0x006: return "DTT0";
            case 0x007: return "DTT1";
            // Must return at once: falling through to the shared table would name this code CAAR.
            case 0x802: return nullptr;
            case 0x805: return "MMUSR";
            case 0x806: return "URP";
            case 0x807: return "SRP";
            default: break;
            }
        }
        switch (code) {
        case 0x000: return "SFC";
        case 0x001: return "DFC";
        case 0x002: return "CACR";
        case 0x800: return "USP";
        case 0x801: return "VBR";
        case 0x802: return "CAAR";
        case 0x803: return "MSP";
        case 0x804: return "ISP";
        default: return nullptr;
        }
    }

    std::string Line5()
    {
        const int ea = op_ & 0x3F;
        const int size = (op_ >> 6) & 3;
        if (size == 3) {
            const std::string condition = kConditionNames[(op_ >> 8) & 0xF];
            // Scc can't write to PC-relative or immediate operands, and the 68020 uses those three
            // modes for TRAPcc with a word, a long or no operand.
            if (cpu020_ && ea >= 0x3A && ea <= 0x3C) {
                if (ea == 0x3C) return "TRAP" + condition;
                return "TRAP" + condition + (ea == 0x3A ? ".W " : ".L ") + Immediate(ea == 0x3A ? kWord : kLong);
            }
            // Scc on an address register is likewise free, and holds DBcc.
            if (((ea >> 3) & 7) == 1) {
                const uint16_t displacement = Next();
                return "DB" + condition + " D" + std::to_string(ea & 7) + ",#" + Hex(displacement, 4) +
                       Target(start_ + 2 + static_cast<uint32_t>(static_cast<int16_t>(displacement)));
            }
            return AllowedField(ea, kDataAlt) ? "S" + condition + " " + OperandField(ea, kByte) : "";
        }
        if (!AllowedField(ea, size == kByte ? kDataAlt : kAlterable)) return "";
        // Three bits can't hold 8, and adding 0 would be useless, so 0 stands for 8.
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
        // On a 68020, 0xFF in the low byte announces a 32-bit displacement. On a 68000 the same
        // byte is an ordinary displacement of -1.
        if (cpu020_ && (op_ & 0xFF) == 0xFF) {
            const uint32_t high = Next();
            const uint32_t displacement = (high << 16) | Next();
            return name + ".L #" + Hex(displacement, 8) + Target(start_ + 2 + displacement);
        }
        if ((op_ & 0xFF) == 0) {
            const uint16_t displacement = Next();
            return name + ".W #" + Hex(displacement, 4) +
                   Target(start_ + 2 + static_cast<uint32_t>(static_cast<int16_t>(displacement)));
        }
        const uint8_t displacement = op_ & 0xFF;
        // Displacements of any length count from the word after the opcode. At 0x1000 the opcode
        // 0x6602 reads BNE.B #$02 == $00001004.
        return name + ".B #" + Hex(displacement, 2) +
               Target(start_ + 2 + static_cast<uint32_t>(static_cast<int8_t>(displacement)));
    }

    std::string PackUnpack()
    {
        const std::string x = std::to_string(op_ & 7);
        const std::string y = std::to_string((op_ >> 9) & 7);
        // The two opcode patterns Decode lets through, 0x8140 and 0x8180, differ in bit 6. The
        // closing word is the adjustment added to the digits.
        const std::string name = (op_ & 0x0040) ? "PACK " : "UNPK ";
        const std::string registers = (op_ & 0x0008) ? "-(A" + x + "),-(A" + y + ")" : "D" + x + ",D" + y;
        return name + registers + ",#" + Hex(Next(), 4);
    }

    std::string DataRegister() const { return "D" + std::to_string((op_ >> 9) & 7); }

    // The register-to-register and predecrement pair forms (ABCD, SBCD, ADDX, SUBX).
    std::string PairForm(const std::string& name) const
    {
        const std::string x = std::to_string((op_ >> 9) & 7);
        const std::string y = std::to_string(op_ & 7);
        // The source is in the low bits and is written first; bit 3 selects memory with
        // pre-decrement on both sides.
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
        // A register as destination is left over in the opmodes that write to memory. Opmode 4
        // uses it for the BCD pair. For opmodes 5 and 6, EXG, PACK and UNPK have been picked out
        // by the callers, so the rest is refused.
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
        // The same gap as in Logical, but here each of the three sizes has a pair form, ADDX or
        // SUBX.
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
        // EOR to an address register doesn't exist, and that mode is CMPM.
        if (((ea >> 3) & 7) == 1) {
            return Sized("CMPM", size) + " (A" + std::to_string(op_ & 7) + ")+,(A" + std::to_string((op_ >> 9) & 7) +
                   ")+";
        }
        // Unlike OR and AND, EOR keeps the data register as a destination, since it has no form
        // that reads from an operand into Dn.
        if (!AllowedField(ea, kDataAlt)) return "";
        return Sized("EOR", size) + " " + DataRegister() + "," + OperandField(ea, size);
    }

    std::string LineC()
    {
        const int opmode = (op_ >> 6) & 7;
        const int mode = (op_ >> 3) & 7;
        const std::string x = std::to_string((op_ >> 9) & 7);
        const std::string y = std::to_string(op_ & 7);
        // EXG lies among AND's register forms, which Logical refuses, so it is matched first. The
        // three kinds are told apart by opmode and mode together.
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
        // Bit 11 is clear in the 68000's memory shifts, and the 68020 puts its bit field
        // instructions there.
        if (size == 3 && cpu020_ && (op_ & 0x0800)) return BitField();
        // Memory shifts move one word by one bit, so they have no size or count, and the operation
        // comes from bits 9 and up instead of bits 3 and 4.
        if (size == 3) {
            const int type = (op_ >> 9) & 7;
            const int ea = op_ & 0x3F;
            if (type >= 4 || !AllowedField(ea, kMemAlt)) return "";
            return std::string(kNames[type]) + direction + ".W " + OperandField(ea, kWord);
        }
        const std::string name = std::string(kNames[(op_ >> 3) & 3]) + direction;
        const int count = (op_ >> 9) & 7;
        // Bit 5 makes the field a register number. Otherwise it is a count, where 0 stands for 8.
        const std::string source =
            (op_ & 0x0020) ? "D" + std::to_string(count) : "#" + std::to_string(count == 0 ? 8 : count);
        return Sized(name.c_str(), size) + " " + source + ",D" + std::to_string(op_ & 7);
    }

    std::string BitField()
    {
        static constexpr const char* kNames[8] = {"BFTST", "BFEXTU", "BFCHG", "BFEXTS",
                                                  "BFCLR", "BFFFO",  "BFSET", "BFINS"};
        const int kind = (op_ >> 8) & 7;
        const int ea = op_ & 0x3F;
        // The four kinds that don't change the field can also take it from a PC-relative address;
        // the others need alterable memory.
        const bool reads = kind == 0 || kind == 1 || kind == 3 || kind == 5;
        if (!AllowedField(ea, kDn | (reads ? kControl : kCtrlAlt))) return "";
        const uint16_t extension = Next();
        // Bit 15 is always clear; the register field only where the instruction has a register.
        const bool hasRegister = kind == 1 || kind == 3 || kind == 5 || kind == 7;
        if ((extension & 0x8000) || (!hasRegister && (extension & 0x7000))) return "";
        const std::string offset =
            (extension & 0x0800) ? "D" + std::to_string((extension >> 6) & 7) : std::to_string((extension >> 6) & 31);
        // Five bits can't hold 32, so 0 stands for it. For BFEXTU on D0 the word 0x1108 gives
        // D0{4:8},D1.
        const int width = extension & 31;
        const std::string widthText =
            (extension & 0x0020) ? "D" + std::to_string(extension & 7) : std::to_string(width == 0 ? 32 : width);
        // The operand is address-only because the field can start bytes away from that address and
        // has no fixed size.
        const std::string field = OperandField(ea, kAddressOnly) + "{" + offset + ":" + widthText + "}";
        const std::string reg = "D" + std::to_string((extension >> 12) & 7);
        if (kind == 7) return std::string(kNames[kind]) + " " + reg + "," + field;
        if (kind == 1 || kind == 3 || kind == 5) return std::string(kNames[kind]) + " " + field + "," + reg;
        return std::string(kNames[kind]) + " " + field;
    }

    // Address of the opcode, kept for the length and as the base of branch targets.
    uint32_t start_;
    // Address of the next word not yet taken.
    uint32_t pc_;
    const M68kDisassembler::WordReader& read_;
    // Null for a plain listing; when set, it must stay valid while Run works.
    const M68kDisassembler::Registers* live_;
    uint16_t op_;
    bool cpu020_;
    bool fpu_;              // the 68030's and 68040's FPU
    bool cpu040_;           // the 68040's own instructions
    uint32_t addressMask_;  // the 68030's and 68040's bus has 32 address bits, the others' 24
    bool bad_ = false;      // an operand's extension word is not a valid one
};

}  // namespace

// The decoder is a temporary that lives for this one call, so no state carries over between
// instructions and the references it holds stay valid.
M68kDisassembler::Result M68kDisassembler::Disassemble(uint32_t address, const WordReader& read, const Registers* live,
                                                       Cpu cpu)
{
    return Decoder(address, read, live, cpu).Run();
}

M68kDisassembler::Cpu M68kDisassembler::CpuOf(M68000Model model)
{
    switch (model) {
    case M68000Model::MC68000: return Cpu::MC68000;
    case M68000Model::MC68030: return Cpu::MC68030;
    case M68000Model::MC68040: return Cpu::MC68040;
    // A model without a case of its own is decoded as a 68020, without FPU or MMU instructions.
    default: return Cpu::MC68020;
    }
}

std::string M68kDisassembler::HexWords(uint32_t address, uint32_t length, const WordReader& read)
{
    std::string text;
    // Goes in whole words: an odd last byte is left out, and a length of 0 or 1 gives an empty
    // string.
    for (uint32_t offset = 0; offset + 1 < length; offset += 2) {
        char buffer[8];
        std::snprintf(buffer, sizeof buffer, "%04X", read(address + offset));
        if (!text.empty()) text += ' ';
        text += buffer;
    }
    return text;
}

}  // namespace vsl::builtin
