#pragma once
// Finds an item of a live ImGui window the way a pointer would: moves the pointer over the window,
// row by row, until the item is hovered. The caller plays each move into its frames (an injected
// event played to its end), so the hover is the program's own.

#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <optional>

namespace vsl::test {

// The place where the item that idOf names (given the window as it is now) is hovered, or nothing
// when the window is gone or no place of it hovers the item.
inline std::optional<ImVec2> SeekHover(const char* windowName, const std::function<ImGuiID(ImGuiWindow*)>& idOf,
                                       const std::function<void(ImVec2)>& moveTo)
{
    ImGuiWindow* window = ImGui::FindWindowByName(windowName);
    if (window == nullptr || !window->Active) return std::nullopt;
    const ImVec2 min = window->Pos;
    const ImVec2 max(window->Pos.x + window->Size.x, window->Pos.y + window->Size.y);
    for (float y = min.y + 3; y < max.y; y += 6.0f) {
        for (float x = min.x + 6; x < max.x; x += 8.0f) {
            moveTo(ImVec2(x, y));
            window = ImGui::FindWindowByName(windowName);
            if (window == nullptr || !window->Active) return std::nullopt;
            if (ImGui::GetCurrentContext()->HoveredId == idOf(window)) return ImVec2(x, y);
        }
    }
    return std::nullopt;
}

}  // namespace vsl::test
