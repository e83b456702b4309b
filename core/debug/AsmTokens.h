#pragma once
// Splits a line of the disassembler's 68000 text into coloured pieces: the mnemonic, its size suffix,
// registers, "#" immediates, "$" hexadecimal numbers, plain numbers and punctuation. The pieces cover
// the text in order, so drawing them one after the other gives the line back.
//
// Stateless and thread-safe.

#include <cstdint>
#include <string>
#include <vector>

namespace vsl::core {

enum class AsmTokenType : uint8_t {
    Plain = 0,
    Mnemonic = 1,
    SizeSuffix = 2,
    Register = 3,
    Immediate = 4,  // "#$12", "#9", "#-1"
    HexNumber = 5,  // "$00FC0000"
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

// The value after the first "$" of a token's text (at most 8 hexadecimal digits); false without one.
bool HexValueAfterDollar(const std::string& token, uint32_t& value);

}  // namespace vsl::core
