#include "ui/shell/RootWindow.h"

#include <imgui_internal.h>

namespace vsl::ui {
namespace {

// The modal a window begun now would open under: the topmost open one, unless a modal is being
// drawn right now (the window then belongs to that box and shows over it).
ImGuiWindow* CoveringModal()
{
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    for (const ImGuiPopupData& popup : g.BeginPopupStack) {
        if (popup.Window != nullptr && (popup.Window->Flags & ImGuiWindowFlags_Modal) != 0) return nullptr;
    }
    return ImGui::GetTopMostPopupModal();
}

}  // namespace

bool BeginRootWindow(const char* name, bool* open, ImGuiWindowFlags flags)
{
    ImGuiWindow* modal = CoveringModal();
    if (modal != nullptr) flags |= ImGuiWindowFlags_NoFocusOnAppearing;
    const bool visible = ImGui::Begin(name, open, flags);
    if (modal != nullptr && ImGui::IsWindowAppearing())
        ImGui::BringWindowToDisplayBehind(ImGui::GetCurrentWindow(), modal);
    return visible;
}

}  // namespace vsl::ui
