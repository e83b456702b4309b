#pragma once
// A run of bytes with wildcards, as memory locks and trainers find code and data by: "4EB9 ?? ?? 6600".
// A fixed byte has mask $FF, a wildcard has value and mask 0.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vsl::core {

struct BytePattern {
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> mask;

    bool Empty() const { return bytes.empty(); }
    size_t Size() const { return bytes.size(); }
    // Hex bytes and "?" wildcards ("??" is one), white space anywhere; none with a sentence otherwise.
    static std::optional<BytePattern> Parse(const std::string& text, std::string& error);
    // "4E B9 ?? 66": parses back to the same pattern.
    std::string ToString() const;
    // Whether the Size() bytes at data match.
    bool MatchesAt(const uint8_t* data) const;

    bool operator==(const BytePattern&) const = default;
};

}  // namespace vsl::core
