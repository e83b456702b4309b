#pragma once
// Placing and opening the program's modal boxes: centred on the main viewport, opened from a show
// flag that the box clears once it has opened the popup.

#include <imgui.h>

namespace vsl::ui {

inline void CentreNextWindow(ImGuiCond condition)
{
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(
        ImVec2(viewport->Pos.x + viewport->Size.x * 0.5f, viewport->Pos.y + viewport->Size.y * 0.5f), condition,
        ImVec2(0.5f, 0.5f));
}

// Opens the popup when showFlag is set (and clears it), centres it on every frame and begins it
// sized to its contents; true while it shows (the caller then ends it with EndPopup).
inline bool BeginCentredModal(const char* name, bool& showFlag)
{
    if (showFlag) {
        ImGui::OpenPopup(name);
        showFlag = false;
    }
    CentreNextWindow(ImGuiCond_Always);
    return ImGui::BeginPopupModal(name, nullptr, ImGuiWindowFlags_AlwaysAutoResize);
}

}  // namespace vsl::ui
