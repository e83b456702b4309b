#pragma once
// One panel: a window with a tab bar whose tabs are the windows that belong to it (PanelDocking).
// The selected member's body is drawn inside the panel; the other members are not drawn that
// frame. The permanent "Documents" panel (id 0xAD001234) is the home of every file list; user
// panels are made, renamed and deleted through PanelManager.
//
// UI thread only, inside an ImGui frame.

#include "ui/layout/PanelDocking.h"

#include <imgui.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vsl::ui {

// What a panel needs to know of the windows it holds, by identity. Each callback may be empty.
struct PanelMemberHooks {
    // The window's open flag; null when it has none (always shown).
    std::function<bool*(const std::string& identity)> openFlag;
    // The visible tab label (may start with an icon glyph); the identity when empty.
    std::function<std::string(const std::string& identity)> label;
    // Draws the window's body into the current window; false when the window is unknown.
    std::function<bool(const std::string& identity)> drawContents;
    // The windows a panel's menu offers to take in, by identity; empty: the menu offers none.
    std::function<std::vector<std::string>()> candidates;
};

class PanelView {
public:
    static constexpr const char* kDocumentsName = "Documents";
    static constexpr uint32_t kDocumentsId = PanelDocking::kDocumentsPanelId;

    PanelView(std::string panelName, unsigned panelId);

    // The permanent Documents panel with its folder icon.
    static PanelView MakeDocumentsPanel();

    void Draw();

    // The next Draw puts the panel's window at this place and size (once), from that frame's first
    // pixel on; otherwise a panel that no layout has placed opens in the middle of the main area.
    void PlaceOnNextDraw(ImVec2 pos, ImVec2 size);

    // "{name}##panel_{id:08X}": the identity the panel's window is found by.
    std::string WindowIdentity() const;
    // "{prefix}{name}###{name}##panel_{id:08X}".
    std::string Title() const;
    // The icon (or the first member's icon glyph) followed by a blank; empty without one.
    std::string IconPrefix() const;

    std::string name;
    std::string icon;
    unsigned id = 0;
    bool open = true;
    bool permanent = false;
    bool suppressFocusOnce = false;
    std::function<void(unsigned)> onRename;
    std::function<void(unsigned)> onDelete;

    // Where memberships live and how members are drawn; a panel without them shows an empty body.
    PanelDocking* docking = nullptr;
    const PanelMemberHooks* hooks = nullptr;

private:
    std::string MemberLabel(const std::string& identity) const;
    bool* MemberOpenFlag(const std::string& identity) const;
    void CloseMembers();
    // "Add Window": every candidate that is not a member yet; the chosen one joins and opens.
    void DrawAddWindowMenu();
    void DrawTabs();

    std::string m_shownTab;  // the tab the tab bar showed last frame
    struct Place {
        ImVec2 pos;
        ImVec2 size;
    };
    std::optional<Place> m_nextPlace;  // PlaceOnNextDraw's place until the next Draw takes it
};

// The panel window's identity for a name and id, "{}##panel_{:08X}".
std::string PanelWindowIdentity(const std::string& name, unsigned id);

}  // namespace vsl::ui
