#pragma once
// The file browser of one open document: the volume summary, the write-protect toggle, the
// partition choice of a hard-disk image, a toolbar and the sortable tree of the document's files.
//
// The view never touches the disk. Its owner hands it a copy of the file tree (SetRoot), the
// volume summary of the frame (SetFrameState, or the arguments of Draw) and the capabilities, and
// fills the callbacks; every action the user takes leaves through a callback. An empty callback
// leaves its button disabled.
//
// Drawn either as a window of its own (Draw: Begin, DrawContents, End) or as a tab of a panel,
// which calls DrawContents inside its own window; the panel then reports a closed tab through
// m_open, which the owner passes on with TakeCloseRequest.
//
// Selection, drag and drop, the entry clipboard and the context menus live here too; their rules are
// FileListModel's. The list owns its five dialogs (rename, new folder, delete, permissions, scrub:
// modal dialog objects that hand their answer back to it); the owner draws them once a frame for the
// active document's list (DrawDialogs).
//
// A list made for a document observes the document service (Observe): what it shows of the document
// besides the tree (the write protection, what the document lets the user do, the lock of a disk the
// machine has, the partitions of a hard-disk image) it reads from the document itself when the
// service announces the document changed, and follows the protection once a frame.
//
// UI thread only, inside an ImGui frame (construction and the setters need no frame).

#include "core/disk/DemosceneSource.h"
#include "core/disk/DiskInfo.h"
#include "core/disk/DocumentCapabilities.h"
#include "core/disk/FileNode.h"
#include "ui/disk/DownloadStatus.h"
#include "ui/disk/EntryNameDialog.h"
#include "ui/disk/EntryPermissionsDialog.h"
#include "ui/disk/EntryQuestionDialog.h"
#include "ui/disk/FileListFormat.h"
#include "ui/disk/FileListModel.h"
#include "ui/shell/View.h"

#include <imgui.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace vsl::core {
class DiskDocument;
class DocumentService;
struct DocumentNotice;
}  // namespace vsl::core

namespace vsl::ui {

struct PartitionChoice {
    std::string label;
    bool readable = true;  // holds a file system the document can read
};

class FileListView : public View {
public:
    using EntryCallback = std::function<void(uint32_t key, const std::string& name)>;

    // A list of no document (a browser of a tree handed over by its owner).
    FileListView() : FileListView(0) {}
    // The list of one document; it asks to join the panel dockId (0: none) when first drawn.
    explicit FileListView(uint32_t documentId, uint32_t dockId = 0);
    ~FileListView() override;

    // Follows the document from now on: reads it at once and whenever the service announces it
    // changed, and stops listening when its removal is announced. The service outlives the list.
    void Observe(core::DocumentService& documents);
    // Reads what the list shows of the document besides its tree.
    void ShowDocument(const core::DiskDocument& document);
    uint32_t DocumentId() const { return m_documentId; }

    // Window of its own: placement requests, Begin, DrawContents, End, then the close report.
    void Draw(const core::DiskInfo& info, bool unsaved, float scale);
    // The summary, unsaved mark and scale the next DrawContents shows.
    void SetFrameState(const core::DiskInfo& info, bool unsaved, float scale);
    // The body alone, into the current window.
    void DrawContents() override;
    // True once after the window's or the tab's close button was pressed; the tab stays shown
    // until the owner closes the document.
    bool TakeCloseRequest();

