#pragma once
// The "Boot Block Viewer" window: one boot block (blocks 0 and 1) as read-only hex with its decoded
// header fields and what the boot-block database knows of it. The source is chosen on the left: the
// current disk, or a boot block of the user's library (searchable, filtered by class, Kickstart and
// machine). A toolbar adds the disk's boot block to the library, installs a library boot block onto
// the disk, and renames or deletes library entries, each through a modal dialog.
//
// What it shows and does lives in BootBlockBrowser (tested without drawing); this class draws it and
// keeps the dialogs' state. The application owns one, fills browser's callbacks and feeds it the
// active document's boot block. UI thread only.

#include "ui/bootblock/BootBlockBrowser.h"
#include "ui/bootblock/BootBlockPreviewPane.h"
#include "ui/disk/BlockEditorBase.h"

#include <cstdint>
#include <functional>
#include <string>

namespace vsl::ui {

class BootBlockView : public BlockEditorBase {
public:
    static constexpr const char* kTitle = "\xef\x80\x91 Boot Block Viewer###Boot Block Viewer";  // U+F011
    static constexpr float kMinLeftW = 120.0f;

    BootBlockView();

    void Open() { open = true; }
    void Close() { open = false; }
    bool IsOpen() const { return open; }
    bool* OpenFlag() { return &open; }

    // The active document's blocks and identification (empty ones without a document).
    void SetData(const std::vector<uint8_t>& block0, const std::vector<uint8_t>& block1);
    void SetBootBlockInfo(const core::BootBlockInfo& info);
    void SetOnNavigate(std::function<void(uint32_t)> fn) { browser.onNavigate = std::move(fn); }
    void SelectCurrentDisk();
    void SelectLibraryEntry(const std::string& name);

    void Draw() override;
    void DrawFilters();
    void DrawSourceList();
    void DrawStructureDetails();
    void DrawBrainfileInfo();
    void DrawRootblockLink(uint32_t block);
    void DrawLibraryToolbar();
    void DrawLibraryAddDialog();
    void DrawRenameDialog();
    void DrawDeleteConfirm();
    void DrawInstallConfirm();
    // The Preview tab: the boot block running on a machine of its own.
    void DrawPreviewTab();
    void HandlePreviewInput();
    void ReleasePreviewMouse() { preview.ReleasePreviewMouse(); }
    // Whether the Preview tab was drawn this frame, and whether it had the focus.
    bool PreviewTabShown() const { return tabShown; }
    bool PreviewFocused() const { return previewFocused; }

    // Dialog entry points, as the toolbar and the list's menu use them.
    void BeginAddToLibrary();
    void BeginRename(const std::string& name);
    void BeginDelete(const std::string& name);
    void BeginInstall();
    bool IsAddDialogOpen() const { return addDialogOpen; }
    bool IsInstallConfirmOpen() const { return installConfirmOpen; }

    BootBlockBrowser browser;
    BootBlockPreviewPane preview;

private:
    // Re-shows the browser's bytes in the hex view after the source changed.
    void SyncHex();
    static bool AddressHook(ImGuiHexEditorState* state, int offset, char* buffer, int size);

    bool open = false;
    float sourceListWidth = 220.0f;
    char searchBuffer[128] = {};
    bool addDialogOpen = false, addPopupRequested = false;
    char addName[128] = {};
    bool renameDialogOpen = false, renamePopupRequested = false;
    std::string renameSource;
    char renameName[128] = {};
    bool deleteConfirmOpen = false, deletePopupRequested = false;
    std::string deleteTarget;
    bool installConfirmOpen = false, installPopupRequested = false;
    bool tabShown = false;
    bool previewFocused = false;
};

}  // namespace vsl::ui
