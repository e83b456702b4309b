#pragma once
// Cutting UTF-8 text to a byte budget without splitting a character.

#include <cstddef>
#include <string>
#include <string_view>

namespace vsl::core {

// The longest prefix of text that has at most maxBytes bytes and does not end inside a multi-byte
// UTF-8 sequence. Bytes that are not valid UTF-8 count as characters of one byte each.
std::string CutUtf8(std::string_view text, size_t maxBytes);

// Copies text into a C buffer of bufferSize bytes (with its terminating zero), cut as CutUtf8 cuts.
void CopyUtf8ToBuffer(std::string_view text, char* buffer, size_t bufferSize);

}  // namespace vsl::core