    // Replaces the tree (deep copy), sorts it again at the next draw, empties the selection.
    void SetRoot(const core::FileNode& root);
    void SetRoot(core::FileNode&& root);
    // Replaces the tree like SetRoot, but the selection and the opened folders stay on the entries
    // with the same ids in the new tree, whatever keys they have there; entries that are gone drop
    // out. For trees whose keys are given anew at each build (host folders).
    void ReplaceRootKeepingSelection(const core::FileNode& root);
    void ReplaceRootKeepingSelection(core::FileNode&& root);
    // Changes the tree in place (see FileListModel::ApplyChanges) in the order the list shows; the
    // selection and the opened folders stay on the entries that stay.
    void ApplyChanges(const core::FileTreeChanges& changes);
    // Selects the row with that key alone, as a plain click on it does.
    void SelectOnly(uint32_t key)
    {
        m_model.ClearSelection();
        m_model.Select(static_cast<int>(key));
        m_model.SetAnchor(static_cast<int>(key));
    }
    // The selected rows' paths as DescribeRows writes them, one a line, in key order.
    std::string DescribeSelection() const;
    void SetFilename(const std::string& name);
    void SetHighlightedFileHeader(uint32_t header) { m_highlightedHeader = header; }
    uint32_t HighlightedFileHeader() const { return m_highlightedHeader; }
    // A link's row double-clicked: the entry it names is shown (its folders opened, marked as a
    // search hit); a folder is opened, a soft link's file is opened in its viewer. False when the
    // link names nothing in this list.
    bool FollowLink(uint32_t linkKey);
    bool IsFolderOpen(uint32_t key) const { return m_openDirectories.count(key) != 0; }
    // A link's tooltip: what it names, where, and what a double-click does.
    static std::string LinkDescription(const core::FileNode& node);

    const core::FileNode& Root() const { return m_model.Root(); }
    // Changes what the entries say (their data types) without changing the tree: the selection,
    // the open folders and the anchor stay.
    void RetagEntries(const std::function<void(core::FileNode& root)>& retag);
    const std::string& Filename() const { return m_filename; }
    std::string Title() const { return FileListTitle(m_filename, m_documentId); }
    // The rows in the order the last frame listed them (entry keys, top to bottom).
    const std::vector<int>& VisibleOrder() const { return m_model.VisibleOrder(); }
    const std::vector<FileListSortKey>& LastSortSpecs() const { return m_lastSortSpecs; }
    // The order a tree made elsewhere should come in so the list need not sort it: the order the
    // table last sorted by, else the order it starts with (by name, A to Z). A tree handed over in
    // that order is not sorted again.
    std::vector<FileListSortKey> OrderForNewTrees() const;
    static std::vector<FileListSortKey> InitialOrder();
    // Every entry of the tree in the order the list shows it (folders opened or not), one line each:
    // "key<TAB>path<TAB>size<TAB>data type<TAB>flags<TAB>date<TAB>comment", with the cell texts the rows draw and
    // folders ending in "/"; after a "partition:" line naming the chosen partition, if any. For
    // checking from outside what the list holds.
    std::string DescribeRows() const;
    // Changes whenever the rows or their order may have changed (a new tree, a new sort).
    uint64_t RowsGeneration() const { return m_rowsGeneration; }

    // The node with that key (the root for the root's key), depth first; null when none.
    const core::FileNode* FindNode(uint32_t key) const { return m_model.FindNode(key); }
    static const core::FileNode* FindNodeRecursive(const core::FileNode& node, uint32_t key)
    {
        return FileListModel::FindNodeRecursive(node, key);
    }
    // Whether a child of node (through directory children) has the key; node itself does not count.
    static bool ContainsBlock(const core::FileNode& node, uint32_t key)
    {
        return FileListModel::ContainsBlock(node, key);
    }

    // ---- Selection ----
    FileListModel& Model() { return m_model; }
    const FileListModel& Model() const { return m_model; }
    bool IsSelected(int key) const { return m_model.IsSelected(key); }
    void Select(int key) { m_model.Select(key); }
    void Deselect(int key) { m_model.Deselect(key); }
    void ClearSelection() { m_model.ClearSelection(); }
    void ToggleSelection(int key) { m_model.ToggleSelection(key); }
    void SelectRange(int fromKey, int toKey, bool replace) { m_model.SelectRange(fromKey, toKey, replace); }
    // The click rule with ImGui's modifier keys of this frame.
    void HandleItemSelection(int key, bool checkboxToggle, bool suppress);
    void EnsureSelectedForContext(int key) { m_model.EnsureSelectedForContext(key); }
    // "Move" or "Copy": what a drop of the drag under way would do.
    const char* DragActionVerb() const;

