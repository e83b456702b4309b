/*
 * Walks the text one character at a time and stops before the first that would exceed the byte
 * budget. The buffer copy uses the same cut with one byte set aside for the terminator.
 */
#include "core/bootblock/Utf8Text.h"

#include <cstring>

namespace vsl::core {
namespace {

// Length of the well-formed UTF-8 sequence starting at text[pos], or 1 for a stray byte.
size_t SequenceLength(std::string_view text, size_t pos)
{
    const auto lead = static_cast<unsigned char>(text[pos]);
    size_t length = 1;
    // C0, C1 and F5 to FF start no valid sequence, so they keep length 1.
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4;
    if (pos + length > text.size()) return 1;
    for (size_t i = 1; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[pos + i]);
        if ((c & 0xC0) != 0x80) return 1;
    }
    return length;
}

}  // namespace

std::string CutUtf8(std::string_view text, size_t maxBytes)
{
    if (text.size() <= maxBytes) return std::string(text);
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t length = SequenceLength(text, pos);
        // With maxBytes 4, characters of 1, 2 and 2 bytes stop at pos 3.
        if (pos + length > maxBytes) break;
        pos += length;
    }
    return std::string(text.substr(0, pos));
}

void CopyUtf8ToBuffer(std::string_view text, char* buffer, size_t bufferSize)
{
    // Without this return, bufferSize - 1 would wrap to a huge budget.
    if (bufferSize == 0) return;
    const std::string cut = CutUtf8(text, bufferSize - 1);
    std::memcpy(buffer, cut.data(), cut.size());
    buffer[cut.size()] = '\0';
}

}  // namespace vsl::core
