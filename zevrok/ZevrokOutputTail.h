#pragma once
// The last lines a kit command printed on one stream, kept within a count of lines and of bytes
// however much it prints, with a count of what was dropped to stay within them.
//
// Threading: a plain value; the runner feeds it on the thread that runs the command.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

namespace vsl::core {

class ZevrokOutputTail {
public:
    static constexpr std::size_t kMaxLines = 400;
    static constexpr std::size_t kMaxBytes = 64 * 1024;
    // A longer line reaches the tail in pieces of this size (Subprocess's maxLineBytes).
    static constexpr std::size_t kMaxLineBytes = 4096;

    void Add(const std::string& line);
    // The kept lines, each with its line break, after a line that says how much was dropped, if any.
    std::string Text() const;
    uint64_t DroppedLines() const { return m_droppedLines; }
    uint64_t DroppedBytes() const { return m_droppedBytes; }

private:
    std::deque<std::string> m_lines;
    std::size_t m_bytes = 0;
    uint64_t m_droppedLines = 0;
    uint64_t m_droppedBytes = 0;
};

}  // namespace vsl::core
