#pragma once
// Where a new document's file list goes so that it joins the existing ones: the panel an existing
// file list belongs to, or the position and size of a floating one. Taken from the panel
// memberships and the live windows when there are any, else from ImGui's settings text.

#include <string_view>

namespace vsl::ui {

class PanelDocking;

struct FileListPlacementResult {
    unsigned dockId = 0;  // panel id; 0 when none
    float posX = 0;
    float posY = 0;
    float sizeX = 0;
    float sizeY = 0;
    bool hasRect = false;
};

// A window name of a file list: it contains "###FileListView_" (or begins with the identity
// "FileListView_"), or it is "File Browser".
bool IsFileListWindowName(std::string_view name);

// The four numbers of result are left as they come in until values are found for them.
void GetDefaultFileListViewPlacement(const PanelDocking* docking, FileListPlacementResult& result);

// The settings-text part alone: [Window] sections of file lists, their DockId, Pos and Size lines.
void PlacementFromIniText(std::string_view ini, FileListPlacementResult& result);

}  // namespace vsl::ui
