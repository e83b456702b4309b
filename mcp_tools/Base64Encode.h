#pragma once
// Standard Base64 (RFC 4648: A-Z, a-z, 0-9, "+", "/", "=" padding, no line breaks).

#include <cstdint>
#include <string>
#include <vector>

namespace vsl::core {

std::string Base64Encode(const std::vector<uint8_t>& bytes);

}  // namespace vsl::core
