/*
 * Draws a panel as an ImGui window whose tabs are its member windows, and feeds the user's actions
 * back to the model. Draw sets up the window and calls DrawTabs, which takes the members from
 * PanelDocking, leaves out the closed ones and has the hooks draw the selected one's body. Open
 * flags belong to the windows and are reached through the hooks, while membership and selection
 * live in PanelDocking. The panel itself remembers the tab last shown, to tell a change made in
 * the model from a click by the user.
 */
#include "ui/layout/PanelView.h"
#include "ui/shell/RootWindow.h"

#include <fmt/format.h>

#include <imgui.h>

#include <algorithm>

namespace vsl::ui {

namespace {

constexpr const char* kFolderOpenIcon = "\xef\x81\xbc";  // U+F07C

// The UTF-8 bytes of a leading private-use character (U+E000..U+F8FF), or empty.
std::string LeadingPrivateUseGlyph(const std::string& text)
{
    if (text.size() < 3) {
        return {};
    }
    const auto b0 = static_cast<unsigned char>(text[0]);
    const auto b1 = static_cast<unsigned char>(text[1]);
    const auto b2 = static_cast<unsigned char>(text[2]);
    // The lead byte must announce a three-byte sequence and the other two must be continuation
    // bytes. The whole private-use range is encoded in three bytes.
    if ((b0 & 0xF0) != 0xE0 || (b1 & 0xC0) != 0x80 || (b2 & 0xC0) != 0x80) {
        return {};
    }
    // Four bits come from the first byte and six from each of the others: EF 81 BC gives F000 + 40
    // + 3C = F07C.
    const unsigned code = ((b0 & 0x0Fu) << 12) | ((b1 & 0x3Fu) << 6) | (b2 & 0x3Fu);
    if (code < 0xE000 || code > 0xF8FF) {
        return {};
    }
    return text.substr(0, 3);
}

}  // namespace

std::string PanelWindowIdentity(const std::string& name, unsigned id)
{
    // The id is padded to eight hex digits: name Logs with id 0x2A gives Logs##panel_0000002A.
    return fmt::format("{}##panel_{:08X}", name, id);
}

PanelView::PanelView(std::string panelName, unsigned panelId) : name(std::move(panelName)), id(panelId)
{}

PanelView PanelView::MakeDocumentsPanel()
{
    // Docking, hooks and callbacks are still unset here; the owner has to fill them in before
    // members can appear.
    PanelView panel(kDocumentsName, kDocumentsId);
    panel.icon = kFolderOpenIcon;
    panel.permanent = true;
    return panel;
}

void PanelView::PlaceOnNextDraw(ImVec2 pos, ImVec2 size)
{
    m_nextPlace = Place{pos, size};
}

std::string PanelView::WindowIdentity() const
{
    return PanelWindowIdentity(name, id);
}

std::string PanelView::Title() const
{
    // ImGui takes the window's id from ### onward, so an icon that changes as members come and go
    // does not make it a new window.
    return fmt::format("{}{}###{}", IconPrefix(), name, WindowIdentity());
}

std::string PanelView::IconPrefix() const
{
    if (!icon.empty()) {
        return icon + " ";
    }
    if (docking == nullptr) {
        return {};
    }
    // Without an icon of its own, the panel takes the glyph of the first member in tab order that
    // has one, whether or not that member is open.
    for (const std::string& member : docking->Members(id)) {
        const std::string glyph = LeadingPrivateUseGlyph(MemberLabel(member));
        if (!glyph.empty()) {
            return glyph + " ";
        }
    }
    return {};
}

std::string PanelView::MemberLabel(const std::string& identity) const
{
    if (hooks != nullptr && hooks->label) {
        std::string label = hooks->label(identity);
        if (!label.empty()) {
            return label;
        }
    }
    return identity;
}

bool* PanelView::MemberOpenFlag(const std::string& identity) const
{
    return hooks != nullptr && hooks->openFlag ? hooks->openFlag(identity) : nullptr;
}

void PanelView::CloseMembers()
{
    if (docking == nullptr) {
        return;
    }
    for (const std::string& member : docking->Members(id)) {
        // Only the open flags are cleared. The windows stay members, so reopening one brings its
        // tab back to this panel.
        if (bool* flag = MemberOpenFlag(member)) {
            *flag = false;
        }
    }
}

void PanelView::Draw()
{
    if (!open && !permanent) {
        // A window opened while its panel is closed closes again with the panel.
        CloseMembers();
        return;
    }
    const std::string title = Title();
    if (m_nextPlace) {
        // Always overrides a position from the saved layout, and the reset lets the user move the
        // window afterwards. A closed panel returns above, so its place waits until it is open.
        ImGui::SetNextWindowPos(m_nextPlace->pos, ImGuiCond_Always);
        ImGui::SetNextWindowSize(m_nextPlace->size, ImGuiCond_Always);
        m_nextPlace.reset();
    } else {
        // A new panel opens in the middle of the main area, clear of the menu bar and the toolbar.
        ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetWorkCenter(), ImGuiCond_FirstUseEver, ImVec2(0.5f, 0.5f));
        ImGui::SetNextWindowSize(ImVec2(500, 400), ImGuiCond_FirstUseEver);
    }
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;
    if (suppressFocusOnce) {
        flags |= ImGuiWindowFlags_NoFocusOnAppearing;
        suppressFocusOnce = false;
    }
    const bool visible = ui::BeginRootWindow(title.c_str(), permanent ? nullptr : &open, flags);
    // The call above gets a pointer to open and may clear it, so the flag is tested again to close
    // the members in the same frame.
    if (!open && !permanent) {
        CloseMembers();
    }
    if (visible) {
        DrawTabs();
        if (!permanent && ImGui::BeginPopupContextWindow("##panel_ctx", ImGuiPopupFlags_MouseButtonRight |
                                                                            ImGuiPopupFlags_NoOpenOverItems)) {
            if (ImGui::MenuItem("Rename...") && onRename) {
                onRename(id);
            }
            if (ImGui::MenuItem("Delete Panel") && onDelete) {
                // The panel is still being drawn here, so the callback must put off destroying it.
                onDelete(id);
            }
            DrawAddWindowMenu();
            ImGui::EndPopup();
        }
    }
    // ImGui needs this End even when the window is collapsed or hidden, so it stands outside the
    // visible branch.
    ImGui::End();
}

