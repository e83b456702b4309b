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
// UI thread only, inside an ImGui frame (construction and the setters need no frame).

#include "core/disk/DiskInfo.h"
#include "core/disk/DocumentCapabilities.h"
#include "core/disk/FileNode.h"
#include "ui/disk/FileListFormat.h"

#include <imgui.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace vsl::ui {

struct PartitionChoice {
    std::string label;
    bool readable = true;  // holds a file system the document can read
};

class FileListView {
public:
    FileListView() = default;
    FileListView(const FileListView&) = delete;
    FileListView& operator=(const FileListView&) = delete;

    // Window of its own: placement requests, Begin, DrawContents, End, then the close report.
    void Draw(const core::DiskInfo& info, bool unsaved, float scale);
    // The summary, unsaved mark and scale the next DrawContents shows.
    void SetFrameState(const core::DiskInfo& info, bool unsaved, float scale);
    // The body alone, into the current window.
    void DrawContents();
    // True once after the window's or the tab's close button was pressed; the tab stays shown
    // until the owner closes the document.
    bool TakeCloseRequest();

    // Replaces the tree (deep copy), sorts it again at the next draw, empties the selection.
    void SetRoot(const core::FileNode& root);
    // Replaces the tree like SetRoot, but the selection and the opened folders stay on the entries
    // with the same ids in the new tree, whatever keys they have there; entries that are gone drop
    // out. For trees whose keys are given anew at each build (host folders).
    void ReplaceRootKeepingSelection(const core::FileNode& root);
    // Selects the row with that key alone, as a plain click on it does.
    void SelectOnly(uint32_t key)
    {
        m_selection = {static_cast<int>(key)};
        m_anchor = static_cast<int>(key);
    }
    // The selected rows' paths as DescribeRows writes them, one a line, in key order.
    std::string DescribeSelection() const;
    void SetFilename(const std::string& name) { m_filename = name; }
    void SetHighlightedFileHeader(uint32_t header) { m_highlightedHeader = header; }

    const core::FileNode& Root() const { return m_root; }
    const std::string& Filename() const { return m_filename; }
    std::string Title() const { return FileListTitle(m_filename, m_documentId); }
    std::string Identity() const;
    // The rows in the order the last frame listed them (entry keys, top to bottom).
    const std::vector<int>& VisibleOrder() const { return m_visibleOrder; }
    const std::vector<FileListSortKey>& LastSortSpecs() const { return m_lastSortSpecs; }
    // Every entry of the tree in the order the list shows it (folders opened or not), one line each:
    // "key<TAB>path<TAB>size<TAB>data type<TAB>flags<TAB>date<TAB>comment", with the cell texts the rows draw and
    // folders ending in "/"; after a "partition:" line naming the chosen partition, if any. For
    // checking from outside what the list holds.
    std::string DescribeRows() const;
    // Changes whenever the rows or their order may have changed (a new tree, a new sort).
    uint64_t RowsGeneration() const { return m_rowsGeneration; }

    // The node with that key (the root for the root's key), depth first; null when none.
    const core::FileNode* FindNode(uint32_t key) const;
    static const core::FileNode* FindNodeRecursive(const core::FileNode& node, uint32_t key);
    // Whether a child of node (through directory children) has the key; node itself does not count.
    static bool ContainsBlock(const core::FileNode& node, uint32_t key);

    // Callbacks.
    void SetOnClose(std::function<void(uint32_t documentId)> callback) { m_onClose = std::move(callback); }
    void SetOnToggleWriteProtect(std::function<void(uint32_t documentId, bool writeProtected)> callback)
    {
        m_onToggleWriteProtect = std::move(callback);
    }
    // A file's row double-clicked: the file opens in the viewer that suits it. Empty: nothing opens.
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
    // Importing into a folder (0 = the root).
    void SetOnImportFile(std::function<void(uint32_t folder)> callback) { m_onImportFile = std::move(callback); }

    // What the owner sets directly.
    uint32_t m_documentId = 0;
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
    // The panel's tab (or the window's close button) clears it; see TakeCloseRequest.
    bool m_open = true;

    // Outputs of the last frame.
    bool m_focused = false;
    ImVec2 m_lastPos{0, 0};
    ImVec2 m_lastSize{0, 0};
    uint32_t m_lastDockId = 0;
    bool m_geometryKnown = false;

private:
    void DrawWriteProtectButton();
    void DrawPartitionSelector();
    void DrawVolumeHeader();
    void DrawToolbar();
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

    core::FileNode m_root;
    std::string m_filename;
    core::DiskInfo m_info;
    bool m_unsaved = false;
    float m_scale = 1.0f;
    bool m_closeRequested = false;

    std::set<int> m_selection;
    int m_anchor = -1;
    std::vector<int> m_visibleOrder;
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
    std::function<bool()> m_hasExtraTabs;
    std::function<void()> m_drawExtraTabs;
};

}  // namespace vsl::ui
