#pragma once
// Cryptographically secure random bytes from the operating system, raw or as lower-case hex (for
// tokens a person can copy, such as the MCP server's access token).

#include <cstdint>
#include <string>

namespace vsl::core {

// Fills count bytes at buffer. A count of 0 succeeds without touching the buffer; more than
// 4,294,967,295 bytes in one request, or a failing source, gives false.
bool SecureRandomBytes(void* buffer, std::uint64_t count);

// 2 * count lower-case hex digits of fresh random bytes, high nibble first; empty when count is 0
// or too large, or the source fails.
std::string SecureRandomHex(std::uint64_t count);

}  // namespace vsl::core
