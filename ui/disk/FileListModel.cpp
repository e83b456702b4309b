#include "ui/disk/FileListModel.h"

#include "ui/disk/FileListFormat.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace vsl::ui {

namespace {

constexpr size_t kMaxNameBytes = 30;

bool IsSelectedKey(const std::set<int>& selection, uint32_t key)
{
    return selection.count(static_cast<int>(key)) != 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Tree

void FileListModel::SetRoot(const core::FileNode& root)
{
    SetRoot(core::FileNode(root));
}

void FileListModel::SetRoot(core::FileNode&& root)
{
    m_root = std::move(root);
    m_selection.clear();
    m_anchor = -1;
    m_rootDirectoryKey = 0;
    for (const core::FileNode& child : m_root.children) {
        if (IsDeletedFolder(child) || child.isDeleted) continue;
        m_rootDirectoryKey = static_cast<uint32_t>(child.parentBlock);
        break;
    }
}

namespace {

struct ChangeIndex {
    std::unordered_set<uint32_t> removed;
    std::unordered_map<uint32_t, const core::FileNode*> changed;
    std::unordered_map<uint32_t, std::vector<const core::FileNode*>> added;  // by parent key
    // The keys of new entries: what lies below one comes with its subtree, never on its own.
    std::unordered_set<uint32_t> fresh;
    const std::vector<FileListSortKey>* keys = nullptr;
    bool sorted = false;
};

void CollectKeys(const core::FileNode& node, std::vector<uint32_t>& out)
{
    out.push_back(node.headerBlock);
    for (const core::FileNode& child : node.children) CollectKeys(child, out);
}

// Puts `incoming` among the sorted `siblings`, leaving out the siblings at the indices `leaving`
// (ascending), with one move of each node: a folder of many thousand entries is moved once, however
// many entries come and go. The places are found by binary search in the siblings as they stand.
void Rebuild(std::vector<core::FileNode>& siblings, const std::vector<size_t>& leaving,
             std::vector<core::FileNode>&& incoming, const ChangeIndex& index)
{
    if (leaving.empty() && incoming.empty()) return;
    const auto before = [&](const core::FileNode& a, const core::FileNode& b) {
        return FileListRowBefore(a, b, *index.keys);
    };
    std::vector<size_t> places(incoming.size(), siblings.size());
    if (index.sorted) {
        std::sort(incoming.begin(), incoming.end(), before);
        for (size_t j = 0; j < incoming.size(); ++j)
            places[j] = static_cast<size_t>(std::upper_bound(siblings.begin(), siblings.end(), incoming[j], before) -
                                            siblings.begin());
    }
    std::vector<core::FileNode> result;
    result.reserve(siblings.size() - leaving.size() + incoming.size());
    size_t gone = 0;
    size_t next = 0;
    for (size_t i = 0; i <= siblings.size(); ++i) {
        while (next < incoming.size() && places[next] == i) result.push_back(std::move(incoming[next++]));
        if (i == siblings.size()) break;
        if (gone < leaving.size() && leaving[gone] == i) {
            ++gone;
            continue;
        }
        result.push_back(std::move(siblings[i]));
    }
    siblings = std::move(result);
}

// A new entry with the new entries below it, each folder's contents in order.
core::FileNode Subtree(const core::FileNode& node, const ChangeIndex& index)
{
    core::FileNode copy = node;
    const auto inside = index.added.find(node.headerBlock);
    if (inside != index.added.end()) {
        std::vector<core::FileNode> incoming;
        for (const core::FileNode* child : inside->second) incoming.push_back(Subtree(*child, index));
        Rebuild(copy.children, {}, std::move(incoming), index);
    }
    return copy;
}

void ApplyToFolder(core::FileNode& folder, const ChangeIndex& index, std::vector<uint32_t>& gone)
{
    std::vector<core::FileNode>& children = folder.children;
    std::vector<core::FileNode> incoming;
    std::vector<size_t> leaving;
    if (!index.removed.empty() || !index.changed.empty()) {
        for (size_t i = 0; i < children.size(); ++i) {
            core::FileNode& child = children[i];
            if (index.removed.count(child.headerBlock) != 0) {
                CollectKeys(child, gone);
                leaving.push_back(i);
            } else if (const auto found = index.changed.find(child.headerBlock); found != index.changed.end()) {
                // New fields, same contents; it may belong elsewhere in the order now.
                core::FileNode updated = *found->second;
                updated.children = std::move(child.children);
                incoming.push_back(std::move(updated));
                leaving.push_back(i);
            }
        }
    }
    if (const auto added = index.added.find(folder.headerBlock);
        added != index.added.end() && index.fresh.count(folder.headerBlock) == 0)
        for (const core::FileNode* node : added->second) incoming.push_back(Subtree(*node, index));
    Rebuild(children, leaving, std::move(incoming), index);
    for (core::FileNode& child : children)
        if (child.isDirectory) ApplyToFolder(child, index, gone);
}

}  // namespace

std::vector<uint32_t> FileListModel::ApplyChanges(const core::FileTreeChanges& changes,
                                                  const std::vector<FileListSortKey>& keys, bool sorted)
{
    std::vector<uint32_t> gone;
    if (changes.Empty()) return gone;
    ChangeIndex index;
    index.keys = &keys;
    index.sorted = sorted;
    index.removed.insert(changes.removed.begin(), changes.removed.end());
    for (const core::FileNode& node : changes.changed) index.changed.emplace(node.headerBlock, &node);
    for (const core::FileTreeChanges::Added& added : changes.added) index.added[added.parent].push_back(&added.node);
    for (const core::FileTreeChanges::Added& added : changes.added) index.fresh.insert(added.node.headerBlock);
    ApplyToFolder(m_root, index, gone);
    for (const uint32_t key : gone) {
        m_selection.erase(static_cast<int>(key));
        if (m_anchor == static_cast<int>(key)) m_anchor = -1;
    }
    return gone;
}

const core::FileNode* FileListModel::FindNode(uint32_t key) const
{
    if (m_root.headerBlock == key) return &m_root;
    for (const core::FileNode& child : m_root.children) {
        if (const core::FileNode* found = FindNodeRecursive(child, key)) return found;
    }
    return nullptr;
}

const core::FileNode* FileListModel::FindNodeRecursive(const core::FileNode& node, uint32_t key)
{
    if (node.headerBlock == key) return &node;
    for (const core::FileNode& child : node.children) {
        if (const core::FileNode* found = FindNodeRecursive(child, key)) return found;
    }
    return nullptr;
}

bool FileListModel::ContainsBlock(const core::FileNode& node, uint32_t key)
{
    if (key == 0) return false;
    for (const core::FileNode& child : node.children) {
        if (child.headerBlock == key) return true;
        if (child.isDirectory && ContainsBlock(child, key)) return true;
    }
    return false;
}

uint32_t FileListModel::ParentKey(const core::FileNode& node) const
{
    const auto parent = static_cast<uint32_t>(node.parentBlock);
    return parent == m_rootDirectoryKey ? 0u : parent;
}

bool FileListModel::IsDeletedFolder(const core::FileNode& node)
{
    return node.headerBlock == kDeletedFilesKey && node.name == kDeletedFilesName;
}

bool FileListModel::StillHolds(const HeldEntry& entry) const
{
    const core::FileNode* node = FindNode(entry.key);
    return node != nullptr && node->name == entry.name && (node == &m_root || ParentKey(*node) == entry.parent);
}

// ---------------------------------------------------------------------------------------------
// Selection

void FileListModel::ToggleSelection(int key)
{
    if (!m_selection.erase(key)) m_selection.insert(key);
}

void FileListModel::SelectRange(int fromKey, int toKey, bool replace)
{
    const auto from = std::find(m_visibleOrder.begin(), m_visibleOrder.end(), fromKey);
    const auto to = std::find(m_visibleOrder.begin(), m_visibleOrder.end(), toKey);
    if (from == m_visibleOrder.end() || to == m_visibleOrder.end()) return;
    if (replace) m_selection.clear();
    auto first = std::min(from, to);
    const auto last = std::max(from, to);
    for (; first <= last; ++first) m_selection.insert(*first);
}

void FileListModel::HandleItemSelection(int key, bool checkboxToggle, bool suppress,
                                        const SelectionModifiers& modifiers)
{
    if (suppress) return;
    if (checkboxToggle) {
        ToggleSelection(key);
        return;
    }
    if (modifiers.ctrl || modifiers.super) {
        if (modifiers.shift && m_anchor != -1) {
            SelectRange(m_anchor, key, false);
        } else {
            ToggleSelection(key);
            m_anchor = key;
        }
        return;
    }
    if (modifiers.shift && m_anchor != -1) {
        SelectRange(m_anchor, key, true);
        return;
    }
    if (!IsSelected(key)) {
        m_selection.clear();
        m_selection.insert(key);
    }
    m_anchor = key;
}

void FileListModel::EnsureSelectedForContext(int key)
{
    if (IsSelected(key)) return;
    m_selection.clear();
    m_selection.insert(key);
    m_anchor = key;
}

// ---------------------------------------------------------------------------------------------
// Drag and drop

std::vector<uint8_t> FileListModel::DragPayload(uint32_t documentId) const
{
    std::vector<uint8_t> bytes;
    bytes.reserve(4 * (m_selection.size() + 1));
    auto put = [&bytes](uint32_t word) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(word >> (8 * i)));
    };
    put(documentId);
    for (int key : m_selection) put(static_cast<uint32_t>(key));
    return bytes;
}

