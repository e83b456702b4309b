#include "core/debug/AsmTokens.h"

#include <cctype>

namespace vsl::core {

namespace {

bool IsWordChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

bool IsHex(char c)
{
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

bool IsRegisterName(std::string word)
{
    for (char& c : word) c = char(std::toupper(static_cast<unsigned char>(c)));
    if (word.size() == 2 && (word[0] == 'D' || word[0] == 'A') && word[1] >= '0' && word[1] <= '7') return true;
    return word == "SP" || word == "PC" || word == "SR" || word == "CCR" || word == "USP";
}

}  // namespace

std::vector<AsmToken> TokenizeAsm(const std::string& text, size_t startColumn)
{
    std::vector<AsmToken> tokens;
    const size_t n = text.size();
    size_t i = startColumn;
    const auto push = [&](size_t start, size_t end, AsmTokenType type) {
        if (end > start) tokens.push_back({start, end - start, type});
    };
    // Leading blanks, the mnemonic and its size suffix.
    size_t at = i;
    while (at < n && (text[at] == ' ' || text[at] == '\t')) ++at;
    push(i, at, AsmTokenType::Plain);
    i = at;
    while (at < n && IsWordChar(text[at])) ++at;
    push(i, at, AsmTokenType::Mnemonic);
    i = at;
    if (i + 1 < n && text[i] == '.' && std::isalpha(static_cast<unsigned char>(text[i + 1])) != 0) {
        push(i, i + 2, AsmTokenType::SizeSuffix);
        i += 2;
    }
    while (i < n) {
        const char c = text[i];
        size_t end = i + 1;
        AsmTokenType type = AsmTokenType::Plain;
        if (c == ' ' || c == '\t') {
            while (end < n && (text[end] == ' ' || text[end] == '\t')) ++end;
        } else if (c == '#') {
            if (end < n && (text[end] == '-' || text[end] == '$')) ++end;
            if (end < n && text[end] == '$') ++end;
            while (end < n && IsHex(text[end])) ++end;
            type = AsmTokenType::Immediate;
        } else if (c == '$') {
            while (end < n && IsHex(text[end])) ++end;
            type = end > i + 1 ? AsmTokenType::HexNumber : AsmTokenType::Punctuation;
        } else if (std::isdigit(static_cast<unsigned char>(c)) != 0) {
            while (end < n && IsHex(text[end])) ++end;
            type = AsmTokenType::Number;
        } else if (IsWordChar(c)) {
            while (end < n && IsWordChar(text[end])) ++end;
            type = IsRegisterName(text.substr(i, end - i)) ? AsmTokenType::Register : AsmTokenType::Plain;
        } else {
            type = AsmTokenType::Punctuation;
        }
        push(i, end, type);
        i = end;
    }
    return tokens;
}

bool HexValueAfterDollar(const std::string& token, uint32_t& value)
{
    const size_t dollar = token.find('$');
    if (dollar == std::string::npos) return false;
    uint32_t result = 0;
    size_t digits = 0;
    for (size_t i = dollar + 1; i < token.size() && IsHex(token[i]) && digits < 8; ++i, ++digits) {
        const char c = char(std::toupper(static_cast<unsigned char>(token[i])));
        result = result * 16 + uint32_t(c <= '9' ? c - '0' : c - 'A' + 10);
    }
    if (digits == 0) return false;
    value = result;
    return true;
}

}  // namespace vsl::core
