#pragma once
// A read-only hex view of a byte buffer: offset column, 16 bytes a line in two groups of 8, zero
// bytes dimmed, and the printable characters beside them. Only the lines in view are drawn.
//
// UI thread only.

#include <cstdint>
#include <string>
#include <vector>

namespace vsl::ui {

class HexView {
public:
    static constexpr int kBytesPerLine = 16;

    // Fills the space left in the current window; `bytes` must outlive the call only.
    static void Draw(const char* id, const std::vector<uint8_t>& bytes);
    // One line as drawn: "0010: 41 42 ... | AB.."
    static std::string FormatLine(const std::vector<uint8_t>& bytes, size_t offset);
};

}  // namespace vsl::ui