std::optional<std::pair<uint32_t, std::vector<uint32_t>>> FileListModel::ParsePayload(const void* data, size_t size)
{
    if (data == nullptr || size < 8 || size % 4 != 0) return std::nullopt;
    const auto* bytes = static_cast<const uint8_t*>(data);
    auto word = [bytes](size_t index) {
        uint32_t value = 0;
        for (int i = 3; i >= 0; --i) value = (value << 8) | bytes[4 * index + static_cast<size_t>(i)];
        return value;
    };
    std::pair<uint32_t, std::vector<uint32_t>> out;
    out.first = word(0);
    for (size_t i = 1; i < size / 4; ++i) out.second.push_back(word(i));
    return out;
}

const char* FileListModel::DragActionVerb(int32_t hoverDocumentId, int32_t hoverFrame, int32_t frame,
                                          uint32_t ownDocument, bool shift)
{
    if (hoverDocumentId == -1 || frame - hoverFrame > 1 || static_cast<uint32_t>(hoverDocumentId) == ownDocument)
        return "Move";
    return shift ? "Move" : "Copy";
}

MoveList FileListModel::BuildMoveList(const std::vector<uint32_t>& keys, uint32_t targetKey, bool rowTarget) const
{
    MoveList moves;
    const uint32_t target = targetKey == m_rootDirectoryKey ? 0u : targetKey;
    for (uint32_t key : keys) {
        const core::FileNode* entry = key == m_root.headerBlock ? &m_root : FindNodeRecursive(m_root, key);
        if (entry == nullptr || entry == &m_root) continue;
        // Deleted entries have no directory to leave; restoring them is the way back.
        if (entry->isDeleted || IsDeletedFolder(*entry)) continue;
        if (ParentKey(*entry) == target) continue;
        if (rowTarget && ((target != 0 && ContainsBlock(*entry, target)) || target == key)) continue;
        moves.emplace_back(ParentKey(*entry), entry->name, target);
    }
    return moves;
}

