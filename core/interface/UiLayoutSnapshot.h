#pragma once
// A read-only picture of the live interface for tools: every known and every other live window,
// every panel and one dock node per panel (the panels are the only places windows dock into).

#include <cstdint>
#include <string>
#include <vector>

namespace vsl::core {

struct UiWindowInfo {
    std::string name;
    std::string imguiId;
    std::string group;
    bool registered = false;
    bool isPanel = false;
    bool isWindow = true;
    bool open = false;
    bool exists = false;
    bool visible = false;
    bool collapsed = false;
    bool focused = false;
    bool docked = false;         // a member of a panel
    bool isSelectedTab = false;  // the panel's selected tab
    uint32_t dockNodeId = 0;     // the panel's id
    std::string hostPanel;       // the panel's name
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
};

struct UiPanelInfo {
    std::string name;
    uint32_t dockNode = 0;
    bool open = true;
    bool permanent = false;
    bool hasHostWindow = false;  // the panel's window was drawn in the last frame
};

struct UiDockNodeInfo {
    uint32_t id = 0;
    uint32_t parentId = 0;
    std::string split = "none";
    bool isLeaf = true;
    bool isCentral = false;
    bool hasHostWindow = false;
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
    std::vector<uint32_t> children;
    std::vector<std::string> windows;
    std::string selectedTab;
};

struct UiLayoutSnapshot {
    bool available = false;
    uint32_t mainDockId = 0;
    bool layoutSettling = false;
    std::vector<UiWindowInfo> windows;
    std::vector<UiPanelInfo> panels;
    std::vector<UiDockNodeInfo> nodes;
};

}  // namespace vsl::core
