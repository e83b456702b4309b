// The console terminal on screen: the grid in a child window, its coloured rows, colour swatches,
// clickable addresses and register names, the selection, the cursor, the mouse and the key table.

#include "console/ARConsoleTerminal.h"
#include "console/ArColorResolve.h"
#include "ui/shell/FontRoles.h"

#include <GLFW/glfw3.h>
#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>

namespace vsl::ui {

namespace {

bool Pressed(int key, bool repeat = true)
{
    return ImGui::IsKeyPressed(key, repeat);
}

struct Hover {
    bool address = false;
    uint32_t value = 0;
    int row = -1;
    int start = 0;
    int length = 0;
    bool registerName = false;
};

}  // namespace

void ARConsoleTerminal::Draw(bool windowFocused)
{
    PushFontRole(FontRole::Console);
    const bool appearing = ImGui::IsWindowAppearing();
    ImGui::BeginChild("##ar_terminal", ImVec2(0, 0), false,
                      ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_NoNavInputs);
    const float cellW = std::max(1.0f, ImGui::CalcTextSize("M").x);
    const float lineH = std::max(1.0f, ImGui::GetTextLineHeight());
    const float shown = ImGui::GetWindowContentRegionMax().x - ImGui::GetWindowContentRegionMin().x;
    m_visibleColumns = std::clamp(int(shown / cellW), 1, kColumns);
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const float available = ImGui::GetContentRegionAvail().y;
    ImGui::InvisibleButton(
        "##ar_grid", ImVec2(std::max(1.0f, kColumns * cellW), std::max(1.0f, std::max(available, LineCount() * lineH))),
        ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
    const bool hovered = ImGui::IsItemHovered();
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    const int mouseRow = int(std::floor((mouse.y - origin.y) / lineH));
    const int mouseCol = int(std::floor((mouse.x - origin.x) / cellW));

    // What the mouse is over: an address token of 4-8 hex digits inside an address span, or a register name.
    Hover hover;
    if (hovered && mouseRow >= 0 && mouseCol >= 0 && mouseRow < LineCount()) {
        const TermLine& line = m_lines[size_t(mouseRow)];
        for (const core::ArSpan& span : line.spans) {
            const int start = int(span.start), end = int(span.start + span.length);
            if (mouseCol < start || mouseCol >= end) continue;
            if (span.color == core::ArColor::Address || span.color == core::ArColor::AsmAddress) {
                if (mouseCol >= int(line.text.size()) ||
                    !std::isxdigit(static_cast<unsigned char>(line.text[size_t(mouseCol)])))
                    break;
                int a = mouseCol, b = mouseCol + 1;
                while (a > start && std::isxdigit(static_cast<unsigned char>(line.text[size_t(a - 1)]))) --a;
                while (b < end && b < int(line.text.size()) &&
                       std::isxdigit(static_cast<unsigned char>(line.text[size_t(b)])))
                    ++b;
                if (b - a >= 4 && b - a <= 8) {
                    hover.address = true;
                    hover.value = uint32_t(std::stoul(line.text.substr(size_t(a), size_t(b - a)), nullptr, 16));
                    hover.row = mouseRow;
                    hover.start = a;
                    hover.length = b - a;
                }
                break;
            }
            if (span.color == core::ArColor::RegisterName) {
                hover.registerName = true;
                hover.value = span.extra;
                hover.row = mouseRow;
                hover.start = start;
                hover.length = int(span.length);
                break;
            }
        }
    }

    // Mouse: press, drag, release.
    const auto clampedCell = [&](int& row, int& col) {
        row = std::clamp(mouseRow, 0, std::max(0, LineCount() - 1));
        col = std::clamp(mouseCol, 0, kColumns - 1);
    };
    if (ImGui::IsItemActivated() && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
        if (m_focused) {
            m_swallowClick = false;
            m_selectionActive = false;
            m_selectionDragged = false;
            clampedCell(m_selAnchorRow, m_selAnchorCol);
        } else {
            m_swallowClick = true;
            m_selectionDragged = false;
        }
    }
    if (ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left, 3.0f) && !m_swallowClick) {
        m_selectionActive = true;
        m_selectionDragged = true;
        clampedCell(m_selEndRow, m_selEndCol);
    }
    if (ImGui::IsItemDeactivated() && ImGui::IsMouseReleased(ImGuiMouseButton_Left)) {
        if (m_swallowClick) {
            m_swallowClick = false;
        } else if (!m_selectionDragged) {
            const ImGuiIO& io = ImGui::GetIO();
            const bool alt = io.ConfigMacOSXBehaviors ? io.KeySuper : io.KeyAlt;
            if (hover.address) {
                if (alt && onAddressMenu)
                    onAddressMenu(hover.value);
                else if (onAddressClick)
                    onAddressClick(hover.value);
            } else if (hover.registerName) {
                if (onLinkClick) onLinkClick(hover.value);
            } else {
                ClickCell(mouseRow, mouseCol);
            }
        }
    }
    if (hovered && ImGui::IsMouseReleased(ImGuiMouseButton_Right)) {
        if (hover.address && onAddressMenu)
            onAddressMenu(hover.value);
        else
            ImGui::OpenPopup("##ar_ctx");
    }
    if (ImGui::BeginPopup("##ar_ctx")) {
        const bool mac = ImGui::GetIO().ConfigMacOSXBehaviors;
        if (ImGui::MenuItem("Copy", mac ? "Cmd+C" : "Ctrl+C", false, m_selectionActive)) CopySelectionToClipboard();
        if (ImGui::MenuItem("Paste", mac ? "Cmd+V" : "Ctrl+V")) PasteFromClipboard();
        ImGui::Separator();
        if (ImGui::MenuItem("Select All", mac ? "Cmd+A" : "Ctrl+A")) SelectAll();
        ImGui::EndPopup();
    }

    m_focused = windowFocused || ImGui::IsWindowFocused();
    // The rows shown: the grid's height less the horizontal scroll bar, which covers the bottom row.
    const float childH = std::max(lineH, ImGui::GetWindowContentRegionMax().y - ImGui::GetWindowContentRegionMin().y);
    // The cursor's row is brought into view when the window opens and whenever its height changes, so
    // the input line shows at any size.
    if (appearing || childH != m_shownHeight) {
        m_shownHeight = childH;
        ScrollRequest();
    }
    if (m_focused) {
        ImGui::CaptureKeyboardFromApp(true);
        HandleKeyboard(std::max(1, int(childH / lineH)));
    }

    // Keep the cursor in view.
    if (m_scrollToCursorFrames > 0) {
        --m_scrollToCursorFrames;
        const float y = m_cursorRow * lineH;
        const float scroll = ImGui::GetScrollY();
        if (scroll > y)
            ImGui::SetScrollY(y);
        else if (y + lineH > scroll + childH)
            ImGui::SetScrollY(y + lineH - childH);
    }

    m_gridX = origin.x;
    m_gridY = origin.y;
    m_cellW = cellW;
    m_lineH = lineH;
    m_scrollY = ImGui::GetScrollY();

    ImDrawList* draw = ImGui::GetWindowDrawList();
    const uint32_t textColor = ImGui::GetColorU32(ImGuiCol_Text);
    const float scroll = ImGui::GetScrollY();
    const int firstRow = std::max(0, int(scroll / lineH));
    const int lastRow = std::min(LineCount() - 1, int((scroll + childH) / lineH) + 1);
    ImVec4 selection = ImGui::GetStyleColorVec4(ImGuiCol_TextSelectedBg);
    selection.w *= 0.9f;
    // One glyph per cell, whatever the font's own advances; a UTF-8 sequence (the banner's box
    // letters) takes one cell.
    const auto drawText = [&](float x, float y, uint32_t colour, const std::string& text, int from, int to) {
        int cell = 0;
        for (int i = 0; i < from; ++i)
            if ((static_cast<unsigned char>(text[size_t(i)]) & 0xC0) != 0x80) ++cell;
        for (int i = from; i < to;) {
            int next = i + 1;
            while (next < int(text.size()) && (static_cast<unsigned char>(text[size_t(next)]) & 0xC0) == 0x80) ++next;
            if (text[size_t(i)] != ' ')
                draw->AddText(ImVec2(x + cell * cellW, y), colour, text.data() + i, text.data() + next);
            ++cell;
            i = next;
        }
    };
    for (int r = firstRow; r <= lastRow; ++r) {
        TermLine& line = m_lines[size_t(r)];
        const float y = origin.y + r * lineH;
        int first = 0, last = 0;
        if (SelectionRange(r, first, last))
            draw->AddRectFilled(ImVec2(origin.x + first * cellW, y), ImVec2(origin.x + (last + 1) * cellW, y + lineH),
                                ImGui::ColorConvertFloat4ToU32(selection));
        const int length = int(line.text.size());
        if (line.spans.empty()) {
            drawText(origin.x, y, textColor, line.text, 0, length);
            continue;
        }
        if (!line.spansSorted) {
            std::stable_sort(line.spans.begin(), line.spans.end(),
                             [](const core::ArSpan& a, const core::ArSpan& b) { return a.start < b.start; });
            line.spansSorted = true;
        }
        int p = 0;
        for (const core::ArSpan& span : line.spans) {
            const int s = std::clamp(int(span.start), 0, length);
            const int e = std::clamp(int(span.start + span.length), 0, length);
            if (p < s) drawText(origin.x, y, textColor, line.text, p, s);
            if (s < e) {
                if (span.color == core::ArColor::Swatch) {
                    draw->AddRectFilled(
                        ImVec2(origin.x + s * cellW + 1, y + 1), ImVec2(origin.x + e * cellW - 1, y + lineH - 1),
                        IM_COL32((span.extra >> 16) & 0xFF, (span.extra >> 8) & 0xFF, span.extra & 0xFF, 0xFF));
                } else {
                    drawText(origin.x, y, ResolveArColor(span.color), line.text, s, e);
                }
            }
            p = std::max(p, e);
        }
        if (p < length) drawText(origin.x, y, textColor, line.text, p, length);
    }

    if (hover.address || hover.registerName) {
        const float y = origin.y + (hover.row + 1) * lineH - 1;
        draw->AddLine(ImVec2(origin.x + hover.start * cellW, y),
                      ImVec2(origin.x + (hover.start + hover.length) * cellW, y),
                      ResolveArColor(hover.address ? core::ArColor::Address : core::ArColor::RegisterName));
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    }

    // The cursor.
    const ImVec2 cell(origin.x + m_cursorCol * cellW, origin.y + m_cursorRow * lineH);
    if (!m_focused) {
        draw->AddRect(cell, ImVec2(cell.x + cellW, cell.y + lineH), textColor);
    } else if (std::fmod(ImGui::GetTime(), 1.06) < 0.53) {
        if (insertMode) {
            draw->AddRectFilled(cell, ImVec2(cell.x + std::max(1.0f, 0.15f * cellW), cell.y + lineH), textColor);
        } else {
            draw->AddRectFilled(cell, ImVec2(cell.x + cellW, cell.y + lineH), textColor);
            const std::string text = GetLineTextRaw(m_cursorRow);
            if (m_cursorCol < int(text.size())) {
                ImVec4 back = ImGui::GetStyleColorVec4(ImGuiCol_ChildBg);
                if (back.w == 0.0f) back = ImGui::GetStyleColorVec4(ImGuiCol_WindowBg);
                back.w = 1.0f;
                draw->AddText(cell, ImGui::ColorConvertFloat4ToU32(back), text.data() + m_cursorCol,
                              text.data() + m_cursorCol + 1);
            }
        }
    }
    ImGui::EndChild();
    PopFontRole();
}

void ARConsoleTerminal::HandleKeyboard(int visibleRows)
{
    ImGuiIO& io = ImGui::GetIO();
    const bool mac = io.ConfigMacOSXBehaviors;
    const bool shortcut = mac ? io.KeySuper : (io.KeyCtrl && !io.KeyAlt);
    const bool plain = !io.KeyCtrl && !io.KeyAlt && !io.KeySuper;
    const bool typing = mac ? plain : (!io.KeyCtrl && !io.KeySuper);
    const int lastRow = LineCount() - 1;

    if (shortcut) {
        if (Pressed(GLFW_KEY_C, false) && m_selectionActive) CopySelectionToClipboard();
        if (Pressed(GLFW_KEY_V, false)) PasteFromClipboard();
        if (Pressed(GLFW_KEY_A, false)) SelectAll();
        if (!mac) {
            if (Pressed(GLFW_KEY_LEFT)) m_cursorCol = PrevWordCol(), ScrollRequest();
            if (Pressed(GLFW_KEY_RIGHT)) m_cursorCol = NextWordCol(), ScrollRequest();
            if (Pressed(GLFW_KEY_HOME)) m_cursorRow = 0, ScrollRequest();
            if (Pressed(GLFW_KEY_END)) m_cursorRow = lastRow, ScrollRequest();
            if (Pressed(GLFW_KEY_BACKSPACE)) DeleteWordBack();
            if (Pressed(GLFW_KEY_DELETE)) DeleteWordForward();
        } else {
            if (Pressed(GLFW_KEY_LEFT)) m_cursorCol = 0, ScrollRequest();
            if (Pressed(GLFW_KEY_RIGHT))
                m_cursorCol = std::min(int(GetLineText(m_cursorRow).size()), kColumns - 1), ScrollRequest();
            if (Pressed(GLFW_KEY_UP)) m_cursorRow = 0, ScrollRequest();
            if (Pressed(GLFW_KEY_DOWN)) m_cursorRow = lastRow, ScrollRequest();
        }
    }
    // Under the macOS key behaviour Cmd takes the shortcuts, which leaves Option and Ctrl to the
    // shell's word and line-editing keys; elsewhere Ctrl is the shortcut key and these stay off.
    if (mac && io.KeyAlt && !io.KeyCtrl) {
        if (Pressed(GLFW_KEY_B) || Pressed(GLFW_KEY_LEFT)) m_cursorCol = PrevWordCol(), ScrollRequest();
        if (Pressed(GLFW_KEY_F) || Pressed(GLFW_KEY_RIGHT)) m_cursorCol = NextWordCol(), ScrollRequest();
        if (Pressed(GLFW_KEY_D)) DeleteWordForward();
        if (Pressed(GLFW_KEY_BACKSPACE)) DeleteWordBack();
    }
    if (mac && io.KeyCtrl && !io.KeyAlt && !io.KeySuper) {
        if (Pressed(GLFW_KEY_A, false)) m_cursorCol = 0, ScrollRequest();
        if (Pressed(GLFW_KEY_E, false))
            m_cursorCol = std::min(int(GetLineText(m_cursorRow).size()), kColumns - 1), ScrollRequest();
        if (Pressed(GLFW_KEY_B, false)) m_cursorCol = std::max(0, m_cursorCol - 1), ScrollRequest();
        if (Pressed(GLFW_KEY_F, false)) m_cursorCol = std::min(kColumns - 1, m_cursorCol + 1), ScrollRequest();
        if (Pressed(GLFW_KEY_P)) m_cursorRow = std::max(0, m_cursorRow - 1), ScrollRequest();
        if (Pressed(GLFW_KEY_N)) m_cursorRow = std::min(lastRow, m_cursorRow + 1), ScrollRequest();
        if (Pressed(GLFW_KEY_D)) DeleteForwardChar();
        if (Pressed(GLFW_KEY_H)) {
            m_cursorCol = std::max(0, m_cursorCol - 1);
            DeleteForwardChar();
        }
        if (Pressed(GLFW_KEY_K, false)) KillToLineEnd();
        if (Pressed(GLFW_KEY_U, false)) KillToLineStart();
        if (Pressed(GLFW_KEY_W, false)) DeleteWordBack();
    }
    if (typing && !(io.KeyCtrl && io.KeyAlt)) {
        for (const ImWchar c : io.InputQueueCharacters) {
            if (c < 32 || c > 126) continue;
            m_selectionActive = false;
            TypeChar(char(c));
        }
    }
    if (plain) {
        if (Pressed(GLFW_KEY_UP)) m_cursorRow = std::max(0, m_cursorRow - 1), ScrollRequest();
        if (Pressed(GLFW_KEY_DOWN)) CursorDown();
        if (Pressed(GLFW_KEY_LEFT)) m_cursorCol = std::max(0, m_cursorCol - 1), ScrollRequest();
        if (Pressed(GLFW_KEY_RIGHT)) m_cursorCol = std::min(kColumns - 1, m_cursorCol + 1), ScrollRequest();
    }
    const int page = std::max(1, visibleRows - 1);
    if (Pressed(GLFW_KEY_PAGE_UP)) m_cursorRow = std::max(0, m_cursorRow - page), ScrollRequest();
    if (Pressed(GLFW_KEY_PAGE_DOWN)) m_cursorRow = std::min(lastRow, m_cursorRow + page), ScrollRequest();
    if (plain) {
        if (Pressed(GLFW_KEY_HOME)) m_cursorCol = 0, ScrollRequest();
        if (Pressed(GLFW_KEY_END))
            m_cursorCol = std::min(int(GetLineText(m_cursorRow).size()), kColumns - 1), ScrollRequest();
    }
    if (Pressed(GLFW_KEY_INSERT, false)) insertMode = !insertMode;
    if (plain) {
        if (Pressed(GLFW_KEY_BACKSPACE)) Backspace();
        if (Pressed(GLFW_KEY_DELETE)) DeleteForwardChar();
    }
    if (Pressed(GLFW_KEY_TAB))
        m_cursorCol = std::min((m_cursorCol / kTabWidth + 1) * kTabWidth, kColumns - 1), ScrollRequest();
    if ((Pressed(GLFW_KEY_ENTER) || Pressed(GLFW_KEY_KP_ENTER)) && onReturn)
        onReturn(m_cursorRow, GetLineTextRaw(m_cursorRow));
    if (Pressed(GLFW_KEY_ESCAPE, false)) {
        if (m_selectionActive)
            m_selectionActive = false;
        else if (onEscape)
            onEscape();
    }
}

std::string ARConsoleTerminal::DescribeGrid() const
{
    return fmt::format("{:.0f}\t{:.0f}\t{:.2f}\t{:.2f}\t{:.0f}", m_gridX, m_gridY, m_cellW, m_lineH, m_scrollY);
}

std::string ARConsoleTerminal::DescribeShownRows() const
{
    if (m_lineH <= 0.0f) return "0\t-1";
    const int first = int(std::ceil(m_scrollY / m_lineH - 0.01f));
    const int last = int(std::floor((m_scrollY + m_shownHeight) / m_lineH + 0.01f)) - 1;
    return fmt::format("{}\t{}", first, last);
}

void ARConsoleTerminal::CopySelectionToClipboard() const
{
    if (m_selectionActive) ImGui::SetClipboardText(GetSelectedText().c_str());
}

void ARConsoleTerminal::PasteFromClipboard()
{
    const char* text = ImGui::GetClipboardText();
    if (text != nullptr) PasteText(text);
}

}  // namespace vsl::ui
