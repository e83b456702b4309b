/*
 * Hands one line to the injected callable and turns its 16-bit words into bytes, high byte first
 * as the 68000 stores them, so 0x4E71 becomes 4E 71. On failure bytes keeps its old content and
 * error gets the message for the code; on success error is left alone.
 */
#include "core/debug/UaeAssembler.h"

namespace vsl::core {

bool UaeAssembler::AssembleOne(const std::string& line, uint32_t address, std::vector<uint8_t>& bytes,
                               std::string& error)
{
    if (!m_assemble) {
        error = "ASSEMBLER UNAVAILABLE";
        return false;
    }
    unsigned short words[kWords] = {};
    const int n = m_assemble(line, address, words, kWords);
    if (n > 0) {
        // A callable that claims more words than it was given room for is held to the buffer.
        const int count = n > kWords ? kWords : n;
        bytes.clear();
        bytes.reserve(size_t(count) * 2);
        for (int i = 0; i < count; ++i) {
            bytes.push_back(uint8_t(words[i] >> 8));
            bytes.push_back(uint8_t(words[i] & 0xFF));
        }
        return true;
    }
    // Zero and codes without a branch here, such as -3, end as a syntax error.
    error = n == -1   ? "LINE TOO LONG"
            : n == -2 ? "ASSEMBLER UNAVAILABLE"
            : n == -4 ? "NEEDS A 68020 (THIS CPU IS A 68000)"
            : n == -5 ? "NEEDS AN FPU (THIS CPU HAS NONE: A 68030 OR 68040 HAS ONE)"
            : n == -6 ? "NEEDS A 68030 (AN MMU INSTRUCTION OF ITS OWN)"
            : n == -7 ? "NEEDS A 68040"
                      : "SYNTAX ERROR";
    return false;
}

}  // namespace vsl::core
