#include "core/disk/FileOperations.h"

#include "core/disk/VolumeDamage.h"
#include "core/disk/amigafs/AmigaDate.h"
#include "core/disk/amigafs/BlockLayout.h"
#include "core/disk/amigafs/Endian.h"
#include "core/disk/amigafs/Entry.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

namespace vsl::core {

using namespace amigafs;

void FileOperations::WalkDirEntries(const Volume* vol, uint32_t dirBlock,
                                    const std::function<void(uint32_t, const uint8_t*)>& visit)
{
    if (vol) vol->WalkDirectory(dirBlock, visit);
}

namespace {

DirEntry MakeDirEntry(uint32_t block, const uint8_t* data)
{
    DirEntry e;
    e.block = block;
    e.name = Entry::NameField(data);
    e.secondaryType = GetBE32Signed(data + kOffSecType);
    e.isDirectory = e.secondaryType == kSecUserDir;
    return e;
}

}  // namespace

std::vector<DirEntry> FileOperations::EnumerateDir(const Volume* vol, uint32_t dirBlock)
{
    std::vector<DirEntry> entries;
    WalkDirEntries(vol, dirBlock,
                   [&](uint32_t block, const uint8_t* data) { entries.push_back(MakeDirEntry(block, data)); });
    return entries;
}

std::optional<DirEntry> FileOperations::FindDirEntry(const Volume* vol, uint32_t dirBlock, const std::string& name)
{
    if (!vol) return std::nullopt;
    std::optional<DirEntry> found;
    vol->WalkHashChain(dirBlock, name, [&](uint32_t block, const uint8_t* data) {
        if (Entry::NameView(data) != name) return false;
        found = MakeDirEntry(block, data);
        return true;
    });
    if (found) return found;
    vol->WalkDirectory(dirBlock, [&](uint32_t block, const uint8_t* data) {
        if (!found && Entry::NameView(data) == name) found = MakeDirEntry(block, data);
    });
    return found;
}

FileNode FileOperations::ParseEntryBlock(const uint8_t* data, uint32_t block, int32_t parentBlock)
{
    FileNode node;
    node.isDirectory = GetBE32Signed(data + kOffSecType) == kSecUserDir;
    node.name = Entry::NameField(data);
    node.size = GetBE32(data + kOffByteSize);
    node.protection = GetBE32(data + kOffProtection);
    node.comment = Entry::CommentField(data);
    node.headerBlock = block;
    node.id = DocumentEntryId::AdfBlock(block);
    node.parentBlock = parentBlock;

    const uint32_t days = GetBE32(data + kOffDays);
    if (days < 50000) {
        const CalendarDate date = DaysToDate(days);
        node.year = date.year;
        node.month = date.month;
        node.day = date.day;
    }
    const uint32_t minutes = GetBE32(data + kOffMinutes);
    if (minutes <= 1439) {
        node.hour = static_cast<int32_t>(minutes / 60);
        node.minute = static_cast<int32_t>(minutes % 60);
    }
    const uint32_t ticks = GetBE32(data + kOffTicks);
    if (ticks < 3000) node.second = static_cast<int32_t>(ticks / 50);
    return node;
}

namespace {

// Deeper than any path AmigaDOS can name (255 characters); a crafted disk nesting directories
// thousands deep would otherwise exhaust the stack.
constexpr int kMaxDirectoryDepth = 256;
// Soft links followed one after the other before a chain counts as a loop.
constexpr int kMaxLinkHops = 16;
// A soft link's path: a C string from byte 24 to the block's last 224 bytes.
constexpr uint32_t kOffSoftLinkPath = 24;
constexpr uint32_t kSoftLinkPathBytes = kBlockSize - 224 - kOffSoftLinkPath;

std::string SoftLinkPath(const uint8_t* data)
{
    const auto* start = reinterpret_cast<const char*>(data + kOffSoftLinkPath);
    return std::string(start, strnlen(start, kSoftLinkPathBytes));
}

// The entry's path from the root ("dir1/dir11") by its parent fields; empty for the root, and for
// a chain that does not reach it.
std::string PathOf(const Volume* vol, uint32_t block)
{
    std::vector<std::string> names;
    for (int steps = 0; steps < kMaxDirectoryDepth && block != 0 && block != vol->RootBlock(); ++steps) {
        Entry entry;
        if (!vol->ReadEntry(block, entry)) return {};
        names.push_back(entry.name);
        block = entry.parent;
    }
    if (block != vol->RootBlock()) return {};
    std::string path;
    for (auto name = names.rbegin(); name != names.rend(); ++name) {
        if (!path.empty()) path += '/';
        path += *name;  // in place: a "/" + name joined first made a string of its own for each part
    }
    return path;
}

// AmigaDOS compares names without case: ASCII letters, and on international volumes the Latin-1 ones,
// which a name typed by the user matches here either way.
char UpperName(char c)
{
    const auto u = static_cast<unsigned char>(c);
    if ((u >= 'a' && u <= 'z') || (u >= 0xe0 && u <= 0xfe && u != 0xf7)) return static_cast<char>(u - 0x20);
    return c;
}

uint32_t FindNamed(const Volume* vol, uint32_t dir, const std::string& name)
{
    if (const std::optional<DirEntry> exact = FileOperations::FindDirEntry(vol, dir, name)) return exact->block;
    for (const DirEntry& entry : FileOperations::EnumerateDir(vol, dir)) {
        if (entry.name.size() == name.size() && std::equal(name.begin(), name.end(), entry.name.begin(),
                                                           [](char a, char b) { return UpperName(a) == UpperName(b); }))
            return entry.block;
    }
    return 0;
}

uint32_t FollowSoftLink(const Volume* vol, uint32_t dir, std::string_view path, int hops);

// The entry a found entry stands for: a hard link's target, a soft link's end; 0 when it leads nowhere.
uint32_t EndOf(const Volume* vol, uint32_t block, int hops)
{
    uint8_t scratch[kBlockSize];
    const uint8_t* data = vol->BlockBytes(block, scratch);
    Entry entry;
    if (data == nullptr || !Entry::Decode(data, block, entry)) return 0;
    if (entry.secondaryType == kSecLinkFile || entry.secondaryType == kSecLinkDir) return entry.realEntry;
    if (entry.secondaryType == kSecSoftLink) return FollowSoftLink(vol, entry.parent, SoftLinkPath(data), hops + 1);
    return block;
}

// Where a soft link's path leads, as AmigaDOS reads it: after a ':' ("Work:a/b", ":a/b") from the
// root, else from the link's own directory; a leading '/', and each empty part between two, goes up
// one directory. Links met on the way are followed, at most kMaxLinkHops soft ones (a loop ends
// there). 0 when the path names nothing on this volume.
uint32_t FollowSoftLink(const Volume* vol, uint32_t dir, std::string_view path, int hops)
{
    if (hops > kMaxLinkHops || path.empty()) return 0;
    uint32_t current = dir;
    if (const size_t colon = path.find(':'); colon != std::string_view::npos) {
        current = vol->RootBlock();
        path.remove_prefix(colon + 1);
    }
    size_t start = 0;
    while (start <= path.size()) {
        const size_t slash = path.find('/', start);
        const std::string_view part = path.substr(start, slash == std::string_view::npos ? path.npos : slash - start);
        if (part.empty() && slash == std::string_view::npos) break;
        if (part.empty()) {
            Entry up;
            if (current == vol->RootBlock() || !vol->ReadEntry(current, up)) return 0;
            current = up.parent;
        } else {
            const uint32_t found = FindNamed(vol, current, std::string(part));
            if (found == 0) return 0;
            current = EndOf(vol, found, hops);
            if (current == 0) return 0;
        }
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return current;
}

// Links are listed as themselves: their kind, what they name and where that is. A hard link to a
// file also stands for that file (its size, and so its type and contents).
void DescribeLink(const Volume* vol, const uint8_t* data, uint32_t dirBlock, FileNode& node)
{
    const int32_t type = GetBE32Signed(data + kOffSecType);
    if (type == kSecSoftLink) {
        node.link = LinkKind::Soft;
        node.size = 0;
        node.linkPath = SoftLinkPath(data);
        node.linkTarget = FollowSoftLink(vol, dirBlock, node.linkPath, 0);
    } else if (type == kSecLinkFile || type == kSecLinkDir) {
        node.link = type == kSecLinkFile ? LinkKind::HardFile : LinkKind::HardDirectory;
        node.size = 0;
        const uint32_t real = GetBE32(data + kOffRealEntry);
        Entry target;
        if (vol->ReadEntry(real, target) && (type == kSecLinkFile ? target.IsFile() : target.IsDirectory())) {
            node.linkTarget = real;
            node.linkPath = PathOf(vol, real);
            if (target.IsFile()) node.size = target.byteSize;
        }
    } else {
        return;
    }
    Entry target;
    if (node.linkTarget != 0 && vol->ReadEntry(node.linkTarget, target)) {
        node.linkToDirectory = target.IsDirectory() || node.linkTarget == vol->RootBlock();
    } else {
        node.linkTarget = 0;
    }
}

void ScanDirectory(const Volume* vol, int32_t dirBlock, std::vector<FileNode>& out, VisitedBlocks& visitedDirs,
                   int depth)
{
    // Children grow one walked entry at a time; nothing is reserved from counts on the disk. A few are
    // reserved with the first, so a small directory's nodes are not moved as the list grows.
    constexpr size_t kFirstChildren = 8;
    // The walk's callback holds one reference, so it fits in the std::function without an allocation.
    struct Scan {
        const Volume* vol;
        int32_t dirBlock;
        std::vector<FileNode>& out;
        VisitedBlocks& visitedDirs;
        int depth;
    } scan{vol, dirBlock, out, visitedDirs, depth};
    FileOperations::WalkDirEntries(vol, static_cast<uint32_t>(dirBlock), [&scan](uint32_t block, const uint8_t* data) {
        if (scan.out.capacity() == 0) scan.out.reserve(kFirstChildren);
        FileNode node = FileOperations::ParseEntryBlock(data, block, scan.dirBlock);
        DescribeLink(scan.vol, data, static_cast<uint32_t>(scan.dirBlock), node);
        if (node.link == LinkKind::HardFile && node.linkTarget != 0)
            node.damage = VolumeDamage::OfFile(*scan.vol, node.linkTarget);
        else if (node.link != LinkKind::None && node.link != LinkKind::Soft && node.linkTarget == 0)
            node.damage = "The hard link names no entry of its kind.";
        else if (!node.isDirectory && node.link == LinkKind::None)
            node.damage = VolumeDamage::OfFile(*scan.vol, block, data);
        const auto key = static_cast<int32_t>(block);
        if (node.isDirectory && scan.depth < kMaxDirectoryDepth && scan.visitedDirs.Insert(block))
            ScanDirectory(scan.vol, key, node.children, scan.visitedDirs, scan.depth + 1);
        scan.out.push_back(std::move(node));
    });
}

}  // namespace

void FileOperations::ScanDirectoryRecursive(const Volume* vol, int32_t dirBlock, std::vector<FileNode>& out,
                                            VisitedBlocks& visitedDirs)
{
    ScanDirectory(vol, dirBlock, out, visitedDirs, 0);
}

FileNode FileOperations::GetFileTree(const Volume* vol)
{
    FileNode root;
    root.name = "Root";
    root.isDirectory = true;
    root.id = DocumentEntryId::AdfBlock(0);
    if (!vol) return root;
    // A directory met again (a loop on a damaged disk) is listed but not entered; directories are few
    // on real disks, so they are kept in place rather than a set node each.
    VisitedBlocks visitedDirs;
    visitedDirs.Insert(vol->RootBlock());
    ScanDirectoryRecursive(vol, static_cast<int32_t>(vol->RootBlock()), root.children, visitedDirs);
    return root;
}

std::vector<uint32_t> FileOperations::GetFileBlocks(const Volume* vol, uint32_t headerBlock)
{
    Entry entry;
    if (!vol || !vol->ReadEntry(headerBlock, entry)) return {};
    if (entry.secondaryType != kSecFile) return {headerBlock};
    FileBlocks blocks;
    if (!vol->GetFileBlocks(headerBlock, blocks)) return {};
    std::vector<uint32_t> list;
    list.reserve(1 + blocks.data.size() + blocks.extensions.size());
    list.push_back(blocks.header);
    list.insert(list.end(), blocks.data.begin(), blocks.data.end());
    list.insert(list.end(), blocks.extensions.begin(), blocks.extensions.end());
    return list;
}

namespace {

// One data block's 512 bytes: where they lie, or read into scratch; null when the block cannot be given.
using BlockBytesFn = const uint8_t* (*)(const void* context, uint32_t block, uint8_t* scratch);
// Optional: count blocks from first where they lie one after the other, or null.
using RunBytesFn = const uint8_t* (*)(const void* context, uint32_t first, uint32_t count);

// The file's bytes, read into one string reserved to what its listed blocks can hold: each block's
// payload (all of an FFS block, an OFS block less its header) is copied once, from where the image
// holds it when it is in memory. A block that cannot be given is skipped.
std::string ReadContent(const Volume* vol, uint32_t headerBlock, BlockBytesFn bytesOf, RunBytesFn runOf,
                        const void* context)
{
    Entry entry;
    if (!vol || !vol->ReadEntry(headerBlock, entry)) return {};
    // A hard link to a file reads as the file it names.
    if (entry.secondaryType == kSecLinkFile) {
        headerBlock = entry.realEntry;
        if (!vol->ReadEntry(headerBlock, entry)) return {};
    }
    if (entry.secondaryType != kSecFile) return {};
    FileBlocks blocks;
    if (!vol->GetFileBlocks(headerBlock, blocks)) return {};

    const bool ffs = vol->IsFfs();
    const uint64_t perBlock = ffs ? kBlockSize : kOfsDataBytes;
    const uint32_t offset = ffs ? 0 : kOfsDataHeader;
    // The size field is only a claim; the blocks actually listed bound what can be read.
    const auto size = static_cast<size_t>(std::min<uint64_t>(entry.byteSize, blocks.data.size() * perBlock));
    // Reserved and appended to, not sized first: sizing would clear every byte before it is copied.
    std::string content;
    content.reserve(size);
    uint8_t scratch[kBlockSize];
    // Blocks that follow one another on the disk are asked for as one stretch where that is offered.
    const std::vector<uint32_t>& list = blocks.data;
    const uint8_t* run = nullptr;
    size_t runStart = 0;
    size_t runEnd = 0;
    for (size_t i = 0; i < list.size() && content.size() < size; ++i) {
        if (runOf != nullptr && i >= runEnd) {
            runStart = i;
            runEnd = i + 1;
            while (runEnd < list.size() && list[runEnd] == list[runEnd - 1] + 1) ++runEnd;
            run = runOf(context, list[i], static_cast<uint32_t>(runEnd - i));
        }
        const size_t take = std::min<size_t>(perBlock, size - content.size());
        const uint8_t* block = run != nullptr ? run + (i - runStart) * kBlockSize : bytesOf(context, list[i], scratch);
        if (block == nullptr) continue;
        content.append(reinterpret_cast<const char*>(block + offset), take);
    }
    return content;
}

}  // namespace

std::string FileOperations::ReadFileContent(const Volume* vol, uint32_t headerBlock, const BlockReadFn& readBlock)
{
    return ReadContent(
        vol, headerBlock,
        [](const void* context, uint32_t block, uint8_t* scratch) -> const uint8_t* {
            const auto& reader = *static_cast<const BlockReadFn*>(context);
            if (!reader) return nullptr;
            const std::vector<uint8_t> data = reader(block);
            if (data.size() < kBlockSize) return nullptr;
            std::memcpy(scratch, data.data(), kBlockSize);
            return scratch;
        },
        nullptr, &readBlock);
}

std::string FileOperations::ReadFileContent(const Volume* vol, uint32_t headerBlock)
{
    return ReadContent(
        vol, headerBlock,
        [](const void* context, uint32_t block, uint8_t* scratch) {
            return static_cast<const Volume*>(context)->BlockBytes(block, scratch);
        },
        [](const void* context, uint32_t first, uint32_t count) {
            return static_cast<const Volume*>(context)->RunBytes(first, count);
        },
        vol);
}

const FileNode* FileOperations::FindNode(const FileNode& root, uint32_t headerBlock)
{
    if (root.headerBlock == headerBlock) return &root;
    for (const FileNode& child : root.children) {
        if (const FileNode* found = FindNode(child, headerBlock)) return found;
    }
    return nullptr;
}

}  // namespace vsl::core