void PanelView::DrawAddWindowMenu()
{
    std::vector<std::string> offered;
    if (docking != nullptr && hooks != nullptr && hooks->candidates) {
        for (const std::string& identity : hooks->candidates()) {
            // Windows in other panels are offered too; Join moves them here.
            if (docking->PanelOf(identity) != id) {
                offered.push_back(identity);
            }
        }
    }
    ImGui::Separator();
    if (ImGui::BeginMenu("Add Window", !offered.empty())) {
        for (const std::string& identity : offered) {
            if (ImGui::MenuItem(MemberLabel(identity).c_str())) {
                docking->Join(identity, id);
                // DrawTabs skips closed windows, so without this the new member would have no tab.
                if (bool* flag = MemberOpenFlag(identity)) {
                    *flag = true;
                }
            }
        }
        ImGui::EndMenu();
    }
}

void PanelView::DrawTabs()
{
    if (docking == nullptr) {
        return;
    }
    std::vector<std::string> shown;
    for (const std::string& member : docking->Members(id)) {
        const bool* flag = MemberOpenFlag(member);
        // A null flag means the window cannot be closed, so it always gets a tab.
        if (flag == nullptr || *flag) {
            shown.push_back(member);
        }
    }
    if (shown.empty()) {
        ImGui::TextDisabled("No windows in this panel.");
        return;
    }
    // The model's selection wins while the bar shows another tab since it changed (workspace loads,
    // tools, a window joining); otherwise the user's clicks decide and are written back.
    const std::string wanted = docking->Selected(id);
    // Say A is shown and the model selects B. B is forced, and A is not written back, until the
    // bar really shows B and m_shownTab matches. A selected window that is closed has no tab and
    // is not forced, so the tab shown instead becomes the selection.
    const bool forcing =
        !wanted.empty() && wanted != m_shownTab && std::find(shown.begin(), shown.end(), wanted) != shown.end();
    if (!ImGui::BeginTabBar("##panel_tabs", ImGuiTabBarFlags_Reorderable | ImGuiTabBarFlags_FittingPolicyScroll)) {
        return;
    }
    std::string floatOut;
    for (const std::string& member : shown) {
        // The part after ### fixes the tab's id, so a label that changes keeps its tab.
        const std::string label = MemberLabel(member) + "###" + member;
        const ImGuiTabItemFlags tabFlags =
            (forcing && member == wanted) ? ImGuiTabItemFlags_SetSelected : ImGuiTabItemFlags_None;
        bool* flag = MemberOpenFlag(member);
        // The flag gives the tab a close button that clears it; a null flag gives none.
        const bool selected = ImGui::BeginTabItem(label.c_str(), flag, tabFlags);
        if (ImGui::BeginPopupContextItem("##member_ctx")) {
            if (ImGui::MenuItem("Float")) {
                floatOut = member;
            }
            ImGui::EndPopup();
        }
        if (selected) {
            if (!forcing && member != wanted) {
                docking->Select(id, member);
            }
            m_shownTab = member;
            if (hooks == nullptr || !hooks->drawContents || !hooks->drawContents(member)) {
                // Passed through %s so that a percent sign in the identity is not read as a
                // format.
                ImGui::TextDisabled("%s", member.c_str());
            }
            ImGui::EndTabItem();
        }
    }
    ImGui::EndTabBar();
    if (!floatOut.empty()) {
        // Leave moves the selection to the first remaining member. If the shown tab was the one
        // floated, the next frame finds the two differ and forces the new choice.
        docking->Leave(floatOut);
    }
}

}  // namespace vsl::ui
