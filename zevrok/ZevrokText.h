#pragma once
// The text forms of the tracker's 32-bit values: colours as "#RRGGBBAA" (or "#RRGGBB", opaque) and
// hashes and digests as "0x" and hex digits.
//
// Threading: free functions without state.

#include <cstdint>
#include <string>

namespace vsl::core {

// 0 for a text without the "0x" prefix, without digits or above FFFFFFFF.
uint32_t ZevrokParseHex(const std::string& text);
bool ZevrokParseColor(const std::string& text, uint32_t* out);
std::string ZevrokColorText(uint32_t value);

}  // namespace vsl::core
