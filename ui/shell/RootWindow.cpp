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
    // Windows that opened behind a box, to be brought to the front once no box covers them.
    static ImVector<ImGuiID> openedUnderBox;
    ImGuiWindow* modal = CoveringModal();
    const bool wantsFocus = (flags & ImGuiWindowFlags_NoFocusOnAppearing) == 0;
    if (modal != nullptr) flags |= ImGuiWindowFlags_NoFocusOnAppearing;
    const bool visible = ImGui::Begin(name, open, flags);
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (modal != nullptr && ImGui::IsWindowAppearing()) {
        ImGui::BringWindowToDisplayBehind(window, modal);
        if (wantsFocus && !openedUnderBox.contains(window->ID)) openedUnderBox.push_back(window->ID);
    } else if (modal == nullptr && openedUnderBox.find_erase_unsorted(window->ID)) {
        ImGui::FocusWindow(window);
    }
    return visible;
}

}  // namespace vsl::ui
