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

bool IsBlank(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

bool IsLetter(char c)
{
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
}

bool IsOperandPunctuation(char c)
{
    switch (c) {
    case '(':
    case ')':
    case '{':
    case '}':
    case '+':
    case ',':
    case '-':
    case '.':
    case '/': return true;
    default: return false;
    }
}

bool IsRegisterName(std::string word)
{
    for (char& c : word) c = char(std::toupper(static_cast<unsigned char>(c)));
    if (word.size() == 2)
        return ((word[0] == 'D' || word[0] == 'A') && word[1] >= '0' && word[1] <= '7') || word == "SP" ||
               word == "SR" || word == "PC";
    return word == "CCR" || word == "USP" || word == "SSP";
}

}  // namespace

std::vector<AsmToken> TokenizeAsm(const std::string& text, size_t startColumn)
{
    std::vector<AsmToken> tokens;
    const size_t n = text.size();
    if (startColumn >= n) return tokens;
    const auto push = [&](size_t start, size_t end, AsmTokenType type) {
        if (end > start) tokens.push_back({start, end - start, type});
    };
    const auto runOf = [&](size_t from, bool (*member)(char)) {
        while (from < n && member(text[from])) ++from;
        return from;
    };
    size_t i = runOf(startColumn, IsBlank);
    push(startColumn, i, AsmTokenType::Plain);
    if (i >= n) return tokens;
    // The opcode and its size suffix: a point and every letter after it.
    if (IsWordChar(text[i])) {
        const size_t end = runOf(i, IsWordChar);
        push(i, end, AsmTokenType::Opcode);
        i = end;
        if (i + 1 < n && text[i] == '.' && IsLetter(text[i + 1])) {
            const size_t suffix = runOf(i + 1, IsLetter);
            push(i, suffix, AsmTokenType::Size);
            i = suffix;
        }
    }
    while (i < n) {
        const char c = text[i];
        size_t end = i + 1;
        AsmTokenType type = AsmTokenType::Plain;
        if (IsBlank(c)) {
            end = runOf(i, IsBlank);
        } else if (c == '#') {
            type = AsmTokenType::Immediate;
            if (end < n && text[end] == '$') {
                end = runOf(end + 1, IsHex);
            } else {
                while (end < n && (IsWordChar(text[end]) || text[end] == '$')) ++end;
            }
        } else if (c == '$') {
            end = runOf(end, IsHex);
            type = AsmTokenType::Address;
        } else if (std::isdigit(static_cast<unsigned char>(c)) != 0) {
            end = runOf(i, IsWordChar);
            type = AsmTokenType::Number;
        } else if (IsLetter(c) || c == '_') {
            end = runOf(i, IsWordChar);
            if (IsRegisterName(text.substr(i, end - i))) {
                push(i, end, AsmTokenType::Register);
                i = end;
                if (i + 1 < n && text[i] == '.' && IsLetter(text[i + 1])) {
                    push(i, i + 2, AsmTokenType::Size);
                    i += 2;
                }
                continue;
            }
        } else if (IsOperandPunctuation(c)) {
            end = runOf(i, IsOperandPunctuation);
            type = AsmTokenType::Punctuation;
        }
        push(i, end, type);
        i = end;
    }
    return tokens;
}

uint8_t AsmTokenColor(AsmTokenType type)
{
    const auto value = uint8_t(type);
    return value >= 1 && value <= 7 ? uint8_t(value + 10) : 0;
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