    // ---- Questions and actions (the toolbar, the menus and the application's own menu) ----
    bool CanCreateNewFolder() const { return m_model.CanCreateNewFolder(m_capabilities); }
    bool CanDelete() const { return m_model.CanDelete(m_capabilities); }
    bool CanRename() const { return m_model.CanRename(m_capabilities); }
    bool CanScrub() const { return m_model.CanScrub(m_capabilities); }
    bool CanSetPermissions() const { return m_model.CanSetPermissions(m_capabilities); }
    bool CanRestore() const { return m_model.CanRestore(m_capabilities); }
    bool CanExport() const { return m_model.CanExport(); }
    bool CanCopy() const { return m_model.CanCopy(); }
    bool CanCut() const { return m_model.CanCopy() && m_capabilities.canDelete; }
    bool CanPaste() const { return FileListModel::CanPaste(); }
    void TriggerNewFolder() { RequestNewFolder(0); }
    void TriggerRename();
    void TriggerDelete();
    void TriggerScrub();
    void TriggerPermissions();
    void TriggerRestore();
    void TriggerExport();
    void TriggerCopy() { m_model.Copy(m_documentId, false); }
    // Copy whose paste moves the entries (once).
    void TriggerCut();
    void TriggerPaste(uint32_t targetKey);
    // Where a keyboard paste goes: into the one selected folder, beside the one selected file, else
    // the root.
    uint32_t PasteTargetOfSelection() const;
    // Where the toolbar's Import goes, as "Import Files Here" on the selection does: into the one
    // selected folder, beside the one selected file, else (nothing, several, the root, or the deleted
    // entries' folder selected) the root.
    uint32_t ImportTargetOfSelection() const;
    // The five dialogs of this list; once a frame, for the active document's list, after its Draw.
    void DrawDialogs();
    // Whether one of its dialogs is open or about to open.
    bool DialogOpen() const;
    // The title of the dialog the last DrawDialogs showed; empty when none.
    const std::string& ShownDialog() const { return m_shownDialog; }
    // What the dialogs' confirming buttons do, on what the dialog holds; false when nothing was
    // handed on (an invalid name, entries no longer in the tree, no callback).
    bool ConfirmRename() { return m_renameDialog.Confirm(); }
    bool ConfirmNewFolder() { return m_newFolderDialog.Confirm(); }
    bool ConfirmDelete() { return m_deleteDialog.Confirm(); }
    bool ConfirmPermissions() { return m_permissionsDialog.Confirm(); }
    bool ConfirmScrub() { return m_scrubDialog.Confirm(); }
    // The text in the name fields of the rename and new-folder dialogs, as typed (UTF-8).
    void SetTypedName(const std::string& utf8);
    // The permission dialog's boxes (H, S, P, A, R, W, E, D) and the bits they give.
    void SetPermissionBox(int index, bool ticked) { m_permissionsDialog.SetBox(index, ticked); }
    int PermissionValue() const { return m_permissionsDialog.Value(); }

