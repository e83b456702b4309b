#include "ui/shell/RootWindow.h"
#include "ui/shell/FirstWindowPlace.h"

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

// A window about to open for the first time ever, with no place of its own asked for, goes where
// FirstWindowPlace puts it instead of ImGui's fixed spot near the top-left corner; `behind` when it
// opens without taking the focus.
void PlaceFirstOpening(const char* name, ImGuiWindowFlags flags, bool behind)
{
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    constexpr ImGuiWindowFlags kPlacedOtherwise = ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoTitleBar |
                                                  ImGuiWindowFlags_ChildWindow | ImGuiWindowFlags_Popup |
                                                  ImGuiWindowFlags_Tooltip | ImGuiWindowFlags_Modal;
    if ((flags & kPlacedOtherwise) != 0 || (g.NextWindowData.Flags & ImGuiNextWindowDataFlags_HasPos) != 0) return;
    const ImGuiID id = ImHashStr(name);
    if (ImGui::FindWindowByID(id) != nullptr || ImGui::FindWindowSettings(id) != nullptr) return;
    const bool sized = (g.NextWindowData.Flags & ImGuiNextWindowDataFlags_HasSize) != 0;
    const FirstWindowPlace::Rect place =
        FirstWindowPlace::Next(sized ? g.NextWindowData.SizeVal : ImVec2(0, 0), behind, name);
    ImGui::SetNextWindowPos(place.min, ImGuiCond_FirstUseEver);
    if (sized) ImGui::SetNextWindowSize(ImVec2(place.Width(), place.Height()), ImGuiCond_FirstUseEver);
}

}  // namespace

bool BeginRootWindow(const char* name, bool* open, ImGuiWindowFlags flags)
{
    // Windows that opened, or were asked forward, behind a box: brought to the front once no box
    // covers them.
    static ImVector<ImGuiID> openedUnderBox;
    ImGuiWindow* modal = CoveringModal();
    const bool wantsFocus = (flags & ImGuiWindowFlags_NoFocusOnAppearing) == 0;
    if (modal != nullptr) flags |= ImGuiWindowFlags_NoFocusOnAppearing;
    // A window asked to the front while a box is open (a machine starting takes its window forward)
    // would cover the box, which then could not be seen or answered: it comes forward once the box
    // has closed.
    ImGuiContext& g = *ImGui::GetCurrentContext();
    const bool focusAsked = (g.NextWindowData.Flags & ImGuiNextWindowDataFlags_HasFocus) != 0;
    if (modal != nullptr && focusAsked) g.NextWindowData.Flags &= ~ImGuiNextWindowDataFlags_HasFocus;
    PlaceFirstOpening(name, flags, !wantsFocus);
    const bool visible = ImGui::Begin(name, open, flags);
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // Whatever brought it forward, a window never shows over an open box.
    if (modal != nullptr && ImGui::FindWindowDisplayIndex(window) > ImGui::FindWindowDisplayIndex(modal))
        ImGui::BringWindowToDisplayBehind(window, modal);
    if (modal != nullptr && focusAsked) {
        if (!openedUnderBox.contains(window->ID)) openedUnderBox.push_back(window->ID);
    } else if (modal != nullptr && ImGui::IsWindowAppearing()) {
        ImGui::BringWindowToDisplayBehind(window, modal);
        if (wantsFocus && !openedUnderBox.contains(window->ID)) openedUnderBox.push_back(window->ID);
    } else if (modal == nullptr && openedUnderBox.find_erase_unsorted(window->ID)) {
        ImGui::FocusWindow(window);
    }
    return visible;
}

}  // namespace vsl::ui
