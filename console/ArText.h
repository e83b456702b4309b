#pragma once
// Small text helpers the console's command files share: trimming, upper-casing in the C locale, hex
// digits and byte counts for people.

#include <cstdint>
#include <optional>
#include <string>

namespace vsl::core::ar {

// Without leading and trailing white space (isspace).
std::string Trim(const std::string& text);
// Every byte through toupper of the C locale.
std::string ToUpper(std::string text);
// "{} B", "{:.1f} KB" or "{:.1f} MB".
std::string HumanBytes(uint64_t bytes);
// The value of `count` hex digits from `pos`, or none when one of them is no hex digit.
std::optional<uint32_t> ParseHexAt(const std::string& text, size_t pos, size_t count);
// 0-15 for a hex digit of either case, else -1.
int HexDigit(char c);
// The suffix ("s", "es") unless the count is 1.
std::string Plural(uint64_t count, const char* suffix);

}  // namespace vsl::core::ar
