#pragma once
// View > Panels: the user's panels and the way to make a new one. An empty callback draws its row
// disabled.

#include <functional>
#include <string>
#include <vector>

namespace vsl::ui {

struct PanelInfo {
    std::string name;
    // The panel's shown flag ("Show" toggles it); null draws "Show" unchecked and inert.
    bool* open = nullptr;
    std::function<void()> onRename;  // asks for a new name
    std::function<void()> onDelete;  // deletes the panel
};

struct PanelMenuState {
    std::vector<PanelInfo> panels;
    std::function<void()> onNewPanel;  // "New Panel..."
};

}  // namespace vsl::ui
