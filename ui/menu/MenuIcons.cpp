/*
 * Puts a glyph beside ImGui menu entries that are themselves submitted without an icon.
 * PrepareGully reserves the column and records window and position, ImGui draws the entry, and
 * DrawIconInGully then paints over the reserved space. The recording must come first, because
 * submitting an entry moves the cursor and an open submenu changes the current window.
 */
#include "ui/menu/MenuIcons.h"

#include <imgui.h>
#include <imgui_internal.h>

namespace vsl::ui {
namespace {

struct IconGully {
    ImGuiWindow* window = nullptr;
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
};

bool HasText(const char* text)
{
    return text != nullptr && text[0] != '\0';
}

// Declares the icon column for this entry and records where its glyph goes. False when the entry
// gets no gully (skipped window or menu bar).
bool PrepareGully(const char* icon, IconGully& gully)
{
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems || window->DC.LayoutType == ImGuiLayoutType_Horizontal) return false;

    const float iconWidth = HasText(icon) ? static_cast<float>(static_cast<int>(ImGui::CalcTextSize(icon).x)) : 0.0f;
    const float declared = iconWidth > MenuIconGullyWidth() ? iconWidth : MenuIconGullyWidth();
    ImGuiMenuColumns& columns = window->DC.MenuColumns;
    columns.DeclColumns(declared, 0.0f, 0.0f, 0.0f);

    gully.window = window;
    gully.x = window->DC.CursorPos.x;
    gully.y = window->DC.CursorPos.y + window->DC.CurrLineTextBaseOffset;
    // ImGui computes the label offset from the widths declared in the previous frame: offset 28
    // with spacing 8 gives a gully of 20. In a menu's first frame the offset is still 0, the
    // result is not positive, and this entry's own declared width is used.
    const float locked = static_cast<float>(columns.OffsetLabel) - static_cast<float>(columns.Spacing);
    gully.width = locked > 0.0f ? locked : declared;
    return true;
}

void DrawIconInGully(const IconGully& gully, const char* icon, bool enabled)
{
    const ImVec2 size = ImGui::CalcTextSize(icon);
    // Cut to whole pixels so the glyph stays sharp: a 16 pixel glyph in a gully of 21 starts at 2,
    // not 2.5.
    const float offset = static_cast<float>(static_cast<int>((gully.width - size.x) * 0.5f));
    const float alpha = enabled ? 1.0f : ImGui::GetStyle().DisabledAlpha;
    gully.window->DrawList->AddText(ImGui::GetFont(), ImGui::GetFontSize(), ImVec2(gully.x + offset, gully.y),
                                    ImGui::GetColorU32(ImGuiCol_Text, alpha), icon);
}

}  // namespace

float MenuIconGullyWidth()
{
    // At font size 13 this is 16.9, cut to 16.
    return static_cast<float>(static_cast<int>(ImGui::GetFontSize() * 1.3f));
}

bool MenuItemIcon(const char* icon, const char* label, const char* shortcut, bool selected, bool enabled)
{
    IconGully gully;
    if (!PrepareGully(icon, gully)) return ImGui::MenuItemEx(label, nullptr, shortcut, selected, enabled);
    const bool activated = ImGui::MenuItemEx(label, nullptr, shortcut, selected, enabled);
    if (HasText(icon)) DrawIconInGully(gully, icon, enabled);
    return activated;
}

bool MenuItemIcon(const char* icon, const char* label, const char* shortcut, bool* selected, bool enabled)
{
    // The condition is a plain bool, which selects the overload above; passing the pointer on
    // would call this function again without end.
    const bool activated = MenuItemIcon(icon, label, shortcut, selected != nullptr && *selected, enabled);
    if (activated && selected != nullptr) *selected = !*selected;
    return activated;
}

bool BeginMenuIcon(const char* icon, const char* label, bool enabled)
{
    IconGully gully;
    if (!PrepareGully(icon, gully)) return ImGui::BeginMenuEx(label, nullptr, enabled);
    const bool open = ImGui::BeginMenuEx(label, nullptr, enabled);
    // The glyph belongs to the parent menu's row even when the submenu window is current now.
    if (HasText(icon)) DrawIconInGully(gully, icon, enabled);
    return open;
}

}  // namespace vsl::ui
