#include "ui/layout/UiSources.h"

#include "ui/layout/PanelManager.h"

namespace vsl::ui {

UiSources MakeUiSources(const std::vector<WindowState>& windowStates, PanelManager* panels, PanelView* documentsPanel,
                        PanelDocking* docking, bool layoutSettling)
{
    UiSources sources;
    sources.mainDockId = 0;
    sources.layoutSettling = layoutSettling;
    sources.docking = docking;
    for (const WindowState& row : windowStates) {
        sources.windows.push_back(
            {row.name, row.imguiId.empty() ? row.name : row.imguiId, row.group, row.open, row.isWindow});
    }
    if (panels != nullptr) {
        for (const auto& panel : panels->panels) {
            sources.panels.push_back({panel->name, panel->id, &panel->open, false});
        }
    }
    if (documentsPanel != nullptr) {
        sources.panels.push_back({documentsPanel->name, documentsPanel->id, &documentsPanel->open, true});
    }
    return sources;
}

}  // namespace vsl::ui
