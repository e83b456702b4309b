// The View and Help menus and the Ctrl+W workspace switcher.

#include "ui/menu/MainLayout.h"
#include "ui/shell/RootWindow.h"

#include "ui/menu/HelpGuides.h"
#include "ui/menu/IconsFontAwesome6.h"
#include "ui/menu/MenuIcons.h"
#include "ui/menu/MenuRows.h"
#include "ui/menu/UrlOpener.h"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace vsl::ui {
namespace {

// The order here is the order of the rows in the Screen Profile submenu.
constexpr std::array<core::ScreenProfile, 2> kAllScreenProfiles{core::ScreenProfile::Hires, core::ScreenProfile::Lores};

// Returns string literals, so the pointer stays valid for as long as a caller keeps it. Any value
// other than Lores reads as "Hires".
const char* ProfileLabel(core::ScreenProfile profile)
{
    return profile == core::ScreenProfile::Lores ? "Lores" : "Hires";
}

bool Contains(const std::vector<std::string>& list, const std::string& name)
{
    return std::find(list.begin(), list.end(), name) != list.end();
}

// Shared by the Workspaces submenu and the switcher so both mark the active workspace alike. An
// inactive "Trace" becomes four spaces and "Trace": two stand in for the check icon, two are the
// gap every name gets.
std::string MarkedName(bool active, const std::string& name)
{
    return std::string(active ? icons::kIconCheck : "  ") + "  " + name;
}

// Groups named here are left out of the View menu's window list. The match is on the whole name
// and is case sensitive, so "Disk" is left out while "disk" or "Disk Tools" would be listed.
bool IsMenuOwnedGroup(const std::string& group)
{
    for (const char* owned : {"Performance", "Debugger", "Filters", "Capture", "Disk", "Search", "Zevrok"}) {
        if (group == owned) return true;
    }
    return false;
}

// Where the View menu's title and its window rows sat in the latest frame that drew the menu bar.
std::string& ViewMenuDrawn()
{
    static std::string drawn;
    return drawn;
}

// Notes the centre of the item drawn last under `what`.
void PlaceViewMenuItem(const std::string& what)
{
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    // Appends one line of name, tab, x, tab, y, with the centre cut to whole pixels. A title
    // spanning (10, 4) to (50, 24) gives "title", 30 and 14. The rectangle belongs to ImGui's last
    // item, so call this straight after drawing the item and before anything else is submitted.
    ViewMenuDrawn() +=
        what + "\t" + std::to_string(int((min.x + max.x) / 2)) + "\t" + std::to_string(int((min.y + max.y) / 2)) + "\n";
}

// Turns a flat list into submenus by watching for a change of group between neighbouring rows.
// Rows with an empty group sit directly in the View menu; the others go into a submenu named after
// their group. Rows of one group are expected side by side, because a group that comes back later
// begins its submenu again.
void DrawWindowList(const std::vector<WindowState>& rows)
{
    std::string currentGroup;
    bool submenuOpen = false;
    for (const WindowState& row : rows) {
        // Skipped before the group is compared, so a left-out row between two rows of the same
        // group does not close their submenu.
        if (IsMenuOwnedGroup(row.group)) continue;
        if (row.group != currentGroup) {
            // EndMenu may only follow a BeginMenu that returned true, which is what submenuOpen
            // remembers. The check after the loop closes the last group in the same way.
            if (submenuOpen) ImGui::EndMenu();
            submenuOpen = false;
            currentGroup = row.group;
            if (!currentGroup.empty()) submenuOpen = ImGui::BeginMenu(currentGroup.c_str());
        }
        // Rows of a collapsed submenu are neither drawn nor noted, so DescribeViewMenu reports
        // only window rows that were submitted.
        if (currentGroup.empty() || submenuOpen) {
            WindowRow(row, row.icon.c_str(), row.name.c_str());
            PlaceViewMenuItem(row.name);
            if (row.separatorAfter) ImGui::Separator();
        }
    }
    if (submenuOpen) ImGui::EndMenu();
}

}  // namespace

