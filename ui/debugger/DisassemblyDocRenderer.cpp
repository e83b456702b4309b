/*
 * Turns Markdown into ImGui calls while md4c parses it, with no document tree in between. Render
 * resets the parse state and runs md_parse, whose callbacks reach this object through the user
 * pointer. Text and the span callbacks collect styled pieces in m_segments, and leaving a heading,
 * paragraph, code block, list item or table cell draws them. Flush picks the look from the flags
 * EnterBlock set, so a block's flag has to stay set until its text is flushed.
 */
#include "ui/debugger/DisassemblyDocRenderer.h"

#include <imgui.h>
#include <md4c.h>

#include <algorithm>
#include <cstdio>

namespace vsl::ui {

namespace {

const ImVec4 kHeadingColour(0.95f, 0.85f, 0.45f, 1.0f);
const ImVec4 kStrongColour(0.85f, 0.90f, 1.0f, 1.0f);
const ImVec4 kCodeColour(0.55f, 0.85f, 0.60f, 1.0f);
// Packed as alpha, blue, green, red in ImGui's default layout: alpha 0x80 is about half opaque,
// over blue 0x50, green 0x3C and red 0x3C.
constexpr ImU32 kHeaderRowBg = 0x80503C3C;

DisassemblyDocRenderer* Self(void* userdata)
{
    return static_cast<DisassemblyDocRenderer*>(userdata);
}

}  // namespace

void DisassemblyDocRenderer::Render(const std::string& markdown)
{
    // All state starts afresh, so a parse that ended early cannot leave text, indentation counts
    // or table flags to the next call.
    m_segments.clear();
    m_style = Style::Normal;
    m_heading = 0;
    m_codeBlock = m_inTable = m_tableBegun = m_headerRow = false;
    m_listDepth = m_tableCount = m_columns = m_column = 0;
    m_tableIds.clear();
    MD_PARSER parser{};
    parser.abi_version = 0;
    // Tables are an md4c extension and have to be switched on. With NOHTML, raw HTML arrives as
    // ordinary text instead of HTML blocks and spans.
    parser.flags = MD_FLAG_TABLES | MD_FLAG_NOHTML;
    parser.enter_block = [](MD_BLOCKTYPE type, void* detail, void* user) {
        return Self(user)->EnterBlock(type, detail);
    };
    parser.leave_block = [](MD_BLOCKTYPE type, void* detail, void* user) {
        return Self(user)->LeaveBlock(type, detail);
    };
    parser.enter_span = [](MD_SPANTYPE type, void*, void* user) { return Self(user)->EnterSpan(type); };
    parser.leave_span = [](MD_SPANTYPE type, void*, void* user) { return Self(user)->LeaveSpan(type); };
    parser.text = [](MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size, void* user) {
        return Self(user)->Text(type, text, size);
    };
    // The callbacks draw during this call, so it needs a current ImGui window. They all return 0,
    // since any other value would make md4c stop.
    md_parse(markdown.data(), MD_SIZE(markdown.size()), &parser, this);
    // Reached with a table open only when parsing stopped inside it; an unmatched BeginTable would
    // break the rest of the window.
    if (m_tableBegun) ImGui::EndTable();
    m_tableBegun = false;
}

void DisassemblyDocRenderer::Append(const std::string& text)
{
    // md4c may deliver one run of text in several pieces. Joining neighbours of the same style
    // makes them one ImGui item, so a long run wraps as a whole: "a", a soft break and "b" become
    // the single segment "a b".
    if (!m_segments.empty() && m_segments.back().style == m_style) {
        m_segments.back().text += text;
    } else {
        m_segments.push_back({text, m_style});
    }
}

void DisassemblyDocRenderer::Flush()
{
    // An empty flush draws nothing. It is usual in a list item whose paragraph was already flushed
    // when the paragraph ended.
    if (m_segments.empty()) return;
    if (m_heading > 0) {
        // Headings drop the styles of their segments and are drawn as one wrapped text in the
        // heading colour.
        std::string all;
        for (const Segment& segment : m_segments) all += segment.text;
        ImGui::PushStyleColor(ImGuiCol_Text, kHeadingColour);
        ImGui::TextWrapped("%s", all.c_str());
        ImGui::PopStyleColor();
    } else if (m_codeBlock) {
        // The code text ends with the newline of its last line; trailing newlines are cut so that
        // no blank lines follow the block.
        std::string all;
        for (const Segment& segment : m_segments) all += segment.text;
        while (!all.empty() && all.back() == '\n') all.pop_back();
        ImGui::Indent();
        ImGui::TextColored(kCodeColour, "%s", all.c_str());
        ImGui::Unindent();
    } else {
        for (size_t i = 0; i < m_segments.size(); ++i) {
            const Segment& segment = m_segments[i];
            // Zero spacing puts the pieces directly against each other, as their blanks are part
            // of the text. "**Note** uses `D0`." gives four segments: "Note", " uses ", "D0" and
            // ".".
            if (i > 0) ImGui::SameLine(0.0f, 0.0f);
            if (segment.style == Style::Normal) {
                ImGui::TextWrapped("%s", segment.text.c_str());
            } else {
                ImGui::TextColored(segment.style == Style::Strong ? kStrongColour : kCodeColour, "%s",
                                   segment.text.c_str());
            }
        }
    }
    m_segments.clear();
}

int DisassemblyDocRenderer::EnterBlock(int type, void* detail)
{
    switch (type) {
    case MD_BLOCK_DOC: m_tableCount = 0; break;
    // Levels run from 1 to 6, so 0 is free to mean "not in a heading".
    case MD_BLOCK_H: m_heading = int(static_cast<MD_BLOCK_H_DETAIL*>(detail)->level); break;
    case MD_BLOCK_CODE: m_codeBlock = true; break;
    case MD_BLOCK_UL:
    case MD_BLOCK_OL:
        ++m_listDepth;
        ImGui::Indent();
        break;
    case MD_BLOCK_LI:
        ImGui::Bullet();
        ImGui::SameLine();
        break;
    case MD_BLOCK_TABLE: {
        ImGui::Spacing();
        const unsigned count = static_cast<MD_BLOCK_TABLE_DETAIL*>(detail)->col_count;
        // A count of 0 becomes 3 and a count of 100 becomes 64, so BeginTable gets at least one
        // column and a bounded number.
        m_columns = std::clamp(count == 0 ? 3 : int(count), 1, 64);
        char id[32];
        // ImGui keeps a table's state under its id. The counter restarts with every document, so
        // the same table finds its state again on the next frame.
        std::snprintf(id, sizeof id, "##disasm_mdtbl%d", m_tableCount++);
        m_tableIds.push_back(id);
        m_inTable = true;
        m_column = 0;
        // False when the table is clipped away. No table call, EndTable included, may follow then,
        // which is why the row, cell and end code test m_tableBegun.
        m_tableBegun = ImGui::BeginTable(id, m_columns,
                                         ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders |
                                             ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_NoHostExtendX);
        break;
    }
    case MD_BLOCK_THEAD: m_headerRow = true; break;
    case MD_BLOCK_TBODY: m_headerRow = false; break;
    case MD_BLOCK_TR:
        if (m_tableBegun) {
            ImGui::TableNextRow();
            if (m_headerRow) ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg0, kHeaderRowBg);
        }
        m_column = 0;
        break;
    case MD_BLOCK_TH:
    case MD_BLOCK_TD:
        // Once m_column reaches m_columns the column is no longer changed, so with 3 columns a
        // fourth cell draws on in column index 2.
        if (m_tableBegun && m_column < m_columns) ImGui::TableSetColumnIndex(m_column++);
        break;
    default: break;
    }
    return 0;
}

