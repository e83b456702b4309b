#include "core/disk/HostFolderTree.h"

#include "core/disk/amigafs/AmigaDate.h"

#include <limits>
#include <string>
#include <vector>

namespace vsl::core {

namespace {

using ChildIndex = std::unordered_map<std::string, std::vector<size_t>>;

FileNode EntryNode(const HostDirectoryEntry& entry)
{
    const uint32_t number = entry.number;
    const uint32_t parent = entry.parentNumber;
    FileNode node;
    node.id = entry.id;
    node.name = entry.name;
    constexpr uint64_t kLargest = static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
    node.size = static_cast<uint32_t>(entry.size > kLargest ? kLargest : entry.size);
    node.isDirectory = entry.isDirectory;
    node.headerBlock = number;
    node.parentBlock = static_cast<int32_t>(parent);
    // The modification time, shown as the images show their entries' dates (UTC).
    const amigafs::DateStamp stamp = amigafs::StampFromTime(static_cast<std::time_t>(entry.lastWriteTime / 1000000000));
    if (entry.lastWriteTime > 0 && stamp.days > 0) {
        const amigafs::CalendarDate date = amigafs::DaysToDate(stamp.days);
        node.year = date.year;
        node.month = date.month;
        node.day = date.day;
        node.hour = static_cast<int32_t>(stamp.minutes / 60);
        node.minute = static_cast<int32_t>(stamp.minutes % 60);
        node.second = static_cast<int32_t>(stamp.ticks / 50);
    }
    if (entry.caseCollision)
        node.comment = HostFolderTree::kCaseCollisionComment;
    else if (entry.isSymlink && !entry.symlinkInsideRoot)
        node.comment = HostFolderTree::kOutsideLinkComment;
    if (!entry.isDirectory) {
        node.dataType = entry.dataType;
        node.dataTypeGroup = entry.dataTypeGroup;
    }
    return node;
}

// The listing is flat: each folder's contents are found through the index, in listing order, so a
// build costs one pass however many folders there are. Depth is bounded by the scan's own limit.
void Fill(FileNode& folder, const std::string& folderId, const std::vector<HostDirectoryEntry>& entries,
          const ChildIndex& children, std::unordered_map<uint32_t, DocumentEntryId>& numbers,
          const HostFolderTree::IdentifyHook& identify)
{
    const auto found = children.find(folderId);
    if (found == children.end()) return;
    folder.children.reserve(found->second.size());
    for (const size_t index : found->second) {
        const HostDirectoryEntry& entry = entries[index];
        numbers[entry.number] = entry.id;
        FileNode node = EntryNode(entry);
        if (!entry.isDirectory) {
            if (identify) identify(entry, node);
        } else if (!entry.isSymlink) {
            Fill(node, entry.id.Text(), entries, children, numbers, identify);
        }
        folder.children.push_back(std::move(node));
    }
}

}  // namespace

std::string HostFolderTree::RootName(const HostDirectoryDocument& folder)
{
    if (!folder.VolumeLabel().empty()) return folder.VolumeLabel();
    const std::filesystem::path& root = folder.CanonicalPath().empty() ? folder.OriginalPath() : folder.CanonicalPath();
    std::string name = root.filename().string();
    if (name.empty()) name = root.parent_path().filename().string();
    return name.empty() ? root.string() : name;
}

FileNode HostFolderTree::Build(const HostDirectoryDocument& folder,
                               std::unordered_map<uint32_t, DocumentEntryId>& numbers, const IdentifyHook& identify)
{
    return Build(folder.Current(), RootName(folder), numbers, identify);
}

FileNode HostFolderTree::Build(const HostDirectoryScan& listing, const std::string& rootName,
                               std::unordered_map<uint32_t, DocumentEntryId>& numbers, const IdentifyHook& identify)
{
    FileNode root;
    root.name = rootName;
    root.isDirectory = true;
    numbers.clear();
    numbers[0] = DocumentEntryId();

    const std::vector<HostDirectoryEntry>& entries = listing.entries;
    numbers.reserve(entries.size() + 1);
    ChildIndex children;
    for (size_t i = 0; i < entries.size(); ++i) children[entries[i].parentId.Text()].push_back(i);
    Fill(root, std::string(), entries, children, numbers, identify);
    return root;
}

bool HostFolderTree::ChangesSince(const HostDirectoryDocument& folder, uint64_t shownSerial, FileTreeChanges& changes,
                                  std::unordered_map<uint32_t, DocumentEntryId>& numbers)
{
    changes = FileTreeChanges();
    const HostDirectoryScan& listing = folder.Current();
    if (listing.serial == shownSerial) return true;
    if (listing.baseSerial != shownSerial) return false;
    const std::vector<HostDirectoryEntry>& entries = listing.entries;
    numbers.emplace(0, DocumentEntryId());
    changes.removed = listing.changes.removed;
    for (const uint32_t number : changes.removed) numbers.erase(number);
    changes.added.reserve(listing.changes.added.size());
    for (const size_t index : listing.changes.added) {
        const HostDirectoryEntry& entry = entries[index];
        numbers[entry.number] = entry.id;
        changes.added.push_back({entry.parentNumber, EntryNode(entry)});
    }
    changes.changed.reserve(listing.changes.changed.size());
    for (const size_t index : listing.changes.changed) changes.changed.push_back(EntryNode(entries[index]));
    return true;
}

}  // namespace vsl::core

namespace vsl::core {

bool HostFolderTree::WholeTreeFor(const HostListingChanges& changes, size_t total)
{
    const size_t added = changes.added.size() + changes.changed.size();
    // Changes cost what they touch; past a few thousand new entries a ready tree costs less.
    return added > 2000 && added * 4 > total;
}

HostFolderTree::Update HostFolderTree::Follow(HostDirectoryDocument& folder, uint64_t shownSerial,
                                              std::unordered_map<uint32_t, DocumentEntryId>& numbers)
{
    Update update;
    const uint64_t serial = folder.Current().serial;
    if (serial == shownSerial) return update;
    update.kind = Update::Kind::Whole;
    if (folder.TakeBuiltTree(update.root, numbers)) return update;
    // A list that shows no listing yet (0) gets the whole tree, with the root's name.
    if (shownSerial != 0 && !WholeTreeFor(folder.Current().changes, folder.Current().entries.size()) &&
        ChangesSince(folder, shownSerial, update.changes, numbers)) {
        update.kind = Update::Kind::Changes;
        return update;
    }
    update.root = Build(folder, numbers);
    return update;
}

}  // namespace vsl::core
