#pragma once
// Colours for the C and C++ lines the debugger shows beside the disassembly: a small line-oriented
// lexer that cuts one line into tokens and carries the little state one line leaves to the next
// (an open block comment or raw string, a string or a directive continued with a backslash), so a
// window that draws only its visible lines colours them as the whole file would. It never fails:
// every byte of a line belongs to exactly one token.
//
// Free functions, no state of their own; any thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vsl::core {

enum class CTokenType : uint8_t {
    Plain = 0,
    Keyword = 1,
    Type = 2,
    Preprocessor = 3,
    String = 4,
    Char = 5,
    Number = 6,
    Comment = 7,
    Identifier = 8,
    Function = 9,
    Operator = 10,
    Punctuation = 11,
};

struct CToken {
    int start = 0;
    int length = 0;
    CTokenType type = CTokenType::Plain;
};

struct CLexState {
    bool inBlockComment = false;
    bool inRawString = false;
    std::string rawDelimiter;
    bool inString = false;
    bool inPreprocessor = false;
};

std::vector<CToken> TokenizeCLine(std::string_view line, CLexState& state);
std::vector<std::vector<CToken>> TokenizeCLines(const std::vector<std::string>& lines);
// One more entry than lines: entry i is the state at the start of line i.
std::vector<CLexState> ScanCLineStates(const std::vector<std::string>& lines);
bool IsCommentOrBlankLine(std::string_view line, CLexState state);
// The console colour role a token is drawn in: type t from 1 to 11 gives role t + 19, else 0.
uint8_t CTokenColor(CTokenType type);

}  // namespace vsl::core
