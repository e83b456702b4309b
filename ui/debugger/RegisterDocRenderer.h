#pragma once
// Draws a register's documentation (RegisterDocMarkdown's blocks) in a documentation pane: headings,
// wrapped paragraphs whose "#name" links select another entry of the same file (web links are shown
// but never opened), and tables with borders, alternating rows and a shaded header row whose ids are
// the window's prefix and a counter that restarts with each document.
//
// UI thread only, inside the owning window.

#include <string>

namespace vsl::ui {

class RegisterDocRenderer {
public:
    explicit RegisterDocRenderer(const char* tablePrefix) : m_prefix(tablePrefix) {}

    // Where an in-document link writes the selected entry; null: such links do nothing.
    void SetNavigationTarget(std::string* target) { m_navigation = target; }
    void Print(const std::string& markdown);

private:
    void PrintSpans(const void* spans, bool heading);

    const char* m_prefix;
    std::string* m_navigation = nullptr;
    int m_tableCounter = 0;
};

}  // namespace vsl::ui
