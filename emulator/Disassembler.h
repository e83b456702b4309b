#pragma once
// Turns the core's one-instruction 68000 disassembler into lines the debugger uses: one instruction or
// a run of them, a console line, the text without the live values the core writes into operands, and
// the pieces of a line (mnemonic and size, section ends, condition codes, relative branch targets).
// Its source of text is a callable of AmigaEmulator::Disassemble's form.
//
// Stateless apart from the source; the static helpers are thread-safe.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vsl::core {

class Disassembler {
public:
    // (address, text, textCapacity, bytes, bytesCapacity, next) -> false when nothing was decoded.
    using Source = std::function<bool(uint32_t, char*, int, char*, int, uint32_t&)>;

    struct Line {
        uint32_t address = 0;
        uint32_t next = 0;
        std::string text;
        std::string bytes;
    };
    struct Opcode {
        std::string mnemonic;  // upper case; empty for a blank text
        char size = 0;         // the upper-case letter after the dot, 0 without one
    };

    // Room for the longest line the core writes with its words: two full-format 68020 operands with
    // both displacements and their live values (MOVE.L ([bd,An,Xn*s],od),([bd,An,Xn*s],od)) come to
    // about 130 characters, and an instruction's eleven words to 54.
    static constexpr int kTextCapacity = 512;
    static constexpr int kHexCapacity = 128;

    static constexpr std::array<const char*, 18> kCond = {"T",  "F",  "HI", "LS", "CC", "CS", "NE", "EQ", "VC",
                                                          "VS", "PL", "MI", "GE", "LT", "GT", "LE", "HS", "LO"};

    explicit Disassembler(Source source) : m_source(std::move(source)) {}

    bool DisassembleOne(uint32_t address, Line& line) const;
    // At most count lines from start, stopping before an address above end (when given), at a failure
    // or where the source makes no progress.
    std::vector<Line> DisassembleRange(uint32_t start, int count, std::optional<uint32_t> end) const;

    static std::string WithoutLiveAnnotations(const std::string& text);
    static std::string FormatLine(const Line& line);
    static Opcode LeadingOpcode(const std::string& text);
    static bool IsConditionCode(const std::string& name);
    static bool IsSectionEnd(const std::string& text);
    static bool ParseRelativeBranch(const std::string& text, uint32_t pc, uint32_t& target, bool& conditional);

private:
    Source m_source;
};

}  // namespace vsl::core