int DisassemblyDocRenderer::LeaveBlock(int type, void*)
{
    switch (type) {
    case MD_BLOCK_H:
        // Flush comes before the reset, as it still reads m_heading; the code block below keeps
        // the same order.
        Flush();
        m_heading = 0;
        ImGui::Spacing();
        break;
    case MD_BLOCK_CODE:
        Flush();
        m_codeBlock = false;
        break;
    case MD_BLOCK_P:
        Flush();
        if (!m_inTable && m_listDepth == 0) ImGui::Spacing();
        break;
    case MD_BLOCK_LI: Flush(); break;
    case MD_BLOCK_UL:
    case MD_BLOCK_OL:
        if (m_listDepth > 0) --m_listDepth;
        ImGui::Unindent();
        break;
    case MD_BLOCK_TH:
    case MD_BLOCK_TD:
        // The text of a clipped table is dropped here; left in m_segments, it would show up in the
        // next block that is flushed.
        if (m_tableBegun) Flush();
        m_segments.clear();
        break;
    case MD_BLOCK_TABLE:
        if (m_tableBegun) ImGui::EndTable();
        m_tableBegun = m_inTable = false;
        ImGui::Spacing();
        break;
    default: break;
    }
    return 0;
}

int DisassemblyDocRenderer::EnterSpan(int type)
{
    if (type == MD_SPAN_STRONG) m_style = Style::Strong;
    if (type == MD_SPAN_CODE) m_style = Style::Code;
    return 0;
}

int DisassemblyDocRenderer::LeaveSpan(int type)
{
    if (type == MD_SPAN_STRONG || type == MD_SPAN_CODE) m_style = Style::Normal;
    return 0;
}

int DisassemblyDocRenderer::Text(int type, const char* text, unsigned size)
{
    if (type == MD_TEXT_BR || type == MD_TEXT_SOFTBR) {
        // Outside code, hard and soft breaks both become a blank, and the line breaks come from
        // wrapping.
        Append(m_codeBlock ? "\n" : " ");
    } else if (type == MD_TEXT_NULLCHAR) {
        // The UTF-8 form of U+FFFD, the replacement character, stands in for a zero byte, which
        // would end the "%s" output early.
        Append("\xEF\xBF\xBD");
    } else {
        // The text is not zero-terminated, so its size must be passed along.
        Append(std::string(text, size));
    }
    return 0;
}

}  // namespace vsl::ui
