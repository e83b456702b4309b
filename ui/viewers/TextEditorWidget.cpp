/*
 * Puts a TextEditBuffer on screen as a grid of equal cells and turns keyboard and mouse input into
 * calls on it. Draw handles the keyboard first, then measures the text and handles the mouse, and
 * only then reads the selection and cursor, so what it paints already includes this frame's input.
 * The buffer counts characters while the screen counts cells, and tabs make the two differ;
 * VisualColumn and ColumnAtVisual convert between them. Keyboard moves and pastes set
 * scrollToCursor, which the end of Draw uses once and clears.
 */
#include "ui/viewers/TextEditorWidget.h"

#include "core/disk/content/AmigaTextCodec.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace vsl::ui {

namespace {

constexpr ImU32 kTextColour = IM_COL32(0xE0, 0xE0, 0xE0, 0xFF);
constexpr ImU32 kControlColour = IM_COL32(0x90, 0x90, 0x60, 0xFF);
constexpr ImU32 kSelectionColour = IM_COL32(0x40, 0x60, 0xA0, 0x90);
constexpr ImU32 kCursorColour = IM_COL32(0xFF, 0xFF, 0xFF, 0xFF);

bool Pressed(ImGuiKey key)
{
    return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key));
}

}  // namespace

// Walks the line from its start, because a tab's width depends on where it begins. A tab moves to
// the next multiple of kTabWidth: with a width of 4, a tab at cell 5 ends at (5 / 4 + 1) * 4 = 8.
// Other characters take one cell. The tab rule must match the one in Draw, or the cursor and
// selection drift away from the text.
size_t TextEditorWidget::VisualColumn(const std::string& line, size_t column)
{
    size_t visual = 0;
    size_t pos = 0;
    for (size_t c = 0; c < column && pos < line.size(); ++c) {
        uint32_t codePoint = 0;
        if (!core::AmigaTextCodec::NextCodePoint(line, pos, codePoint)) ++pos;
        visual = codePoint == '\t' ? (visual / kTabWidth + 1) * kTabWidth : visual + 1;
    }
    return visual;
}

size_t TextEditorWidget::ColumnAtVisual(const std::string& line, size_t target)
{
    // The first character boundary at or after the cell boundary `target`.
    size_t visual = 0;
    size_t pos = 0;
    size_t column = 0;
    // A target inside a tab stops after the tab, since that one step already carries visual past
    // it. A target beyond the line's end gives the last column.
    while (pos < line.size() && visual < target) {
        uint32_t codePoint = 0;
        if (!core::AmigaTextCodec::NextCodePoint(line, pos, codePoint)) ++pos;
        visual = codePoint == '\t' ? (visual / kTabWidth + 1) * kTabWidth : visual + 1;
        ++column;
    }
    return column;
}

void TextEditorWidget::Copy() const
{
    // With no selection the clipboard keeps what it held.
    if (buffer.HasSelection()) ImGui::SetClipboardText(buffer.SelectedText().c_str());
}

void TextEditorWidget::Cut()
{
    // Tested before copying, so a cut that could remove nothing leaves the clipboard alone.
    if (buffer.IsReadOnly() || !buffer.HasSelection()) return;
    Copy();
    buffer.DeleteSelection();
}

void TextEditorWidget::Paste()
{
    const char* text = ImGui::GetClipboardText();
    if (text == nullptr || buffer.IsReadOnly()) return;
    std::string pasted(text);
    // The buffer splits at line feeds only, so carriage returns are dropped; otherwise text with
    // CR LF endings would leave one at the end of each line.
    pasted.erase(std::remove(pasted.begin(), pasted.end(), '\r'), pasted.end());
    buffer.Insert(pasted);
    scrollToCursor = true;
}

