#pragma once
// The Edit menu's view of the active file list: what can be done now and how to do it. An empty
// callback draws its row disabled.

#include <functional>

namespace vsl::ui {

struct EditMenuState {
    bool canNewFolder = false;
    bool canDelete = false;  // also the Del key
    bool canScrub = false;
    bool canRename = false;  // also F2
    bool canPermissions = false;
    bool canRestore = false;
    bool canExport = false;

    std::function<void()> onNewFolder;    // "New Folder"
    std::function<void()> onDelete;       // "Delete", Del
    std::function<void()> onScrub;        // "Scrub"
    std::function<void()> onRename;       // "Rename", F2
    std::function<void()> onPermissions;  // "Permissions"
    std::function<void()> onRestore;      // "Restore"
    std::function<void()> onExport;       // "Export..."
};

}  // namespace vsl::ui
