#include "ui/debugger/OperandLinks.h"

#include "emulator/Disassembler.h"

#include <cctype>

namespace vsl::ui {

bool IsJumpOrCall(const std::string& text)
{
    const std::string mnemonic = core::Disassembler::LeadingOpcode(text).mnemonic;
    return mnemonic == "JMP" || mnemonic == "JSR";
}

bool WritesAddressRegister(const std::string& text)
{
    const size_t comma = text.rfind(',');
    if (comma == std::string::npos) return false;
    size_t i = comma + 1;
    while (i < text.size() && text[i] == ' ') ++i;
    if (i + 1 >= text.size()) return false;
    const char first = char(std::toupper(static_cast<unsigned char>(text[i])));
    const char second = char(std::toupper(static_cast<unsigned char>(text[i + 1])));
    return (first == 'A' && second >= '0' && second <= '7') || (first == 'S' && second == 'P');
}

std::vector<OperandPiece> OperandPieces(const std::string& text, bool isBranch, uint32_t branchTarget)
{
    std::vector<OperandPiece> pieces;
    const bool jumpOrCall = IsJumpOrCall(text);
    const bool toAddressRegister = WritesAddressRegister(text);
    int depth = 0;
    for (const core::AsmToken& token : core::TokenizeAsm(text, 0)) {
        OperandPiece piece;
        piece.token = token;
        const std::string part = text.substr(token.start, token.length);
        uint32_t value = 0;
        if (token.type == core::AsmTokenType::Punctuation) {
            for (char c : part) depth += c == '(' ? 1 : c == ')' && depth > 0 ? -1 : 0;
        }
        if (isBranch && token.type == core::AsmTokenType::Immediate) {
            piece.link = piece.navigates = true;
            piece.address = branchTarget;
        } else if (token.type == core::AsmTokenType::Address && depth == 0 && core::HexValueAfterDollar(part, value)) {
            piece.link = true;
            piece.navigates = jumpOrCall;
            piece.address = value;
        } else if (!isBranch && token.type == core::AsmTokenType::Immediate && toAddressRegister &&
                   core::HexValueAfterDollar(part, value)) {
            piece.link = true;
            piece.address = value;
        }
        pieces.push_back(piece);
    }
    return pieces;
}

}  // namespace vsl::ui
