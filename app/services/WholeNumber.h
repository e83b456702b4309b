#pragma once
// The one reading of a number that a file or a tool gives: a whole number, in the range the field
// takes, or nothing. A fraction (0.5, and 1.0 too: a count is written without a point), a number
// beyond 64 bits (which the JSON parser keeps as a floating-point number, so a 40-digit count would
// otherwise come out as whatever the conversion makes of it), a negative number where none may be, a
// string, a boolean and null are all refused, never truncated, wrapped or clamped. Refusal gives the
// sentence every reader answers with.
//
// Threading: stateless functions, callable from any thread.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vsl::core {

class WholeNumber {
public:
    // A JSON integer from low to high.
    static std::optional<int64_t> Signed(const nlohmann::json& value, int64_t low, int64_t high);
    static std::optional<uint64_t> Unsigned(const nlohmann::json& value, uint64_t low, uint64_t high);
    // Decimal text, all of it: an optional "-" (Signed only) and the digits, nothing before or after.
    static std::optional<int64_t> SignedText(std::string_view text, int64_t low, int64_t high);
    // Text in base 2, 8, 10 or 16 (hex digits of either case), all of it: only the digits, no sign, no prefix
    // and no blank, so a reader that takes "$" or "0x" removes its prefix first.
    static std::optional<uint64_t> UnsignedText(std::string_view text, uint64_t low, uint64_t high, int base = 10);
    // Unsigned text in C notation, all of it: "0x" or "0X" and hex digits, a leading "0" and octal
    // digits, or decimal digits (no sign, no blank).
    static std::optional<uint64_t> CNotationText(std::string_view text, uint64_t low, uint64_t high);

    // "<what> must be a whole number from <low> to <high>, not <the value as written>" (a long value
    // cut to 40 characters).
    static std::string Refusal(std::string_view what, int64_t low, int64_t high, const nlohmann::json& value);
    static std::string Refusal(std::string_view what, uint64_t low, uint64_t high, const nlohmann::json& value);
    // How a refusal shows the value: as JSON, cut to 40 characters.
    static std::string Shown(const nlohmann::json& value);
};

}  // namespace vsl::core
