#include "ui/shell/EscapeClose.h"

#include <imgui.h>

namespace vsl::ui {

namespace {

// The last frame in which a window that asks saw a popup open. ImGui closes a popup on Escape while
// the next frame begins and hands the focus back to its window, so the press that closed a popup
// (or a box over the window) must not close the window in the same frame too.
int g_lastPopupFrame = -2;

}  // namespace

bool EscapeClosesWindow()
{
    const int frame = ImGui::GetFrameCount();
    if (ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel)) {
        g_lastPopupFrame = frame;
        return false;
    }
    return frame - g_lastPopupFrame > 1 && ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows) &&
           !ImGui::IsAnyItemActive() && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
}

}  // namespace vsl::ui
