#include "console/ArText.h"

#include <fmt/format.h>

#include <cctype>

namespace vsl::core::ar {

std::string Trim(const std::string& text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    return text.substr(begin, end - begin);
}

std::string ToUpper(std::string text)
{
    for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string HumanBytes(uint64_t bytes)
{
    if (bytes < 1024) return fmt::format("{} B", bytes);
    if (bytes < 1048576) return fmt::format("{:.1f} KB", double(bytes) / 1024.0);
    return fmt::format("{:.1f} MB", double(bytes) / 1048576.0);
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<uint32_t> ParseHexAt(const std::string& text, size_t pos, size_t count)
{
    if (pos + count > text.size()) return std::nullopt;
    uint32_t value = 0;
    for (size_t i = pos; i < pos + count; ++i) {
        const int digit = HexDigit(text[i]);
        if (digit < 0) return std::nullopt;
        value = value << 4 | uint32_t(digit);
    }
    return value;
}

std::string Plural(uint64_t count, const char* suffix)
{
    return count == 1 ? std::string() : std::string(suffix);
}

}  // namespace vsl::core::ar
