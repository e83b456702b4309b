#pragma once
// Splits a line of the disassembler's 68000 text into coloured pieces in one flat pass: the opcode (the
// first word), its size suffix, registers, "#" immediates, "$" addresses, plain numbers and runs of
// operand punctuation. The pieces cover the text in order, so drawing them one after the other gives
// the line back; the disassembly window and the console's listing colour them alike.
//
// Stateless and thread-safe.

#include <cstdint>
#include <string>
#include <vector>

namespace vsl::core {

enum class AsmTokenType : uint8_t {
    Plain = 0,
    Opcode = 1,
    Size = 2,
    Register = 3,
    Immediate = 4,  // "#$12", "#9"; of "#-1" only the "#"
    Address = 5,    // "$00FC0000"
    Number = 6,
    Punctuation = 7,
};

struct AsmToken {
    size_t start = 0;
    size_t length = 0;
    AsmTokenType type = AsmTokenType::Plain;
};

// Tokens of text from startColumn on; the text before startColumn is not covered.
std::vector<AsmToken> TokenizeAsm(const std::string& text, size_t startColumn = 0);

// The console's colour role of a token type: 11-17 for the types 1-7 (the "Asm." roles), 0 otherwise.
uint8_t AsmTokenColor(AsmTokenType type);

// The value after the first "$" of a token's text (at most 8 hexadecimal digits); false without one.
bool HexValueAfterDollar(const std::string& token, uint32_t& value);

}  // namespace vsl::core