    // ---- Callbacks ----
    void SetOnClose(std::function<void(uint32_t documentId)> callback) { m_onClose = std::move(callback); }
    void SetOnToggleWriteProtect(std::function<void(uint32_t documentId, bool writeProtected)> callback)
    {
        m_onToggleWriteProtect = std::move(callback);
    }
    // "Open File" and a double-click on a file's row: the file opens in the viewer that suits it.
    // Empty: nothing opens.
    void SetOnOpenFile(std::function<void(uint32_t documentId, const core::FileNode& file)> callback)
    {
        m_onOpenFile = std::move(callback);
    }
    // What a double-click on the file's row does.
    void OpenFile(const core::FileNode& file)
    {
        if (m_onOpenFile) m_onOpenFile(m_documentId, file);
    }
    // Tabs beside the file table (an archive's facts, a track map): the hook draws tab items inside
    // the list's tab bar and says whether it has any. Empty: the table alone, with no tab bar.
    void SetExtraTabs(std::function<bool()> hasTabs, std::function<void()> drawTabItems)
    {
        m_hasExtraTabs = std::move(hasTabs);
        m_drawExtraTabs = std::move(drawTabItems);
    }
    // A line above the files naming the disk's problems, with a button that opens the validator on
    // it; an empty text shows nothing.
    void SetDiskNotice(std::string text, std::function<void()> onOpenValidator)
    {
        m_diskNotice = std::move(text);
        m_onOpenValidator = std::move(onOpenValidator);
    }
    const std::string& DiskNotice() const { return m_diskNotice; }
    // The summary's line about the contents (a host folder changed since its session), as last drawn.
    const std::string& ContentNotice() const { return m_info.contentNotice; }
    // A line above the files saying where the document came from is not what it claims (a download
    // that is not the catalogued file); empty shows nothing.
    void SetSourceNotice(std::string text) { m_sourceNotice = std::move(text); }
    const std::string& SourceNotice() const { return m_sourceNotice; }
    // The line above the files of a floppy image cut short (how long it is against a whole floppy);
    // empty for every other document.
    const std::string& ShortImageNotice() const { return m_shortImageNotice; }
    // The line above the files naming what of the document's source could not be read (a DMS
    // track failing its checksum); empty when all of it read.
    const std::string& ImportNotice() const { return m_importNotice; }
    // A line under the toolbar saying what the last finished operation wrote and where (an export's
    // files and folder), shown until the user dismisses it or another report replaces it; empty
    // shows nothing.
    void ShowReport(std::string text) { m_report = std::move(text); }
    const std::string& Report() const { return m_report; }
    // The toolbar's buttons and the report's dismiss button as the last frame drew them, one a line:
    // "<id>\t<x>\t<y>\t<enabled 0/1>" ("Import", "NewFolder", ..., "Export", "DismissReport") with
    // the centre in the main viewport's coordinates; a button cut off by the list's edge at its centre
    // is left out. For checking from outside.
    const std::string& ToolbarButtons() const { return m_toolbarButtons; }
    // Where on the network the document came from: after the volume's name the site, and for a
    // demoscene site the release's number, whose page a click hands to onOpenLink; the line under it
    // names the release and its group and links to the same page. A source of no known kind shows nothing.
    void SetDemosceneSource(core::DemosceneSource source, std::function<void(const std::string&)> onOpenLink)
    {
        m_demosceneSource = std::move(source);
        m_onOpenSourceLink = std::move(onOpenLink);
    }
    const core::DemosceneSource& GetDemosceneSource() const { return m_demosceneSource; }
    // The text after the volume's name: "(source: TOSEC)", "(source: demozoo.org - #3180)"; empty
    // without a known source.
    std::string DemosceneSourceLine() const;
    // "Release: Enigma by Phenomena" for a demoscene release; empty otherwise.
    std::string DemosceneReleaseLine() const;
    // A line above the files while a copy into (or out of) the folder runs in the background, such
    // as "Copying 2 of 5: Readme.txt"; empty shows nothing.
    void SetProgressLine(std::string text) { m_progressLine = std::move(text); }
    const std::string& ProgressLine() const { return m_progressLine; }
    // Why the document is read-only when the user did not ask for it (a folder a session restored):
    // a line above the files, and the tooltip of every button it greys out. Empty shows nothing.
    void SetReadOnlyReason(std::string text) { m_readOnlyReason = std::move(text); }
    const std::string& ReadOnlyReason() const { return m_readOnlyReason; }
    // The banner of a download under way or failed (the list shows it alone), or of a missing folder
    // (above the last listing); empty shows none. Its "Cancel" and "Close" close the document
    // (onClose), "Retry" hands the document to onRetry and "Locate..." to onLocate.
    void SetDownloadStatus(std::optional<DownloadStatus> status) { m_downloadStatus = std::move(status); }
    const std::optional<DownloadStatus>& GetDownloadStatus() const { return m_downloadStatus; }
    void SetOnDownloadRetry(std::function<void(uint32_t documentId)> callback) { m_onRetry = std::move(callback); }
    void SetOnLocate(std::function<void(uint32_t documentId)> callback) { m_onLocate = std::move(callback); }
    // The banner's buttons as the last frame drew them, one a line: "<label>\t<x>\t<y>" with the
    // centre in the main viewport's coordinates; empty without a banner. For checking from outside.
    const std::string& BannerButtons() const { return m_bannerButtons; }
    // Importing into a folder (0 = the root).
    void SetOnImportFile(std::function<void(uint32_t folder)> callback) { m_onImportFile = std::move(callback); }
    // A row double-clicked (files and folders): its key.
    void SetOnFileDoubleClicked(std::function<void(uint32_t)> callback) { m_onFileDoubleClicked = std::move(callback); }
    // The viewers of a group; empty ones fall back to the open-file callback.
    void SetOnViewImage(EntryCallback callback) { m_onViewImage = std::move(callback); }
    void SetOnListenAudio(EntryCallback callback) { m_onListenAudio = std::move(callback); }
    void SetOnViewHunks(EntryCallback callback) { m_onViewHunks = std::move(callback); }
    void SetOnRunFile(EntryCallback callback) { m_onRunFile = std::move(callback); }
    void SetOnSaveFile(EntryCallback callback) { m_onSaveFile = std::move(callback); }
    // parent, entry, old name, new name
    void SetOnRenameFile(std::function<void(uint32_t, uint32_t, const std::string&, const std::string&)> callback)
    {
        m_onRenameFile = std::move(callback);
    }
    void SetOnCreateDir(std::function<void(uint32_t, const std::string&)> callback)
    {
        m_onCreateDir = std::move(callback);
    }
    // (parent, name) of each entry
    void SetOnDeleteFiles(std::function<void(const EntryPairs&)> callback) { m_onDeleteFiles = std::move(callback); }
    void SetOnSetPermissions(std::function<void(const std::vector<uint32_t>&, int)> callback)
    {
        m_onSetPermissions = std::move(callback);
    }
    // (entry, name) of each entry
    void SetOnScrubFiles(std::function<void(const EntryPairs&)> callback) { m_onScrubFiles = std::move(callback); }
    // Used for a drop within the list only while no list callback is set; its result is not used.
    void SetOnMoveFile(std::function<bool(uint32_t, const std::string&, uint32_t)> callback)
    {
        m_onMoveFile = std::move(callback);
    }
    // (source folder, name, target folder) of each entry dropped within the list
    void SetOnMoveFiles(std::function<void(const MoveList&)> callback) { m_onMoveFiles = std::move(callback); }
    void SetOnExportFiles(std::function<void(const std::vector<core::FileNode>&)> callback)
    {
        m_onExportFiles = std::move(callback);
    }
    // source document, keys, target folder, copy (false: move)
    void SetOnCrossDocumentDrop(std::function<void(uint32_t, const std::vector<uint32_t>&, uint32_t, bool)> callback)
    {
        m_onCrossDocumentDrop = std::move(callback);
    }
    // Once per selected key; the result is not used.
    void SetOnRestoreFile(std::function<bool(uint32_t)> callback) { m_onRestoreFile = std::move(callback); }
    // source document, keys, target folder
    void SetOnPasteFiles(std::function<void(uint32_t, const std::vector<uint32_t>&, uint32_t)> callback)
    {
        m_onPasteFiles = std::move(callback);
    }