// Draws one row that opens an address, greyed out when the address fails its check or no openUrl
// callback is set. `page` selects the check: IsOpenablePage for local guide pages, IsOpenableUrl
// for the rest. A null icon gives a plain row. `whyDisabled` is shown only when the row is
// unusable.
void MainLayout::LinkRow(const char* icon, const char* label, const std::string& address, const char* whyDisabled,
                         bool page)
{
    const bool openable = page ? UrlOpener::IsOpenablePage(address) : UrlOpener::IsOpenableUrl(address);
    const bool usable = openable && static_cast<bool>(settings.openUrl);
    // The callback is called without another test because `usable` already requires it, and a
    // disabled menu item does not report a click.
    if (icon == nullptr ? ImGui::MenuItem(label, nullptr, false, usable)
                        : MenuItemIcon(icon, label, nullptr, false, usable)) {
        settings.openUrl(address);
    }
    if (!usable) HoverTooltip(whyDisabled);
}

// Picks the source of a guide page, then leaves the drawing to LinkRow. With no guides folder set,
// the row points at the website; otherwise it points at the file in that folder and the website is
// not tried, even if the file is missing.
void MainLayout::GuideRow(const char* icon, const char* label, const char* page)
{
    if (settings.guidesFolder.empty()) {
        // The website's documentation folder stands for the list of all guides.
        const std::string sitePage = std::string(page) == kGuidesIndexPage ? std::string() : std::string(page);
        LinkRow(icon, label, DocumentationAddress(settings.websiteBase, sitePage),
                "This build has no guides beside it and no website address set.");
        return;
    }
    const std::filesystem::path file = std::filesystem::path(settings.guidesFolder) / page;
    std::error_code error;
    // The overload taking an error code does not throw, so an unreadable path counts as a missing
    // page instead of breaking the frame.
    const bool present = std::filesystem::is_regular_file(file, error);
    const std::string why = "The page " + file.string() + " is missing from this build.";
    LinkRow(icon, label, present ? UrlOpener::PageAddress(file.string()) : std::string(), why.c_str(), true);
}

// Returns a copy of the notes, which DrawViewMenu rebuilds each time it runs. While the View menu
// is closed they hold the title line alone.
std::string MainLayout::DescribeViewMenu()
{
    return ViewMenuDrawn();
}

