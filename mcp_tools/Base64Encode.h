#pragma once
// Standard Base64 (RFC 4648: A-Z, a-z, 0-9, "+", "/", "=" padding, no line breaks), and its reading.

#include <cstdint>
#include <string>
#include <vector>

namespace vsl::core {

std::string Base64Encode(const std::vector<uint8_t>& bytes);
// Blanks anywhere are skipped and the closing "=" are optional; false (out unspecified) for any other
// character, data after a "=", or a last group of one character.
bool Base64Decode(const std::string& text, std::vector<uint8_t>& out);

}  // namespace vsl::core
