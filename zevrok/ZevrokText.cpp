/*
 * Converts between 32-bit values and their text. Both parsers work by hand on HexDigit, which
 * gives a negative number for a character that is no digit, but they report failure differently:
 * the hash parser returns 0, the colour parser returns false.
 */
#include "zevrok/ZevrokText.h"

#include "app/services/HexDigit.h"

#include <fmt/format.h>

#include <cctype>

namespace vsl::core {

uint32_t ZevrokParseHex(const std::string& text)
{
    if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return 0;
    size_t at = 2;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    // A sign may follow the prefix, and a minus wraps in 32 bits: "0x-1" gives 0xFFFFFFFF.
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    // A second prefix counts only with a digit after it; "0x" alone reads as the digit 0.
    if (at + 2 < text.size() && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X') &&
        HexDigit(text[at + 2]) >= 0)
        at += 2;
    uint64_t value = 0;
    bool digits = false;
    // Reading stops at the first character that is no hex digit and ignores the rest: "0x1Fz"
    // gives 0x1F. The limit is tested after each digit, so the 64-bit value cannot overflow
    // however long the text is.
    for (; at < text.size() && HexDigit(text[at]) >= 0; ++at) {
        value = value * 16 + static_cast<uint64_t>(HexDigit(text[at]));
        digits = true;
        if (value > 0xFFFFFFFFull) return 0;
    }
    if (!digits) return 0;
    return negative ? static_cast<uint32_t>(0u - static_cast<uint32_t>(value)) : static_cast<uint32_t>(value);
}

bool ZevrokParseColor(const std::string& text, uint32_t* out)
{
    if (text.empty()) return false;
    size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    if (at >= text.size() || text[at] != '#') return false;
    // Trailing blanks are cut, but never the '#' itself, so the length below cannot go negative.
    size_t end = text.size();
    while (end > at + 1 && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
    const std::string digits = text.substr(at + 1, end - at - 1);
    if (digits.size() != 6 && digits.size() != 8) return false;
    uint32_t value = 0;
    for (char c : digits) {
        const int d = HexDigit(c);
        if (d < 0) return false;
        value = value << 4 | static_cast<uint32_t>(d);
    }
    // Six digits get an opaque alpha as the low byte: "#112233" becomes 0x112233FF.
    if (digits.size() == 6) value = value << 8 | 0xFF;
    // Written only on success, so a caller's old colour survives bad text; a null out merely
    // checks the text.
    if (out != nullptr) *out = value;
    return true;
}

std::string ZevrokColorText(uint32_t value)
{
    return fmt::format("#{:08X}", value);
}

}  // namespace vsl::core
