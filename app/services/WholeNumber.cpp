#include "app/services/WholeNumber.h"

#include <fmt/format.h>

#include <charconv>

namespace vsl::core {

std::optional<int64_t> WholeNumber::Signed(const nlohmann::json& value, int64_t low, int64_t high)
{
    if (value.is_number_unsigned()) {
        const uint64_t n = value.get<uint64_t>();
        if (high < 0 || n > uint64_t(high) || (low > 0 && n < uint64_t(low))) return std::nullopt;
        return int64_t(n);
    }
    if (!value.is_number_integer()) return std::nullopt;
    const int64_t n = value.get<int64_t>();
    if (n < low || n > high) return std::nullopt;
    return n;
}

std::optional<uint64_t> WholeNumber::Unsigned(const nlohmann::json& value, uint64_t low, uint64_t high)
{
    uint64_t n = 0;
    if (value.is_number_unsigned()) {
        n = value.get<uint64_t>();
    } else if (value.is_number_integer()) {
        const int64_t signedValue = value.get<int64_t>();
        if (signedValue < 0) return std::nullopt;
        n = uint64_t(signedValue);
    } else {
        return std::nullopt;
    }
    if (n < low || n > high) return std::nullopt;
    return n;
}

std::optional<int64_t> WholeNumber::SignedText(std::string_view text, int64_t low, int64_t high)
{
    if (text.empty() || text.front() == '+') return std::nullopt;
    const std::string_view digits = text.front() == '-' ? text.substr(1) : text;
    if (digits.empty() || digits.front() < '0' || digits.front() > '9') return std::nullopt;
    int64_t n = 0;
    const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (problem != std::errc() || end != text.data() + text.size() || n < low || n > high) return std::nullopt;
    return n;
}

std::optional<uint64_t> WholeNumber::UnsignedText(std::string_view text, uint64_t low, uint64_t high, int base)
{
    // from_chars of an unsigned type takes no sign, blank or prefix: the first character is a digit.
    if (text.empty() || (base != 2 && base != 8 && base != 10 && base != 16)) return std::nullopt;
    uint64_t n = 0;
    const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), n, base);
    if (problem != std::errc() || end != text.data() + text.size() || n < low || n > high) return std::nullopt;
    return n;
}

std::optional<uint64_t> WholeNumber::CNotationText(std::string_view text, uint64_t low, uint64_t high)
{
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        return UnsignedText(text.substr(2), low, high, 16);
    if (text.size() > 1 && text[0] == '0') return UnsignedText(text.substr(1), low, high, 8);
    return UnsignedText(text, low, high, 10);
}

std::string WholeNumber::Shown(const nlohmann::json& value)
{
    std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (text.size() > 40) text = text.substr(0, 37) + "...";
    return text;
}

std::string WholeNumber::Refusal(std::string_view what, int64_t low, int64_t high, const nlohmann::json& value)
{
    return fmt::format("{} must be a whole number from {} to {}, not {}", what, low, high, Shown(value));
}

std::string WholeNumber::Refusal(std::string_view what, uint64_t low, uint64_t high, const nlohmann::json& value)
{
    return fmt::format("{} must be a whole number from {} to {}, not {}", what, low, high, Shown(value));
}

}  // namespace vsl::core
