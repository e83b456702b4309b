#pragma once
// The bridge between stored workspaces and the live interface. Save captures which windows and
// panels are open, the panel memberships, the window rectangles (ImGui's settings text with the
// main area line, without table sections) and a few view settings into the named workspace's
// layout for the live screen profile. Load applies a stored layout; when the live profile has
// none it takes the other profile's and scales it to the window. ImGui settings can only be
// replaced between frames, so Load stages the text and ApplyPending, called by the host loop
// before the next frame, loads it, moves the existing windows and reports the layout applied.
//
// There is no dock tree to settle: a layout counts as in force as soon as ApplyPending has run.
// UI thread only.

#include "core/settings/ScreenProfile.h"
#include "core/settings/WorkspaceManager.h"
#include "ui/shell/WindowState.h"

#include <imgui.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vsl::ui {

class PanelDocking;
class PanelManager;
class PanelView;

// What the application answers; every callback may be empty.
struct WorkspaceLayoutOps {
    std::function<std::vector<WindowState>()> getWindowStates;
    // The ids of the open documents; each has a file list with the identity "FileListView_<id>".
    std::function<std::vector<unsigned>()> getFileListDocumentIds;
    // The main window's size; (0, 0) while there is none.
    std::function<ImVec2()> getWindowSize;
    std::function<int()> getBlockBytesPerLine;
    std::function<void(int)> setBlockBytesPerLine;
    // The Display window's foldable sections by name.
    std::function<std::map<std::string, bool>()> getDisplaySectionStates;
    std::function<void(const std::map<std::string, bool>&)> setDisplaySectionStates;
    // Called once the named workspace's layout is in force (after ApplyPending, or at Load when
    // the layout has no window text).
    std::function<void(const std::string&)> onLayoutApplied;
};

class WorkspaceLayout {
public:
    struct FileListPlacement {
        unsigned documentId = 0;
        bool floating = true;
        ImVec2 position;
        ImVec2 size;
    };

    void Init(core::WorkspaceManager* workspaceManager, PanelManager* panels, PanelView* documents,
              PanelDocking* panelDocking, WorkspaceLayoutOps layoutOps);

    void Save(const std::string& name);
    // False when there is no such workspace or it has no layout for either profile.
    bool Load(const std::string& name);
    // Stages a settings text of someone else's (a restored session); no workspace is reported.
    void StageIni(std::string text);
    void ApplyPending();

    // The layout of a workspace for the live profile, or the other profile's scaled to a window of
    // the given size (unscaled when the text has no main area or the size is 0). scaled tells
    // which happened. False when the workspace has no layout at all.
    bool LayoutFor(const core::WorkspaceManager::Workspace& workspace, ImVec2 windowSize,
                   core::WorkspaceManager::Layout& layout, bool& scaled) const;
    // Whether loading the workspace would scale the other profile's layout.
    bool IsScaled(const std::string& name) const;

    // Nothing settles any more; kept for callers that ask.
    bool IsSettling() const { return false; }

    core::WorkspaceManager* workspaces = nullptr;
    PanelManager* panelManager = nullptr;
    PanelView* documentsPanel = nullptr;
    PanelDocking* docking = nullptr;
    WorkspaceLayoutOps ops;
    core::ScreenProfile screenProfile = core::ScreenProfile::Hires;
    std::string pendingIni;
    bool pendingTableReload = false;
    std::vector<FileListPlacement> fileListPlacements;

private:
    void RecordFileListPlacements();
    void RestoreFileListPlacements();
    // The window rectangles the text just loaded, moved from its main area to this window's.
    void FitLoadedWindowsToWindow(std::string_view text) const;
    // The open documents' file lists that are a panel's members, with their panels.
    std::vector<std::pair<std::string, uint32_t>> DockedFileLists() const;
    // Puts back those of docked that the text just loaded names nowhere.
    void KeepUnnamedFileLists(const std::vector<std::pair<std::string, uint32_t>>& docked, std::string_view text);

    std::string m_stagedName;  // the workspace whose text is staged; empty for other texts
};

// The identity of a document's file-list window.
std::string FileListIdentity(unsigned documentId);

}  // namespace vsl::ui
