#include "emulator/Disassembler.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace vsl::core {

namespace {

bool IsHex(char c)
{
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

bool HexRun(const std::string& text, size_t at, size_t count)
{
    if (at + count > text.size()) return false;
    for (size_t i = 0; i < count; ++i) {
        if (!IsHex(text[at + i])) return false;
    }
    return true;
}

// The length of a live annotation starting at the blank at `at`, or 0.
size_t AnnotationLength(const std::string& text, size_t at)
{
    if (text.compare(at, 5, " == $") == 0 && HexRun(text, at + 5, 8) &&
        (at + 13 == text.size() || !IsHex(text[at + 13]))) {
        return 13;
    }
    if (text.compare(at, 2, " [") == 0) {
        for (size_t digits : {2u, 4u, 8u}) {
            if (HexRun(text, at + 2, digits) && at + 2 + digits < text.size() && text[at + 2 + digits] == ']')
                return 3 + digits;
        }
    }
    return 0;
}

// Whether the text copied so far ends in a PC-relative operand "(PC,$...)".
bool EndsInPcRelative(const std::string& copied)
{
    if (copied.empty() || copied.back() != ')') return false;
    const size_t open = copied.rfind('(');
    if (open == std::string::npos) return false;
    std::string part = copied.substr(open);
    for (char& c : part) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (part.compare(0, 5, "(PC,$") != 0) return false;
    return part.find(',', 5) == std::string::npos && part.find('=') == std::string::npos;
}

}  // namespace

bool Disassembler::DisassembleOne(uint32_t address, Line& line) const
{
    if (!m_source) return false;
    char text[kTextCapacity] = {};
    char bytes[kHexCapacity] = {};
    uint32_t next = address;
    if (!m_source(address, text, sizeof text, bytes, sizeof bytes, next)) return false;
    line.address = address;
    line.next = next;
    line.text = text[0] ? text : "???";
    line.bytes = bytes;
    while (!line.bytes.empty() && line.bytes.back() == ' ') line.bytes.pop_back();
    return true;
}

std::vector<Disassembler::Line> Disassembler::DisassembleRange(uint32_t start, int count,
                                                               std::optional<uint32_t> end) const
{
    std::vector<Line> lines;
    uint32_t address = start;
    for (int i = 0; i < count; ++i) {
        if (end && address > *end) break;
        Line line;
        if (!DisassembleOne(address, line) || line.next <= address) break;
        address = line.next;
        lines.push_back(std::move(line));
    }
    return lines;
}

std::string Disassembler::WithoutLiveAnnotations(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size();) {
        if (text[i] == ' ') {
            const size_t length = AnnotationLength(text, i);
            if (length > 0) {
                if (EndsInPcRelative(out)) out.append(text, i, length);
                i += length;
                continue;
            }
        }
        out.push_back(text[i++]);
    }
    return out;
}

std::string Disassembler::FormatLine(const Line& line)
{
    char head[16];
    std::snprintf(head, sizeof head, "%08X: ", line.address);
    std::string out = head + line.bytes;
    out += out.size() >= 36 ? std::string(" ") : std::string(36 - out.size(), ' ');
    return out + line.text;
}

Disassembler::Opcode Disassembler::LeadingOpcode(const std::string& text)
{
    Opcode op;
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '.')
        op.mnemonic.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(text[i++]))));
    if (i + 1 < text.size() && text[i] == '.')
        op.size = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i + 1])));
    return op;
}

bool Disassembler::IsConditionCode(const std::string& name)
{
    return std::find_if(kCond.begin(), kCond.end(), [&](const char* c) { return name == c; }) != kCond.end();
}

bool Disassembler::IsSectionEnd(const std::string& text)
{
    static const char* const kEnds[] = {"RTS",  "RTE",  "RTR",   "RTD",   "BRA",    "JMP",
                                        "TRAP", "STOP", "TRAPV", "RESET", "ILLEGAL"};
    const std::string mnemonic = LeadingOpcode(text).mnemonic;
    return std::find_if(std::begin(kEnds), std::end(kEnds), [&](const char* e) { return mnemonic == e; }) !=
           std::end(kEnds);
}

bool Disassembler::ParseRelativeBranch(const std::string& line, uint32_t pc, uint32_t& target, bool& conditional)
{
    // The core writes the resolved target after the displacement ("BNE.B #$F0 == $0007F000"); the
    // branch is read from the displacement.
    const std::string text = WithoutLiveAnnotations(line);
    const Opcode op = LeadingOpcode(text);
    if (op.mnemonic.empty()) return false;
    const int bits = (op.size == 'B' || op.size == 'S') ? 8 : op.size == 'L' ? 32 : 16;
    conditional = true;
    const std::string& m = op.mnemonic;
    bool branch = false;
    if (m == "BRA" || m == "BSR") {
        branch = true;
        conditional = false;
    } else if (m == "DBRA" || (m.size() > 1 && m[0] == 'B' && IsConditionCode(m.substr(1))) ||
               (m.size() > 2 && m.compare(0, 2, "DB") == 0 && IsConditionCode(m.substr(2)))) {
        branch = true;
    }
    if (!branch) return false;
    const size_t dollar = text.rfind('$');
    if (dollar == std::string::npos) return false;
    size_t end = dollar + 1;
    uint64_t value = 0;
    while (end < text.size() && IsHex(text[end]) && end - dollar <= 16) {
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(text[end])));
        value =
            (value << 4) | static_cast<uint64_t>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : c - 'A' + 10);
        ++end;
    }
    if (end == dollar + 1) return false;
    uint32_t d = static_cast<uint32_t>(value);
    if (bits == 8)
        d = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(d & 0xFF)));
    else if (bits == 16)
        d = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(d & 0xFFFF)));
    target = pc + 2 + d;
    return true;
}

}  // namespace vsl::core
