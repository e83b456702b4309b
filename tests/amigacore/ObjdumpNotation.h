#pragma once
// Our disassembler's text in binutils objdump's MIT notation, for the tests that compare the two:
// a notation difference shows up as a failure unless it is mapped here on purpose.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace vsl::test::objdump {

struct Ours {
    std::string text;
    uint32_t length;
    uint16_t opcode;
};

inline std::string Lower(std::string text)
{
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

inline std::string HexLower(uint64_t value)
{
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%llx", static_cast<unsigned long long>(value));
    return buffer;
}

inline std::string Register(const std::string& name)
{
    if (name == "A6") return "%fp";
    if (name == "A7") return "%sp";
    return "%" + Lower(name);
}

// Signed decimal of a "$" hex number by its digit count (2 = byte, 4 = word, 8 = long).
inline std::string SignedDecimal(const std::string& hex)
{
    const uint32_t value = static_cast<uint32_t>(std::stoul(hex, nullptr, 16));
    int64_t signedValue = hex.size() <= 2   ? static_cast<int8_t>(value)
                          : hex.size() <= 4 ? static_cast<int16_t>(value)
                                            : static_cast<int32_t>(value);
    return std::to_string(signedValue);
}

// objdump joins D and A registers into one run of sixteen and writes runs of two or more as first-last.
inline std::string RegisterListMit(const std::string& list)
{
    uint32_t mask = 0;
    std::stringstream parts(list);
    std::string part;
    auto index = [](const std::string& r) { return (r[0] == 'A' ? 8 : 0) + (r[1] - '0'); };
    while (std::getline(parts, part, '/')) {
        const auto dash = part.find('-');
        const int first = index(part.substr(0, 2));
        const int last = dash == std::string::npos ? first : index(part.substr(dash + 1, 2));
        for (int i = first; i <= last; ++i) mask |= 1u << i;
    }
    auto name = [](int i) { return Register(std::string(1, i < 8 ? 'D' : 'A') + std::to_string(i & 7)); };
    std::string text;
    for (int i = 0; i < 16; ++i) {
        if (!(mask & (1u << i))) continue;
        int last = i;
        while (last + 1 < 16 && (mask & (1u << (last + 1)))) ++last;
        if (!text.empty()) text += "/";
        text += name(i);
        if (last > i) text += "-" + name(last);
        i = last;
    }
    return text;
}

// A register pair's colon ("D2:D0", "(A0):(A1)"), outside a bit field's braces; npos when none.
inline size_t PairColon(const std::string& operand)
{
    if (operand.find('{') != std::string::npos) return std::string::npos;
    return operand.find(':');
}

struct FullFormatParts {
    std::string base;    // "A0", "PC", "ZPC" or "" (suppressed)
    std::string index;   // "D1.L*4" or ""
    std::string bd, od;  // "$1234.W" or ""
    bool indirect = false, postIndexed = false;
};

inline std::vector<std::string> CommaItems(const std::string& text)
{
    std::vector<std::string> items;
    std::string current;
    for (char c : text) {
        if (c == ',') {
            items.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) items.push_back(current);
    return items;
}

inline void TakeItem(const std::string& item, FullFormatParts& parts, bool inner, bool& sawIndexAfter)
{
    if (item.empty()) return;
    if (item[0] == '$') {
        (inner || !parts.indirect ? parts.bd : parts.od) = item;
    } else if (item == "PC" || item == "ZPC" || (item[0] == 'A' && item.size() == 2)) {
        parts.base = item;
    } else if (item != "ZD0") {
        parts.index = item;
        if (!inner && parts.indirect) sawIndexAfter = true;
    }
}

inline std::string DisplacementMit(const std::string& text)
{
    if (text.empty()) return "0";
    const std::string digits = text.substr(1, text.size() - 3);
    const uint32_t value = static_cast<uint32_t>(std::stoul(digits, nullptr, 16));
    const int64_t extended = digits.size() == 4 ? static_cast<int16_t>(value) : static_cast<int32_t>(value);
    return HexLower(static_cast<uint64_t>(extended));
}

inline std::string IndexMit(const std::string& index)
{
    if (index.empty()) return "";
    std::string text = "," + Register(index.substr(0, 2)) + ":" + Lower(index.substr(3, 1));
    if (index.size() > 4) text += ":" + index.substr(5);
    return text;
}

inline std::string FullFormatMit(const std::string& operand, uint32_t pcIndexBase)
{
    FullFormatParts parts;
    bool sawIndexAfter = false;
    std::string rest = operand.substr(1, operand.size() - 2);
    if (!rest.empty() && rest[0] == '[') {
        parts.indirect = true;
        const size_t close = rest.find(']');
        for (const std::string& item : CommaItems(rest.substr(1, close - 1)))
            TakeItem(item, parts, true, sawIndexAfter);
        rest = rest.substr(close + 1);
    }
    for (const std::string& item : CommaItems(rest)) TakeItem(item, parts, !parts.indirect, sawIndexAfter);
    parts.postIndexed = sawIndexAfter;
    std::string base;
    std::string bd = DisplacementMit(parts.bd);
    if (parts.base == "PC") {
        base = "%pc";
        int64_t value = 0;
        if (!parts.bd.empty()) {
            const std::string digits = parts.bd.substr(1, parts.bd.size() - 3);
            const uint32_t raw = static_cast<uint32_t>(std::stoul(digits, nullptr, 16));
            value = digits.size() == 4 ? static_cast<int16_t>(raw) : static_cast<int32_t>(raw);
        }
        bd = "0x" + HexLower(static_cast<uint32_t>(pcIndexBase + static_cast<uint32_t>(value)));
    } else if (parts.base == "ZPC") {
        base = "%zpc";
    } else if (!parts.base.empty()) {
        base = Register(parts.base);
    }
    if (!parts.indirect) return base + "@(" + bd + IndexMit(parts.index) + ")";
    const std::string od = DisplacementMit(parts.od);
    if (parts.postIndexed) return base + "@(" + bd + ")@(" + od + IndexMit(parts.index) + ")";
    return base + "@(" + bd + IndexMit(parts.index) + ")@(" + od + ")";
}

std::string OperandMit(const std::string& operand, uint32_t pcIndexBase);

// "D1{4:8}" as "%d1,4,8": objdump writes a width of 32 as 0.
inline std::string BitFieldMit(const std::string& operand, uint32_t pcIndexBase)
{
    const size_t open = operand.find('{');
    const size_t colon = operand.find(':', open);
    auto part = [](const std::string& text) {
        if (text[0] == 'D') return Register(text);
        return text == "32" ? std::string("0") : text;
    };
    return OperandMit(operand.substr(0, open), pcIndexBase) + "," + part(operand.substr(open + 1, colon - open - 1)) +
           "," + part(operand.substr(colon + 1, operand.size() - colon - 2));
}

// One operand of ours in objdump's notation. pcIndexBase is the address of the operand's extension
// word, which objdump adds to a PC-indexed displacement.
inline std::string OperandMit(const std::string& operand, uint32_t pcIndexBase)
{
    static const std::regex annotated(R"((.*) == \$([0-9A-F]{8}))");
    static const std::regex reg(
        R"([DA][0-7]|SR|CCR|USP|VBR|CACR|CAAR|MSP|ISP|SFC|DFC|FP[0-7]|FPCR|FPSR|FPIAR|TC|CRP|SRP|URP|TT0|TT1|PSR|ITT0|ITT1|DTT0|DTT1|MMUSR)");
    // The 68040's caches, as CINV and CPUSH name them.
    static const std::regex cache(R"(NC|DC|IC|BC)");
    // FMOVEM's lists: of data registers as they stand, of control registers in the reverse order.
    static const std::regex fpList(R"(FP[0-7](-FP[0-7])?(/FP[0-7](-FP[0-7])?)*)");
    static const std::regex controlList(R"((FPCR|FPSR|FPIAR)(/(FPCR|FPSR|FPIAR))+)");
    static const std::regex immediate(R"(#\$([0-9A-F]+))");
    static const std::regex indirect(R"(\((A[0-7])\))");
    static const std::regex postIncrement(R"(\((A[0-7])\)\+)");
    static const std::regex preDecrement(R"(-\((A[0-7])\))");
    static const std::regex displacement(R"(\((A[0-7]),\$([0-9A-F]{4})\))");
    static const std::regex indexed(R"(\((A[0-7]|PC),([DA][0-7])\.([WL])(\*[248])?,\$([0-9A-F]{2})\))");
    static const std::regex absoluteShort(R"(\$([0-9A-F]{4})\.W)");
    static const std::regex absoluteLong(R"(\$([0-9A-F]{8}))");
    static const std::regex dataIndirect(R"(\((D[0-7])\))");
    static const std::regex registerList(R"([DA][0-7](-[DA][0-7])?(/[DA][0-7](-[DA][0-7])?)*)");
    std::smatch m;
    if (operand.find('{') != std::string::npos) return BitFieldMit(operand, pcIndexBase);
    if (const size_t colon = PairColon(operand); colon != std::string::npos) {
        return OperandMit(operand.substr(0, colon), pcIndexBase) + "," +
               OperandMit(operand.substr(colon + 1), pcIndexBase);
    }
    if (std::regex_match(operand, m, dataIndirect)) return "@(" + Register(m[1]) + ")";
    if (std::regex_match(operand, m, annotated)) {
        // A resolved address: a branch target or a PC-relative operand; objdump prints only the address.
        const std::string inner = m[1];
        const std::string target = "0x" + HexLower(std::stoul(m[2].str(), nullptr, 16));
        return inner.rfind("(PC,", 0) == 0 ? "%pc@(" + target + ")" : target;
    }
    if (std::regex_match(operand, reg)) return Register(operand);
    if (std::regex_match(operand, cache)) return Lower(operand);
    if (std::regex_match(operand, fpList)) return std::regex_replace(Lower(operand), std::regex("fp"), "%fp");
    if (std::regex_match(operand, controlList)) {
        std::string reversed;
        std::stringstream parts(operand);
        for (std::string part; std::getline(parts, part, '/');)
            reversed = Register(part) + (reversed.empty() ? "" : "/") + reversed;
        return reversed;
    }
    if (std::regex_match(operand, m, immediate)) return "#" + SignedDecimal(m[1]);
    if (operand.size() > 1 && operand[0] == '#') return operand;  // quick values, counts, trap numbers
    if (std::regex_match(operand, m, indirect)) return Register(m[1]) + "@";
    if (std::regex_match(operand, m, postIncrement)) return Register(m[1]) + "@+";
    if (std::regex_match(operand, m, preDecrement)) return Register(m[1]) + "@-";
    if (std::regex_match(operand, m, displacement)) return Register(m[1]) + "@(" + SignedDecimal(m[2]) + ")";
    if (std::regex_match(operand, m, indexed)) {
        const int64_t d8 = static_cast<int8_t>(std::stoul(m[5].str(), nullptr, 16));
        const std::string scale = m[4].matched ? ":" + m[4].str().substr(1) : "";
        const std::string index = "," + Register(m[2]) + ":" + Lower(m[3]) + scale + ")";
        if (m[1] == "PC") {
            return "%pc@(0x" + HexLower(static_cast<uint32_t>(pcIndexBase + static_cast<uint32_t>(d8))) + index;
        }
        // objdump prints the base displacement in hex without a prefix, negative ones as 64-bit values.
        return Register(m[1]) + "@(" + HexLower(static_cast<uint64_t>(d8)) + index;
    }
    if (std::regex_match(operand, m, absoluteShort)) {
        return "0x" + HexLower(static_cast<uint32_t>(static_cast<int16_t>(std::stoul(m[1].str(), nullptr, 16))));
    }
    if (std::regex_match(operand, m, absoluteLong)) return "0x" + HexLower(std::stoul(m[1].str(), nullptr, 16));
    if (std::regex_match(operand, registerList)) return RegisterListMit(operand);
    // What is left in parentheses is a 68020 full-format operand.
    if (operand.size() > 2 && operand[0] == '(' && operand.back() == ')') return FullFormatMit(operand, pcIndexBase);
    return "<unmapped:" + operand + ">";
}

inline std::vector<std::string> SplitOperands(const std::string& text)
{
    std::vector<std::string> operands;
    int depth = 0;
    std::string current;
    for (char c : text) {
        if (c == '(') ++depth;
        if (c == ')') --depth;
        if (c == ',' && depth == 0) {
            operands.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) operands.push_back(current);
    return operands;
}

inline std::string ToObjdumpSyntax(const Ours& ours, uint32_t address)
{
    if (ours.text.rfind("DC.W $", 0) == 0) return ".short 0x" + Lower(ours.text.substr(6));
    const auto space = ours.text.find(' ');
    std::string mnemonic = ours.text.substr(0, space);
    const std::string operands = space == std::string::npos ? "" : ours.text.substr(space + 1);
    // Branches write their byte form with an "s" suffix in MIT syntax.
    if ((ours.opcode >> 12) == 6 && mnemonic.size() > 2 && mnemonic.substr(mnemonic.size() - 2) == ".B") {
        mnemonic.back() = 'S';
    }
    // FBcc.W has no size in MIT syntax (FBcc.L keeps its "l").
    if (mnemonic.rfind("FB", 0) == 0 && mnemonic.size() > 2 && mnemonic.substr(mnemonic.size() - 2) == ".W") {
        mnemonic.resize(mnemonic.size() - 2);
    }
    std::string mit = Lower(mnemonic);
    mit.erase(std::remove(mit.begin(), mit.end(), '.'), mit.end());
    if (operands.empty()) return mit;
    if (mit == "bkpt") return mit + " " + operands.substr(1);
    // Extension words ahead of the effective address: the bit number of BTST #n and the MOVEM mask;
    // on the 68020 the register words of bit fields, MULx.L/DIVx.L, CHK2/CMP2, CAS and MOVES.
    const uint16_t op = ours.opcode;
    const bool extraWord = (op & 0xFF00) == 0x0800 || (op & 0xFB80) == 0x4880 || (op & 0xF8C0) == 0xE8C0 ||
                           (op & 0xFF80) == 0x4C00 || ((op & 0xF9C0) == 0x00C0 && ((op >> 9) & 3) != 3) ||
                           ((op & 0xF9C0) == 0x08C0 && ((op >> 9) & 3) != 0) || (op & 0xFF00) == 0x0E00;
    // CMPI's immediate comes before its (68020: PC-relative) destination's extension word.
    const uint32_t immediate = (op & 0xFF00) == 0x0C00 ? (((op >> 6) & 3) == 2 ? 4 : 2) : 0;
    const uint32_t pcIndexBase = address + (extraWord ? 4 : 2) + immediate;
    std::vector<std::string> list = SplitOperands(operands);
    // A packed FMOVE's k-factor: static as "{#k}" after the operand, dynamic as one more operand.
    std::string kFactor;
    if (mnemonic == "FMOVE.P" && list.back().back() == '}') {
        const size_t brace = list.back().rfind('{');
        const std::string k = list.back().substr(brace + 1, list.back().size() - brace - 2);
        list.back().resize(brace);
        if (k[0] == '#') {
            kFactor = "{" + k + "}";
        } else {
            list.push_back(k);
        }
    }
    // The 32/32 divide without a remainder register: objdump names the quotient register twice.
    if ((mnemonic == "DIVU.L" || mnemonic == "DIVS.L") && list.back().find(':') == std::string::npos) {
        mit += "l";
        list.back() = list.back() + ":" + list.back();
    }
    std::string joined;
    for (size_t i = 0; i < list.size(); ++i) {
        std::string mapped = OperandMit(list[i], pcIndexBase);
        // The 68030's PTEST writes its level without "#".
        if (i == 2 && mnemonic.rfind("PTEST", 0) == 0 && mapped[0] == '#') mapped.erase(0, 1);
        joined += (joined.empty() ? "" : ",") + mapped;
    }
    return mit + " " + joined + kFactor;
}

}  // namespace vsl::test::objdump
