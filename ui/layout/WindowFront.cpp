#include "ui/layout/WindowFront.h"

#include "ui/layout/PanelDocking.h"
#include "ui/layout/PanelView.h"
#include "ui/layout/UiIntrospection.h"

#include <imgui.h>
#include <imgui_internal.h>

namespace vsl::ui {

bool WindowFront::Covered(const ImGuiWindow* window)
{
    if (window == nullptr) return false;
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    constexpr ImGuiWindowFlags kNotCovering = ImGuiWindowFlags_ChildWindow | ImGuiWindowFlags_Popup |
                                              ImGuiWindowFlags_Tooltip | ImGuiWindowFlags_Modal |
                                              ImGuiWindowFlags_ChildMenu | ImGuiWindowFlags_NoTitleBar;
    const ImRect own(window->Pos, ImVec2(window->Pos.x + window->Size.x, window->Pos.y + window->Size.y));
    bool above = false;
    for (const ImGuiWindow* other : g.Windows) {
        if (other == window) {
            above = true;
            continue;
        }
        if (!above || (other->Flags & kNotCovering) != 0 || other->IsFallbackWindow || other->Hidden ||
            !(other->Active || other->WasActive))
            continue;
        const ImRect rect(other->Pos, ImVec2(other->Pos.x + other->Size.x, other->Pos.y + other->Size.y));
        if (rect.Overlaps(own)) return true;
    }
    return false;
}

bool WindowFront::BringForwardIfHidden(const UiSources& sources, const std::string& identity)
{
    if (ImGui::GetCurrentContext() == nullptr || identity.empty()) return false;
    // A panel's member is drawn inside the panel's window: that window is the one to see.
    uint32_t panelId = sources.docking != nullptr ? sources.docking->PanelOf(identity) : 0;
    ImGuiWindow* window = nullptr;
    bool otherTab = false;
    if (const UiPanelEntry* panel = panelId != 0 ? sources.FindPanel(panelId) : nullptr) {
        window = FindWindowByIdentity(PanelWindowIdentity(panel->name, panel->dockId));
        otherTab = sources.docking->Selected(panelId) != identity;
    } else {
        panelId = 0;
        window = FindWindowByIdentity(identity);
    }
    if (window == nullptr || !(window->Active || window->WasActive)) return false;
    if (!otherTab && !window->Collapsed && !Covered(window)) return false;
    if (panelId != 0) sources.docking->Select(panelId, identity);
    if (window->Collapsed) window->Collapsed = false;
    ImGui::FocusWindow(window);
    return true;
}

}  // namespace vsl::ui