// ---------------------------------------------------------------------------------------------
// Clipboard

EntryClipboard& FileListModel::Clipboard()
{
    static EntryClipboard clipboard;
    return clipboard;
}

void FileListModel::CollectTopLevelSelectedSectors(const core::FileNode& node, std::vector<uint32_t>& out) const
{
    if (IsSelectedKey(m_selection, node.headerBlock) && !node.isDeleted) {
        out.push_back(node.headerBlock);
        return;
    }
    for (const core::FileNode& child : node.children) CollectTopLevelSelectedSectors(child, out);
}

bool FileListModel::CanCopy() const
{
    std::vector<uint32_t> keys;
    CollectTopLevelSelectedSectors(m_root, keys);
    return !keys.empty();
}

bool FileListModel::Copy(uint32_t documentId, bool cut)
{
    std::vector<uint32_t> keys;
    CollectTopLevelSelectedSectors(m_root, keys);
    if (keys.empty()) return false;
    EntryClipboard& clipboard = Clipboard();
    clipboard.sourceDocumentId = documentId;
    clipboard.entries.clear();
    for (uint32_t key : keys) {
        const core::FileNode* node = FindNode(key);
        clipboard.entries.push_back({node != nullptr ? ParentKey(*node) : 0u, key, node != nullptr ? node->name : ""});
    }
    clipboard.keys = std::move(keys);
    clipboard.cut = cut;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Actions

const core::FileNode* FileListModel::JudgedNode(int key) const
{
    const auto k = static_cast<uint32_t>(key);
    if (k == m_root.headerBlock) return &m_root;
    for (const core::FileNode& child : m_root.children) {
        if (const core::FileNode* found = FindNodeRecursive(child, k)) return found;
    }
    return nullptr;
}

bool FileListModel::SelectionHasLiveEntry() const
{
    return std::any_of(m_selection.begin(), m_selection.end(), [this](int key) {
        const core::FileNode* node = JudgedNode(key);
        return node != nullptr && !node->isDeleted;
    });
}

bool FileListModel::SelectionHasDeletedFile() const
{
    return std::any_of(m_selection.begin(), m_selection.end(), [this](int key) {
        const core::FileNode* node = JudgedNode(key);
        return node != nullptr && node->isDeleted && !node->isDirectory;
    });
}

bool FileListModel::CanCreateNewFolder(const core::DocumentCapabilities& caps) const
{
    return caps.canCreateFolder && !m_root.name.empty();
}

bool FileListModel::CanDelete(const core::DocumentCapabilities& caps) const
{
    return caps.canDelete && !m_selection.empty() && SelectionHasLiveEntry();
}

bool FileListModel::CanRename(const core::DocumentCapabilities& caps) const
{
    return caps.canRename && m_selection.size() == 1;
}

bool FileListModel::CanScrub(const core::DocumentCapabilities& caps) const
{
    return caps.amigaMetadata && caps.canWrite && !m_selection.empty();
}

bool FileListModel::CanSetPermissions(const core::DocumentCapabilities& caps) const
{
    return caps.amigaMetadata && caps.canWrite && !m_selection.empty();
}

bool FileListModel::CanRestore(const core::DocumentCapabilities& caps) const
{
    return caps.amigaMetadata && caps.canWrite && !m_selection.empty() && SelectionHasDeletedFile();
}

void FileListModel::CollectSelectedNodes(const core::FileNode& node, EntryPairs& out) const
{
    std::vector<HeldEntry> entries;
    CollectSelectedEntries(node, entries);
    for (HeldEntry& entry : entries) out.emplace_back(entry.parent, std::move(entry.name));
}

void FileListModel::CollectSelectedEntries(const core::FileNode& node, std::vector<HeldEntry>& out) const
{
    if (IsSelectedKey(m_selection, node.headerBlock)) out.push_back({ParentKey(node), node.headerBlock, node.name});
    for (const core::FileNode& child : node.children) CollectSelectedEntries(child, out);
}

std::vector<HeldEntry> FileListModel::ScrubEntries() const
{
    std::vector<HeldEntry> list;
    std::set<uint32_t> taken;
    const auto walk = [&](const auto& self, const core::FileNode& node) -> void {
        if (IsSelectedKey(m_selection, node.headerBlock)) {
            if (node.name == kDeletedFilesName) {
                for (const core::FileNode& child : node.children) {
                    if (static_cast<int32_t>(child.headerBlock) >= 0 && taken.insert(child.headerBlock).second)
                        list.push_back({ParentKey(child), child.headerBlock, child.name});
                }
            } else if (static_cast<int32_t>(node.headerBlock) >= 0 && taken.insert(node.headerBlock).second) {
                list.push_back({ParentKey(node), node.headerBlock, node.name});
            }
        }
        for (const core::FileNode& child : node.children) self(self, child);
    };
    walk(walk, m_root);
    return list;
}

std::vector<core::FileNode> FileListModel::ExportNodes() const
{
    std::vector<core::FileNode> list;
    if (IsSelectedKey(m_selection, m_root.headerBlock)) {
        list.push_back(m_root);
        return list;
    }
    const auto walk = [&](const auto& self, const core::FileNode& node) -> void {
        if (IsSelectedKey(m_selection, node.headerBlock)) {
            list.push_back(node);
            return;
        }
        for (const core::FileNode& child : node.children) self(self, child);
    };
    for (const core::FileNode& child : m_root.children) walk(walk, child);
    return list;
}

std::optional<HeldEntry> FileListModel::RenameTarget() const
{
    EntryPairs collected;
    CollectSelectedNodes(m_root, collected);
    if (collected.size() != 1 || m_selection.empty()) return std::nullopt;
    const core::FileNode* node = JudgedNode(*m_selection.begin());
    if (node == nullptr) return std::nullopt;
    return HeldEntry{ParentKey(*node), node->headerBlock, node->name};
}

std::string FileListModel::DeleteMessage(const EntryPairs& list)
{
    if (list.size() == 1) return "Are you sure you want to delete '" + list.front().second + "'?";
    return "Are you sure you want to delete " + std::to_string(list.size()) + " items?";
}

std::string FileListModel::ScrubMessage(const std::vector<HeldEntry>& list)
{
    if (list.size() == 1) return "Are you sure you want to scrub (securely delete) '" + list.front().name + "'?";
    return "Are you sure you want to scrub (securely delete) " + std::to_string(list.size()) + " items?";
}

std::string FileListModel::ValidateName(const std::string& name)
{
    const std::string text(name.c_str());
    if (text.empty()) return "Name cannot be empty.";
    if (text.size() > kMaxNameBytes) return "Name is too long (max 30 chars).";
    if (text.find_first_of("/:") != std::string::npos) return "Name cannot contain '/' or ':'.";
    return "";
}

std::vector<bool> FileListModel::PermissionBoxes(uint32_t protection)
{
    std::vector<bool> boxes(8);
    for (int i = 0; i < 4; ++i) boxes[static_cast<size_t>(i)] = (protection & (0x80u >> i)) != 0;
    for (int i = 0; i < 4; ++i) boxes[static_cast<size_t>(4 + i)] = (protection & (0x08u >> i)) == 0;
    return boxes;
}

int FileListModel::PermissionValue(const std::vector<bool>& boxes)
{
    int value = 0;
    for (size_t i = 0; i < 8 && i < boxes.size(); ++i) {
        const bool bit = i < 4 ? boxes[i] : !boxes[i];
        if (bit) value |= 0x80 >> i;
    }
    return value;
}

}  // namespace vsl::ui