void TextEditorWidget::HandleKeyboard()
{
    ImGuiIO& io = ImGui::GetIO();
    const bool shift = io.KeyShift;
    const bool ctrl = io.KeyCtrl;
    // At least 1, so the page keys still move in a window barely one line high.
    const size_t page = std::max(1, int(ImGui::GetWindowHeight() / ImGui::GetTextLineHeight()) - 1);
    const TextPosition before = buffer.Cursor();
    const size_t linesBefore = buffer.Lines().size();

    if (Pressed(ImGuiKey_LeftArrow)) buffer.MoveLeft(shift);
    if (Pressed(ImGuiKey_RightArrow)) buffer.MoveRight(shift);
    if (Pressed(ImGuiKey_UpArrow)) buffer.MoveUp(shift);
    if (Pressed(ImGuiKey_DownArrow)) buffer.MoveDown(shift);
    if (Pressed(ImGuiKey_PageUp)) buffer.MoveUp(shift, page);
    if (Pressed(ImGuiKey_PageDown)) buffer.MoveDown(shift, page);
    if (Pressed(ImGuiKey_Home)) ctrl ? buffer.MoveTextStart(shift) : buffer.MoveHome(shift);
    if (Pressed(ImGuiKey_End)) ctrl ? buffer.MoveTextEnd(shift) : buffer.MoveEnd(shift);
    if (ctrl && Pressed(ImGuiKey_A)) buffer.SelectAll();
    if (ctrl && Pressed(ImGuiKey_C)) Copy();
    if (!buffer.IsReadOnly()) {
        if (Pressed(ImGuiKey_Backspace)) buffer.Backspace();
        if (Pressed(ImGuiKey_Delete)) buffer.Delete();
        if (Pressed(ImGuiKey_Enter) || Pressed(ImGuiKey_KeyPadEnter)) buffer.NewLine();
        if (Pressed(ImGuiKey_Tab)) buffer.Insert("\t");
        if (ctrl && Pressed(ImGuiKey_X)) Cut();
        if (ctrl && Pressed(ImGuiKey_V)) Paste();
        if (ctrl && Pressed(ImGuiKey_Z)) buffer.Undo();
        if (ctrl && Pressed(ImGuiKey_Y)) buffer.Redo();
        // Skipped while Ctrl or Alt is held, so shortcuts do not also type their letter.
        // Characters below 32 and 127 are left out because Enter, Tab and the delete keys are
        // handled above. All characters queued in one frame go in through one Insert and so form
        // one undo step.
        if (!ctrl && !io.KeyAlt) {
            std::string typed;
            for (ImWchar c : io.InputQueueCharacters) {
                if (c >= 32 && c != 127) core::AmigaTextCodec::AppendUtf8(typed, c);
            }
            if (!typed.empty()) buffer.Insert(typed);
        }
    }
    // The line count is compared too, because Delete at the end of a line joins the next one
    // without moving the cursor.
    if (!(before == buffer.Cursor()) || linesBefore != buffer.Lines().size()) scrollToCursor = true;
}

void TextEditorWidget::HandleMouse(ImVec2 origin, float charWidth, float lineHeight)
{
    const ImVec2 mouse = ImGui::GetMousePos();
    const auto& lines = buffer.Lines();
    auto positionAt = [&]() {
        const float y = (mouse.y - origin.y) / lineHeight;
        // Negative values are handled before the conversion to an unsigned type, which could not
        // represent them. Points above the text give the first line, points below it the last.
        const size_t line = y < 0 ? 0 : std::min(size_t(y), lines.size() - 1);
        // Adding half a cell picks the nearest boundary between characters: 2.3 cells becomes 2.8
        // and gives 2, while 2.6 becomes 3.1 and gives 3.
        const float x = std::max(0.0f, (mouse.x - origin.x) / charWidth + 0.5f);
        return TextPosition{line, ColumnAtVisual(lines[line], size_t(x))};
    };
    if (ImGui::IsWindowHovered() && ImGui::IsMouseClicked(0)) {
        buffer.SetCursor(positionAt(), ImGui::GetIO().KeyShift);
        dragging = true;
    }
    // Needs no hover test, so a drag begun inside the window goes on selecting after the pointer
    // leaves it. On the click frame it sets the same position again, which selects nothing unless
    // Shift extended the selection.
    if (dragging && ImGui::IsMouseDown(0)) {
        buffer.SetCursor(positionAt(), true);
    }
    if (!ImGui::IsMouseDown(0)) dragging = false;
}