void MainLayout::DrawViewMenu(const DrawContext& context)
{
    const bool menuOpen = ImGui::BeginMenu("View");
    // Cleared whether or not the menu is open, so rows from an earlier frame do not linger after
    // it closes. The title is noted before the early return for the same reason: its position is
    // wanted even when the menu is shut.
    ViewMenuDrawn().clear();
    PlaceViewMenuItem("title");
    if (!menuOpen) return;
    const ViewMenuState& view = context.view;
    if (BeginMenuIcon(icons::kIconFont, "Text Size", true)) {
        // Builds the click handler for one step: 1 is larger, -1 smaller and 0 reset. `direction`
        // is captured by value because it is a parameter of the outer lambda and is gone once the
        // handler is returned.
        const auto step = [&](int direction) { return [&view, direction] { view.onStepTextSize(direction); }; };
        const bool canStep = static_cast<bool>(view.onStepTextSize);
        ActionRow(icons::kIconPlus, "Larger", "Ctrl+=", canStep, step(1));
        ActionRow(icons::kIconMinus, "Smaller", "Ctrl+-", canStep, step(-1));
        ActionRow(icons::kIconRotateLeft, "Reset", "Ctrl+0", canStep, step(0));
        ImGui::Separator();
        ActionRow(icons::kIconSliders, "Appearance...", nullptr, true, view.onShowAppearance);
        ImGui::EndMenu();
    }

    const WorkspaceMenuState& workspaces = context.workspaceMenu;
    if (BeginMenuIcon(icons::kIconEye, "Workspaces", true)) {
        if (MenuItemIcon(icons::kIconFloppyDisk, "Save Current As...", nullptr, false,
                         static_cast<bool>(workspaces.onSaveWorkspace))) {
            // The save callback is copied into the handler, so the handler does not lean on
            // `context`, which is only borrowed for this call. It always returns true and leaves
            // the string it is given untouched.
            m_saveWorkspace.Open(workspaces.activeName,
                                 [save = workspaces.onSaveWorkspace](const std::string& name, std::string&) {
                                     save(name);
                                     return true;
                                 });
        }
        if (!workspaces.names.empty()) ImGui::Separator();
        const char* current = ProfileLabel(workspaces.screenProfile);
        const char* other = workspaces.screenProfile == core::ScreenProfile::Lores ? "Hires" : "Lores";
        for (const std::string& name : workspaces.names) {
            const bool scaled = Contains(workspaces.scaledWorkspaces, name);
            // ImGui hides everything from "##" on but hashes the whole label into the ID. An
            // active, scaled "Trace" shows the check, "Trace" and "(scaled)", with "##ws_Trace"
            // unseen.
            const std::string label =
                MarkedName(name == workspaces.activeName, name) + (scaled ? "  (scaled)" : "") + "##ws_" + name;
            bool labelClicked = false;
            const bool open = BeginMenuReportingClick(label.c_str(), labelClicked);
            // Shown only while the submenu is closed. On the Lores profile it says that no Lores
            // layout is saved and that the Hires one is loaded, scaled.
            if (scaled && !open && ImGui::IsItemHovered()) {
                ImGui::SetTooltip(
                    "No %s layout saved yet: loads the %s one, scaled to this screen.\nUpdate saves it as "
                    "this workspace's %s layout.",
                    current, other, current);
            }
            // Clicking the name itself loads the workspace, apart from the submenu's own Load row,
            // so this runs before the check on `open`.
            if (labelClicked && workspaces.onLoadWorkspace) workspaces.onLoadWorkspace(name);
            if (!open) continue;
            // Binds the workspace name to a callback. An unset callback yields an empty function,
            // not a wrapper that would throw when called. The wrapper holds references to `action`
            // and `name`, so it must be used within this loop pass.
            const auto with = [&name](const std::function<void(const std::string&)>& action) {
                return action ? std::function<void()>([&action, &name] { action(name); }) : std::function<void()>();
            };
            ActionRow(icons::kIconFolderOpen, "Load", nullptr, true, with(workspaces.onLoadWorkspace));
            ActionRow(icons::kIconFloppyDisk, "Update", nullptr, true, with(workspaces.onSaveWorkspace));
            ImGui::Separator();
            ActionRow(icons::kIconTrash, "Delete", nullptr, true, with(workspaces.onDeleteWorkspace));
            ImGui::EndMenu();
        }
        ImGui::Separator();
        ImGui::Indent(8.0f);
        ImGui::TextDisabled("Transition Speed");
        // The slider edits a local copy; the new value reaches the owner only through
        // onSetTransitionDuration, and the next frame starts again from the stored one.
        float duration = workspaces.transitionDuration;
        ImGui::SetNextItemWidth(120.0f);
        ImGui::BeginDisabled(!workspaces.onSetTransitionDuration);
        if (ImGui::SliderFloat("##duration", &duration, 0.0f, 2.0f, "%.1fs") && workspaces.onSetTransitionDuration) {
            workspaces.onSetTransitionDuration(duration);
        }
        ImGui::EndDisabled();
        ImGui::Unindent(8.0f);
        ImGui::EndMenu();
    }

    if (BeginMenuIcon(icons::kIconDesktop, "Screen Profile", true)) {
        for (const core::ScreenProfile profile : kAllScreenProfiles) {
            const bool isCurrent = profile == workspaces.screenProfile;
            // Choosing the profile already in use does nothing.
            if (ImGui::MenuItem(ProfileLabel(profile), nullptr, isCurrent,
                                static_cast<bool>(workspaces.onSetScreenProfile)) &&
                !isCurrent) {
                workspaces.onSetScreenProfile(profile);
            }
        }
        ImGui::EndMenu();
    }

    if (BeginMenuIcon(icons::kIconWindowMaximize, "Panels", true)) {
        for (size_t i = 0; i < context.panelMenu.panels.size(); ++i) {
            const PanelInfo& panel = context.panelMenu.panels[i];
            // The index keeps the IDs apart, so two panels with the same name still get separate
            // menus.
            ImGui::PushID(static_cast<int>(i));
            if (ImGui::BeginMenu(panel.name.c_str())) {
                // ImGui flips the panel's flag through the pointer. A null pointer leaves the row
                // disabled.
                ImGui::MenuItem("Show", nullptr, panel.open, panel.open != nullptr);
                ImGui::Separator();
                ActionRow(icons::kIconPen, "Rename...", nullptr, true, panel.onRename);
                ActionRow(icons::kIconTrash, "Delete", nullptr, true, panel.onDelete);
                ImGui::EndMenu();
            }
            ImGui::PopID();
        }
        if (!context.panelMenu.panels.empty()) ImGui::Separator();
        ActionRow(icons::kIconPlus, "New Panel...", nullptr, true, context.panelMenu.onNewPanel);
        ImGui::EndMenu();
    }
    ImGui::Separator();

    DrawWindowList(context.windowStates);
    if (ImGui::MenuItem("Hide All")) {
        // Goes over every row, including groups that DrawWindowList leaves out of this menu. Rows
        // without an open flag are passed over.
        for (const WindowState& row : context.windowStates) {
            if (row.open != nullptr) *row.open = false;
        }
    }
    ImGui::Separator();
    ActionRow(icons::kIconTableList, "Reset Table Columns", nullptr, true, settings.resetTableColumns);
    HoverTooltip("Restore every table's column order, width and visibility to its default, and forget the saved "
                 "layout.");
    ImGui::Separator();
    if (BeginMenuIcon(icons::kIconFont, "Fonts", true)) {
        for (const std::string& name : view.fontNames) {
            if (ImGui::MenuItem(name.c_str(), nullptr, name == view.currentFontName,
                                static_cast<bool>(view.onSelectFont))) {
                view.onSelectFont(name);
            }
        }
        ImGui::EndMenu();
    }
    ImGui::EndMenu();
}