    // A partition chosen in the selector (-1: the whole image).
    void SetOnPartitionSelected(std::function<void(uint32_t documentId, int partition)> callback)
    {
        m_onPartitionSelected = std::move(callback);
    }

    // ---- Placement (each request is used up by the next draw) ----
    // Joins the panel dockId; always: even when the window already exists (a session's placement).
    void RequestDock(uint32_t dockId, bool always)
    {
        m_requestedDockId = dockId;
        m_dockAlways = always;
    }
    // Floats the window at that place and size, out of any panel.
    void RequestFloat(ImVec2 position, ImVec2 size)
    {
        m_undockRequested = true;
        m_requestedPos = position;
        m_requestedSize = size;
    }
    // Brings the list to the front (its panel's tab selected) on its next draw.
    void RequestFocus() { m_focusRequested = true; }
    // The focus request, used up: for an owner that shows the list as a panel's tab.
    bool TakeFocusRequest() { return std::exchange(m_focusRequested, false); }

    // ---- What the list shows of its document ----
    const core::DocumentCapabilities& Capabilities() const { return m_capabilities; }
    // Tests and browsers without a document set what the list offers directly.
    void SetCapabilities(const core::DocumentCapabilities& capabilities) { m_capabilities = capabilities; }
    bool IsWriteProtected() const { return m_writeProtected; }
    void SetWriteProtected(bool writeProtected) { m_writeProtected = writeProtected; }
    // Why the protection cannot be switched off now (the machine has the disk); empty when it can.
    const std::string& WriteProtectLockReason() const { return m_writeProtectLockReason; }
    const std::vector<PartitionChoice>& PartitionChoices() const { return m_partitionChoices; }
    // The partition shown: -1 the whole image, 0 and up a partition.
    int CurrentPartition() const { return m_currentPartition; }

