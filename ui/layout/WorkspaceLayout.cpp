#include "ui/layout/WorkspaceLayout.h"

#include "app/services/Logger.h"
#include "core/settings/LayoutScaling.h"
#include "ui/layout/MainAreaFollower.h"
#include "ui/layout/PanelDocking.h"
#include "ui/layout/PanelManager.h"
#include "ui/layout/TableLayoutStore.h"
#include "ui/layout/UiIntrospection.h"
#include "ui/layout/WindowGeometry.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>

namespace vsl::ui {

namespace {

using core::Logger;
using core::LogLevel;
using core::ScreenProfile;
using core::WorkspaceManager;

constexpr const char* kDisplayPrefix = "Display/";

const char* ProfileTitle(ScreenProfile profile)
{
    return profile == ScreenProfile::Lores ? "Lores" : "Hires";
}

ScreenProfile OtherProfile(ScreenProfile profile)
{
    return profile == ScreenProfile::Lores ? ScreenProfile::Hires : ScreenProfile::Lores;
}

}  // namespace

std::string FileListIdentity(unsigned documentId)
{
    return "FileListView_" + std::to_string(documentId);
}

void WorkspaceLayout::Init(WorkspaceManager* workspaceManager, PanelManager* panels, PanelView* documents,
                           PanelDocking* panelDocking, WorkspaceLayoutOps layoutOps)
{
    workspaces = workspaceManager;
    panelManager = panels;
    documentsPanel = documents;
    docking = panelDocking;
    ops = std::move(layoutOps);
}

void WorkspaceLayout::Save(const std::string& name)
{
    if (workspaces == nullptr || name.empty()) {
        return;
    }
    WorkspaceManager::Layout layout;
    if (ops.getWindowStates) {
        for (const WindowState& row : ops.getWindowStates()) {
            if (row.open != nullptr) {
                layout.windowStates[row.name] = *row.open;
            }
        }
    }
    if (panelManager != nullptr) {
        for (const auto& panel : panelManager->panels) {
            if (panel->name.empty() || panel->id == 0) {
                continue;
            }
            layout.panels.push_back({panel->name, panel->id, panel->open ? 1 : 0});
            layout.windowStates[panel->name] = panel->open;
        }
    }
    layout.blockBytesPerLine = ops.getBlockBytesPerLine ? ops.getBlockBytesPerLine() : 0;
    if (ops.getDisplaySectionStates) {
        for (const auto& [section, open] : ops.getDisplaySectionStates()) {
            layout.sectionStates[kDisplayPrefix + section] = open;
        }
    }
    layout.imguiLayout = TableLayoutStore::StripTables(SaveImGuiIni());

    TableLayoutStore& tables = GlobalTableLayout();
    tables.Capture();
    tables.Save(tables.file);

    auto it = std::find_if(workspaces->workspaces.begin(), workspaces->workspaces.end(),
                           [&](const WorkspaceManager::Workspace& w) { return w.name == name; });
    if (it == workspaces->workspaces.end()) {
        workspaces->workspaces.push_back({name, {}});
        it = std::prev(workspaces->workspaces.end());
    }
    it->layouts[screenProfile] = std::move(layout);
    workspaces->Save();
}

bool WorkspaceLayout::LayoutFor(const WorkspaceManager::Workspace& workspace, ImVec2 windowSize,
                                WorkspaceManager::Layout& layout, bool& scaled) const
{
    scaled = false;
    if (const auto own = workspace.layouts.find(screenProfile); own != workspace.layouts.end()) {
        layout = own->second;
        return true;
    }
    const auto other = workspace.layouts.find(OtherProfile(screenProfile));
    if (other == workspace.layouts.end()) {
        return false;
    }
    layout = other->second;
    float sx = 1;
    float sy = 1;
    if (!core::WindowScaleFactors(layout.imguiLayout, windowSize.x, windowSize.y, sx, sy)) {
        return true;
    }
    layout.imguiLayout = core::ScaleImGuiIni(layout.imguiLayout, sx, sy);
    scaled = true;
    Logger::Log(LogLevel::Info, "Workspace: '{}' has no {} layout; scaling the {} one by {:.2f} x {:.2f}",
                workspace.name, ProfileTitle(screenProfile), ProfileTitle(OtherProfile(screenProfile)), sx, sy);
    return true;
}

bool WorkspaceLayout::IsScaled(const std::string& name) const
{
    const WorkspaceManager::Workspace* workspace = workspaces != nullptr ? workspaces->FindWorkspace(name) : nullptr;
    return workspace != nullptr && workspace->layouts.count(screenProfile) == 0 &&
           workspace->layouts.count(OtherProfile(screenProfile)) != 0;
}

bool WorkspaceLayout::Load(const std::string& name)
{
    const WorkspaceManager::Workspace* workspace = workspaces != nullptr ? workspaces->FindWorkspace(name) : nullptr;
    if (workspace == nullptr) {
        return false;
    }
    WorkspaceManager::Layout layout;
    bool scaled = false;
    const ImVec2 windowSize = ops.getWindowSize ? ops.getWindowSize() : ImVec2(0, 0);
    if (!LayoutFor(*workspace, windowSize, layout, scaled)) {
        return false;
    }

    if (panelManager != nullptr) {
        panelManager->DeleteAll();
        for (const WorkspaceManager::PanelState& stored : layout.panels) {
            if (!panelManager->Restore(stored.name, stored.id)) {
                continue;
            }
            PanelView* panel = panelManager->Find(stored.id);
            if (stored.open >= 0) {
                panel->open = stored.open != 0;
            } else if (const auto flag = layout.windowStates.find(stored.name); flag != layout.windowStates.end()) {
                panel->open = flag->second;
            }
        }
    }

    if (ops.getWindowStates) {
        for (const WindowState& row : ops.getWindowStates()) {
            if (row.open == nullptr) {
                continue;
            }
            auto flag = layout.windowStates.find(row.name);
            if (flag == layout.windowStates.end() && !row.imguiId.empty()) {
                flag = layout.windowStates.find(row.imguiId);
            }
            *row.open = flag != layout.windowStates.end() && flag->second;
        }
    }

    std::map<std::string, bool> sections;
    const std::string prefix = kDisplayPrefix;
    for (const auto& [key, open] : layout.sectionStates) {
        if (key.compare(0, prefix.size(), prefix) == 0) {
            sections[key.substr(prefix.size())] = open;
        }
    }
    if (!sections.empty() && ops.setDisplaySectionStates) {
        ops.setDisplaySectionStates(sections);
    }
    if ((layout.blockBytesPerLine == 16 || layout.blockBytesPerLine == 24 || layout.blockBytesPerLine == 32) &&
        ops.setBlockBytesPerLine) {
        ops.setBlockBytesPerLine(layout.blockBytesPerLine);
    }

    fileListPlacements.clear();
    if (layout.imguiLayout.empty()) {
        m_stagedName.clear();
        if (ops.onLayoutApplied) {
            ops.onLayoutApplied(name);
        }
        return true;
    }
    pendingIni = std::move(layout.imguiLayout);
    m_stagedName = name;
    RecordFileListPlacements();
    return true;
}

void WorkspaceLayout::StageIni(std::string text)
{
    pendingIni = std::move(text);
    m_stagedName.clear();
}

void WorkspaceLayout::RecordFileListPlacements()
{
    if (ImGui::GetCurrentContext() == nullptr || !ops.getFileListDocumentIds) {
        return;
    }
    for (unsigned id : ops.getFileListDocumentIds()) {
        const std::string identity = FileListIdentity(id);
        if (docking != nullptr && docking->IsDocked(identity)) {
            fileListPlacements.push_back({id, false, ImVec2(), ImVec2()});
        } else if (const ImGuiWindow* window = FindWindowByIdentity(identity)) {
            fileListPlacements.push_back({id, true, window->Pos, window->Size});
        }
    }
}

void WorkspaceLayout::RestoreFileListPlacements()
{
    if (ops.getFileListDocumentIds) {
        for (unsigned id : ops.getFileListDocumentIds()) {
            const auto placed = std::find_if(fileListPlacements.begin(), fileListPlacements.end(),
                                             [&](const FileListPlacement& p) { return p.documentId == id; });
            if (placed == fileListPlacements.end()) {
                continue;
            }
            const std::string identity = FileListIdentity(id);
            if (placed->floating) {
                if (docking != nullptr) {
                    docking->Leave(identity);
                }
                PlaceWindow(identity, &placed->position, &placed->size);
            } else if (docking != nullptr) {
                docking->Join(identity, PanelDocking::kDocumentsPanelId);
            }
        }
    }
    fileListPlacements.clear();
}

void WorkspaceLayout::FitLoadedWindowsToWindow(std::string_view text) const
{
    // A layout saved on a window of another size (the last run's, a session's) fills this one as it
    // filled that one: each window of its main area keeps its share of the area. The menu bar and
    // the toolbar keep their height, so the area starts where it did and takes the rest of the window.
    const ImVec2 window = ops.getWindowSize ? ops.getWindowSize() : ImVec2(0, 0);
    float x = 0;
    float y = 0;
    float w = 0;
    float h = 0;
    if (!core::FindMainDockSpace(text, x, y, w, h) || window.x <= x || window.y <= y) {
        return;
    }
    const MainAreaFollower::Rect before{ImVec2(x, y), ImVec2(w, h)};
    const MainAreaFollower::Rect after{ImVec2(x, y), ImVec2(window.x - x, window.y - y)};
    // A text already scaled to this window (the other profile's layout) may miss it by a rounded pixel.
    constexpr float kSame = 1.5f;
    if (std::abs(after.size.x - w) < kSame && std::abs(after.size.y - h) < kSame) {
        return;
    }
    Logger::Log(LogLevel::Info, "Layout: fitting a layout saved for a {}x{} main area to {}x{}", std::lround(w),
                std::lround(h), std::lround(after.size.x), std::lround(after.size.y));
    for (const std::string& name : IniWindowNames(text)) {
        ImGuiWindowSettings* settings = ImGui::FindWindowSettings(ImHashStr(name.c_str()));
        if (settings == nullptr || settings->Size.x <= 0 || settings->Size.y <= 0) {
            continue;
        }
        const MainAreaFollower::Rect saved{ImVec2(settings->Pos.x, settings->Pos.y),
                                           ImVec2(settings->Size.x, settings->Size.y)};
        if (const std::optional<MainAreaFollower::Rect> fitted = MainAreaFollower::Scaled(saved, before, after)) {
            settings->Pos = ImVec2ih(static_cast<short>(fitted->pos.x), static_cast<short>(fitted->pos.y));
            settings->Size = ImVec2ih(static_cast<short>(fitted->size.x), static_cast<short>(fitted->size.y));
        }
    }
}

std::vector<std::pair<std::string, uint32_t>> WorkspaceLayout::DockedFileLists() const
{
    std::vector<std::pair<std::string, uint32_t>> docked;
    if (docking == nullptr || !ops.getFileListDocumentIds) {
        return docked;
    }
    for (unsigned id : ops.getFileListDocumentIds()) {
        const std::string identity = FileListIdentity(id);
        if (const uint32_t panel = docking->PanelOf(identity); panel != 0) {
            docked.emplace_back(identity, panel);
        }
    }
    return docked;
}

void WorkspaceLayout::KeepUnnamedFileLists(const std::vector<std::pair<std::string, uint32_t>>& docked,
                                           std::string_view text)
{
    if (docking == nullptr) {
        return;
    }
    // Reading a text replaces every membership, so a file list the text does not name (a document
    // opened after a session that ended with none) would float behind the panel it was shown in.
    for (const auto& [identity, panel] : docked) {
        const bool named = text.find("###" + identity + "]") != std::string_view::npos ||
                           text.find("," + identity + "\n") != std::string_view::npos;
        if (!named && !docking->IsDocked(identity)) {
            docking->Join(identity, panel);
        }
    }
}

void WorkspaceLayout::ApplyPending()
{
    if (!pendingIni.empty()) {
        pendingTableReload = false;
        const std::string text = GlobalTableLayout().ApplyTo(pendingIni);
        pendingIni.clear();
        const std::vector<std::pair<std::string, uint32_t>> docked = DockedFileLists();
        if (ImGui::GetCurrentContext() != nullptr) {
            ImGui::LoadIniSettingsFromMemory(text.c_str(), text.size());
            FitLoadedWindowsToWindow(text);
            ApplyLoadedWindowSettings(text);
        }
        KeepUnnamedFileLists(docked, text);
        RestoreFileListPlacements();
        const std::string applied = std::move(m_stagedName);
        m_stagedName.clear();
        if (!applied.empty() && ops.onLayoutApplied) {
            ops.onLayoutApplied(applied);
        }
        return;
    }
    if (pendingTableReload) {
        pendingTableReload = false;
        const std::string& tables = GlobalTableLayout().text;
        if (!tables.empty() && ImGui::GetCurrentContext() != nullptr) {
            ImGui::LoadIniSettingsFromMemory(tables.c_str(), tables.size());
        }
    }
}

}  // namespace vsl::ui
