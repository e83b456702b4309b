/*
 * Describes the current ImGui windows and the application's panels as plain data, and translates
 * names into windows. Names are reduced to the part after "###", which is what ImGui hashes, so a
 * changing title does not matter. A window docked in a panel is drawn inside the panel's host
 * window, so queries ask the docking first and take place and visibility from the host.
 * BuildLayoutSnapshot goes through registered windows, then panels, then whatever else ImGui
 * shows, with a shared set keeping a window from being listed again. Without an ImGui context the
 * lookups return empty results.
 */
#include "ui/layout/UiIntrospection.h"

#include "ui/layout/PanelDocking.h"
#include "ui/layout/PanelView.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>
#include <set>

namespace vsl::ui {

namespace {

using core::UiDockNodeInfo;
using core::UiLayoutSnapshot;
using core::UiPanelInfo;
using core::UiWindowInfo;

// ImGui clears Active in NewFrame and sets it again in Begin, so it depends on the moment of the
// call. WasActive holds the previous frame's answer for the whole frame.
bool IsLive(const ImGuiWindow* window)
{
    return window != nullptr && window->WasActive;
}

ImGuiWindow* PanelWindow(const UiPanelEntry& panel)
{
    return FindWindowByIdentity(PanelWindowIdentity(panel.name, panel.dockId));
}

void FillRect(UiWindowInfo& info, const ImGuiWindow* window)
{
    info.x = window->Pos.x;
    info.y = window->Pos.y;
    info.width = window->Size.x;
    info.height = window->Size.y;
}

// Focus often sits in a child window, so a window also counts as focused when it is the root of
// the navigated one.
bool IsFocused(const ImGuiWindow* window)
{
    const ImGuiWindow* nav = ImGui::GetCurrentContext()->NavWindow;
    return nav != nullptr && (nav == window || nav->RootWindow == window);
}

// Live fields of one window. A panel member takes its place, visibility and focus from its panel.
void FillLiveState(UiWindowInfo& info, const std::string& identity, const UiSources& sources,
                   std::set<const ImGuiWindow*>& seen)
{
    if (sources.docking != nullptr) {
        const uint32_t panelId = sources.docking->PanelOf(identity);
        // Panel id 0 means that the window is docked nowhere. An id with no matching panel entry
        // is treated the same way, and the window's own state is used.
        if (const UiPanelEntry* panel = panelId != 0 ? sources.FindPanel(panelId) : nullptr) {
            const ImGuiWindow* host = PanelWindow(*panel);
            // The panel has no window yet, so info keeps its defaults and the member is reported
            // as not existing.
            if (host == nullptr) {
                return;
            }
            const bool selected = sources.docking->Selected(panelId) == identity;
            info.exists = true;
            info.docked = true;
            info.dockNodeId = panelId;
            info.isSelectedTab = selected;
            info.hostPanel = panel->name;
            // A tab behind another one exists and is docked but is neither visible nor focused,
            // although it still reports the host's rectangle.
            info.visible = IsLive(host) && selected;
            info.collapsed = host->Collapsed;
            info.focused = selected && IsFocused(host);
            FillRect(info, host);
            return;
        }
    }
    const ImGuiWindow* window = FindWindowByIdentity(identity);
    if (window == nullptr) {
        return;
    }
    // Keeps the window out of the snapshot's final pass over all ImGui windows.
    seen.insert(window);
    info.exists = true;
    info.visible = window->WasActive;
    info.collapsed = window->Collapsed;
    info.focused = IsFocused(window);
    FillRect(info, window);
}

UiDockNodeInfo PanelNode(const UiPanelEntry& panel, const PanelDocking* docking)
{
    UiDockNodeInfo node;
    node.id = panel.dockId;
    // Without a host window the rectangle keeps its defaults, but members and the selected tab are
    // still filled in below.
    if (const ImGuiWindow* host = PanelWindow(panel)) {
        node.hasHostWindow = IsLive(host);
        node.x = host->Pos.x;
        node.y = host->Pos.y;
        node.width = host->Size.x;
        node.height = host->Size.y;
    }
    if (docking != nullptr) {
        node.windows = docking->Members(panel.dockId);
        node.selectedTab = docking->Selected(panel.dockId);
    }
    return node;
}

}  // namespace

// Returns what follows the last "###", or the whole text without one: "Log###log" gives "log",
// "a###b###c" gives "c", and "Log##2" stays whole. For "a####b" the later of the two overlapping
// matches wins and gives "b". Null gives an empty string.
std::string ImGuiIdTail(const char* name)
{
    if (name == nullptr) {
        return {};
    }
    const std::string text(name);
    size_t tail = 0;
    bool found = false;
    // Adding to i rather than subtracting from the size keeps texts shorter than three characters
    // from wrapping the unsigned bound.
    for (size_t i = 0; i + 2 < text.size(); ++i) {
        if (text[i] == '#' && text[i + 1] == '#' && text[i + 2] == '#') {
            tail = i + 3;
            found = true;
        }
    }
    return found ? text.substr(tail) : text;
}

ImGuiWindow* FindWindowByIdentity(const std::string& identityOrName)
{
    if (ImGui::GetCurrentContext() == nullptr || identityOrName.empty()) {
        return nullptr;
    }
    // ImGui restarts its hash at "###", so "###log" has the same id as a window begun as
    // "Log###log". The plain name is tried afterwards, for windows that have no such marker.
    if (identityOrName.find("###") == std::string::npos) {
        if (ImGuiWindow* window = ImGui::FindWindowByName(("###" + identityOrName).c_str())) {
            return window;
        }
    }
    return ImGui::FindWindowByName(identityOrName.c_str());
}

bool HasLiveUiContext()
{
    return ImGui::GetCurrentContext() != nullptr;
}

std::string SaveImGuiIni()
{
    if (!HasLiveUiContext()) {
        return {};
    }
    const char* text = ImGui::SaveIniSettingsToMemory();
    // ImGui owns the returned buffer and reuses it, so the caller gets a copy.
    return text != nullptr ? std::string(text) : std::string();
}

// Gives a docked window the rectangle of its panel's host. The outputs are written only on
// success; on false they keep the caller's values.
bool FindWindowRect(const char* name, float& x, float& y, float& width, float& height, const UiSources* sources)
{
    if (name == nullptr || !HasLiveUiContext()) {
        return false;
    }
    const ImGuiWindow* window = nullptr;
    if (sources != nullptr && sources->docking != nullptr) {
        const uint32_t panelId = sources->docking->PanelOf(ImGuiIdTail(name));
        if (const UiPanelEntry* panel = panelId != 0 ? sources->FindPanel(panelId) : nullptr) {
            window = PanelWindow(*panel);
        }
    }
    // Reached for an undocked window, without docking information, or when the panel has no host
    // window yet.
    if (window == nullptr) {
        window = FindWindowByIdentity(name);
    }
    if (window == nullptr) {
        return false;
    }
    x = window->Pos.x;
    y = window->Pos.y;
    width = window->Size.x;
    height = window->Size.y;
    return true;
}

// Brings the named window's tab to the front of its panel; a window that sits in no panel is left
// alone.
void FocusContainingPanels(const char* name, PanelDocking& docking)
{
    if (name == nullptr) {
        return;
    }
    const std::string identity = ImGuiIdTail(name);
    if (const uint32_t panelId = docking.PanelOf(identity); panelId != 0) {
        docking.Select(panelId, identity);
    }
}

// Tries registered windows, then panels, then any window ImGui knows, and the first match decides.
// On success just imguiName is written, on failure just error.
bool ResolveWindowId(const std::string& name, const UiSources& sources, std::string& imguiName, std::string& error)
{
    for (const UiRegistryEntry& row : sources.windows) {
        if (row.name != name && row.imguiId != name) {
            continue;
        }
        if (!row.isWindow) {
            error = "'" + name +
                    "' is a draw-list overlay drawn into the emulator window, not a window of its own; address the "
                    "Amiga Emulator window instead";
            return false;
        }
        // A row without an ImGui id is addressed by its display name.
        imguiName = row.imguiId.empty() ? row.name : row.imguiId;
        return true;
    }
    for (const UiPanelEntry& panel : sources.panels) {
        if (panel.name == name) {
            imguiName = PanelWindowIdentity(panel.name, panel.dockId);
            return true;
        }
    }
    // This also accepts a window that exists but was not drawn lately, since existence is all that
    // is checked.
    if (FindWindowByIdentity(name) != nullptr) {
        imguiName = name;
        return true;
    }
    error = "unknown window: '" + name + "' (call list_windows for the addressable names)";
    return false;
}

UiLayoutSnapshot BuildLayoutSnapshot(const UiSources& sources)
{
    UiLayoutSnapshot snapshot;
    if (!HasLiveUiContext()) {
        return snapshot;
    }
    snapshot.available = true;
    snapshot.mainDockId = sources.mainDockId;
    snapshot.layoutSettling = sources.layoutSettling;
    std::set<const ImGuiWindow*> seen;

    for (const UiPanelEntry& panel : sources.panels) {
        UiPanelInfo info;
        info.name = panel.name;
        info.dockNode = panel.dockId;
        // A panel without an open flag counts as open, whereas a registered window without one,
        // further down, counts as closed.
        info.open = panel.open == nullptr || *panel.open;
        info.permanent = panel.permanent;
        info.hasHostWindow = IsLive(PanelWindow(panel));
        snapshot.panels.push_back(std::move(info));
    }

    for (const UiRegistryEntry& row : sources.windows) {
        UiWindowInfo info;
        info.name = row.name;
        info.imguiId = row.imguiId;
        info.group = row.group;
        info.registered = true;
        info.isWindow = row.isWindow;
        info.open = row.open != nullptr && *row.open;
        // Overlays have no ImGui window, so their rows carry no live state.
        if (row.isWindow) {
            FillLiveState(info, ImGuiIdTail(row.imguiId.c_str()), sources, seen);
        }
        snapshot.windows.push_back(std::move(info));
    }

    // Panels are listed a second time, as windows, so that they have place and focus like the
    // others. This pass also puts their host windows into seen, which is why it must come before
    // the pass over g.Windows.
    for (const UiPanelEntry& panel : sources.panels) {
        UiWindowInfo info;
        info.name = panel.name;
        info.imguiId = PanelWindowIdentity(panel.name, panel.dockId);
        info.registered = true;
        info.isPanel = true;
        info.open = panel.open == nullptr || *panel.open;
        FillLiveState(info, info.imguiId, sources, seen);
        snapshot.windows.push_back(std::move(info));
    }

    const ImGuiContext& g = *ImGui::GetCurrentContext();
    for (const ImGuiWindow* window : g.Windows) {
        // Leaves out windows already listed, child windows, windows not drawn in the last frame,
        // the hosts ImGui makes for dock spaces, and names beginning with "##".
        if (seen.count(window) != 0 || (window->Flags & ImGuiWindowFlags_ChildWindow) != 0 || !window->WasActive ||
            std::strstr(window->Name, "/DockSpace_") != nullptr || std::strncmp(window->Name, "##", 2) == 0) {
            continue;
        }
        UiWindowInfo info;
        info.name = ImGuiIdTail(window->Name);
        info.imguiId = info.name;
        FillLiveState(info, info.name, sources, seen);
        // Such a window has no open flag to read, so existing stands in for open.
        info.open = info.exists;
        snapshot.windows.push_back(std::move(info));
    }

    for (const UiPanelEntry& panel : sources.panels) {
        // Every panel gets a node, with or without a host window, in the order of sources.panels.
        snapshot.nodes.push_back(PanelNode(panel, sources.docking));
    }
    return snapshot;
}

}  // namespace vsl::ui
