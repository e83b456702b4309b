#pragma once
// Which windows live in which panel. Without a docking build a panel is an ordinary window with a
// tab bar; a window that belongs to a panel is drawn as one of its tabs (through the window's
// DrawContents) instead of as a window of its own. A window's "dock id" is the id of its panel, or
// 0 while it floats. Windows are named by their identity: what follows "###" in their title, or the
// whole title when it has none.
//
// The memberships, the selected tab of each panel and the main area's rectangle travel inside
// ImGui's settings text through a settings handler of our own, so a saved layout carries them and
// the layout scaler moves the main area line with the window rectangles:
//     [Vislanto][MainArea]
//     DockSpace ID=0x00000000 Pos=0,19 Size=1280,701
//     [Vislanto][Panels]
//     Member=0xAD001234,FileListView_1
//     Selected=0xAD001234,FileListView_1
//
// UI thread only; no lock.

#include <imgui.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct ImGuiContext;

namespace vsl::ui {

class PanelDocking {
public:
    static constexpr uint32_t kDocumentsPanelId = 0xAD001234u;

    PanelDocking() = default;
    ~PanelDocking();
    PanelDocking(const PanelDocking&) = delete;
    PanelDocking& operator=(const PanelDocking&) = delete;

    // Puts the window into the panel (leaving any other) as its last tab and selects it. Panel id 0
    // or an empty identity does nothing.
    void Join(const std::string& identity, uint32_t panelId);
    // Takes the window out of its panel; the panel's selection moves to its first remaining tab.
    void Leave(const std::string& identity);
    // The window's panel, 0 while it floats.
    uint32_t PanelOf(const std::string& identity) const;
    bool IsDocked(const std::string& identity) const { return PanelOf(identity) != 0; }
    // Every (identity, panel) pair in joining order.
    std::vector<std::pair<std::string, uint32_t>> Memberships() const;
    // Members of a panel in tab order.
    std::vector<std::string> Members(uint32_t panelId) const;
    // The selected tab of a panel; empty when it has none.
    std::string Selected(uint32_t panelId) const;
    // Selects a member; nothing when the window is not in that panel.
    void Select(uint32_t panelId, const std::string& identity);
    // Every member of the panel floats again.
    void RemovePanel(uint32_t panelId);
    void Clear();

    // The "[Vislanto][Panels]" lines (without the header) and their reading; Parse replaces every
    // membership. Lines that cannot be read are skipped.
    std::string SerializeMembers() const;
    void ReadMemberLine(std::string_view line);

    // Registers the settings handler in the current ImGui context (once; a second call does
    // nothing). The handler writes the main area (the main viewport's work rectangle) and the
    // memberships and reads the memberships back.
    void InstallIniHandler();

    // The main area as the main viewport's work rectangle: x, y, width, height.
    static ImVec4 MainArea();

private:
    struct Member {
        std::string identity;
        uint32_t panelId = 0;
    };
    struct Selection {
        uint32_t panelId = 0;
        std::string identity;
    };

    Selection* FindSelection(uint32_t panelId);
    const Selection* FindSelection(uint32_t panelId) const;

    std::vector<Member> m_members;
    std::vector<Selection> m_selected;
    ImGuiContext* m_handlerContext = nullptr;
};

}  // namespace vsl::ui
