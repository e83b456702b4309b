/*
 * Turns one line of 68000-family assembly into machine words, mostly by searching what the
 * disassembler can print. For a CPU table, every first word is disassembled once and filed under a
 * key of mnemonic, size and operand kinds. A line goes through the same parser, its key selects
 * the candidates, and one is accepted when its disassembly reads back as the same operands.
 * Instructions with a register-naming second word and line F instructions are built from bit
 * patterns instead, then checked by disassembling them. Assemble tries line F first, then the
 * second-word forms (not on the 68000), then the search. The tables are built on first use and
 * shared by later calls.
 */
#include "amigacore/disasm/M68kAssembler.h"

#include "amigacore/disasm/M68kDisassembler.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstring>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vsl::builtin {

namespace {

constexpr int kSyntaxErrorCode = M68kAssembler::kSyntaxError;

// The value of a kind is the letter Shape writes into its key, so the letters must stay distinct:
// two kinds sharing one would mix their encodings in the table. Full is the exception that never
// reaches a key under its own letter.
enum class Kind : char {
    Dn = 'D',
    An = 'A',
    Ind = 'I',
    Post = 'P',
    Pre = 'M',
    Disp = 'd',
    Index = 'x',
    AbsW = 'w',
    AbsL = 'l',
    PcDisp = 'p',
    PcIndex = 'q',
    Imm = '#',
    List = 'L',
    Sr = 'S',
    Ccr = 'C',
    Usp = 'U',
    Target = 'T',
    Full = 'F',  // a 68020 full-format extension word (its first word's mode is that of Index/PcIndex)
};

// A number as written: its value, and for a hexadecimal number printed by the disassembler the bits
// its digits cover (0 for decimal numbers, which compare exactly).
struct Number {
    // "$0010" gives value 16 and bits 16, while "16" gives value 16 and bits 0. NumbersMatch uses
    // the bits to decide how much of a written number the printed one can confirm.
    int64_t value = 0;
    int bits = 0;
};

// A 68020 full-format operand. Sizes as the extension word holds them: 1 null, 2 word, 3 long.
struct FullParts {
    bool pc = false;              // PC or ZPC as the base
    bool baseSuppressed = false;  // no base register (ZAn, ZPC or none written)
    int baseReg = 0;              // the An of the mode's register field
    int index = -1;               // 0-7 data, 8-15 address; -1 suppressed
    bool indexLong = false;
    int scale = 0;
    // 1 is the null displacement: the operand names none and no words follow for it.
    int bdSize = 1;
    Number bd;
    int odSize = 0;  // 0: no memory indirection
    Number od;
    bool postIndexed = false;
};

struct Operand {
    Kind kind = Kind::Dn;
    FullParts full;        // Kind::Full, or the full-format reading of an indexed operand (hasFull)
    bool hasFull = false;  // an indexed or displacement operand that is also a full-format one
    int reg = 0;           // the register, or the base register of a memory operand
    int index = 0;         // index register: 0-7 data, 8-15 address
    bool indexLong = false;
    int scale = 0;  // the index's scale as a shift (68020)
    // Bit n of a register mask is register n as ParseRegister numbers it, so D0 is bit 0 and A7 is
    // bit 15, whichever way round the instruction word stores it.
    Number number;  // displacement, address, immediate, branch target or register mask
};

struct Instruction {
    std::string mnemonic;
    char size = 0;  // 'B', 'W', 'L' or 0
    std::vector<Operand> operands;
};

// Reads "16", "$10", "0X10" and their negatives; the prefix is tested in capitals because
// LineWords has already raised the line's case. The result is written on success alone, so a
// caller may try a text as a number and go on to another reading. An empty text, a lone "-" or a
// lone "$" fails.
bool ParseNumber(const std::string& text, Number& number)
{
    size_t at = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) ++at;
    int base = 10;
    if (text.compare(at, 1, "$") == 0) {
        base = 16;
        at += 1;
    } else if (text.compare(at, 2, "0X") == 0) {
        base = 16;
        at += 2;
    }
    // Ten digits at most, which keeps the sum below 2^40 in hexadecimal and so far from
    // overflowing the 64-bit value before the range test.
    if (at >= text.size() || text.size() - at > 10) return false;
    int64_t value = 0;
    for (size_t i = at; i < text.size(); ++i) {
        const char c = text[i];
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) return false;
        value = value * base + digit;
    }
    // The magnitude may reach 32 bits with either sign, so both -1 and $FFFFFFFF are accepted, as
    // different values; NumbersMatch later decides whether they mean the same field.
    if (value > 0xFFFFFFFFll) return false;
    number.value = negative ? -value : value;
    // Digits are counted, not significant bits: "$0010" is four digits and gives 16. Negative
    // numbers and the "0X" spelling give 0 and are therefore treated like decimal ones.
    number.bits = (base == 16 && text[0] == '$' && !negative) ? static_cast<int>(text.size() - 1) * 4 : 0;
    return true;
}

// D0-D7 as 0-7, A0-A7 (SP, FP) as 8-15, PC as 16; -1 otherwise.
int ParseRegister(const std::string& text)
{
    if (text == "SP") return 15;
    if (text == "FP") return 14;
    if (text == "PC") return 16;
    if (text.size() == 2 && (text[0] == 'D' || text[0] == 'A') && text[1] >= '0' && text[1] <= '7')
        return (text[0] == 'A' ? 8 : 0) + (text[1] - '0');
    return -1;
}

// Collects "D0-D2/A6" into a mask: bits 0, 1, 2 and 14, that is 0x4007. A range may run from data
// into address registers, since they are numbered through (D6-A1 is bits 6 to 9), but not
// backwards. PC is number 16 and is refused, and so is an empty item such as the one a trailing
// "/" leaves.
bool ParseList(const std::string& text, Operand& op)
{
    op.kind = Kind::List;
    op.number = {};
    if (text == "#$0000") return true;  // how the disassembler shows an empty list
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('/', start);
        if (end == std::string::npos) end = text.size();
        const std::string item = text.substr(start, end - start);
        const size_t dash = item.find('-');
        const int first = ParseRegister(item.substr(0, dash));
        const int last = dash == std::string::npos ? first : ParseRegister(item.substr(dash + 1));
        if (first < 0 || last < first || last > 15) return false;
        for (int r = first; r <= last; ++r) op.number.value |= 1 << r;
        start = end + 1;
    }
    return true;
}

// Empty pieces are kept: "A,,B" gives three items, a trailing comma gives an empty last one, and
// an empty text gives one empty item. ParseFull relies on this to refuse them.
std::vector<std::string> SplitCommas(const std::string& text)
{
    std::vector<std::string> items;
    size_t start = 0;
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        items.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    return items;
}

// A displacement with an optional size, "$1234.W", "0x12345678", "-16": its number and size field.
bool ParseDisplacement(std::string text, Number& number, int& size)
{
    size = 0;
    if (text.size() > 2 && text[text.size() - 2] == '.' && (text.back() == 'W' || text.back() == 'L')) {
        size = text.back() == 'W' ? 2 : 3;
        text.resize(text.size() - 2);
    }
    if (!ParseNumber(text, number)) return false;
    if (size == 0) {
        // Without a suffix the value picks the size: 32767 takes a word, 32768 ("$8000") takes a
        // long because a word would be sign-extended to a negative displacement.
        const int64_t v = number.value;
        size = (v >= -0x8000 && v < 0x8000) ? 2 : 3;
    }
    return true;
}

// An index register "D1", "A2.L", "D3.W*4": its number, size and scale.
bool ParseIndexRegister(std::string name, int& index, bool& isLong, int& scale)
{
    scale = 0;
    isLong = false;
    // The scale is the last part of "D3.W*4", so it has to come off before the size suffix can be
    // seen.
    if (name.size() > 2 && name[name.size() - 2] == '*') {
        const char factor = name.back();
        // The factor becomes a shift count for the two-bit field, 4 giving 2; another factor is
        // refused.
        scale = factor == '1' ? 0 : factor == '2' ? 1 : factor == '4' ? 2 : factor == '8' ? 3 : -1;
        if (scale < 0) return false;
        name.resize(name.size() - 2);
    }
    if (name.size() > 2 && name[name.size() - 2] == '.' && (name.back() == 'W' || name.back() == 'L')) {
        isLong = name.back() == 'L';
        name.resize(name.size() - 2);
    }
    index = ParseRegister(name);
    // No suffix leaves isLong false, a word index. PC is number 16 and cannot be an index.
    return index >= 0 && index < 16;
}

// The 68020's full-format operand: "(bd,An,Xn*s)", "([bd,An,Xn*s],od)", "([bd,An],Xn*s,od)", with
// ZPC/ZAn/ZDn for suppressed registers, as this disassembler prints it or as the GNU assembler takes it.
bool ParseFull(const std::string& text, FullParts& full)
{
    if (text.size() < 2 || text.front() != '(' || text.back() != ')') return false;
    const std::string inner = text.substr(1, text.size() - 2);
    std::vector<std::string> first, second;
    // With brackets, `first` takes the items inside them and `second` those behind them, which is
    // what later tells a pre-indexed operand from a post-indexed one. Without brackets everything
    // is in `first`.
    const bool indirect = !inner.empty() && inner[0] == '[';
    if (indirect) {
        const size_t close = inner.find(']');
        if (close == std::string::npos) return false;
        first = SplitCommas(inner.substr(1, close - 1));
        std::string rest = inner.substr(close + 1);
        if (!rest.empty()) {
            if (rest[0] != ',') return false;
            second = SplitCommas(rest.substr(1));
        }
    } else {
        first = SplitCommas(inner);
    }
    full = FullParts();
    bool haveBase = false, haveIndex = false, haveBd = false, haveOd = false;
    // Takes one item and files it as base, index or displacement, refusing a second of the same
    // sort. `outer` is true for items behind the closing bracket, where a base register cannot
    // stand and a number is the outer displacement.
    const auto item = [&](const std::string& part, bool outer) {
        if (part.empty()) return false;
        // The base is looked for only until a base or index has been found, so in "(A0,A1)" A0 is
        // the base and A1 the index. An address register with a size or scale, as in "(A1.L)", is
        // no plain register name, drops through and becomes the index.
        if (!outer && !haveBase && !haveIndex) {
            if (part == "PC" || part == "ZPC") {
                full.pc = true;
                full.baseSuppressed = part == "ZPC";
                haveBase = true;
                return true;
            }
            const bool suppressed = part.size() == 3 && part[0] == 'Z' && part[1] == 'A';
            const int reg = ParseRegister(suppressed ? part.substr(1) : part);
            if (reg >= 8 && reg < 16) {
                full.baseReg = reg - 8;
                full.baseSuppressed = suppressed;
                haveBase = true;
                return true;
            }
        }
        // ZDn, or ZAn once the base is settled, fills the index slot but leaves full.index at -1,
        // so the extension word gets its index-suppress bit and a second index is still refused.
        if (part.size() == 3 && part[0] == 'Z' && (part[1] == 'D' || part[1] == 'A')) {
            if (haveIndex) return false;
            haveIndex = true;  // written as suppressed
            return true;
        }
        int index = 0, scale = 0;
        bool isLong = false;
        if (ParseIndexRegister(part, index, isLong, scale)) {
            if (haveIndex) return false;
            haveIndex = true;
            full.index = index;
            full.indexLong = isLong;
            full.scale = scale;
            full.postIndexed = outer;
            return true;
        }
        Number number;
        int size = 0;
        if (!ParseDisplacement(part, number, size)) return false;
        if (outer) {
            if (haveOd) return false;
            haveOd = true;
            full.od = number;
            full.odSize = size;
        } else {
            if (haveBd) return false;
            haveBd = true;
            full.bd = number;
            full.bdSize = size;
        }
        return true;
    };
    for (const std::string& part : first) {
        if (part.empty() || !item(part, false)) return false;
    }
    for (const std::string& part : second) {
        if (part.empty() || !item(part, true)) return false;
    }
    if (!haveBase) full.baseSuppressed = true;
    // "(Dn)" alone is a data register used as a pointer: a long index, as the GNU assembler reads it.
    if (!haveBase && !haveBd && !indirect && first.size() == 1 && first[0].size() == 2) full.indexLong = true;
    // Brackets without an outer displacement still mean memory indirection: 1 is the null outer
    // displacement, whereas 0 would encode an operand with no indirection at all.
    if (indirect && !haveOd) full.odSize = 1;
    if (!indirect && full.postIndexed) return false;
    return true;
}

