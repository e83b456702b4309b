/*
 * Turns a typed hex pattern with wildcards into two parallel arrays, bytes and mask, prints it
 * back and compares it with memory. Parse appends to both arrays at each step, so index i in one
 * belongs to index i in the other, which ToString and MatchesAt rely on.
 */
#include "core/debug/BytePattern.h"

#include <fmt/format.h>

#include <cctype>

namespace vsl::core {

namespace {

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<BytePattern> BytePattern::Parse(const std::string& text, std::string& error)
{
    BytePattern pattern;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (IsSpace(c)) {
            ++i;
        } else if (c == '?') {
            pattern.bytes.push_back(0);
            pattern.mask.push_back(0);
            i += (i + 1 < text.size() && text[i + 1] == '?') ? 2 : 1;
        } else if (HexValue(c) >= 0) {
            // White space may split the two digits of a byte: "4 E" reads as $4E.
            size_t next = i + 1;
            while (next < text.size() && IsSpace(text[next])) ++next;
            if (next >= text.size()) {
                error = "pattern ends on a half byte";
                return std::nullopt;
            }
            if (HexValue(text[next]) < 0) {
                error = fmt::format("unexpected '{}' in pattern", text[next]);
                return std::nullopt;
            }
            pattern.bytes.push_back(uint8_t(HexValue(c) << 4 | HexValue(text[next])));
            pattern.mask.push_back(0xFF);
            i = next + 1;
        } else {
            error = fmt::format("unexpected '{}' in pattern", c);
            return std::nullopt;
        }
    }
    if (pattern.bytes.empty()) {
        error = "pattern is empty";
        return std::nullopt;
    }
    return pattern;
}

std::string BytePattern::ToString() const
{
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) text += ' ';
        text += mask[i] == 0 ? std::string("??") : fmt::format("{:02X}", bytes[i]);
    }
    return text;
}

bool BytePattern::MatchesAt(const uint8_t* data) const
{
    // The caller guarantees Size() readable bytes at data. The XOR leaves the bits that differ,
    // and a mask of 0 drops them all.
    for (size_t i = 0; i < bytes.size(); ++i)
        if (((data[i] ^ bytes[i]) & mask[i]) != 0) return false;
    return true;
}

}  // namespace vsl::core