void MainLayout::DrawHelpMenu(const HelpMenuState& help)
{
    if (!ImGui::BeginMenu("Help")) return;
    GuideRow(icons::kIconBookOpen, "Getting Started", kGettingStartedPage);
    if (BeginMenuIcon(icons::kIconCircleQuestion, "Guides", true)) {
        GuideRow(nullptr, "All Guides", kGuidesIndexPage);
        ImGui::Separator();
        for (const HelpGuide& guide : kHelpGuides) GuideRow(nullptr, guide.label, guide.page);
        ImGui::EndMenu();
    }
    LinkRow(icons::kIconGlobe, "VISLanto Website", settings.websiteBase, "No website address is set in this build.");
    LinkRow(icons::kIconUpload, "Releases", settings.releasesPage, "No website address is set in this build.");
    // One string serves twice: empty means the check can be run, and otherwise it is the reason
    // shown on hover.
    ActionRow(icons::kIconRotateRight, "Check for Updates...", nullptr, help.updateCheckUnavailable.empty(),
              help.onCheckForUpdates);
    if (!help.updateCheckUnavailable.empty()) HoverTooltip(help.updateCheckUnavailable.c_str());
    ImGui::Separator();
    ActionRow(icons::kIconMap, "Setup Wizard", nullptr, true, help.onShowSetupWizard);
    ActionRow(icons::kIconCircleInfo, "About", nullptr, true, help.onShowAbout);
    ImGui::EndMenu();
}

// Runs the switcher as a two-state machine. Closed, Ctrl+W opens it with a neighbour of the active
// workspace selected. Open, each W moves the selection, Shift reverses the direction, Escape
// cancels, and letting go of Ctrl loads the selection and closes.
void MainLayout::HandleSwitcherKeys(const DrawContext& context)
{
    const std::vector<std::string>& names = context.workspaceMenu.names;
    // Also guards `wrap`, which divides by the number of names.
    if (names.empty()) {
        m_switcherOpen = false;
        return;
    }
    const ImGuiIO& io = ImGui::GetIO();
    const int count = static_cast<int>(names.size());
    // Adding `count` before the second remainder handles negative indices, whose remainder is
    // negative in C++. With three names, -1 becomes 2 and 3 becomes 0.
    const auto wrap = [count](int index) { return (index % count + count) % count; };
    if (!m_switcherOpen) {
        // Key repeat is off, so holding W does not open the switcher again or race through the
        // list.
        if (!io.KeyCtrl || io.KeyAlt || io.KeySuper || !ImGui::IsKeyPressed(GLFW_KEY_W, false)) return;
        const auto found = std::find(names.begin(), names.end(), context.workspaceMenu.activeName);
        if (found != names.end()) {
            const int position = static_cast<int>(found - names.begin());
            m_switcherIndex = wrap(io.KeyShift ? position - 1 : position + 1);
        } else {
            // With no known active workspace, forward starts at the second name, or at the only
            // one if there is just one; Shift starts at the last.
            m_switcherIndex = io.KeyShift ? count - 1 : (count > 1 ? 1 : 0);
        }
        m_switcherOpen = true;
        // Returning here keeps the press that opened the switcher from also counting as a step
        // below.
        return;
    }
    // Tested before the Ctrl release, so cancelling wins if both fall in the same frame.
    if (ImGui::IsKeyPressed(GLFW_KEY_ESCAPE, true)) {
        m_switcherOpen = false;
        return;
    }
    if (ImGui::IsKeyPressed(GLFW_KEY_W, false)) {
        m_switcherIndex = wrap(m_switcherIndex + (io.KeyShift ? -1 : 1));
    }
    if (!io.KeyCtrl) {
        const auto& load = context.workspaceMenu.onLoadWorkspace;
        // The list may have changed since the index was set; an index now out of range loads
        // nothing and the switcher simply closes.
        if (load && m_switcherIndex >= 0 && m_switcherIndex < count) {
            load(names[static_cast<size_t>(m_switcherIndex)]);
        }
        m_switcherOpen = false;
    }
}