void TextEditorWidget::Draw(const char* id, ImVec2 size)
{
    ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0x1E, 0x1E, 0x1E, 0xFF));
    ImGui::BeginChild(id, size, false, ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_NoMove);
    const float lineHeight = ImGui::GetTextLineHeightWithSpacing();
    // One measured character sets the width of every cell, so text, selection and cursor line up
    // only in a fixed-width font.
    const float charWidth = ImGui::CalcTextSize("M").x;
    const bool focused = ImGui::IsWindowFocused();
    if (focused) HandleKeyboard();

    const auto& lines = buffer.Lines();
    size_t widest = 0;
    // Covers all lines, so the horizontal scroll range does not change with the scroll position.
    // Two spare cells are added below for room after the longest line.
    for (const auto& line : lines) widest = std::max(widest, VisualColumn(line, line.size()));
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(float(widest + 2) * charWidth, float(lines.size()) * lineHeight));
    HandleMouse(origin, charWidth, lineHeight);

    ImDrawList* draw = ImGui::GetWindowDrawList();
    const TextPosition selFrom = buffer.SelectionStart();
    const TextPosition selTo = buffer.SelectionEnd();
    ImGuiListClipper clipper;
    clipper.Begin(int(lines.size()), lineHeight);
    std::string shown;
    while (clipper.Step()) {
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
            const size_t l = size_t(i);
            const std::string& line = lines[l];
            const float y = origin.y + float(l) * lineHeight;
            // Lines inside the selection are filled from cell 0, and those whose line break is
            // selected get one extra cell. An empty line in the middle therefore still shows a bar
            // one cell wide. The bar is added before the text, so the characters stay on top.
            if (buffer.HasSelection() && l >= selFrom.line && l <= selTo.line) {
                const size_t a = l == selFrom.line ? VisualColumn(line, selFrom.column) : 0;
                const size_t b =
                    l == selTo.line ? VisualColumn(line, selTo.column) : VisualColumn(line, line.size()) + 1;
                draw->AddRectFilled(ImVec2(origin.x + float(a) * charWidth, y),
                                    ImVec2(origin.x + float(b) * charWidth, y + lineHeight), kSelectionColour);
            }
            // One cell per character; control characters drawn as a dot in their own colour.
            size_t pos = 0;
            size_t visual = 0;
            shown.clear();
            size_t runStart = 0;
            // Ordinary characters are gathered into a run and drawn with one call. The run must be
            // written out before a tab or control character changes the position or colour, and
            // once more at the line's end.
            auto flush = [&]() {
                if (!shown.empty()) {
                    draw->AddText(ImVec2(origin.x + float(runStart) * charWidth, y), kTextColour, shown.c_str());
                    shown.clear();
                }
            };
            while (pos < line.size()) {
                uint32_t c = 0;
                const size_t at = pos;
                if (!core::AmigaTextCodec::NextCodePoint(line, pos, c)) {
                    // A byte that does not decode is treated as one ordinary character: this value
                    // keeps it out of the tab and control branches, and stepping to at + 1
                    // consumes just that byte, so the loop always moves on.
                    c = 0xFFFD;
                    pos = at + 1;
                }
                if (c == '\t') {
                    flush();
                    visual = (visual / kTabWidth + 1) * kTabWidth;
                    runStart = visual;
                    continue;
                }
                if (c < 32 || (c >= 0x7F && c < 0xA0)) {
                    flush();
                    draw->AddText(ImVec2(origin.x + float(visual) * charWidth, y), kControlColour, "\xC2\xB7");
                    ++visual;
                    runStart = visual;
                    continue;
                }
                if (shown.empty()) runStart = visual;
                shown.append(line, at, pos - at);
                ++visual;
            }
            flush();
        }
    }
    clipper.End();

    const TextPosition cursor = buffer.Cursor();
    const float cursorX = origin.x + float(VisualColumn(lines[cursor.line], cursor.column)) * charWidth;
    const float cursorY = origin.y + float(cursor.line) * lineHeight;
    // The cursor blinks, shown for the first 0.6 of each second and hidden for the rest, and only
    // while the window has focus.
    if (focused && std::fmod(ImGui::GetTime(), 1.0) < 0.6) {
        draw->AddLine(ImVec2(cursorX, cursorY), ImVec2(cursorX, cursorY + lineHeight), kCursorColour, 1.5f);
    }
    if (scrollToCursor) {
        const float top = cursorY - origin.y;
        if (top < ImGui::GetScrollY()) ImGui::SetScrollY(top);
        // Keeps one spare line below the cursor. With lines of 20 in a window 200 high and no
        // scroll, a cursor at 240 gives 260 > 180, so the scroll becomes 240 + 40 - 200 = 80 and
        // the cursor's lower edge sits at 180.
        if (top + lineHeight > ImGui::GetScrollY() + ImGui::GetWindowHeight() - lineHeight)
            ImGui::SetScrollY(top + 2 * lineHeight - ImGui::GetWindowHeight());
        const float left = cursorX - origin.x;
        if (left < ImGui::GetScrollX()) ImGui::SetScrollX(left);
        // Works like the vertical case, with four cells kept free to the right of the cursor.
        if (left > ImGui::GetScrollX() + ImGui::GetWindowWidth() - 4 * charWidth)
            ImGui::SetScrollX(left - ImGui::GetWindowWidth() + 4 * charWidth);
        // Cleared after one use, so the user can then scroll away from the cursor without being
        // pulled back each frame.
        scrollToCursor = false;
    }
    ImGui::EndChild();
    ImGui::PopStyleColor();
}

}  // namespace vsl::ui
