/*
 * Draws the rows the menus share and turns clicks into effects: flipping a window's open flag,
 * running an action or passing on a chosen text. WindowToggle looks a window up by name and leaves
 * the row to WindowRow, while the other helpers stand alone. State lives with the caller, in the
 * open flags, pending keys and buffers handed in.
 */
#include "ui/menu/MenuRows.h"

#include "ui/menu/MenuIcons.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstring>

namespace vsl::ui {

void WindowToggle(const std::vector<WindowState>& windowStates, const char* name, const char* shortcut,
                  const char* label, const char* icon)
{
    for (const WindowState& row : windowStates) {
        if (row.name != name) continue;
        // An empty row.icon still gives a non-null pointer, so WindowRow takes the icon path and
        // the label stays aligned with its neighbours.
        WindowRow(row, icon != nullptr ? icon : row.icon.c_str(), label != nullptr ? label : row.name.c_str(),
                  shortcut);
        return;
    }
}

bool WindowRow(const WindowState& row, const char* icon, const char* label, const char* shortcut)
{
    const bool open = row.open != nullptr && *row.open;
    const bool enabled = row.open != nullptr;
    const bool clicked = icon == nullptr ? ImGui::MenuItem(label, shortcut, open, enabled)
                                         : MenuItemIcon(icon, label, shortcut, open, enabled);
    // Leaves before the flag is written, since a row that is not enabled has a null open pointer.
    if (!clicked || !enabled) return clicked;
    // The first click on a window that cannot be seen shows it; only one in front is closed.
    if (open && row.bringForward && row.bringForward()) return true;
    *row.open = !open;
    return true;
}

bool WindowListed(const std::vector<WindowState>& windowStates, const char* name)
{
    for (const WindowState& row : windowStates) {
        if (row.name == name) return row.open != nullptr;
    }
    return false;
}

bool ActionRow(const char* icon, const char* label, const char* shortcut, bool enabled,
               const std::function<void()>& action, bool* pendingKey)
{
    const bool usable = enabled && static_cast<bool>(action);
    bool activated = MenuItemIcon(icon, label, shortcut, false, usable);
    // The key is cleared even when the row is unusable, so a shortcut pressed then does not fire
    // later once the row becomes enabled.
    if (pendingKey != nullptr && *pendingKey) {
        *pendingKey = false;
        activated = activated || usable;
    }
    if (!activated || !usable) return false;
    action();
    return true;
}

bool BeginMenuReportingClick(const char* label, bool& labelClicked)
{
    // Window and cursor are taken before BeginMenu, which moves the cursor and may make the
    // submenu's window current.
    ImGuiWindow* parent = ImGui::GetCurrentWindow();
    const ImVec2 start = parent->DC.CursorPos;
    const bool open = ImGui::BeginMenu(label);
    // Measured on the parent's row: once the submenu is open the last item is the submenu window's.
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    const float rowHeight = ImGui::GetTextLineHeight() + ImGui::GetStyle().ItemSpacing.y;
    // The range is half open, so neighbouring rows never both report: with a start of 100 and a
    // height of 17, y from 100 up to but not including 117 counts. The HoveredWindow test rejects
    // clicks in a submenu or other window lying over the row.
    labelClicked = !parent->SkipItems && ImGui::IsMouseClicked(ImGuiMouseButton_Left) && g.HoveredWindow == parent &&
                   mouse.y >= start.y && mouse.y < start.y + rowHeight && mouse.x >= parent->WorkRect.Min.x &&
                   mouse.x < parent->WorkRect.Max.x;
    return open;
}

void TextListRows(const std::vector<std::string>& entries, const char* emptyText, bool enabled,
                  const std::function<void(const std::string&)>& onChoose)
{
    if (entries.empty()) ImGui::MenuItem(emptyText, nullptr, false, false);
    for (size_t i = 0; i < entries.size(); ++i) {
        ImGui::PushID(static_cast<int>(i));
        // onChoose must not be empty when a row can be clicked, and it must not change entries,
        // which is still being walked and whose element it receives by reference.
        if (ImGui::MenuItem(entries[i].c_str(), nullptr, false, enabled)) onChoose(entries[i]);
        ImGui::PopID();
    }
}

void CopyToBuffer(char* buffer, size_t size, const std::string& text)
{
    // Without this exit, size - 1 would wrap round to a huge length. With size 8, a text of 10
    // bytes is cut to 7 plus the terminator.
    if (size == 0) return;
    const size_t length = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

void HoverTooltip(const char* text)
{
    if (text != nullptr && text[0] != '\0' && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
        // The "%s" keeps percent signs in text from being read as format codes.
        ImGui::SetTooltip("%s", text);
    }
}

void WrappedTooltip(const std::string& text)
{
    const ImGuiStyle& style = ImGui::GetStyle();
    const float room =
        ImGui::GetMainViewport()->WorkSize.x - 2.0f * style.WindowPadding.x - 2.0f * style.DisplaySafeAreaPadding.x;
    // At font size 13 the width is at most 416 and at least 52: room for 300 gives 300, room for
    // 30 gives 52.
    const float width = std::max(4.0f * ImGui::GetFontSize(), std::min(32.0f * ImGui::GetFontSize(), room));
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
    ImGui::TextUnformatted(text.c_str());
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

}  // namespace vsl::ui
