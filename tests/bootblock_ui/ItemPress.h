#pragma once
// Finding and pressing an item of a real ImGui frame by its id: the mouse is moved over a window
// until the enabled item is hovered, then clicked there. For views whose layout a test should not
// have to compute.

#include "tests/layout/HeadlessUi.h"

#include <imgui_internal.h>

#include <functional>
#include <string>

namespace vsl::test {

// The live window whose name contains part; null when none drew in the last frame.
inline ImGuiWindow* WindowNamed(const std::string& part)
{
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
        if (std::string(w->Name).find(part) != std::string::npos && w->WasActive) return w;
    return nullptr;
}

// Where the enabled item with this id lies in the window; false when it is not there or disabled.
// Each place the mouse tries costs a whole frame of the view, so the window is first crossed on a grid
// as coarse as the smallest button or check box (16 x 6 pixels), then, for a smaller item, on one of
// 8 x 3.
inline bool FindItem(HeadlessUi& ui, const std::function<void()>& draw, ImGuiWindow* window, ImGuiID id, ImVec2& at)
{
    for (const ImVec2 step : {ImVec2(16.0f, 6.0f), ImVec2(8.0f, 3.0f)}) {
        for (float y = window->Pos.y; y < window->Pos.y + window->Size.y; y += step.y) {
            for (float x = window->Pos.x; x < window->Pos.x + window->Size.x; x += step.x) {
                ui.Frame(draw, [&] { ImGui::GetIO().MousePos = ImVec2(x, y); });
                const ImGuiContext& g = *ImGui::GetCurrentContext();
                if (g.HoveredId == id && !g.HoveredIdDisabled) {
                    at = ImVec2(x, y);
                    return true;
                }
            }
        }
    }
    return false;
}

inline void ClickAt(HeadlessUi& ui, const std::function<void()>& draw, ImVec2 at)
{
    ui.Frame(draw, [&] {
        ImGui::GetIO().MousePos = at;
        ImGui::GetIO().MouseDown[0] = true;
    });
    ui.Frame(draw, [&] { ImGui::GetIO().MouseDown[0] = false; });
    ui.Frame(draw);
}

// Presses the item labelled label (an id of window's own stack); false when it cannot be pressed.
inline bool Press(HeadlessUi& ui, const std::function<void()>& draw, ImGuiWindow* window, const char* label)
{
    ImVec2 at;
    if (!FindItem(ui, draw, window, window->GetID(label), at)) return false;
    ClickAt(ui, draw, at);
    return true;
}

}  // namespace vsl::test
