#pragma once
// What a file list knows without drawing: its copy of the tree, the selection with its anchor, the
// rows in display order, and the rules that turn clicks, drops, the clipboard and the actions into
// lists of entries. The window (FileListView) draws this state and hands the lists to its callbacks;
// keeping the rules here lets them be checked without a frame.
//
// Keys are the 32-bit entry keys of the rows (header blocks in a disk image); the selection holds them
// as signed ints, so the "[Deleted Files]" folder (all ones) sorts as -1, before every real entry.
//
// The entry clipboard is one for the process, shared by every file list.
//
// UI thread only.

#include "core/disk/DocumentCapabilities.h"
#include "core/disk/FileNode.h"
#include "core/disk/FileTreeChanges.h"
#include "ui/disk/FileListFormat.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace vsl::ui {

inline constexpr const char* kEntryDragPayload = "DOCUMENT_ENTRIES_MOVE";

// The modifier keys held at a click or a drop.
struct SelectionModifiers {
    bool ctrl = false;
    bool shift = false;
    bool super = false;
};

// An entry a dialog acts on, held with what identified it when the dialog opened, so that a tree
// rebuilt in between cannot turn it into another entry.
struct HeldEntry {
    uint32_t parent = 0;
    uint32_t key = 0;
    std::string name;
    bool operator==(const HeldEntry&) const = default;
};

// Entries copied (or cut) in some file list: the document and its top-level keys.
struct EntryClipboard {
    uint32_t sourceDocumentId = 0;
    std::vector<uint32_t> keys;
    // The same entries as they stood when taken (kept in step with keys).
    std::vector<HeldEntry> entries;
    // Cut: the paste moves the entries instead of copying them, once.
    bool cut = false;
};

using MoveList = std::vector<std::tuple<uint32_t, std::string, uint32_t>>;
using EntryPairs = std::vector<std::pair<uint32_t, std::string>>;

class FileListModel {
public:
    // ---- Tree ----
    // Replaces the tree; empties the selection and forgets the anchor.
    void SetRoot(const core::FileNode& root);
    void SetRoot(core::FileNode&& root);
    // Changes the tree in place: new and changed entries take the place the sort `keys` give them
    // among their siblings when `sorted` (else they go last, for a sort to come), and every entry
    // that leaves the tree leaves the selection and the anchor. Gives the keys that left. Costs one
    // pass over the tree plus what changed.
    std::vector<uint32_t> ApplyChanges(const core::FileTreeChanges& changes, const std::vector<FileListSortKey>& keys,
                                       bool sorted);
    const core::FileNode& Root() const { return m_root; }
    // For sorting in place; keys and structure must not change through it.
    core::FileNode& MutableRoot() { return m_root; }

    // The node with that key: the root for the root's key, else the first match of a depth-first,
    // pre-order search of the root's children; null when none.
    const core::FileNode* FindNode(uint32_t key) const;
    static const core::FileNode* FindNodeRecursive(const core::FileNode& node, uint32_t key);
    // Whether a child of node, or a child below it through directory children, has the key; 0 never.
    static bool ContainsBlock(const core::FileNode& node, uint32_t key);
    // The parent key of an entry as the list names parents: 0 for an entry of the root directory,
    // whatever block the volume's root directory has.
    uint32_t ParentKey(const core::FileNode& node) const;
    // Whether the node is the "[Deleted Files]" folder.
    static bool IsDeletedFolder(const core::FileNode& node);
    // Whether the entry still stands in the tree as it was held (same key, parent and name).
    bool StillHolds(const HeldEntry& entry) const;

    // ---- Selection ----
    bool IsSelected(int key) const { return m_selection.count(key) != 0; }
    void Select(int key) { m_selection.insert(key); }
    void Deselect(int key) { m_selection.erase(key); }
    void ClearSelection() { m_selection.clear(); }
    void ToggleSelection(int key);
    // Every visible row between the two keys, both included; nothing when either is not visible.
    void SelectRange(int fromKey, int toKey, bool replace);
    // A click on a row: the modifier rules (Ctrl or Super toggles, Shift selects the range from the
    // anchor, a plain click on a selected row keeps a multiple selection so it can be dragged).
    void HandleItemSelection(int key, bool checkboxToggle, bool suppress, const SelectionModifiers& modifiers);
    // A row's context menu: an unselected row becomes the selection alone.
    void EnsureSelectedForContext(int key);
    const std::set<int>& Selection() const { return m_selection; }
    int Anchor() const { return m_anchor; }
    void SetAnchor(int key) { m_anchor = key; }
    // The rows in display order as the last frame drew them.
    void SetVisibleOrder(std::vector<int> order) { m_visibleOrder = std::move(order); }
    const std::vector<int>& VisibleOrder() const { return m_visibleOrder; }