    // ---- Outputs of the last frame ----
    // True while its window or a child of it has the keyboard focus.
    bool IsFocused() const { return m_focused; }
    // Where the window was drawn last; GeometryKnown is false until it has been drawn once.
    ImVec2 LastPosition() const { return m_lastPos; }
    ImVec2 LastSize() const { return m_lastSize; }
    uint32_t LastDockId() const { return m_lastDockId; }
    bool GeometryKnown() const { return m_geometryKnown; }

private:
    void OnDocumentNotice(const core::DocumentNotice& notice);
    void StopObserving();

    void DrawWriteProtectButton();
    void DrawPartitionSelector();
    void DrawVolumeHeader();
    void DrawDemosceneSource();
    void DrawDownloadBanner();
    bool BannerButton(const char* label);
    void DrawToolbar();
    // The report line under the toolbar, with its dismiss button.
    void DrawReport();
    // Adds the item just drawn to ToolbarButtons().
    void NoteToolbarButton(const char* name, bool enabled);
    // The write protection, partition, header and notices, then the table.
    void DrawDiskInfo();
    // The source line of a download or a located folder: the label, then the link or the text.
    void DrawDownloadSource(const DownloadStatus& status, const char* label);
    void DrawFileRegion();
    void DrawTable();
    void ApplySort();
    // The rows to draw: a depth-first walk through the open directories.
    struct Row {
        const core::FileNode* node = nullptr;
        int depth = 0;
    };
    void CollectRows(const core::FileNode& node, int depth, bool changed, std::vector<Row>& rows);
    void DrawRow(const Row& row, bool changed);
    void DrawDragDropSource(const core::FileNode& node);
    void DrawDropTarget(uint32_t targetKey, bool rowTarget);
    void AcceptDrop(uint32_t targetKey, bool rowTarget);
    void DrawFileContextMenu(const core::FileNode& node);
    void DrawDirectoryContextMenu(const core::FileNode& node);
    void DrawBackgroundContextMenu();
    void DrawViewerItems(const core::FileNode& node);
    void HandleShortcuts();
    // Actions chosen while rows are drawn run after the table: a callback may replace the tree the
    // rows point into.
    void Defer(std::function<void()> action) { m_deferred.push_back(std::move(action)); }
    void RunDeferred();
    void RequestNewFolder(uint32_t parent);
    void RequestRename(const HeldEntry& entry);
    // What the dialogs' confirmations do with the entries the list holds for them.
    // A name of this list's document as the interface draws it: an image's ISO 8859-1 names in
    // UTF-8; a host folder's names are UTF-8 already.
    std::string Shown(const std::string& name) const;
    // A name the dialogs give (ISO 8859-1) as this list's document stores names.
    std::string Stored(const std::string& amigaName) const;
    bool RenameHeld(const std::string& name);
    bool CreateFolderHeld(const std::string& name);
    bool DeleteHeld();
    bool SetPermissionsHeld(int protection);
    bool ScrubHeld();
    // A clipboard that names this document keeps only entries that still stand in the new tree.
    void PruneClipboard();

    uint32_t m_documentId = 0;
    core::DocumentService* m_documents = nullptr;
    int m_observer = 0;
    uint32_t m_requestedDockId = 0;
    bool m_dockAlways = false;
    bool m_undockRequested = false;
    bool m_placementPending = false;
    ImVec2 m_requestedPos{0, 0};
    ImVec2 m_requestedSize{0, 0};
    bool m_focusRequested = false;
    core::DocumentCapabilities m_capabilities;
    bool m_writeProtected = true;
    std::string m_writeProtectLockReason;
    std::vector<PartitionChoice> m_partitionChoices;
    int m_currentPartition = -1;
    std::function<void(uint32_t documentId, int partition)> m_onPartitionSelected;
    bool m_focused = false;
    ImVec2 m_lastPos{0, 0};
    ImVec2 m_lastSize{0, 0};
    uint32_t m_lastDockId = 0;
    bool m_geometryKnown = false;

