#include "core/disk/HostFolderTree.h"

#include "core/disk/amigafs/AmigaDate.h"

#include <limits>
#include <string>
#include <vector>

namespace vsl::core {

namespace {

using ChildIndex = std::unordered_map<std::string, std::vector<size_t>>;

FileNode EntryNode(const HostDirectoryEntry& entry, uint32_t number, uint32_t parent)
{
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
    return node;
}

// The listing is flat: each folder's contents are found through the index, in listing order, so a
// build costs one pass however many folders there are. Depth is bounded by the scan's own limit.
void Fill(FileNode& folder, const std::string& folderId, uint32_t folderNumber,
          const std::vector<HostDirectoryEntry>& entries, const ChildIndex& children, uint32_t& next,
          std::unordered_map<uint32_t, DocumentEntryId>& numbers, const HostFolderTree::IdentifyHook& identify)
{
    const auto found = children.find(folderId);
    if (found == children.end()) return;
    for (const size_t index : found->second) {
        const HostDirectoryEntry& entry = entries[index];
        const uint32_t number = next++;
        numbers[number] = entry.id;
        FileNode node = EntryNode(entry, number, folderNumber);
        if (!entry.isDirectory) {
            if (identify) identify(entry, node);
        } else if (!entry.isSymlink) {
            Fill(node, entry.id.Text(), number, entries, children, next, numbers, identify);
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
    FileNode root;
    root.name = RootName(folder);
    root.isDirectory = true;
    numbers.clear();
    numbers[0] = DocumentEntryId();

    const std::vector<HostDirectoryEntry>& entries = folder.Current().entries;
    ChildIndex children;
    for (size_t i = 0; i < entries.size(); ++i) children[entries[i].parentId.Text()].push_back(i);
    uint32_t next = 1;
    Fill(root, std::string(), 0, entries, children, next, numbers, identify);
    return root;
}

}  // namespace vsl::core