    // ---- Drag and drop ----
    // The payload: the document id, then the selected keys in selection order (little-endian words).
    std::vector<uint8_t> DragPayload(uint32_t documentId) const;
    // Document id and keys of a payload; nothing for fewer than two words or a ragged size.
    static std::optional<std::pair<uint32_t, std::vector<uint32_t>>> ParsePayload(const void* data, size_t size);
    // "Move" unless the drag hovers, this frame or the one before, the window of another document;
    // there it copies unless Shift is held.
    static const char* DragActionVerb(int32_t hoverDocumentId, int32_t hoverFrame, int32_t frame, uint32_t ownDocument,
                                      bool shift);
    // The moves a drop of keys of this document onto targetKey means. A row target leaves out entries
    // that would go into themselves or below themselves; entries already there are left out always.
    MoveList BuildMoveList(const std::vector<uint32_t>& keys, uint32_t targetKey, bool rowTarget) const;

    // ---- Clipboard ----
    static EntryClipboard& Clipboard();
    // Selected entries that are not deleted and lie below no other such entry, in tree order.
    void CollectTopLevelSelectedSectors(const core::FileNode& node, std::vector<uint32_t>& out) const;
    bool CanCopy() const;
    // Puts the top-level selected entries on the clipboard; nothing changes when there are none.
    bool Copy(uint32_t documentId, bool cut);
    static bool CanPaste() { return !Clipboard().keys.empty(); }

    // ---- Actions ----
    bool CanCreateNewFolder(const core::DocumentCapabilities& caps) const;
    bool CanDelete(const core::DocumentCapabilities& caps) const;
    bool CanRename(const core::DocumentCapabilities& caps) const;
    bool CanScrub(const core::DocumentCapabilities& caps) const;
    bool CanSetPermissions(const core::DocumentCapabilities& caps) const;
    bool CanRestore(const core::DocumentCapabilities& caps) const;
    bool CanExport() const { return !m_selection.empty(); }
    // Whether some selected key (ascending) names an entry that is not deleted.
    bool SelectionHasLiveEntry() const;
    // Whether some selected key names a deleted file.
    bool SelectionHasDeletedFile() const;

    // (parent, name) of every selected node from node down, pre-order, deleted entries included.
    void CollectSelectedNodes(const core::FileNode& node, EntryPairs& out) const;
    // The same, with each entry's key.
    void CollectSelectedEntries(const core::FileNode& node, std::vector<HeldEntry>& out) const;
    // What Scrub acts on: selected entries, and everything in a selected "[Deleted Files]" folder,
    // each once.
    std::vector<HeldEntry> ScrubEntries() const;
    // Copies of the selected entries with their subtrees (the whole root when it is selected).
    std::vector<core::FileNode> ExportNodes() const;
    // The entry Rename would act on: the single selected entry.
    std::optional<HeldEntry> RenameTarget() const;

    static std::string DeleteMessage(const EntryPairs& list);
    static std::string ScrubMessage(const std::vector<HeldEntry>& list);
    // Empty when valid, else the sentence that says why not.
    static std::string ValidateName(const std::string& name);
    // Eight boxes (H, S, P, A, R, W, E, D), ticked as the bits allow; and back.
    static std::vector<bool> PermissionBoxes(uint32_t protection);
    static int PermissionValue(const std::vector<bool>& boxes);

private:
    // The node the entry test judges: the root for its key, else the first found among its children.
    const core::FileNode* JudgedNode(int key) const;

    core::FileNode m_root;
    // The block the root's entries name as their parent (the volume's root block), 0 when none.
    uint32_t m_rootDirectoryKey = 0;
    std::set<int> m_selection;
    int m_anchor = -1;
    std::vector<int> m_visibleOrder;
};

}  // namespace vsl::ui
