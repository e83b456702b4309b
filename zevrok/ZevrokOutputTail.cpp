/*
 * Add appends the new line first and then drops lines from the front, with m_bytes charging one
 * extra byte per line for its break. The newest line stays even when it alone exceeds kMaxBytes.
 */
#include "zevrok/ZevrokOutputTail.h"

namespace vsl::core {

void ZevrokOutputTail::Add(const std::string& line)
{
    m_lines.push_back(line);
    m_bytes += line.size() + 1;
    while (m_lines.size() > kMaxLines || (m_bytes > kMaxBytes && m_lines.size() > 1)) {
        m_bytes -= m_lines.front().size() + 1;
        m_droppedBytes += m_lines.front().size() + 1;
        ++m_droppedLines;
        m_lines.pop_front();
    }
}

std::string ZevrokOutputTail::Text() const
{
    std::string text;
    if (m_droppedLines > 0)
        text = "[" + std::to_string(m_droppedLines) + " earlier lines (" + std::to_string(m_droppedBytes) +
               " bytes) dropped]\n";
    for (const std::string& line : m_lines) text += line + "\n";
    return text;
}

}  // namespace vsl::core
