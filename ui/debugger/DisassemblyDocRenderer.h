#pragma once
// Draws the Markdown text of an instruction's documentation with ImGui: headings, paragraphs (a
// leading bold or code piece in its own colour, the rest wrapped), lists, code blocks, and tables as
// real ImGui tables. A document's tables get the ids "##disasm_mdtbl0", "##disasm_mdtbl1" and so on,
// the same every time it is drawn; a row with more cells than the table has columns puts the extra
// cells into its last column.
//
// UI thread only, inside a window.

#include <string>
#include <vector>

namespace vsl::ui {

class DisassemblyDocRenderer {
public:
    void Render(const std::string& markdown);

    // The ids of the tables begun in the last Render, for checks.
    const std::vector<std::string>& TableIds() const { return m_tableIds; }

    // md4c's callbacks (internal).
    int EnterBlock(int type, void* detail);
    int LeaveBlock(int type, void* detail);
    int EnterSpan(int type);
    int LeaveSpan(int type);
    int Text(int type, const char* text, unsigned size);

private:
    enum class Style { Normal, Strong, Code };
    struct Segment {
        std::string text;
        Style style = Style::Normal;
    };

    void Flush();
    void Append(const std::string& text);

    std::vector<Segment> m_segments;
    Style m_style = Style::Normal;
    int m_heading = 0;
    bool m_codeBlock = false;
    int m_listDepth = 0;
    bool m_inTable = false;
    bool m_tableBegun = false;
    bool m_headerRow = false;
    int m_tableCount = 0;
    int m_columns = 0;
    int m_column = 0;
    std::vector<std::string> m_tableIds;
};

}  // namespace vsl::ui