    FileListModel m_model;
    std::string m_filename;
    core::DiskInfo m_info;
    bool m_unsaved = false;
    float m_scale = 1.0f;
    bool m_closeRequested = false;

    std::set<uint32_t> m_openDirectories;
    uint32_t m_highlightedHeader = 0;
    uint32_t m_lastHighlightedHeader = 0;
    bool m_sortDirty = true;
    uint64_t m_rowsGeneration = 0;
    std::vector<FileListSortKey> m_lastSortSpecs;
    std::vector<Row> m_rows;

    std::function<void(uint32_t)> m_onClose;
    std::function<void(uint32_t, bool)> m_onToggleWriteProtect;
    std::function<void(uint32_t)> m_onImportFile;
    std::function<void(uint32_t, const core::FileNode&)> m_onOpenFile;
    std::function<void(uint32_t)> m_onFileDoubleClicked;
    EntryCallback m_onViewImage;
    EntryCallback m_onListenAudio;
    EntryCallback m_onViewHunks;
    EntryCallback m_onRunFile;
    EntryCallback m_onSaveFile;
    std::function<void(uint32_t, uint32_t, const std::string&, const std::string&)> m_onRenameFile;
    std::function<void(uint32_t, const std::string&)> m_onCreateDir;
    std::function<void(const EntryPairs&)> m_onDeleteFiles;
    std::function<void(const std::vector<uint32_t>&, int)> m_onSetPermissions;
    std::function<void(const EntryPairs&)> m_onScrubFiles;
    std::function<bool(uint32_t, const std::string&, uint32_t)> m_onMoveFile;
    std::function<void(const MoveList&)> m_onMoveFiles;
    std::function<void(const std::vector<core::FileNode>&)> m_onExportFiles;
    std::function<void(uint32_t, const std::vector<uint32_t>&, uint32_t, bool)> m_onCrossDocumentDrop;
    std::function<bool(uint32_t)> m_onRestoreFile;
    std::function<void(uint32_t, const std::vector<uint32_t>&, uint32_t)> m_onPasteFiles;

    // Drag state shared by every file list: the document whose window an entry drag hovers and the
    // frame it was seen in.
    static int32_t s_dragHoverDocId;
    static int32_t s_dragHoverFrame;
    bool m_dropHoverActive = false;

    // Dialogs. Entries are held with their parent and name, and acted on only while they still stand.
    HeldEntry m_renameEntry;
    uint32_t m_newFolderParent = 0;
    std::vector<HeldEntry> m_deleteList;
    std::vector<HeldEntry> m_permissionTargets;
    std::vector<HeldEntry> m_scrubList;
    EntryNameDialog m_renameDialog;
    EntryNameDialog m_newFolderDialog;
    EntryQuestionDialog m_deleteDialog;
    EntryPermissionsDialog m_permissionsDialog;
    EntryQuestionDialog m_scrubDialog;
    std::string m_shownDialog;
    std::vector<std::function<void()>> m_deferred;
    std::function<bool()> m_hasExtraTabs;
    std::function<void()> m_drawExtraTabs;
    std::string m_diskNotice;
    std::string m_sourceNotice;
    std::string m_shortImageNotice;
    std::string m_importNotice;
    std::string m_report;
    std::string m_toolbarButtons;
    core::DemosceneSource m_demosceneSource;
    std::function<void(const std::string&)> m_onOpenSourceLink;
    std::string m_progressLine;
    std::string m_readOnlyReason;
    std::optional<DownloadStatus> m_downloadStatus;
    std::function<void(uint32_t)> m_onRetry;
    std::function<void(uint32_t)> m_onLocate;
    std::string m_bannerButtons;
    bool m_followedThisFrame = false;
    // The sentence a greyed changing button adds to its tooltip.
    std::string WriteProtectedReason() const;
    std::function<void()> m_onOpenValidator;
};

}  // namespace vsl::ui