// Whether an operand can only be a full-format one: memory indirect, a suppressed register, a sized
// displacement, or no base register.
bool OnlyFull(const std::string& text)
{
    // The line is in capitals and its register names hold a Z only in ZPC, ZAn and ZDn, so one
    // letter is enough to spot a suppressed register. The caller has checked that the text starts
    // and ends with a parenthesis, which the substring below depends on.
    if (text.find('[') != std::string::npos || text.find('Z') != std::string::npos) return true;
    for (const std::string& item : SplitCommas(text.substr(1, text.size() - 2))) {
        // The first character separates a sized displacement such as "$10.W" from a sized index
        // register such as "D1.W"; the latter also exists in the brief format and decides nothing
        // here.
        if (item.size() > 2 && item[item.size() - 2] == '.' && (item.back() == 'W' || item.back() == 'L') &&
            (item[0] == '$' || item[0] == '-' || (item[0] >= '0' && item[0] <= '9')))
            return true;
    }
    return false;
}

// A memory operand with parentheses: (An), d(An), (d,An), d(An,Xn), (d,An,Xn.L), d(PC), (PC,Xn,d).
bool ParseIndirect(const std::string& text, Operand& op)
{
    if (text.front() == '(' && text.back() == ')' && OnlyFull(text)) {
        op.kind = Kind::Full;
        return ParseFull(text, op.full);
    }
    const size_t open = text.find('(');
    if (text.back() != ')') return false;
    std::vector<std::string> items;
    // A number in front of the parenthesis becomes the first item, so "4(A0,D1)" and "(4,A0,D1)"
    // are handled by the same loop.
    if (open > 0) items.push_back(text.substr(0, open));
    size_t start = open + 1;
    for (;;) {
        const size_t comma = text.find(',', start);
        const size_t end = comma == std::string::npos ? text.size() - 1 : comma;
        items.push_back(text.substr(start, end - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    int base = -1, index = -1, scale = 0;
    bool indexLong = false, haveNumber = false;
    Number number;
    for (const std::string& item : items) {
        std::string name = item;
        bool isLong = false;
        int itemScale = 0;
        if (name.size() > 2 && name[name.size() - 2] == '*') {
            const char factor = name.back();
            itemScale = factor == '1' ? 0 : factor == '2' ? 1 : factor == '4' ? 2 : factor == '8' ? 3 : -1;
            if (itemScale < 0) return false;
            name.resize(name.size() - 2);
        }
        if (name.size() == 4 && name[2] == '.' && (name[3] == 'W' || name[3] == 'L')) {
            isLong = name[3] == 'L';
            name.resize(2);
        }
        const int reg = ParseRegister(name);
        if (reg >= 0) {
            // The first address register or PC written without size or scale is the base. In
            // "(A1.W,A0)" A1 carries a size and becomes the index, then A0 the base; in "(A0,A1)"
            // the second plain register finds the base taken and becomes the index.
            if (base < 0 && name == item && (reg >= 8)) {
                base = reg;
            } else if (index < 0 && reg < 16) {
                index = reg;
                indexLong = isLong;
                scale = itemScale;
            } else {
                return false;
            }
        } else if (!haveNumber && ParseNumber(item, number)) {
            haveNumber = true;
        } else {
            return false;
        }
    }
    if (base < 0) {
        // No base register: the 68020's full format with the base suppressed.
        if (text.front() != '(') return false;
        op.kind = Kind::Full;
        return ParseFull(text, op.full);
    }
    // Remembers the full-format reading beside the brief one. AssembleFor goes back to it if no
    // brief encoding fits, for example when an indexed operand's displacement needs more than 8
    // bits.
    op.hasFull = text.front() == '(' && ParseFull(text, op.full);
    op.number = number;
    op.index = index;
    op.indexLong = indexLong;
    op.scale = scale;
    // For a PC base, reg keeps its 0 on both the written and the printed side, which lets
    // OperandsMatch compare PcIndex and Index operands with the same expression.
    if (base == 16) {
        op.kind = index >= 0 ? Kind::PcIndex : Kind::PcDisp;
        return true;
    }
    op.reg = base - 8;
    // An index without a displacement, "(A0,D1)", keeps number 0 and encodes like "(0,A0,D1)".
    // Without an index, a written displacement separates Disp from Ind even if it is 0.
    op.kind = index >= 0 ? Kind::Index : (haveNumber ? Kind::Disp : Kind::Ind);
    return true;
}

// Decides whether a bare number in the operand is a target address instead of an absolute operand.
// The "DB" prefix covers the decrement-and-branch family in one test; the FPU's branches are
// encoded elsewhere and do not pass here.
bool IsBranch(const std::string& mnemonic)
{
    static const char* const kNames[] = {"BRA", "BSR", "BHI", "BLS", "BCC", "BCS", "BNE", "BEQ", "BVC",
                                         "BVS", "BPL", "BMI", "BGE", "BLT", "BGT", "BLE", "BHS", "BLO"};
    return std::find_if(std::begin(kNames), std::end(kNames), [&](const char* n) { return mnemonic == n; }) !=
               std::end(kNames) ||
           (mnemonic.size() >= 3 && mnemonic.compare(0, 2, "DB") == 0);
}

// Reads one operand, trying the forms from the most specific to the least: special registers,
// plain registers, register lists, immediates, pre-decrement and post-increment, other
// parenthesised forms and finally bare addresses. The order matters, because a later test would
// misread or refuse text that an earlier one accepts. The mnemonic is needed for MOVEM, whose
// registers are lists, and for branches, whose numbers are targets.
bool ParseOperand(std::string text, const std::string& mnemonic, Operand& op)
{
    // A resolved address the disassembler adds: the target of a branch, the address of (d,PC).
    Number annotation;
    bool annotated = false;
    // The part after "==" is cut off before any other test. It replaces the operand only where an
    // immediate stands, as in the branch form "#$0006==$00010008"; for a PC-relative operand the
    // written displacement stays in charge.
    if (const size_t equals = text.find("=="); equals != std::string::npos) {
        if (!ParseNumber(text.substr(equals + 2), annotation)) return false;
        annotated = true;
        text.resize(equals);
    }
    if (text.empty()) return false;
    const bool movem = mnemonic == "MOVEM";
    if (text == "SR" || text == "CCR" || text == "USP") {
        op.kind = text == "SR" ? Kind::Sr : (text == "CCR" ? Kind::Ccr : Kind::Usp);
        return true;
    }
    if (const int reg = ParseRegister(text); reg >= 0 && reg < 16) {
        // One register is a list too for MOVEM: its encoding holds a mask, so a Dn or An operand
        // would find no entry.
        if (movem) return ParseList(text, op);
        op.kind = reg < 8 ? Kind::Dn : Kind::An;
        op.reg = reg & 7;
        return true;
    }
    if (movem && (text.find('(') == std::string::npos || text == "#$0000")) {
        // A scratch operand takes the attempt, since ParseList sets its kind before it knows
        // whether the text is a list. "MOVEM.L D0,$1234" fails here for its second operand, which
        // is then read as an absolute address.
        Operand list;
        if (ParseList(text, list)) {
            op = list;
            return true;
        }
    }
    if (text[0] == '#') {
        if (annotated) {
            op.kind = Kind::Target;
            op.number = annotation;
            return true;
        }
        op.kind = Kind::Imm;
        return ParseNumber(text.substr(1), op.number);
    }
    // Both auto-modify forms are tested before the general parenthesis case, which would refuse
    // them: "(A0)+" does not end in ")", and "-" alone is no number.
    if (text.size() > 3 && text.compare(0, 2, "-(") == 0 && text.back() == ')') {
        const int reg = ParseRegister(text.substr(2, text.size() - 3));
        if (reg < 8 || reg > 15) return false;
        op.kind = Kind::Pre;
        op.reg = reg - 8;
        return true;
    }
    if (text.size() > 3 && text[0] == '(' && text.compare(text.size() - 2, 2, ")+") == 0) {
        const int reg = ParseRegister(text.substr(1, text.size() - 3));
        if (reg < 8 || reg > 15) return false;
        op.kind = Kind::Post;
        op.reg = reg - 8;
        return true;
    }
    if (text.find('(') != std::string::npos) return ParseIndirect(text, op);
    // An absolute address; a bare one is short when it fits a sign-extended word.
    char size = 0;
    if (text.size() > 2 && text[text.size() - 2] == '.') {
        size = text.back();
        text.resize(text.size() - 2);
        if (size != 'W' && size != 'L') return false;
    }
    if (!ParseNumber(text, op.number)) return false;
    if (IsBranch(mnemonic)) {
        op.kind = Kind::Target;
        // A target has its size on the mnemonic, so a suffix on the address itself, as in "BRA
        // $1000.W", is refused.
        return size == 0;
    }
    if (size == 0 && op.number.bits == 32) size = 'L';  // "$00001234" as the disassembler prints it
    if (size == 0) {
        const int64_t v = op.number.value;
        // The processor sign-extends a short address, so it reaches 0 to $7FFF and $FFFF8000 to
        // $FFFFFFFF. $7FFE becomes a word, while $8000 needs a long because as a word it would
        // mean $FFFF8000.
        size = (v >= -0x8000 && v < 0x8000) || (v >= 0xFFFF8000ll && v <= 0xFFFFFFFFll) ? 'W' : 'L';
    }
    op.kind = size == 'W' ? Kind::AbsW : Kind::AbsL;
    return true;
}

// Splits "MOVE.L  D0,(A0,$0010)" into its mnemonic, size and operands; false for text it cannot read.
// The line in capitals without its comment: its first word (the mnemonic with any size) and the rest
// with its spaces left out; false for a line with no word.
bool LineWords(const std::string& line, std::string& mnemonic, std::string& rest)
{
    std::string text;
    // Only a semicolon ends the text. The words behind the mnemonic are joined without their
    // spaces, so a remark without a semicolon becomes part of an operand. Tabs count as spaces,
    // and the capitals made here are what the parsers compare with.
    for (char c : line) {
        if (c == ';') break;
        text += static_cast<char>(std::toupper(static_cast<unsigned char>(c == '\t' ? ' ' : c)));
    }
    const size_t begin = text.find_first_not_of(' ');
    if (begin == std::string::npos) return false;
    const size_t end = text.find(' ', begin);
    mnemonic = text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    rest.clear();
    if (end != std::string::npos) {
        for (size_t i = end; i < text.size(); ++i) {
            if (text[i] != ' ') rest += text[i];
        }
    }
    return true;
}

// Reads the user's line and the disassembler's printed text alike. That is what makes the search
// work: both sides reach Shape and OperandsMatch in the same form, and printed text this function
// cannot read makes its encoding unreachable.
bool ParseInstruction(const std::string& line, Instruction& out)
{
    std::string mnemonic, rest;
    if (!LineWords(line, mnemonic, rest)) return false;
    out = {};
    if (const size_t dot = mnemonic.find('.'); dot != std::string::npos) {
        if (dot + 2 != mnemonic.size()) return false;
        const char size = mnemonic[dot + 1];
        if (size != 'B' && size != 'W' && size != 'L' && size != 'S') return false;
        // The short suffix of a branch is filed as a byte, so ".S" and ".B" look up the same keys.
        out.size = size == 'S' ? 'B' : size;
        mnemonic.resize(dot);
    }
    if (mnemonic.empty()) return false;
    out.mnemonic = mnemonic;
    int depth = 0;
    size_t start = 0;
    // The index runs one past the end so that the last operand is closed like the others; with no
    // operand text the loop does not run. Commas inside parentheses belong to the operand. A
    // trailing comma yields an empty operand, which ParseOperand refuses.
    for (size_t i = 0; i <= rest.size() && !rest.empty(); ++i) {
        if (i < rest.size() && rest[i] == '(') ++depth;
        if (i < rest.size() && rest[i] == ')') --depth;
        if (i == rest.size() || (rest[i] == ',' && depth == 0)) {
            Operand op;
            if (!ParseOperand(rest.substr(start, i - start), mnemonic, op)) return false;
            out.operands.push_back(op);
            start = i + 1;
        }
    }
    return out.operands.size() <= 3;  // PACK and UNPK take three
}

// The key that groups encodings by what their text says apart from numbers and index registers.
std::string Shape(const std::string& mnemonic, char size, const std::vector<Operand>& operands)
{
    // MOVE.L D0,(A1) has the key "MOVE.L D0 I1": the mode letters and the registers held in the
    // first word. Numbers, index registers and lists stay out because they sit in extension words
    // or are checked afterwards by OperandsMatch.
    std::string key = mnemonic;
    if (size) key += std::string(".") + size;
    for (const Operand& op : operands) {
        key += ' ';
        if (op.kind == Kind::Full) {
            // The first word holds the mode of an indexed operand (the PC's, or An's with its register).
            if (op.full.pc) {
                key += static_cast<char>(Kind::PcIndex);
            } else {
                key += static_cast<char>(Kind::Index);
                key += static_cast<char>('0' + op.full.baseReg);
            }
            // A full-format operand shares its first word with the brief indexed mode, so it
            // borrows that key. With no base register baseReg is 0, which selects the A0
            // encodings, and the extension word then suppresses the base.
            continue;
        }
        key += static_cast<char>(op.kind);
        switch (op.kind) {
        case Kind::Dn:
        case Kind::An:
        case Kind::Ind:
        case Kind::Post:
        case Kind::Pre:
        case Kind::Disp:
        case Kind::Index: key += static_cast<char>('0' + op.reg); break;
        default: break;
        }
    }
    return key;
}

// One first word and how many extension words the disassembler consumed after it when those words
// were zero, which means the brief format for indexed operands.
struct Encoding {
    uint16_t opcode;
    uint8_t extensionWords;
};

using ShapeMap = std::unordered_map<std::string, std::vector<Encoding>>;

// Disassembles each of the 65536 first words at address 0 with zeros behind it and files those
// that print as an instruction the parser can read. Within a key the opcodes are in ascending
// order, and the search keeps the first one that fits, so this order settles ties.
ShapeMap BuildShapes(M68kDisassembler::Cpu cpu)
{
    ShapeMap shapes;
    {
        for (uint32_t op = 0; op <= 0xFFFF; ++op) {
            const auto read = [op](uint32_t address) { return address == 0 ? static_cast<uint16_t>(op) : uint16_t(0); };
            const M68kDisassembler::Result result = M68kDisassembler::Disassemble(0, read, nullptr, cpu);
            Instruction printed;
            // DC.W is how the disassembler shows a word that is no instruction for this CPU;
            // filing it would let data pass as an instruction.
            if (result.text.compare(0, 4, "DC.W") == 0 || !ParseInstruction(result.text, printed)) continue;
            shapes[Shape(printed.mnemonic, printed.size, printed.operands)].push_back(
                {static_cast<uint16_t>(op), static_cast<uint8_t>(result.length / 2 - 1)});
        }
    }
    return shapes;
}

const ShapeMap& ShapeTable(M68kDisassembler::Cpu cpu)
{
    // A function-local static is built once, on the first call, and lives until the program ends,
    // so the returned reference stays valid. That first call pays for 65536 disassemblies; the
    // second table waits until a CPU other than the 68000 is asked for and serves all of those.
    static const ShapeMap table68000 = BuildShapes(M68kDisassembler::Cpu::MC68000);
    if (cpu == M68kDisassembler::Cpu::MC68000) return table68000;
    static const ShapeMap table68020 = BuildShapes(M68kDisassembler::Cpu::MC68020);
    return table68020;
}

// Compares a number as the user wrote it with the field the disassembler printed. Decimal prints
// must be equal. For hexadecimal, -16 matches $FFF0 because its low 16 bits agree and it lies in
// -32768 to 65535, while $1FFF0 has the same low bits but does not fit and is refused.
bool NumbersMatch(int64_t written, const Number& printed)
{
    if (printed.bits == 0) return written == printed.value;
    const int64_t mask = (int64_t(1) << printed.bits) - 1;
    if ((written & mask) != printed.value) return false;
    const int64_t lowest = -(int64_t(1) << (printed.bits - 1));
    if (written >= lowest && written <= mask) return true;
    // A sign-extended 32-bit form of a shorter field, as in $FFFF8000.W.
    const int64_t extended = printed.value >= -lowest ? printed.value - (mask + 1) : printed.value;
    return (written & 0xFFFFFFFFll) == (extended & 0xFFFFFFFFll);
}

bool DisplacementsMatch(int writtenSize, const Number& written, int printedSize, const Number& printed)
{
    // Sizes must agree even where the values do, because a word and a long displacement give
    // instructions of different length. Sizes 0 and 1 carry no value to compare.
    if (writtenSize != printedSize) return false;
    return writtenSize <= 1 || NumbersMatch(written.value, printed);
}

bool FullMatch(const FullParts& w, const FullParts& p)
{
    // Fields that the encoding ignores are left out: the base register's number when the base is
    // suppressed, the index's size and scale without an index, and pre- or post-indexing without
    // both an index and an indirection. Comparing them would refuse correct encodings over bits
    // that mean nothing.
    return w.pc == p.pc && w.baseSuppressed == p.baseSuppressed && (w.baseSuppressed || w.baseReg == p.baseReg) &&
           w.index == p.index && (w.index < 0 || (w.indexLong == p.indexLong && w.scale == p.scale)) &&
           (w.index < 0 || w.odSize == 0 || w.postIndexed == p.postIndexed) &&
           DisplacementsMatch(w.bdSize, w.bd, p.bdSize, p.bd) && DisplacementsMatch(w.odSize, w.od, p.odSize, p.od);
}

bool OperandsMatch(const Operand& written, const Operand& printed)
{
    // A written full-format operand is satisfied only by a printed one that also reads as full
    // format; a brief encoding with the same registers does not count.
    if (written.kind == Kind::Full) return printed.kind == Kind::Full && FullMatch(written.full, printed.full);
    if (written.kind != printed.kind) return false;
    switch (written.kind) {
    case Kind::Dn:
    case Kind::An:
    case Kind::Ind:
    case Kind::Post:
    case Kind::Pre: return written.reg == printed.reg;
    case Kind::Disp: return written.reg == printed.reg && NumbersMatch(written.number.value, printed.number);
    case Kind::Index:
    case Kind::PcIndex:
        return written.reg == printed.reg && written.index == printed.index && written.indexLong == printed.indexLong &&
               written.scale == printed.scale && NumbersMatch(written.number.value, printed.number);
    // The printed list has been turned back into register names and read again, so both masks use
    // the same bit order even where the instruction stores the list reversed.
    case Kind::List: return written.number.value == printed.number.value;
    // Targets are compared on 24 bits, so addresses that differ only in their top byte count as
    // the same place.
    case Kind::Target: return ((written.number.value ^ printed.number.value) & 0xFFFFFF) == 0;
    case Kind::AbsW:
    case Kind::AbsL:
    case Kind::PcDisp:
    case Kind::Imm: return NumbersMatch(written.number.value, printed.number);
    default: return true;
    }
}

using Words = std::vector<uint16_t>;

// The extension words an operand may take, in the order the encodings are tried.
std::vector<Words> ExtensionChoices(const Operand& op, uint32_t address)
{
    // Negative numbers become their two's complement here, -2 turning into 0xFFFFFFFE with low
    // word 0xFFFE. Cutting a value to its field is not checked at this point: the search
    // disassembles the result, and OperandsMatch compares it with what was written.
    const auto v = static_cast<uint32_t>(op.number.value);
    const auto low = static_cast<uint16_t>(v);
    const auto high = static_cast<uint16_t>(v >> 16);
    switch (op.kind) {
    case Kind::Disp:
    case Kind::PcDisp:
    case Kind::AbsW: return {{low}};
    case Kind::AbsL: return {{high, low}};
    case Kind::Index:
    case Kind::PcIndex:
        // The brief extension word: bit 15 for an address register, its number in bits 14-12, bit
        // 11 for a long index, the scale in bits 10-9 and the displacement in the low byte.
        // (16,A0,A1.L) gives 0x8000 + 0x1000 + 0x0800 + 0x10 = 0x9810.
        return {{static_cast<uint16_t>((op.index >= 8 ? 0x8000 : 0) | ((op.index & 7) << 12) |
                                       (op.indexLong ? 0x0800 : 0) | (op.scale << 9) | (v & 0xFF))}};
    // No words for forms that hold the value in the opcode, such as MOVEQ, then one word, then
    // two. The operation size is not known here; the search picks the choice whose length suits
    // the opcode.
    case Kind::Imm: return {{}, {low}, {high, low}};
    case Kind::Full: {
        const FullParts& f = op.full;
        // Bit 8 marks the full format. ([4,A0],D1.L*4,8) gives 0x0100 | 0x20 for a word base
        // displacement, 0x1000 | 0x0800 | 0x0400 for the index, and 2 | 4 for a word outer
        // displacement applied after post-indexing: 0x1D26, followed by 0x0004 and 0x0008.
        uint16_t word = 0x0100 | static_cast<uint16_t>(f.bdSize << 4);
        if (f.index >= 0) {
            word |= static_cast<uint16_t>((f.index >= 8 ? 0x8000 : 0) | ((f.index & 7) << 12) |
                                          (f.indexLong ? 0x0800 : 0) | (f.scale << 9));
        } else {
            word |= 0x0040;
        }
        if (f.baseSuppressed) word |= 0x0080;
        if (f.odSize) word |= static_cast<uint16_t>(f.odSize | (f.postIndexed && f.index >= 0 ? 4 : 0));
        Words words{word};
        // A long adds its high word and then its low one, a word adds one, and sizes 0 and 1 add
        // nothing. The base displacement has to go before the outer one.
        const auto append = [&words](int size, const Number& number) {
            const auto value = static_cast<uint32_t>(number.value);
            if (size == 3) words.push_back(static_cast<uint16_t>(value >> 16));
            if (size >= 2) words.push_back(static_cast<uint16_t>(value));
        };
        append(f.bdSize, f.bd);
        append(f.odSize, f.od);
        return {words};
    }
    case Kind::List: {
        // Pre-decrement MOVEM stores its mask mirrored, with D0 at bit 15: D0-D1 is 0x0003
        // normally and 0xC000 mirrored. Both are offered, and the disassembly shows which one
        // names the right registers for the addressing mode.
        uint16_t reversed = 0;
        for (int i = 0; i < 16; ++i) {
            if (v & (1u << i)) reversed |= static_cast<uint16_t>(1u << (15 - i));
        }
        return {{low}, {reversed}};
    }
    case Kind::Target: {
        // Measured from the word after the opcode: at $1000 a branch to $1010 has displacement
        // $000E. The choice without words is for short branches, whose displacement is part of the
        // opcode; the search finds the right one by comparing the printed target.
        const uint32_t displacement = v - (address + 2);
        return {{},
                {static_cast<uint16_t>(displacement)},
                {static_cast<uint16_t>(displacement >> 16), static_cast<uint16_t>(displacement)}};
    }
    // One choice that has no words, not an absence of choices: an empty list would leave the
    // product in ExtensionSequences without any sequence at all.
    default: return {{}};
    }
}

// Every sequence of extension words the operands can give: in operand order, and with a register
// list's mask first (MOVEM places it before the memory operand's words).
std::vector<Words> ExtensionSequences(const std::vector<Operand>& operands, uint32_t address)
{
    std::vector<std::vector<Words>> perOperand;
    for (const Operand& op : operands) perOperand.push_back(ExtensionChoices(op, address));
    // Starts with a single empty combination and extends it operand by operand. An immediate with
    // three choices beside an absolute long with one makes three combinations; an instruction
    // without operands keeps the one empty sequence.
    std::vector<std::vector<Words>> combinations{{}};
    for (const std::vector<Words>& choices : perOperand) {
        std::vector<std::vector<Words>> next;
        for (const std::vector<Words>& partial : combinations) {
            for (const Words& choice : choices) {
                next.push_back(partial);
                next.back().push_back(choice);
            }
        }
        combinations = std::move(next);
    }
    std::vector<Words> sequences;
    for (const std::vector<Words>& parts : combinations) {
        Words inOrder;
        for (const Words& part : parts) inOrder.insert(inOrder.end(), part.begin(), part.end());
        sequences.push_back(inOrder);
        // MOVEM.L $10(A0),D0-D1 needs its mask 0x0003 before the displacement 0x0010, against the
        // order of the operands. Both orders are returned, and the disassembly decides. With the
        // list as first operand, the plain order already puts the mask in front.
        if (operands.size() == 2 && operands[1].kind == Kind::List) {
            Words listFirst = parts[1];
            listFirst.insert(listFirst.end(), parts[0].begin(), parts[0].end());
            sequences.push_back(listFirst);
        }
    }
    return sequences;
}

// The mnemonics to try for a line, the GNU assembler's choices first.
std::vector<std::string> Alternatives(const Instruction& line)
{
    // These are aliases for which the table is searched under one spelling: DBRA becomes DBF, and
    // the HS and LO conditions become CC and CS.
    std::string name = line.mnemonic;
    if (name == "DBRA") name = "DBF";
    if (name == "BHS" || name == "DBHS" || name == "SHS") name = name.substr(0, name.size() - 2) + "CC";
    if (name == "BLO" || name == "DBLO" || name == "SLO") name = name.substr(0, name.size() - 2) + "CS";
    std::vector<std::string> names;
    if (line.operands.size() == 2) {
        const Operand& source = line.operands[0];
        const Operand& target = line.operands[1];
        const bool immediate = source.kind == Kind::Imm;
        const int64_t value = source.number.value;
        // The value is compared as it was written, so MOVE.L #-1,D0 becomes a MOVEQ while
        // #$FFFFFFFF, read as 4294967295, keeps the long form.
        if (name == "MOVE" && line.size == 'L' && immediate && target.kind == Kind::Dn && value >= -128 && value <= 127)
            names.push_back("MOVEQ");
        // The quick forms are put first because the search takes the first name that fits: ADD.L
        // #4,A0 tries ADDQ, then ADDA, ADDI and ADD. Changing this order changes the words
        // produced for such lines.
        if ((name == "ADD" || name == "SUB") && immediate && value >= 1 && value <= 8) names.push_back(name + "Q");
        if ((name == "ADD" || name == "SUB" || name == "CMP" || name == "MOVE") && target.kind == Kind::An)
            names.push_back(name + "A");
        if ((name == "ADD" || name == "SUB" || name == "CMP" || name == "AND" || name == "OR" || name == "EOR") &&
            immediate)
            names.push_back(name + "I");
        if (name == "CMP" && source.kind == Kind::Post && target.kind == Kind::Post) names.push_back("CMPM");
    }
    // The written name goes last but is always tried. Names that have no encoding for the line's
    // operands do no harm, since their key is simply not found.
    names.push_back(name);
    return names;
}

// --- The 68020's instructions whose second word names registers -----------------------------------
// Bit fields, MULx.L/DIVx.L, CHK2/CMP2, CAS/CAS2, MOVES and MOVEC are built directly: their effective
// address is encoded as TST.L encodes it, and the words are checked by disassembling them.

constexpr int kNotThisForm = -100;

// The line's mnemonic, size letter (0 if none) and operands split at the commas outside brackets.
bool SplitLine(const std::string& line, std::string& mnemonic, char& size, std::vector<std::string>& operands)
{
    // Leaves the operands as text, because forms such as D1:D2, {4:8} or FP0 are beyond
    // ParseOperand. The size may be any single letter, and each user checks it against what its
    // instruction allows.
    std::string rest;
    if (!LineWords(line, mnemonic, rest)) return false;
    size = 0;
    if (const size_t dot = mnemonic.find('.'); dot != std::string::npos) {
        if (dot + 2 != mnemonic.size()) return false;
        size = mnemonic[dot + 1];
        mnemonic.resize(dot);
    }
    operands.clear();
    int depth = 0;
    std::string current;
    for (char c : rest) {
        // Braces and brackets count besides parentheses, so the commas inside a bit field or a
        // memory-indirect operand do not split it.
        if (c == '(' || c == '[' || c == '{') ++depth;
        if (c == ')' || c == ']' || c == '}') --depth;
        if (c == ',' && depth == 0) {
            operands.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    // A trailing comma adds no operand, but an empty one between two commas is kept; EncodeLineF
    // turns such a line away before it looks at first characters.
    if (!current.empty()) operands.push_back(current);
    return true;
}

int SizeField(char size)
{
    // A size left out means word, as for the other instructions. Letters without a field give -1,
    // which the callers treat as a syntax error.
    return size == 'B' ? 0 : size == 'W' || size == 0 ? 1 : size == 'L' ? 2 : -1;
}

// A data register "Dn": n, else -1.
int DataRegister(const std::string& text)
{
    const int reg = ParseRegister(text);
    return reg >= 0 && reg < 8 ? reg : -1;
}

// "Dx:Dy" as x and y.
bool DataPair(const std::string& text, int& first, int& second)
{
    const size_t colon = text.find(':');
    if (colon == std::string::npos) return false;
    first = DataRegister(text.substr(0, colon));
    second = DataRegister(text.substr(colon + 1));
    return first >= 0 && second >= 0;
}

// A general register's field of a second word: D/A bit and number.
int GeneralRegisterField(const std::string& text)
{
    const int reg = ParseRegister(text);
    if (reg < 0 || reg > 15) return -1;
    // A1 is number 9: bit 3 sets 0x8000 and the low three bits go to bits 14-12, giving 0x9000.
    return ((reg & 8) ? 0x8000 : 0) | ((reg & 7) << 12);
}

// The effective address of `text` for an instruction whose address words start at `wordsAt`: the
// mode and register field and the extension words.
bool EncodeEa(const std::string& text, uint32_t wordsAt, int& field, std::vector<uint16_t>& extension)
{
    // Lets the ordinary search encode the address as the operand of a TST.L. The opcode takes one
    // word, so assembling it two bytes before wordsAt puts the extension words where the real
    // instruction has them. The recursion ends there, since TST belongs to neither group of
    // directly built instructions. The 68020 is used whatever the target CPU; the caller's own
    // disassembly then judges whether the mode suits its instruction.
    uint16_t words[16];
    const int n = M68kAssembler::Assemble("TST.L " + text, wordsAt - 2, words, 16, M68kDisassembler::Cpu::MC68020);
    if (n <= 0) return false;
    // Mode and register are the low six bits of the opcode; the other words it produced are the
    // extension, none for a mode like (A0).
    field = words[0] & 0x3F;
    extension.assign(words + 1, words + n);
    return true;
}

// A MOVEC control register's code on `cpu`, -1 for none; `only040` tells one that only the 68040 has.
int ControlRegisterCode(const std::string& name, M68kDisassembler::Cpu cpu, bool& only040)
{
    static const std::pair<const char*, int> kCodes[] = {{"SFC", 0x000}, {"DFC", 0x001}, {"CACR", 0x002},
                                                         {"USP", 0x800}, {"VBR", 0x801}, {"CAAR", 0x802},
                                                         {"MSP", 0x803}, {"ISP", 0x804}};
    // The 68040's, which has no CAAR but its MMU's registers.
    static const std::pair<const char*, int> k68040Codes[] = {{"TC", 0x003},   {"ITT0", 0x004}, {"ITT1", 0x005},
                                                              {"DTT0", 0x006}, {"DTT1", 0x007}, {"MMUSR", 0x805},
                                                              {"URP", 0x806},  {"SRP", 0x807}};
    const bool is040 = cpu == M68kDisassembler::Cpu::MC68040;
    for (const auto& [text, code] : k68040Codes) {
        if (name == text) {
            // The code is returned even if `cpu` is another processor, and the flag lets the
            // caller answer that the line needs a 68040 instead of calling it a syntax error.
            only040 = true;
            return code;
        }
    }
    for (const auto& [text, code] : kCodes) {
        if (name == text) return is040 && code == 0x802 ? -1 : code;
    }
    return -1;
}

// A bit-field operand "<ea>{offset:width}": the effective address text and the second word's low
// eleven bits.
bool BitFieldOperand(const std::string& text, std::string& ea, int& bits)
{
    const size_t open = text.find('{');
    const size_t colon = text.find(':', open);
    if (open == std::string::npos || colon == std::string::npos || text.back() != '}') return false;
    ea = text.substr(0, open);
    auto part = [](std::string item, int limit, int& value, bool& isRegister) {
        // The "#" is optional, so {4:8} and {#4:#8} are the same field.
        if (!item.empty() && item[0] == '#') item = item.substr(1);
        isRegister = false;
        if (const int reg = DataRegister(item); reg >= 0) {
            value = reg;
            isRegister = true;
            return true;
        }
        Number number;
        if (!ParseNumber(item, number) || number.value < 0 || number.value > limit) return false;
        value = static_cast<int>(number.value);
        return true;
    };
    int offset = 0, width = 0;
    bool offsetRegister = false, widthRegister = false;
    // Offsets run from 0 to 31 and widths from 1 to 32. A literal width of 0 is refused because
    // the field's 0 stands for 32; the test spares registers, where `width` holds a register
    // number and D0 is valid.
    if (!part(text.substr(open + 1, colon - open - 1), 31, offset, offsetRegister) ||
        !part(text.substr(colon + 1, text.size() - colon - 2), 32, width, widthRegister) ||
        (!widthRegister && width == 0))
        return false;
    // {4:8} gives 4 << 6 | 8 = 0x108, {D1:8} gives 0x0800 | 0x40 | 8 = 0x848, and a width of 32 is
    // masked to 0.
    bits = (offsetRegister ? 0x0800 : 0) | (offset << 6) | (widthRegister ? 0x0020 : 0) | (width & 31);
    return true;
}

// Builds the 68020's instructions that name registers in a second word. The mnemonic alone, with
// the size for MULx and DIVx, claims the line: from then on the answer is a word count, an error
// or the need for a 68040, and the search is not tried. Other mnemonics give kNotThisForm. Each
// branch fills `out` with the fixed words and leaves the address words in `extension`.
int AssembleSecondWordForm(const std::string& line, uint32_t address, uint16_t* words, int maxWords,
                           M68kDisassembler::Cpu cpu)
{
    std::string mnemonic;
    char size = 0;
    std::vector<std::string> operands;
    if (!SplitLine(line, mnemonic, size, operands)) return kNotThisForm;
    std::vector<uint16_t> out;
    int field = 0;
    std::vector<uint16_t> extension;
    static const char* const kBitFields[8] = {"BFTST", "BFEXTU", "BFCHG", "BFEXTS", "BFCLR", "BFFFO", "BFSET", "BFINS"};
    const auto bitField =
        std::find_if(std::begin(kBitFields), std::end(kBitFields), [&](const char* name) { return mnemonic == name; });
    if (bitField != std::end(kBitFields)) {
        // The place in kBitFields is the operation number in bits 10-8 of the opcode, so the names
        // must keep their order.
        const int kind = static_cast<int>(bitField - std::begin(kBitFields));
        // Kinds 1, 3 and 5 deliver a result and name its register last; kind 7, BFINS, takes its
        // register first; the others have the field alone and leave the register bits 0.
        const bool readsInto = kind == 1 || kind == 3 || kind == 5;
        const size_t expected = readsInto || kind == 7 ? 2 : 1;
        if (size != 0 || operands.size() != expected) return kSyntaxErrorCode;
        const std::string& fieldText = kind == 7 ? operands[1] : operands[0];
        std::string ea;
        int bits = 0;
        int reg = 0;
        if (expected == 2 && (reg = DataRegister(kind == 7 ? operands[0] : operands[1])) < 0) return kSyntaxErrorCode;
        if (!BitFieldOperand(fieldText, ea, bits) || !EncodeEa(ea, address + 4, field, extension))
            return kSyntaxErrorCode;
        // BFEXTU (A0){4:8},D1 gives 0xE8C0 | 0x100 | 0x10 = 0xE9D0 and 0x1000 | 0x108 = 0x1108.
        out = {static_cast<uint16_t>(0xE8C0 | (kind << 8) | field), static_cast<uint16_t>((reg << 12) | bits)};
    } else if ((mnemonic == "MULU" || mnemonic == "MULS" || mnemonic == "DIVU" || mnemonic == "DIVS" ||
                mnemonic == "DIVUL" || mnemonic == "DIVSL") &&
               size == 'L') {
        // The words of the address begin after the opcode and the second word, hence address + 4.
        // The word-sized MULU, MULS, DIVU and DIVS have no second word and are left to the search.
        if (operands.size() != 2 || !EncodeEa(operands[0], address + 4, field, extension)) return kSyntaxErrorCode;
        const bool divide = mnemonic[0] == 'D';
        const bool isSigned = mnemonic[3] == 'S';
        int high = 0, low = 0;
        bool pair = DataPair(operands[1], high, low);
        if (!pair) {
            low = DataRegister(operands[1]);
            if (low < 0) return kSyntaxErrorCode;
            // A division into one register names it as both quotient and remainder, which keeps
            // the quotient alone: DIVS.L D0,D1 has the second word 0x1000 | 0x0800 | 1 = 0x1801. A
            // multiplication without a pair leaves the high register's field 0.
            high = divide ? low : 0;
        }
        if (mnemonic.size() == 5 && !pair) return kSyntaxErrorCode;  // DIVUL/DIVSL name both registers
        // A pair after a four-letter name means a 64-bit product or dividend and sets bit 10.
        // DIVUL and DIVSL also take a pair but divide 32 bits, so the bit stays clear for them.
        const bool wide = pair && mnemonic.size() == 4;
        out = {static_cast<uint16_t>((divide ? 0x4C40 : 0x4C00) | field),
               static_cast<uint16_t>((low << 12) | (isSigned ? 0x0800 : 0) | (wide ? 0x0400 : 0) | high)};
    } else if (mnemonic == "CHK2" || mnemonic == "CMP2") {
        const int sizeField = SizeField(size);
        const int reg = operands.size() == 2 ? GeneralRegisterField(operands[1]) : -1;
        if (sizeField < 0 || reg < 0 || !EncodeEa(operands[0], address + 4, field, extension)) return kSyntaxErrorCode;
        // CMP2.W (A0),D1 gives 0x00C0 | 0x0200 | 0x10 = 0x02D0 and 0x1000; bit 11 of the second
        // word is what turns it into CHK2.
        out = {static_cast<uint16_t>(0x00C0 | (sizeField << 9) | field),
               static_cast<uint16_t>(reg | (mnemonic == "CHK2" ? 0x0800 : 0))};
    } else if (mnemonic == "CAS") {
        const int sizeField = SizeField(size);
        const int compare = operands.size() == 3 ? DataRegister(operands[0]) : -1;
        const int update = operands.size() == 3 ? DataRegister(operands[1]) : -1;
        if (sizeField < 0 || compare < 0 || update < 0 || !EncodeEa(operands[2], address + 4, field, extension))
            return kSyntaxErrorCode;
        // The size codes of CAS are one higher than the usual ones, with byte as 1. CAS.L
        // D0,D1,(A0) gives 0x08C0 | 0x0600 | 0x10 = 0x0ED0 and then 0x0040, update register in
        // bits 8-6 and compare register in bits 2-0.
        out = {static_cast<uint16_t>(0x08C0 | ((sizeField + 1) << 9) | field),
               static_cast<uint16_t>((update << 6) | compare)};
    } else if (mnemonic == "CAS2") {
        const int sizeField = SizeField(size);
        int c1 = 0, c2 = 0, u1 = 0, u2 = 0;
        // CAS2 has no byte form, so a size field below 1 is refused along with unknown letters.
        if (sizeField < 1 || operands.size() != 3 || !DataPair(operands[0], c1, c2) || !DataPair(operands[1], u1, u2))
            return kSyntaxErrorCode;
        const std::string& memory = operands[2];
        const size_t colon = memory.find(':');
        if (colon == std::string::npos) return kSyntaxErrorCode;
        // The two memory operands are registers in parentheses, data or address, and not general
        // addresses. That is why no extension words follow and each pointer has a second word of
        // its own, holding its update and compare registers too.
        auto pointer = [](const std::string& text) {
            return text.size() > 2 && text.front() == '(' && text.back() == ')'
                       ? GeneralRegisterField(text.substr(1, text.size() - 2))
                       : -1;
        };
        const int r1 = pointer(memory.substr(0, colon));
        const int r2 = pointer(memory.substr(colon + 1));
        if (r1 < 0 || r2 < 0) return kSyntaxErrorCode;
        out = {static_cast<uint16_t>(0x08FC | ((sizeField + 1) << 9)), static_cast<uint16_t>(r1 | (u1 << 6) | c1),
               static_cast<uint16_t>(r2 | (u2 << 6) | c2)};
    } else if (mnemonic == "MOVES") {
        const int sizeField = SizeField(size);
        if (sizeField < 0 || operands.size() != 2) return kSyntaxErrorCode;
        // The direction follows from which operand is a plain register. If the first is one, the
        // second has to be the memory side, and bit 11 marks the store.
        const bool toMemory = GeneralRegisterField(operands[0]) >= 0;
        const int reg = GeneralRegisterField(operands[toMemory ? 0 : 1]);
        if (reg < 0 || !EncodeEa(operands[toMemory ? 1 : 0], address + 4, field, extension)) return kSyntaxErrorCode;
        out = {static_cast<uint16_t>(0x0E00 | (sizeField << 6) | field),
               static_cast<uint16_t>(reg | (toMemory ? 0x0800 : 0))};
    } else if (mnemonic == "MOVEC") {
        if ((size != 0 && size != 'L') || operands.size() != 2) return kSyntaxErrorCode;
        bool only040 = false;
        const int fromControl = ControlRegisterCode(operands[0], cpu, only040);
        const int toControl = ControlRegisterCode(operands[1], cpu, only040);
        const int reg = GeneralRegisterField(operands[fromControl >= 0 ? 1 : 0]);
        // Exactly one side must be a control register; two general or two control registers are
        // refused. This comes before the processor test, so kNeeds68040 is given only for a line
        // whose operands are well formed.
        if (reg < 0 || (fromControl < 0) == (toControl < 0)) return kSyntaxErrorCode;
        if (only040 && cpu != M68kDisassembler::Cpu::MC68040) return M68kAssembler::kNeeds68040;
        // MOVEC VBR,D0 gives 0x4E7A and 0x0801; the opposite direction differs in the opcode's
        // last bit.
        out = {static_cast<uint16_t>(fromControl >= 0 ? 0x4E7A : 0x4E7B),
               static_cast<uint16_t>(reg | (fromControl >= 0 ? fromControl : toControl))};
    } else {
        return kNotThisForm;
    }
    out.insert(out.end(), extension.begin(), extension.end());
    // What the words say must be an instruction of that length.
    const auto read = [&out, address](uint32_t at) {
        // The offset is taken on 24 bits, so reading works across the top of the address space.
        // Beyond the built words the disassembler sees zeros.
        const uint32_t i = ((at - address) & 0xFFFFFF) / 2;
        return i < out.size() ? out[i] : uint16_t(0);
    };
    const M68kDisassembler::Result result = M68kDisassembler::Disassemble(address, read, nullptr, cpu);
    // Catches what the bit patterns cannot: an addressing mode the instruction lacks, or a
    // processor without it, prints as DC.W or comes out with another length. The room in `words`
    // is tested after this and before copying, so nothing is written on an error.
    if (result.text.compare(0, 4, "DC.W") == 0 || result.length != out.size() * 2) return kSyntaxErrorCode;
    if (static_cast<int>(out.size()) > maxWords) return M68kAssembler::kTooLong;
    std::copy(out.begin(), out.end(), words);
    return static_cast<int>(out.size());
}

// --- The FPU's instructions, the 68030's MMU instructions and the 68040's own ----------------------
// All of them line F words with a command word after most: built directly, as the 68020's second-word
// forms are, and checked by disassembling them as the processor that has them.

// What a line F instruction needs of its processor.
enum class LineFNeeds { Fpu, Fpu040, Mmu030, Only040 };

// "A/B/C" as its items.
std::vector<std::string> SplitSlashes(const std::string& text)
{
    std::vector<std::string> items;
    size_t start = 0;
    for (;;) {
        const size_t slash = text.find('/', start);
        // A text without a slash is returned as its single item, and empty pieces are kept for the
        // callers to refuse.
        items.push_back(text.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) return items;
        start = slash + 1;
    }
}

// "FP0"-"FP7" as 0-7, else -1.
int FpRegister(const std::string& text)
{
    return text.size() == 3 && text.compare(0, 2, "FP") == 0 && text[2] >= '0' && text[2] <= '7' ? text[2] - '0' : -1;
}

// An operand format's field: .L .S .X .P .W .D .B; -1 for another size letter.
int FpFormat(char size)
{
    // The position of a letter is its field value, from L as 0 to B as 6. FpImmediate indexes its
    // word counts with the same numbers.
    static constexpr char kFormats[] = "LSXPWDB";
    for (int i = 0; i < 7; ++i) {
        if (kFormats[i] == size) return i;
    }
    return -1;
}

// "FPCR/FPSR/FPIAR" (any of them, in any order) as the command word's bits 12-10; -1 otherwise.
int FpControlList(const std::string& text)
{
    int list = 0;
    for (const std::string& item : SplitSlashes(text)) {
        const int bit = item == "FPCR" ? 4 : item == "FPSR" ? 2 : item == "FPIAR" ? 1 : 0;
        // Refuses an unknown name and a register named twice. A valid list is thus 1 to 7,
        // FPCR/FPIAR being 5, and callers can test for a value above 0.
        if (bit == 0 || (list & bit)) return -1;
        list |= bit;
    }
    return list;
}

// "FP0-FP3/FP6" as the mask of FMOVEM's static list: FPn at bit n for -(An), else at bit 7-n; -1 when
// the text is no list of floating-point registers.
int FpDataList(const std::string& text, bool predecrement)
{
    int mask = 0;
    for (const std::string& item : SplitSlashes(text)) {
        const size_t dash = item.find('-');
        const int first = FpRegister(item.substr(0, dash));
        const int last = dash == std::string::npos ? first : FpRegister(item.substr(dash + 1));
        if (first < 0 || last < first) return -1;
        // FP0-FP3/FP6 is 0xF0 | 0x02 = 0xF2 in the normal order and 0x0F | 0x40 = 0x4F for
        // pre-decrement.
        for (int r = first; r <= last; ++r) mask |= 1 << (predecrement ? r : 7 - r);
    }
    return mask;
}

// The words of an immediate operand in an FPU format: the integer formats as numbers; the others as
// the bits of their memory format written in hexadecimal or decimal (as the disassembler prints them
// and as the GNU assembler takes them), or single, double and extended as a decimal number after
// "0R" ("#0r1.5").
bool FpImmediate(const std::string& text, int format, std::vector<uint16_t>& words)
{
    // Words per format in FpFormat's order: long 2, single 2, extended 6, packed 6, word 1, double
    // 4, byte 1.
    static constexpr int kWords[7] = {2, 2, 6, 6, 1, 4, 1};
    words.assign(static_cast<size_t>(kWords[format]), 0);
    if (format == 0 || format == 4 || format == 6) {
        Number number;
        if (!ParseNumber(text, number)) return false;
        const int64_t v = number.value;
        // A word or byte may be written signed or unsigned, so both -1 and $FF are bytes, while
        // 256 is refused. A long needs no test, since ParseNumber already stops at 32 bits.
        if ((format == 4 && (v < -0x8000 || v > 0xFFFF)) || (format == 6 && (v < -0x80 || v > 0xFF))) return false;
        const auto bits = static_cast<uint32_t>(v);
        if (format == 0)
            words = {static_cast<uint16_t>(bits >> 16), static_cast<uint16_t>(bits)};
        else
            words = {static_cast<uint16_t>(bits)};
        return true;
    }
    if (text.compare(0, 2, "0R") == 0) {
        long double value = 0;
        const char* end = text.data() + text.size();
        // The whole text must be used up, so "0R1.5Q" is refused. Packed decimal has no conversion
        // from a decimal fraction here and takes its bits in hexadecimal only.
        const auto parsed = std::from_chars(text.data() + 2, end, value);
        if (parsed.ec != std::errc() || parsed.ptr != end || format == 3) return false;
        uint64_t bits = 0;
        if (format == 1) {
            // 1.5 becomes the bits 0x3FC00000, stored as 0x3FC0 and 0x0000 with the high word
            // first.
            const float single = static_cast<float>(value);
            uint32_t b = 0;
            std::memcpy(&b, &single, 4);
            words = {static_cast<uint16_t>(b >> 16), static_cast<uint16_t>(b)};
            return true;
        }
        if (format == 5) {
            const double d = static_cast<double>(value);
            std::memcpy(&bits, &d, 8);
            for (int i = 0; i < 4; ++i) words[static_cast<size_t>(i)] = static_cast<uint16_t>(bits >> (48 - 16 * i));
            return true;
        }
        // The host's long double is the x87's extended format: the same 64-bit mantissa with its
        // integer bit, and the sign and exponent in the 16 bits after it.
        unsigned char x87[16] = {};
        std::memcpy(x87, &value, 10);
        std::memcpy(&bits, x87, 8);
        // words[1] stays 0, the unused half of the format's first long. 1.5 comes out as 0x3FFF,
        // 0x0000, 0xC000 and three zero words.
        words[0] = static_cast<uint16_t>(x87[8] | x87[9] << 8);
        for (int i = 0; i < 4; ++i) words[static_cast<size_t>(2 + i)] = static_cast<uint16_t>(bits >> (48 - 16 * i));
        return true;
    }
    // Hexadecimal digits fill the format's bits from the right; a decimal number is a long's worth.
    std::string digits;
    if (text.compare(0, 1, "$") == 0)
        digits = text.substr(1);
    else if (text.compare(0, 2, "0X") == 0)
        digits = text.substr(2);
    if (digits.empty()) {
        Number number;
        if (!ParseNumber(text, number) || number.value < 0) return false;
        // A plain decimal number goes into the last two words as raw bits. "#1" in single format
        // is therefore the bit pattern 1 and not the value 1.0, which is written "#0R1".
        words.back() = static_cast<uint16_t>(number.value);
        words[words.size() - 2] = static_cast<uint16_t>(number.value >> 16);
        return true;
    }
    // A word holds four digits: a double takes up to 16 and an extended up to 24, beyond
    // ParseNumber's ten, which is why the digits are decoded here.
    if (digits.size() > words.size() * 4) return false;
    for (size_t i = 0; i < digits.size(); ++i) {
        const char c = digits[digits.size() - 1 - i];
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (digit < 0) return false;
        // Digit i from the right lands in word i / 4 from the end, so short numbers are filled
        // with zeros on the left: $12345 as a single gives 0x0001 and 0x2345.
        words[words.size() - 1 - i / 4] |= static_cast<uint16_t>(digit << (4 * (i % 4)));
    }
    return true;
}

// The operation field of a general FPU instruction by its name; -1 for another name.
int FpOperation(const std::string& name, LineFNeeds& needs)
{
    static const std::pair<const char*, int> kOperations[] = {
        {"FMOVE", 0x00},   {"FINT", 0x01},    {"FSINH", 0x02},   {"FINTRZ", 0x03},  {"FSQRT", 0x04},  {"FLOGNP1", 0x06},
        {"FETOXM1", 0x08}, {"FTANH", 0x09},   {"FATAN", 0x0A},   {"FASIN", 0x0C},   {"FATANH", 0x0D}, {"FSIN", 0x0E},
        {"FTAN", 0x0F},    {"FETOX", 0x10},   {"FTWOTOX", 0x11}, {"FTENTOX", 0x12}, {"FLOGN", 0x14},  {"FLOG10", 0x15},
        {"FLOG2", 0x16},   {"FABS", 0x18},    {"FCOSH", 0x19},   {"FNEG", 0x1A},    {"FACOS", 0x1C},  {"FCOS", 0x1D},
        {"FGETEXP", 0x1E}, {"FGETMAN", 0x1F}, {"FDIV", 0x20},    {"FMOD", 0x21},    {"FADD", 0x22},   {"FMUL", 0x23},
        {"FSGLDIV", 0x24}, {"FREM", 0x25},    {"FSCALE", 0x26},  {"FSGLMUL", 0x27}, {"FSUB", 0x28},   {"FSINCOS", 0x30},
        {"FCMP", 0x38},    {"FTST", 0x3A},    {"FSMOVE", 0x40},  {"FSSQRT", 0x41},  {"FDMOVE", 0x44}, {"FDSQRT", 0x45},
        {"FSABS", 0x58},   {"FSNEG", 0x5A},   {"FDABS", 0x5C},   {"FDNEG", 0x5E},   {"FSDIV", 0x60},  {"FSADD", 0x62},
        {"FSMUL", 0x63},   {"FDDIV", 0x64},   {"FDADD", 0x66},   {"FDMUL", 0x67},   {"FSSUB", 0x68},  {"FDSUB", 0x6C}};
    for (const auto& [text, operation] : kOperations) {
        if (name == text) {
            // Operations from 0x40 up are the single- and double-rounding forms of the 68040;
            // `needs` is left as it was for an unknown name.
            needs = operation >= 0x40 ? LineFNeeds::Fpu040 : LineFNeeds::Fpu;
            return operation;
        }
    }
    return -1;
}

// The FPU's condition of a conditional mnemonic's tail ("EQ", "NGLE"); -1 for another.
int FpCondition(const std::string& tail)
{
    // The index is the condition number that goes into the instruction, so the order is part of
    // the encoding: EQ is 1, NE is 14 and T is 15. An empty tail matches nothing, so a bare "FB"
    // is no branch.
    static constexpr const char* kConditions[32] = {
        "F",  "EQ",  "OGT", "OGE", "OLT", "OLE", "OGL", "OR",  "UN",   "UEQ", "UGT", "UGE", "ULT", "ULE", "NE",  "T",
        "SF", "SEQ", "GT",  "GE",  "LT",  "LE",  "GL",  "GLE", "NGLE", "NGL", "NLE", "NLT", "NGE", "NGT", "SNE", "ST"};
    for (int i = 0; i < 32; ++i) {
        if (tail == kConditions[i]) return i;
    }
    return -1;
}

// A function code of the 68030's MMU instructions: SFC, DFC, Dn or #0-#7 as the field's five bits.
int FunctionCodeField(const std::string& text)
{
    // The kind of source is in the upper bits: SFC is 0, DFC is 1, D3 is 0x08 | 3 = 0x0B, and #5
    // is 0x10 | 5 = 0x15.
    if (text == "SFC") return 0;
    if (text == "DFC") return 1;
    if (const int reg = DataRegister(text); reg >= 0) return 0x08 | reg;
    Number number;
    if (text.size() > 1 && text[0] == '#' && ParseNumber(text.substr(1), number) && number.value >= 0 &&
        number.value <= 7)
        return 0x10 | static_cast<int>(number.value);
    return -1;
}

// "#n" with n in [0, limit]; -1 otherwise.
int SmallImmediate(const std::string& text, int limit)
{
    Number number;
    if (text.size() < 2 || text[0] != '#' || !ParseNumber(text.substr(1), number) || number.value < 0 ||
        number.value > limit)
        return -1;
    return static_cast<int>(number.value);
}

// "(An)" as n; -1 otherwise.
int AddressIndirect(const std::string& text)
{
    if (text.size() < 4 || text.front() != '(' || text.back() != ')') return -1;
    const int reg = ParseRegister(text.substr(1, text.size() - 2));
    return reg >= 8 && reg < 16 ? reg - 8 : -1;
}

// The words of a line F instruction of the FPU, the 68030's MMU or the 68040, and what it needs;
// kNotThisForm for a mnemonic of none of them, kSyntaxErrorCode for one whose operands do not fit.
int EncodeLineF(const std::string& line, uint32_t address, std::vector<uint16_t>& out, LineFNeeds& needs)
{
    // On success 0 is returned with the words in `out` and the required processor in `needs`;
    // nothing is checked against the target CPU here. The groups are tried in order, and `needs`
    // is set again ahead of each group, so moving a block past such an assignment would change
    // what it reports.
    std::string mnemonic;
    char size = 0;
    std::vector<std::string> operands;
    if (!SplitLine(line, mnemonic, size, operands)) return kNotThisForm;
    const size_t count = operands.size();
    // Turned away at once, because the code below looks at the first or last character of operands
    // without asking whether there is one.
    if (std::any_of(operands.begin(), operands.end(), [](const std::string& text) { return text.empty(); }))
        return kNotThisForm;
    int field = 0;
    std::vector<uint16_t> extension;
    // The source of a general FPU instruction in a format: an immediate of that format, else any mode.
    const auto source = [&](const std::string& text, int format) {
        if (!text.empty() && text[0] == '#') {
            // 0x3C is mode 7 with register 4, the immediate mode. The FPU's immediates depend on
            // the format, up to six words, so EncodeEa with its TST.L cannot make them.
            field = 0x3C;
            return FpImmediate(text.substr(1), format, extension);
        }
        return EncodeEa(text, address + 4, field, extension);
    };
    // A branch target: an address, or the disassembler's "#$0006==$00010008" (its target after "==").
    const auto branchTarget = [&](const std::string& text, uint32_t from, int64_t& displacement) {
        const size_t annotation = text.find("==");
        Number number;
        if (!ParseNumber(annotation == std::string::npos ? text : text.substr(annotation + 2), number)) return false;
        // The subtraction is done in 32 bits and then read as signed, so a target below `from`
        // gives a negative displacement. `from` is the address of the displacement itself, which
        // differs between FBcc and FDBcc.
        displacement = static_cast<int32_t>(static_cast<uint32_t>(number.value) - from);
        return true;
    };
    needs = LineFNeeds::Fpu;
    if ((mnemonic == "FMOVE" || mnemonic == "FMOVEM") && count == 2) {
        const int toList = FpControlList(operands[1]), fromList = FpControlList(operands[0]);
        // An operand that is no list gives -1, so this block takes only moves with a control
        // register on one side. It has to come before the general operations, where FMOVE is
        // listed as well.
        if (toList > 0 || fromList > 0) {
            // FPCR, FPSR and FPIAR, one (FMOVE) or any of them (FMOVEM), from or to a long each.
            const int list = toList > 0 ? toList : fromList;
            const std::string& memory = operands[toList > 0 ? 0 : 1];
            if ((toList > 0 && fromList > 0) || (size != 0 && size != 'L') ||
                (mnemonic == "FMOVE" && list != 1 && list != 2 && list != 4))
                return kSyntaxErrorCode;
            if (memory[0] == '#') {
                Number number;
                if (toList <= 0 || !ParseNumber(memory.substr(1), number)) return kSyntaxErrorCode;
                field = 0x3C;
                const auto v = static_cast<uint32_t>(number.value);
                extension = {static_cast<uint16_t>(v >> 16), static_cast<uint16_t>(v)};
            } else if (!EncodeEa(memory, address + 4, field, extension)) {
                return kSyntaxErrorCode;
            }
            // FMOVE.L D0,FPCR gives 0xF200 and 0x8000 | 4 << 10 = 0x9000; FMOVE.L FPSR,D0 has the
            // second word 0xA000 | 2 << 10 = 0xA800.
            out = {static_cast<uint16_t>(0xF200 | field),
                   static_cast<uint16_t>((toList > 0 ? 0x8000 : 0xA000) | (list << 10))};
            out.insert(out.end(), extension.begin(), extension.end());
            return 0;
        }
    }
    if (mnemonic == "FMOVEM") {
        // FMOVEM.X of data registers: a static list or a data register holding one.
        if (count != 2 || (size != 0 && size != 'X')) return kSyntaxErrorCode;
        // A list or a data register in first place means storing. The order given to FpDataList
        // does not matter for this test; the mask itself is built below, once the addressing mode
        // is known.
        const bool toMemory = FpDataList(operands[0], false) > 0 || DataRegister(operands[0]) >= 0;
        const std::string& listText = operands[toMemory ? 0 : 1];
        const std::string& memory = operands[toMemory ? 1 : 0];
        const bool predecrement = memory.compare(0, 2, "-(") == 0;
        const int dynamic = DataRegister(listText);
        const int mask = dynamic >= 0 ? 0 : FpDataList(listText, predecrement);
        if ((dynamic < 0 && mask <= 0) || memory[0] == '#' || !EncodeEa(memory, address + 4, field, extension))
            return kSyntaxErrorCode;
        // Bit 1 is clear for pre-decrement, which goes with the mirrored mask, and bit 0 marks a
        // list held in a data register. FMOVEM.X FP0-FP1,-(A7) has the second word 0xE003, and
        // FMOVEM.X (A7)+,FP0-FP1 has 0xC000 | 0x1000 | 0xC0 = 0xD0C0.
        const int mode = (predecrement ? 0 : 2) | (dynamic >= 0 ? 1 : 0);
        out = {
            static_cast<uint16_t>(0xF200 | field),
            static_cast<uint16_t>((toMemory ? 0xE000 : 0xC000) | (mode << 11) | (dynamic >= 0 ? dynamic << 4 : mask))};
        out.insert(out.end(), extension.begin(), extension.end());
        return 0;
    }
    if (const int operation = FpOperation(mnemonic, needs); operation >= 0) {
        // Without a size the extended format is meant, the one the registers hold.
        const int format = size == 0 ? 2 : FpFormat(size);
        if (format < 0 || count < 1 || count > 2) return kSyntaxErrorCode;
        int destination = 0;
        const int kind = operation & 0x3F;  // the 68040's forms are their 68881 operation's with bit 6
        // Operations from 0x20 up to FCMP need a source and a destination; the ones below may name
        // a single register for both. FTST and FSINCOS have their own branches before this is
        // asked.
        const bool dyadic = kind >= 0x20 && kind < 0x3A;
        if (operation == 0x3A) {  // FTST names its source only
            if (count != 1) return kSyntaxErrorCode;
        } else if (operation == 0x30) {  // FSINCOS src,FPc:FPs
            int cosine = -1;
            const size_t colon = count == 2 ? operands[1].find(':') : std::string::npos;
            if (colon == std::string::npos || (cosine = FpRegister(operands[1].substr(0, colon))) < 0 ||
                (destination = FpRegister(operands[1].substr(colon + 1))) < 0)
                return kSyntaxErrorCode;
            // FSINCOS.X FP0,FP1:FP2 carries 1 << 8 | 2 to the common code, which splits it again
            // and builds 2 << 7 | 0x30 | 1 = 0x0131.
            destination |= cosine << 8;  // the cosine's register goes to the operation field below
        } else if (count == 2) {
            // A second operand that is no floating-point register leaves FMOVE to memory as the
            // only reading. This block returns on every path, so a destination of -1 never reaches
            // the encoding further down.
            if ((destination = FpRegister(operands[1])) < 0) {
                // FMOVE from a floating-point register to memory or a data register.
                const int from = FpRegister(operands[0]);
                if (operation != 0 || from < 0) return kSyntaxErrorCode;
                std::string target = operands[1];
                int kFactor = 0;
                bool dynamic = false;
                if (format == 3 && target.back() == '}') {
                    // Packed decimal with its k-factor: "{#k}" or a data register "{Dn}".
                    const size_t open = target.rfind('{');
                    if (open == std::string::npos) return kSyntaxErrorCode;
                    const std::string k = target.substr(open + 1, target.size() - open - 2);
                    target.resize(open);
                    Number number;
                    if (const int reg = DataRegister(k); reg >= 0) {
                        kFactor = reg << 4;
                        dynamic = true;
                    } else if (k.size() > 1 && k[0] == '#' && ParseNumber(k.substr(1), number) && number.value >= -64 &&
                               number.value <= 63) {
                        // Seven bits of two's complement: {#-3} becomes 0x7D. A data register goes
                        // to bits 6-4 instead and changes the format field from 3 to 7.
                        kFactor = static_cast<int>(number.value) & 0x7F;
                    } else {
                        return kSyntaxErrorCode;
                    }
                }
                const int spec = dynamic ? 7 : format;
                if (target.empty() || target[0] == '#' || !EncodeEa(target, address + 4, field, extension))
                    return kSyntaxErrorCode;
                // FMOVE.S FP1,(A0) gives 0xF210 and 0x6000 | 1 << 10 | 1 << 7 = 0x6480.
                out = {static_cast<uint16_t>(0xF200 | field),
                       static_cast<uint16_t>(0x6000 | (spec << 10) | (from << 7) | kFactor)};
                out.insert(out.end(), extension.begin(), extension.end());
                return 0;
            }
        } else if (dyadic || (destination = FpRegister(operands[0])) < 0) {
            return kSyntaxErrorCode;  // a monadic operation on one register: FABS.X FP3
        }
        const int cosine = destination >> 8;
        destination &= 7;
        const int from = FpRegister(operands[0]);
        if (from >= 0) {
            // Between registers the values are already extended, so another format letter has no
            // encoding.
            if (size != 0 && size != 'X') return kSyntaxErrorCode;
            out = {0xF200, static_cast<uint16_t>((from << 10) | (destination << 7) | operation | cosine)};
            return 0;
        }
        if (!source(operands[0], format)) return kSyntaxErrorCode;
        // Bit 14 tells a source outside the FPU from a register, and bits 12-10 then hold its
        // format in place of a register number.
        out = {static_cast<uint16_t>(0xF200 | field),
               static_cast<uint16_t>(0x4000 | (format << 10) | (destination << 7) | operation | cosine)};
        out.insert(out.end(), extension.begin(), extension.end());
        return 0;
    }
    if (mnemonic == "FMOVECR") {
        const int offset = count == 2 ? SmallImmediate(operands[0], 0x7F) : -1;
        const int destination = count == 2 ? FpRegister(operands[1]) : -1;
        if ((size != 0 && size != 'X') || offset < 0 || destination < 0) return kSyntaxErrorCode;
        // 0x5C00 is the memory-source pattern with the unused format 7, and the low seven bits
        // select the constant.
        out = {0xF200, static_cast<uint16_t>(0x5C00 | (destination << 7) | offset)};
        return 0;
    }
    if (mnemonic == "FNOP") {
        if (count != 0 || size != 0) return kSyntaxErrorCode;
        out = {0xF280, 0x0000};
        return 0;
    }
    if (mnemonic == "FSAVE" || mnemonic == "FRESTORE") {
        // There is no command word here, so the address words start right behind the opcode, at
        // address + 2.
        if (count != 1 || size != 0 || operands[0][0] == '#' || !EncodeEa(operands[0], address + 2, field, extension))
            return kSyntaxErrorCode;
        out = {static_cast<uint16_t>((mnemonic == "FSAVE" ? 0xF300 : 0xF340) | field)};
        out.insert(out.end(), extension.begin(), extension.end());
        return 0;
    }
    const std::string& named = mnemonic;
    if (named.compare(0, 3, "FDB") == 0 && FpCondition(named.substr(3)) >= 0) {
        int64_t displacement = 0;
        const int reg = count == 2 ? DataRegister(operands[0]) : -1;
        // FDBcc has an opcode, a condition word and then the displacement, so the distance counts
        // from address + 4 and must fit a signed word; no long form is tried.
        if (reg < 0 || size != 0 || !branchTarget(operands[1], address + 4, displacement) || displacement < -0x8000 ||
            displacement > 0x7FFF)
            return kSyntaxErrorCode;
        out = {static_cast<uint16_t>(0xF248 | reg), static_cast<uint16_t>(FpCondition(named.substr(3))),
               static_cast<uint16_t>(displacement)};
        return 0;
    }
    if (named.compare(0, 5, "FTRAP") == 0 && FpCondition(named.substr(5)) >= 0) {
        // The opcode's low bits give the operand size, none, word or long, and the condition has a
        // word of its own in front of the operand.
        const auto condition = static_cast<uint16_t>(FpCondition(named.substr(5)));
        if (count == 0 && size == 0) {
            out = {0xF27C, condition};
            return 0;
        }
        Number number;
        if (count != 1 || (size != 'W' && size != 'L') || operands[0][0] != '#' ||
            !ParseNumber(operands[0].substr(1), number))
            return kSyntaxErrorCode;
        const auto v = static_cast<uint32_t>(number.value);
        if (size == 'W') {
            if (number.value < -0x8000 || number.value > 0xFFFF) return kSyntaxErrorCode;
            out = {0xF27A, condition, static_cast<uint16_t>(v)};
        } else {
            out = {0xF27B, condition, static_cast<uint16_t>(v >> 16), static_cast<uint16_t>(v)};
        }
        return 0;
    }
    if (named.compare(0, 2, "FB") == 0 && FpCondition(named.substr(2)) >= 0) {
        int64_t displacement = 0;
        if (count != 1 || !branchTarget(operands[0], address + 2, displacement)) return kSyntaxErrorCode;
        const auto condition = static_cast<uint16_t>(FpCondition(named.substr(2)));
        // Without a size the shorter word form is chosen when the target is within -32768 to
        // 32767; an explicit .W beyond that is an error, while .L is accepted for near targets
        // too.
        const bool fitsWord = displacement >= -0x8000 && displacement <= 0x7FFF;
        if (size == 'W' || (size == 0 && fitsWord)) {
            // A word displacement of 0 would read as FNOP's.
            if (!fitsWord || (condition == 0 && displacement == 0)) return kSyntaxErrorCode;
            out = {static_cast<uint16_t>(0xF280 | condition), static_cast<uint16_t>(displacement)};
        } else if (size == 'L' || size == 0) {
            const auto d = static_cast<uint32_t>(displacement);
            out = {static_cast<uint16_t>(0xF2C0 | condition), static_cast<uint16_t>(d >> 16), static_cast<uint16_t>(d)};
        } else {
            return kSyntaxErrorCode;
        }
        return 0;
    }
    if (named.compare(0, 2, "FS") == 0 && FpCondition(named.substr(2)) >= 0) {
        if (count != 1 || (size != 0 && size != 'B') || operands[0][0] == '#' ||
            !EncodeEa(operands[0], address + 4, field, extension))
            return kSyntaxErrorCode;
        // The condition fills the second word, so the address words start at address + 4.
        out = {static_cast<uint16_t>(0xF240 | field), static_cast<uint16_t>(FpCondition(named.substr(2)))};
        out.insert(out.end(), extension.begin(), extension.end());
        return 0;
    }
    // The 68040's MOVE16, CINV/CPUSH, PFLUSH and PTEST of one address register.
    needs = LineFNeeds::Only040;
    if (mnemonic == "MOVE16") {
        if (count != 2 || size != 0) return kSyntaxErrorCode;
        const auto postIncrement = [](const std::string& text) {
            return text.size() > 3 && text.back() == '+' ? AddressIndirect(text.substr(0, text.size() - 1)) : -1;
        };
        const int fromPost = postIncrement(operands[0]), toPost = postIncrement(operands[1]);
        if (fromPost >= 0 && toPost >= 0) {
            // The copy between two post-incremented registers is the only form with a second word
            // naming a register; the others carry a 32-bit address in that place.
            out = {static_cast<uint16_t>(0xF620 | fromPost), static_cast<uint16_t>(0x8000 | (toPost << 12))};
            return 0;
        }
        const bool toAbsolute = fromPost >= 0 || AddressIndirect(operands[0]) >= 0;
        const std::string& absolute = operands[toAbsolute ? 1 : 0];
        const std::string& pointer = operands[toAbsolute ? 0 : 1];
        const int reg = pointer.back() == '+' ? postIncrement(pointer) : AddressIndirect(pointer);
        std::string digits = absolute;
        if (digits.size() > 2 && digits.compare(digits.size() - 2, 2, ".L") == 0) digits.resize(digits.size() - 2);
        Number number;
        if (reg < 0 || !ParseNumber(digits, number) || number.value < 0) return kSyntaxErrorCode;
        // Bit 1 is set for a pointer without increment and bit 0 for a copy from the absolute
        // address: MOVE16 (A0),$1000 is kind 2 and gives 0xF610, 0x0000, 0x1000.
        const int kind = (pointer.back() == '+' ? 0 : 2) | (toAbsolute ? 0 : 1);
        const auto v = static_cast<uint32_t>(number.value);
        out = {static_cast<uint16_t>(0xF600 | (kind << 3) | reg), static_cast<uint16_t>(v >> 16),
               static_cast<uint16_t>(v)};
        return 0;
    }
    for (const char* cache : {"CINV", "CPUSH"}) {
        const std::string name = cache;
        // Exactly one letter may follow the name: L for a line, P for a page or A for all.
        if (mnemonic.compare(0, name.size(), name) != 0 || mnemonic.size() != name.size() + 1) continue;
        const char scopeLetter = mnemonic.back();
        const int scope = scopeLetter == 'L' ? 1 : scopeLetter == 'P' ? 2 : scopeLetter == 'A' ? 3 : 0;
        static const char* const kCaches[4] = {"NC", "DC", "IC", "BC"};
        int which = -1;
        for (int i = 0; i < 4 && count >= 1; ++i) {
            if (operands[0] == kCaches[i]) which = i;
        }
        const int reg = count == 2 ? AddressIndirect(operands[1]) : 0;
        // The scope fixes the operand count: "all" takes just the cache name, line and page need
        // an (An) as well. CPUSHL DC,(A0) gives 0xF400 | 0x40 | 0x20 | 0x08 = 0xF468.
        if (scope == 0 || which < 0 || size != 0 || reg < 0 || count != (scope == 3 ? 1u : 2u)) return kSyntaxErrorCode;
        out = {static_cast<uint16_t>(0xF400 | (which << 6) | (name == "CPUSH" ? 0x20 : 0) | (scope << 3) | reg)};
        return 0;
    }
    // PFLUSH and PTEST exist on both processors with different operands. One (An) alone is the
    // 68040's form; the 68030's begin with a function code, have more operands and fall through to
    // the code below.
    if ((mnemonic == "PFLUSHAN" || mnemonic == "PFLUSHN") ||
        ((mnemonic == "PFLUSH" || mnemonic == "PTESTR" || mnemonic == "PTESTW") && count == 1 &&
         AddressIndirect(operands[0]) >= 0)) {
        const int reg = count == 1 ? AddressIndirect(operands[0]) : -1;
        if (size != 0 || (mnemonic == "PFLUSHAN" ? count != 0 : reg < 0)) return kSyntaxErrorCode;
        const uint16_t base = mnemonic == "PFLUSHN"    ? 0xF500
                              : mnemonic == "PFLUSH"   ? 0xF508
                              : mnemonic == "PFLUSHAN" ? 0xF510
                              : mnemonic == "PTESTW"   ? 0xF548
                                                       : 0xF568;
        // PFLUSHAN has no operand and leaves reg at -1, which must not be merged into the opcode
        // as set bits.
        out = {static_cast<uint16_t>(base | std::max(reg, 0))};
        return 0;
    }
    // The 68030's MMU instructions; PFLUSHA is both processors' (each its own words).
    needs = LineFNeeds::Mmu030;
    if (mnemonic == "PFLUSHA") {
        if (count != 0 || size != 0) return kSyntaxErrorCode;
        // The 68030's words; AssembleLineF recognises exactly this pair and replaces it when the
        // target is a 68040.
        out = {0xF000, 0x2400};
        return 0;
    }
    if (mnemonic == "PMOVE" || mnemonic == "PMOVEFD") {
        static const std::pair<const char*, int> kRegisters[] = {{"TC", 0x4000},   {"SRP", 0x4800}, {"CRP", 0x4C00},
                                                                 {"TT0", 0x0800},  {"TT1", 0x0C00}, {"PSR", 0x6000},
                                                                 {"MMUSR", 0x6000}};
        if (count != 2 || (size != 0 && size != 'L' && size != 'Q' && size != 'W' && size != 'D'))
            return kSyntaxErrorCode;
        int code = -1;
        bool toMemory = false;
        // Finds the register on either side; its value already holds the bits of the second word.
        // Found as the first operand, it is the source and the move goes to memory.
        for (const auto& [name, bits] : kRegisters) {
            if (operands[1] == name) code = bits;
            if (operands[0] == name) {
                code = bits;
                toMemory = true;
            }
        }
        const std::string& memory = operands[toMemory ? 1 : 0];
        if (code < 0 || (mnemonic == "PMOVEFD" && code == 0x6000)) return kSyntaxErrorCode;
        if (memory[0] == '#') {
            // An immediate of the register's width: a word for the MMUSR, two longs for a root pointer.
            Number number;
            // The root pointers take 64 bits, more than ParseNumber reads, so an immediate is
            // refused for them.
            const bool wide = code == 0x4800 || code == 0x4C00;
            if (toMemory || wide || !ParseNumber(memory.substr(1), number)) return kSyntaxErrorCode;
            field = 0x3C;
            const auto v = static_cast<uint32_t>(number.value);
            extension = code == 0x6000
                            ? std::vector<uint16_t>{static_cast<uint16_t>(v)}
                            : std::vector<uint16_t>{static_cast<uint16_t>(v >> 16), static_cast<uint16_t>(v)};
        } else if (!EncodeEa(memory, address + 4, field, extension)) {
            return kSyntaxErrorCode;
        }
        // PMOVE (A0),TC gives 0xF010 and 0x4000; PMOVE TC,(A0) adds the direction bit for 0x4200.
        out = {static_cast<uint16_t>(0xF000 | field),
               static_cast<uint16_t>(code | (toMemory ? 0x200 : 0) | (mnemonic == "PMOVEFD" ? 0x100 : 0))};
        out.insert(out.end(), extension.begin(), extension.end());
        return 0;
    }
    if (mnemonic == "PFLUSH") {
        const int fc = count >= 2 ? FunctionCodeField(operands[0]) : -1;
        const int mask = count >= 2 ? SmallImmediate(operands[1], 15) : -1;
        if (fc < 0 || mask < 0 || count > 3 || size != 0) return kSyntaxErrorCode;
        if (count == 3 && (operands[2][0] == '#' || !EncodeEa(operands[2], address + 4, field, extension)))
            return kSyntaxErrorCode;
        // With an address the mode bits change from 0x3000 to 0x3800: PFLUSH #1,#7,(A0) gives
        // 0xF010 and 0x3800 | 0xE0 | 0x11 = 0x38F1. Without one the opcode's address field stays
        // 0.
        out = {static_cast<uint16_t>(0xF000 | (count == 3 ? field : 0)),
               static_cast<uint16_t>((count == 3 ? 0x3800 : 0x3000) | (mask << 5) | fc)};
        out.insert(out.end(), extension.begin(), extension.end());
        return 0;
    }
    const bool load = mnemonic == "PLOADR" || mnemonic == "PLOADW";
    const bool test = mnemonic == "PTESTR" || mnemonic == "PTESTW";
    if (load || test) {
        const int fc = count >= 2 ? FunctionCodeField(operands[0]) : -1;
        const int level = test && count >= 3 ? SmallImmediate(operands[2], 7) : 0;
        // The 8 merely passes the range test when no address register is written; the register and
        // its enabling bit are encoded only with a fourth operand.
        const int reg = test && count == 4 ? ParseRegister(operands[3]) : 8;
        const bool counted = load ? count == 2 : count == 3 || count == 4;
        // The function code is tested first because it is -1 for fewer than two operands, which
        // keeps the later look at operands[1] within the list.
        if (fc < 0 || level < 0 || reg < 8 || reg > 15 || size != 0 || !counted || operands[1][0] == '#' ||
            !EncodeEa(operands[1], address + 4, field, extension))
            return kSyntaxErrorCode;
        const bool read = mnemonic.back() == 'R';
        uint16_t word = static_cast<uint16_t>((load ? 0x2000 : 0x8000) | (read ? 0x200 : 0) | fc);
        // PTESTR #5,(A0),#7,A1 gives 0x8000 | 0x200 | 0x15 | 7 << 10 | 0x100 | 1 << 5 = 0x9F35.
        if (test) word |= static_cast<uint16_t>((level << 10) | (count == 4 ? 0x100 | ((reg & 7) << 5) : 0));
        out = {static_cast<uint16_t>(0xF000 | field), word};
        out.insert(out.end(), extension.begin(), extension.end());
        return 0;
    }
    return kNotThisForm;
}

// A line F instruction for `cpu`: its words written and their number; kNotThisForm for a line that is
// none; kSyntaxErrorCode; or the reason the CPU lacks it (nothing written).
int AssembleLineF(const std::string& line, uint32_t address, uint16_t* words, int maxWords, M68kDisassembler::Cpu cpu)
{
    using Cpu = M68kDisassembler::Cpu;
    std::vector<uint16_t> out;
    LineFNeeds needs = LineFNeeds::Fpu;
    const int encoded = EncodeLineF(line, address, out, needs);
    if (encoded != 0) return encoded;
    // PFLUSHA is the 68040's too, in a word of its own.
    if (needs == LineFNeeds::Mmu030 && cpu == Cpu::MC68040 && out == std::vector<uint16_t>{0xF000, 0x2400}) {
        out = {0xF518};
        needs = LineFNeeds::Only040;
    }
    // The words are checked as the processor that owns them and not as the target. A malformed
    // line is thus a syntax error on any CPU, and a well-formed one can be answered with what it
    // needs.
    const Cpu owner = needs == LineFNeeds::Fpu || needs == LineFNeeds::Mmu030 ? Cpu::MC68030 : Cpu::MC68040;
    const auto read = [&out, address](uint32_t at) {
        const uint32_t i = (at - address) / 2;
        return i < out.size() ? out[i] : uint16_t(0);
    };
    const M68kDisassembler::Result result = M68kDisassembler::Disassemble(address, read, nullptr, owner);
    if (result.text.compare(0, 4, "DC.W") == 0 || result.length != out.size() * 2) return kSyntaxErrorCode;
    // The 68030 and 68040 are taken to have an FPU. On the others the general operations report
    // kNeedsFpu, while the 68040's rounding forms report kNeeds68040.
    const bool hasFpu = cpu == Cpu::MC68030 || cpu == Cpu::MC68040;
    if (!hasFpu && (needs == LineFNeeds::Fpu || needs == LineFNeeds::Fpu040))
        return needs == LineFNeeds::Fpu ? M68kAssembler::kNeedsFpu : M68kAssembler::kNeeds68040;
    if (needs == LineFNeeds::Mmu030 && cpu != Cpu::MC68030) return M68kAssembler::kNeeds68030;
    if ((needs == LineFNeeds::Fpu040 || needs == LineFNeeds::Only040) && cpu != Cpu::MC68040)
        return M68kAssembler::kNeeds68040;
    if (static_cast<int>(out.size()) > maxWords) return M68kAssembler::kTooLong;
    std::copy(out.begin(), out.end(), words);
    return static_cast<int>(out.size());
}

}  // namespace

int M68kAssembler::Assemble(const std::string& line, uint32_t address, uint16_t* words, int maxWords,
                            M68kDisassembler::Cpu cpu)
{
    // The length is limited before any parsing, and AssembleFor repeats the test because it runs
    // on its own path.
    if (line.size() > kMaxLine) return kTooLong;
    // The FPU's, the MMUs' and the 68040's instructions, or the reason this CPU lacks one.
    if (const int lineF = AssembleLineF(line, address, words, maxWords, cpu); lineF != kNotThisForm) return lineF;
    const int result = AssembleFor(line, address, words, maxWords, cpu);
    // Only a syntax error on the 68000 is worth a second attempt; other answers already name their
    // reason.
    if (result != kSyntaxError || cpu != M68kDisassembler::Cpu::MC68000) return result;
    // A line the 68020 would take is refused for what it is; nothing is written.
    uint16_t scratch[16];
    const int as68020 = AssembleFor(line, address, scratch, 16, M68kDisassembler::Cpu::MC68020);
    // A word count means that the 68020 takes the line. kNeeds68040 is passed on, as it arises for
    // MOVEC with a control register only that processor has.
    return as68020 > 0 ? kNeeds68020 : as68020 == kNeeds68040 ? kNeeds68040 : kSyntaxError;
}

// Assembles for exactly one CPU: second-word forms first where they exist, then the table search,
// then on other CPUs than the 68000 a second search with full-format operands. The words are
// copied out only after the whole check has passed, so an error leaves the caller's buffer alone.
int M68kAssembler::AssembleFor(const std::string& line, uint32_t address, uint16_t* words, int maxWords,
                               M68kDisassembler::Cpu cpu)
{
    Instruction written;
    if (line.size() > kMaxLine) return kTooLong;
    if (cpu != M68kDisassembler::Cpu::MC68000) {
        if (const int result = AssembleSecondWordForm(line, address, words, maxWords, cpu); result != kNotThisForm)
            return result;
    }
    if (!ParseInstruction(line, written)) return kSyntaxError;
    // EXG takes its registers in either order; the encoding names the data register first.
    if (written.mnemonic == "EXG" && written.operands.size() == 2 && written.operands[0].kind == Kind::An &&
        written.operands[1].kind == Kind::Dn)
        std::swap(written.operands[0], written.operands[1]);
    std::vector<char> sizes;
    if (written.size) {
        // The key is also tried without a size, because the disassembler may print an instruction
        // bare that the user gave a size.
        sizes = {written.size, 0};
    } else if (IsBranch(written.mnemonic) && written.mnemonic.compare(0, 2, "DB") != 0) {
        // An unsized branch tries the word form before the short one, so its length does not
        // depend on how near the target is, provided it is within a word's reach.
        sizes = {'W', 'B'};
    } else {
        // Unsized lines try the bare key first and then word before long and byte, so MOVE D0,D1
        // moves a word.
        sizes = {0, 'W', 'L', 'B'};
    }
    const auto& table = ShapeTable(cpu);
    // Runs over mnemonics, sizes, opcodes and extension words, in that nesting, and returns the
    // first candidate that fits. It takes the operands as a parameter so that it can run again
    // with the full-format readings.
    const auto search = [&](const std::vector<Operand>& lineOperands) -> int {
        const bool anyFull = std::any_of(lineOperands.begin(), lineOperands.end(),
                                         [](const Operand& op) { return op.kind == Kind::Full; });
        for (const std::string& mnemonic : Alternatives(written)) {
            for (char size : sizes) {
                std::vector<Operand> operands = lineOperands;
                const auto found = table.find(Shape(mnemonic, size, operands));
                if (found == table.end()) continue;
                const std::vector<Words> sequences = ExtensionSequences(operands, address);
                for (const Encoding& encoding : found->second) {
                    for (const Words& extension : sequences) {
                        // A full-format operand has more words than the table's brief one; the
                        // disassembly below checks the length.
                        if (!anyFull && extension.size() != encoding.extensionWords) continue;
                        Words candidate{encoding.opcode};
                        candidate.insert(candidate.end(), extension.begin(), extension.end());
                        const auto read = [&candidate, address](uint32_t at) {
                            const uint32_t i = ((at - address) & 0xFFFFFF) / 2;
                            return i < candidate.size() ? candidate[i] : uint16_t(0);
                        };
                        Instruction printed;
                        const M68kDisassembler::Result result =
                            M68kDisassembler::Disassemble(address, read, nullptr, cpu);
                        // The printed text must cover the whole candidate and parse back to as
                        // many operands. Without the length test, a word the instruction ignores
                        // could be left trailing behind it.
                        if (result.length != candidate.size() * 2 || !ParseInstruction(result.text, printed) ||
                            printed.operands.size() != operands.size())
                            continue;
                        bool same = true;
                        for (size_t i = 0; i < operands.size() && same; ++i)
                            same = OperandsMatch(operands[i], printed.operands[i]);
                        if (!same) continue;
                        if (static_cast<int>(candidate.size()) > maxWords) return kTooLong;
                        std::copy(candidate.begin(), candidate.end(), words);
                        return static_cast<int>(candidate.size());
                    }
                }
            }
        }
        return kSyntaxError;
    };
    const int found = search(written.operands);
    // The brief readings go first, so an operand that both formats can express takes the shorter
    // one.
    if (found != kSyntaxError || cpu == M68kDisassembler::Cpu::MC68000) return found;
    // On the 68020 an indexed or displacement operand that fits no brief form may be a full-format one.
    std::vector<Operand> full = written.operands;
    bool any = false;
    for (Operand& op : full) {
        // (1000,A0,D1.W) gets here: 1000 does not fit the brief format's 8 bits, and its full
        // reading has a word displacement. Operands without such a reading stay as they are, and
        // if none has one, a second search would only repeat the first.
        if (!op.hasFull) continue;
        op.kind = Kind::Full;
        any = true;
    }
    return any ? search(full) : kSyntaxError;
}

}  // namespace vsl::builtin