void MainLayout::DrawSwitcher(const DrawContext& context)
{
    const WorkspaceMenuState& workspaces = context.workspaceMenu;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // The pivot of one half puts the window's centre, not its corner, on the viewport's centre.
    // The zero height in the size below lets ImGui fit the height to the rows.
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(750.0f, 0.0f));
    ImGui::SetNextWindowBgAlpha(1.0f);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_AlwaysAutoResize |
                                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                                   ImGuiWindowFlags_NoNavInputs | ImGuiWindowFlags_NoNavFocus;
    ImVec2 windowMin(0.0f, 0.0f);
    ImVec2 windowMax(0.0f, 0.0f);
    if (ui::BeginRootWindow("##workspace_switcher", nullptr, flags)) {
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(12.0f, 12.0f));
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(10.0f, 10.0f));
        ImGui::TextColored(ImVec4(0.7f, 0.7f, 0.7f, 1.0f), "Switch Workspace...");
        ImGui::Separator();
        ImGui::Spacing();
        for (size_t i = 0; i < workspaces.names.size(); ++i) {
            const std::string& name = workspaces.names[i];
            const bool highlighted = static_cast<int>(i) == m_switcherIndex;
            ImGui::PushID(static_cast<int>(i));
            if (ImGui::Selectable(MarkedName(name == workspaces.activeName, name).c_str(), highlighted, 0,
                                  ImVec2(0.0f, 40.0f))) {
                if (workspaces.onLoadWorkspace) workspaces.onLoadWorkspace(name);
                // Closing here also stops HandleSwitcherKeys from loading the highlighted name
                // when Ctrl is released after the click.
                m_switcherOpen = false;
            }
            if (highlighted) ImGui::SetItemDefaultFocus();
            ImGui::PopID();
        }
        ImGui::PopStyleVar(2);
    }
    // Position and size belong to the current window, so they must be read before End. End is
    // called whatever the begin call returned, while the style pops stay inside the branch that
    // pushed them.
    windowMin = ImGui::GetWindowPos();
    windowMax = ImVec2(windowMin.x + ImGui::GetWindowWidth(), windowMin.y + ImGui::GetWindowHeight());
    ImGui::End();

    // The foreground list is drawn over every window, so one full-screen rectangle would tint the
    // switcher too. Four rectangles surround it instead. For a window from (125, 300) to (875,
    // 500) in a 1000 by 800 viewport at the origin, the top covers y 0 to 300, the bottom 500 to
    // 800, the left x 0 to 125 and the right 875 to 1000. The sides span only the window's height,
    // since overlapping translucent areas would show darker corners.
    ImDrawList* overlay = ImGui::GetForegroundDrawList();
    const ImU32 dim = IM_COL32(120, 120, 120, 70);
    const ImVec2 vpMin = viewport->Pos;
    const ImVec2 vpMax(viewport->Pos.x + viewport->Size.x, viewport->Pos.y + viewport->Size.y);
    overlay->AddRectFilled(vpMin, ImVec2(vpMax.x, windowMin.y), dim);
    overlay->AddRectFilled(ImVec2(vpMin.x, windowMax.y), vpMax, dim);
    overlay->AddRectFilled(ImVec2(vpMin.x, windowMin.y), ImVec2(windowMin.x, windowMax.y), dim);
    overlay->AddRectFilled(ImVec2(windowMax.x, windowMin.y), ImVec2(vpMax.x, windowMax.y), dim);
}

}  // namespace vsl::ui
