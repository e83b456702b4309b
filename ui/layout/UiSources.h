#pragma once
// What the application knows of its interface, handed to layout introspection and dock requests:
// every row of the window table, every panel, the main dock id (always 0: the main area is not a
// dock space) and whether a freshly applied layout is still settling. Built anew for every call.

#include "ui/shell/WindowState.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vsl::ui {

class PanelDocking;
class PanelManager;
class PanelView;

struct UiRegistryEntry {
    std::string name;
    std::string imguiId;  // never empty: the name when the row has no identity
    std::string group;
    bool* open = nullptr;
    bool isWindow = true;
};

struct UiPanelEntry {
    std::string name;
    uint32_t dockId = 0;  // the panel's id
    bool* open = nullptr;
    bool permanent = false;
};

struct UiSources {
    std::vector<UiRegistryEntry> windows;
    std::vector<UiPanelEntry> panels;
    uint32_t mainDockId = 0;
    bool layoutSettling = false;
    // The panel memberships; null when the application has none.
    PanelDocking* docking = nullptr;

    // The panel with that id; null when none.
    const UiPanelEntry* FindPanel(uint32_t id) const
    {
        for (const UiPanelEntry& panel : panels) {
            if (panel.dockId == id) {
                return &panel;
            }
        }
        return nullptr;
    }
};

// The record from the window table, the user panels (in their order) and then the Documents panel
// when there is one.
UiSources MakeUiSources(const std::vector<WindowState>& windowStates, PanelManager* panels, PanelView* documentsPanel,
                        PanelDocking* docking, bool layoutSettling);

}  // namespace vsl::ui
