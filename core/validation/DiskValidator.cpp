/*
 * Checks an Amiga disk image in four stages (boot block, root block, bitmap, file tree) and
 * gathers good and bad findings in one ValidationResult. The stages read through a const handler,
 * change nothing on the disk and report through AddIssue, which keeps the counters in step with
 * the list. CollectStructure maps blocks to their owners for the bitmap and file stages, each of
 * which builds its own copy. Pointers come from a possibly damaged disk, so they are checked
 * against the block count before a block is read, and chain walks remember the blocks they have
 * seen. ReadU32 gives 0 past the end of a buffer, which a chain walk takes as its end.
 */
#include "core/validation/DiskValidator.h"

#include "app/services/Logger.h"
#include "core/disk/VolumeDamage.h"
#include "core/disk/amigafs/NameHash.h"
#include "core/disk/amigafs/Volume.h"
#include "core/disk/content/AmigaTextCodec.h"

#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>

namespace vsl::core {
namespace {

// The fixed offsets used in this code, such as 496, 500, 504 and 508, count from the start of a
// block of this size. Functions that index a block directly test for it first.
constexpr size_t kBlockBytes = 512;
// Primary types, found in a block's first longword. The kSec values are secondary types from the
// longword at byte 508; files and file links are negative there, so both are read as signed
// numbers.
constexpr int32_t kTypeHeader = 2;
constexpr int32_t kTypeData = 8;
constexpr int32_t kTypeList = 16;
constexpr int32_t kTypeDirCache = 33;
constexpr int32_t kSecRoot = 1;
constexpr int32_t kSecDir = 2;
constexpr int32_t kSecSoftLink = 3;
constexpr int32_t kSecLinkDir = 4;
constexpr int32_t kSecFile = -3;
constexpr int32_t kSecLinkFile = -4;
// A 512-byte block holds 128 longwords, and 56 of them are taken by the header's other fields. The
// table fills bytes 24 to 311.
constexpr uint32_t kHashSlots = 72;
// More individual "in use but free" findings than this are summed up in one.
constexpr size_t kMaxFreeInUseFindings = 50;
constexpr size_t kMaxListedBlocks = 10;

using Sev = ValidationSeverity;
using Cat = ValidationCategory;

// Adds the longwords modulo 2^32. A block's stored checksum is chosen to bring the total to 0, so
// the test works wherever that field lies (byte 20 in headers, byte 0 in bitmap pages): if the
// other longwords sum to 5, the checksum is 0xFFFFFFFB. A block that could not be read also sums
// to 0, so callers test the size before they trust the sum.
uint32_t BlockSum(const std::vector<uint8_t>& block)
{
    uint32_t sum = 0;
    for (size_t off = 0; off + 4 <= kBlockBytes && off + 4 <= block.size(); off += 4)
        sum += DiskValidator::ReadU32(block, off);
    return sum;
}

// The boot block uses a sum of its own kind: the longwords of both blocks are added with the carry
// fed back in, and the total is inverted. block0 must be a full block, which ValidateBootBlock
// checks; a short block1 is left out of the sum.
uint32_t BootChecksum(const std::vector<uint8_t>& block0, const std::vector<uint8_t>& block1)
{
    uint32_t sum = 0;
    auto add = [&sum](uint32_t value) {
        const uint32_t before = sum;
        sum += value;
        // An unsigned sum smaller than before means a carry was lost: 0xFFFFFFFF + 2 wraps to 1,
        // and the carry makes it 2.
        if (sum < before) ++sum;
    };
    // The stored checksum at byte 4 counts as 0, since the result is compared with that very
    // field.
    for (size_t off = 0; off < kBlockBytes; off += 4) add(off == 4 ? 0 : DiskValidator::ReadU32(block0, off));
    if (block1.size() >= kBlockBytes)
        for (size_t off = 0; off < kBlockBytes; off += 4) add(DiskValidator::ReadU32(block1, off));
    return ~sum;
}

// A hint and not a proof: a header is asked for a known secondary type too, but the other kinds
// are recognised by their first longword alone, which raw file data may happen to contain.
bool LooksLikeFileSystemData(const std::vector<uint8_t>& block)
{
    const int32_t type = DiskValidator::ReadS32(block, 0);
    if (type == kTypeHeader) {
        const int32_t sec = DiskValidator::ReadS32(block, 508);
        return sec == kSecRoot || sec == kSecDir || sec == kSecSoftLink || sec == kSecLinkDir || sec == kSecFile ||
               sec == kSecLinkFile;
    }
    return type == kTypeData || type == kTypeList || type == kTypeDirCache;
}

// The name is a length byte at 432 followed by up to 30 characters. The clamp keeps a damaged
// length, say 200, from reading past the name field. The bytes are returned in the disk's own
// encoding, as the hash needs them; messages convert them to UTF-8.
std::string NameOf(const std::vector<uint8_t>& header)
{
    if (header.size() < kBlockBytes) return {};
    const size_t length = std::min<size_t>(header[432], 30);
    return std::string(reinterpret_cast<const char*>(header.data()) + 433, length);
}

// "1, 2, 3" for at most ten numbers, with "..." right after the tenth when there were more.
std::string BlockList(const std::vector<uint32_t>& listed, size_t count)
{
    std::string text;
    for (size_t i = 0; i < listed.size(); ++i) {
        if (i > 0) text += ", ";
        text += std::to_string(listed[i]);
    }
    if (count > kMaxListedBlocks) text += "...";
    return text;
}

// A chain that comes back to one of its own blocks: the block whose pointer closes it, and where it
// points.
struct ChainLoop {
    uint32_t from = 0;
    uint32_t to = 0;
    std::string owner;  // the directory whose cache chain it is
};

// The blocks AmigaDOS keeps outside the file tree and every block the tree reaches, with the entry
// that owns each one, and the loops of the chains outside the tree. Built from the volume's own
// records, so a damaged structure only shrinks it.
struct VolumeStructure {
    std::set<uint32_t> bitmapPages;  // from the root block and from bitmap extension blocks
    std::set<uint32_t> bitmapExtensions;
    std::set<uint32_t> dirCaches;
    // Filled with emplace, which does not overwrite: when damage makes two entries claim a block,
    // the first one reached stays its owner.
    std::map<uint32_t, std::string> owners;  // block -> name of the entry it belongs to
    std::optional<ChainLoop> bitmapLoop;
    std::vector<ChainLoop> dirCacheLoops;
};

// Records the cache blocks of one directory. first comes from byte 504 of the directory's header,
// each following pointer from byte 16 of the cache block. The walk ends at 0, at a number past the
// disk, at a block that is not of type 33 or at a repeat, so a directory without a cache adds
// nothing.
void FollowDirCache(const AdfHandler& handler, uint32_t header, uint32_t first, uint32_t total, VolumeStructure& s,
                    const std::string& owner)
{
    uint32_t block = first;
    uint32_t from = header;
    std::set<uint32_t> seen;
    while (block != 0 && block < total) {
        // With a chain 900 -> 901 -> 900 the third step fails to insert 900 and records from =
        // 901, to = 900: the block holding the pointer that closes the loop, and its target.
        if (!seen.insert(block).second) {
            s.dirCacheLoops.push_back({from, block, owner});
            return;
        }
        const std::vector<uint8_t> data = handler.ReadBlock(block);
        // Tested before the block is recorded, so a stray pointer into a file's data does not
        // claim that block for the directory.
        if (data.size() < kBlockBytes || DiskValidator::ReadS32(data, 0) != kTypeDirCache) return;
        s.dirCaches.insert(block);
        s.owners.emplace(block, owner);
        from = block;
        block = DiskValidator::ReadU32(data, 16);
    }
}

// Returns an empty structure when there is no valid root block. The root and its cache are entered
// before the tree, so they keep their blocks against a damaged entry that names the same ones.
VolumeStructure CollectStructure(const AdfHandler& handler)
{
    VolumeStructure s;
    const RootBlockInfo root = handler.GetRootBlockInfo();
    const uint32_t total = handler.GetTotalBlocks();
    if (!root.valid) return s;
    // Numbers of 0 or past the disk are dropped without a word here; ValidateBitmap goes through
    // the root block's list again to report the latter.
    for (uint32_t page : root.bitmapPages)
        if (page != 0 && page < total) s.bitmapPages.insert(page);
    uint32_t ext = root.bitmapExtension;
    uint32_t from = root.rootBlock;
    while (ext != 0 && ext < total) {
        if (!s.bitmapExtensions.insert(ext).second) {
            s.bitmapLoop = ChainLoop{from, ext, root.volumeName};
            break;
        }
        const std::vector<uint8_t> data = handler.ReadBlock(ext);
        if (data.size() < kBlockBytes) break;
        // An extension block holds 127 page numbers in bytes 0 to 507; its last longword, at 508,
        // leads to the next extension block.
        for (uint32_t i = 0; i < 127; ++i) {
            const uint32_t page = DiskValidator::ReadU32(data, i * 4);
            if (page != 0 && page < total) s.bitmapPages.insert(page);
        }
        // Must be set before ext moves on, so that a loop is reported at the block that holds the
        // closing pointer.
        from = ext;
        ext = DiskValidator::ReadU32(data, 508);
    }
    s.owners.emplace(root.rootBlock, root.volumeName);
    const std::vector<uint8_t> rootData = handler.ReadBlock(root.rootBlock);
    FollowDirCache(handler, root.rootBlock, DiskValidator::ReadU32(rootData, 504), total, s, root.volumeName);

    const FileNode tree = handler.GetFileTree();
    // An explicit stack in place of recursion. The pointers lead into tree, which has to stay
    // alive and unchanged until the loop ends.
    std::vector<const FileNode*> stack;
    for (const FileNode& child : tree.children) stack.push_back(&child);
    std::set<uint32_t> seenHeaders;
    while (!stack.empty()) {
        const FileNode* node = stack.back();
        stack.pop_back();
        const uint32_t c = node->headerBlock;
        // A header met twice is handled once, which also ends the walk when the tree repeats an
        // entry. The children of a node skipped here are not visited from it.
        if (c == 0 || c >= total || !seenHeaders.insert(c).second) continue;
        s.owners.emplace(c, node->name);
        if (node->isDirectory) {
            FollowDirCache(handler, c, DiskValidator::ReadU32(handler.ReadBlock(c), 504), total, s, node->name);
            for (const FileNode& child : node->children) stack.push_back(&child);
        } else {
            for (uint32_t b : handler.GetFileBlocks(c))
                if (b < total) s.owners.emplace(b, node->name);
        }
    }
    return s;
}

// Byte 3 of the boot block holds the file system flags. Bit 1 means international and bit 2
// directory cache, which hashes names the international way too: types 2 to 5 give true, types 0
// and 1 false.
bool IsInternational(const AdfHandler& handler)
{
    const std::vector<uint8_t> boot = handler.ReadBlock(0);
    return boot.size() >= 4 && (boot[3] & 6) != 0;
}

// The file system as the volume layer reads it, the one the file list's damage marks go by; the boot
// block's flags when there is no volume.
bool IsOfs(const AdfHandler& handler)
{
    if (const amigafs::Volume* volume = handler.GetVolume(); volume != nullptr && volume->IsDos())
        return !volume->IsFfs();
    // Bit 0 of the flag byte tells FFS from OFS, so the even types 0, 2 and 4 are OFS. A block too
    // short to hold the byte counts as not OFS.
    const std::vector<uint8_t> boot = handler.ReadBlock(0);
    return boot.size() >= 4 && (boot[3] & 1) == 0;
}

}  // namespace

// Reads a big-endian longword, or 0 when its four bytes do not all lie in the buffer: in a
// 512-byte block offset 508 is the last that works and 509 gives 0. Callers that must tell a
// stored 0 from a short block have to check the size themselves.
uint32_t DiskValidator::ReadU32(const std::vector<uint8_t>& data, uint64_t offset)
{
    // The first test has to come first: it keeps data.size() - offset from wrapping round to a
    // huge number.
    if (offset > data.size() || data.size() - offset < 4) return 0;
    const uint8_t* p = data.data() + offset;
    // Each byte is widened before the shift; left as a promoted int, a top byte of 0x80 or more
    // would be shifted into the sign bit.
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

// Needed for the negative secondary types: 0xFFFFFFFD reads as -3, a file.
int32_t DiskValidator::ReadS32(const std::vector<uint8_t>& data, uint64_t offset)
{
    return static_cast<int32_t>(ReadU32(data, offset));
}

std::string DiskValidator::GetSeverityName(ValidationSeverity severity)
{
    switch (severity) {
    case Sev::Ok: return "OK";
    case Sev::Info: return "Info";
    case Sev::Warning: return "Warning";
    case Sev::Error: return "Error";
    }
    return "Unknown";
}

std::string DiskValidator::GetCategoryName(ValidationCategory category)
{
    switch (category) {
    case Cat::BootBlock: return "Boot Block";
    case Cat::RootBlock: return "Root Block";
    case Cat::Bitmap: return "Bitmap";
    case Cat::FileHeader: return "File Header";
    case Cat::DataBlock: return "Data Block";
    case Cat::DirectoryHash: return "Directory Hash";
    case Cat::BlockChain: return "Block Chain";
    case Cat::OrphanedBlock: return "Orphaned Block";
    case Cat::CrossLinkedBlock: return "Cross-linked Block";
    }
    return "Unknown";
}

// Appends the finding and raises the one counter of its severity. Code that adds to or removes
// from the list by itself must adjust that counter too, or the summary no longer matches.
void DiskValidator::AddIssue(ValidationResult& result, ValidationSeverity severity, ValidationCategory category,
                             uint32_t block, const std::string& message, const std::string& details, bool repairable)
{
    result.issues.push_back({severity, category, block, message, details, repairable});
    switch (severity) {
    case Sev::Ok: ++result.passedCount; break;
    case Sev::Info: ++result.infoCount; break;
    case Sev::Warning: ++result.warningCount; break;
    case Sev::Error: ++result.errorCount; break;
    }
}

// The stages run one after the other whatever the earlier ones found, so a damaged root block does
// not hide the bitmap or file findings.
ValidationResult DiskValidator::Validate(const AdfHandler& handler)
{
    ValidationResult result;
    if (!handler.IsMounted()) {
        AddIssue(result, Sev::Error, Cat::BootBlock, 0, "No disk mounted",
                 "Cannot validate - no disk is currently mounted.", false);
        return result;
    }
    Logger::Log(LogLevel::Info, "Validating Boot Block...");
    ValidateBootBlock(handler, result);
    Logger::Log(LogLevel::Info, "Validating Root Block...");
    ValidateRootBlock(handler, result);
    Logger::Log(LogLevel::Info, "Validating Bitmap...");
    ValidateBitmap(handler, result);
    Logger::Log(LogLevel::Info, "Validating File Structure...");
    ValidateFileStructure(handler, result);
    // Says that the four stages ran, not that the disk is sound; the unmounted case returns before
    // this line.
    result.validated = true;
    return result;
}

// Needs a full block 0, because the checks below index it directly. After that the signature,
// type, checksum and root pointer are judged independently.
void DiskValidator::ValidateBootBlock(const AdfHandler& handler, ValidationResult& result)
{
    const std::vector<uint8_t> block0 = handler.ReadBlock(0);
    if (block0.size() < kBlockBytes) {
        AddIssue(result, Sev::Error, Cat::BootBlock, 0, "Failed to read boot block",
                 "Could not read block 0 from disk.", false);
        return;
    }
    if (block0[0] == 'D' && block0[1] == 'O' && block0[2] == 'S') {
        AddIssue(result, Sev::Ok, Cat::BootBlock, 0, "DOS signature valid", "Boot block starts with 'DOS'", false);
    } else {
        AddIssue(result, Sev::Warning, Cat::BootBlock, 0, "Non-standard DOS type",
                 "Boot block does not start with 'DOS'. Type: " +
                     std::string(reinterpret_cast<const char*>(block0.data()), 3),
                 false);
    }
    static const char* const kFsNames[] = {"OFS", "FFS", "OFS-INTL", "FFS-INTL", "OFS-DC", "FFS-DC"};
    const uint8_t flags = block0[3];
    // The range test also guards the array index: 3 names "FFS-INTL", 6 and above have no entry.
    if (flags <= 5) {
        AddIssue(result, Sev::Ok, Cat::BootBlock, 0, "Filesystem type valid",
                 std::string("Filesystem: ") + kFsNames[flags], false);
    } else {
        AddIssue(result, Sev::Warning, Cat::BootBlock, 0, "Unknown filesystem type",
                 fmt::format("Filesystem type byte is {}, expected 0-5.", flags), false);
    }
    const std::vector<uint8_t> block1 = handler.ReadBlock(1);
    const uint32_t expected = BootChecksum(block0, block1);
    const uint32_t stored = ReadU32(block0, 4);
    // Bytes 0 to 11 hold the signature with its flag byte, the checksum and the root pointer, so
    // the code area starts after them.
    const bool noCode =
        std::all_of(block0.begin() + 12, block0.begin() + kBlockBytes, [](uint8_t b) { return b == 0; });
    // The boot code starts at byte 12 of the first block: with none there and no checksum the disk is simply
    // not bootable. Only a second block of zeros too makes the boot block empty.
    const size_t secondBlockBytes =
        static_cast<size_t>(std::count_if(block1.begin(), block1.end(), [](uint8_t b) { return b != 0; }));
    // These two cases must be tried before the checksum is compared. A block with just "DOS" and
    // flag 0 sums to 0x444F5300, so the expected value is 0xBBB0ACFF; its stored 0 would read as a
    // mismatch although the disk is simply not bootable.
    if (noCode && stored == 0 && secondBlockBytes == 0) {
        AddIssue(result, Sev::Ok, Cat::BootBlock, 0, "Boot block empty (no boot code)",
                 "Non-bootable disk, which is normal", false);
    } else if (noCode && stored == 0) {
        // DiskValidationCommand looks for this finding by its exact message when the boot block
        // has been identified.
        AddIssue(result, Sev::Ok, Cat::BootBlock, 0, "Boot block has no boot code",
                 fmt::format("Non-bootable disk: its second block holds {} non-zero bytes, which the machine does not "
                             "run",
                             secondBlockBytes),
                 false);
    } else if (stored == expected) {
        AddIssue(result, Sev::Ok, Cat::BootBlock, 0, "Boot block checksum valid",
                 fmt::format("Checksum: 0x{:08X}", stored), false);
    } else {
        AddIssue(result, Sev::Warning, Cat::BootBlock, 0, "Boot block checksum mismatch",
                 fmt::format("Stored: 0x{:08X}, Expected: 0x{:08X}", stored, expected), true);
    }
    const uint32_t rootPointer = ReadU32(block0, 8);
    // The root block normally lies in the middle of the disk: 880 on a floppy of 1760 blocks. A
    // pointer of 0 is accepted without a note, and another value is a note and not a fault.
    const uint32_t half = handler.GetTotalBlocks() / 2;
    if (rootPointer != 0 && rootPointer != half) {
        AddIssue(result, Sev::Info, Cat::BootBlock, 0, "Non-standard root block location",
                 fmt::format("Root block at {}, expected {}", rootPointer, half), false);
    }
}

// The later checks read fixed fields of the root block, so a missing or unreadable one ends the
// stage. Past that point the type, checksum, flag and name findings do not depend on each other.
void DiskValidator::ValidateRootBlock(const AdfHandler& handler, ValidationResult& result)
{
    const RootBlockInfo info = handler.GetRootBlockInfo();
    if (!info.valid) {
        AddIssue(result, Sev::Error, Cat::RootBlock, 0, "No root block found", "Disk does not have a valid root block.",
                 false);
        return;
    }
    const uint32_t rb = info.rootBlock;
    const std::vector<uint8_t> root = handler.ReadBlock(rb);
    if (root.size() < kBlockBytes) {
        AddIssue(result, Sev::Error, Cat::RootBlock, rb, "Failed to read root block",
                 fmt::format("Could not read root block at {}", rb), false);
        return;
    }
    const int32_t type = ReadS32(root, 0);
    if (type == kTypeHeader)
        AddIssue(result, Sev::Ok, Cat::RootBlock, rb, "Root block primary type valid", "Type is 2 (T_HEADER)", false);
    else
        AddIssue(result, Sev::Error, Cat::RootBlock, rb, "Invalid root block type",
                 fmt::format("Primary type is {}, expected 2 (T_HEADER)", type), false);
    const int32_t sec = ReadS32(root, 508);
    if (sec == kSecRoot)
        AddIssue(result, Sev::Ok, Cat::RootBlock, rb, "Root block secondary type valid", "Type is 1 (ST_ROOT)", false);
    else
        AddIssue(result, Sev::Error, Cat::RootBlock, rb, "Invalid root block secondary type",
                 fmt::format("Secondary type is {}, expected 1 (ST_ROOT)", sec), false);
    // A sum other than 0 is shown beside the stored checksum from byte 20. The message gives both,
    // since the sum alone tells how far off the stored value is.
    const uint32_t sum = BlockSum(root);
    if (sum == 0)
        AddIssue(result, Sev::Ok, Cat::RootBlock, rb, "Root block checksum valid", "Block checksum verification passed",
                 false);
    else
        AddIssue(result, Sev::Error, Cat::RootBlock, rb, "Root block checksum invalid",
                 fmt::format("Checksum verification failed. Sum: 0x{:08X}, Stored checksum: 0x{:08X}", sum,
                             ReadU32(root, 20)),
                 true);
    if (info.bitmapFlag != 0)
        AddIssue(result, Sev::Ok, Cat::RootBlock, rb, "Bitmap flag valid", "Bitmap is marked as valid", false);
    else
        AddIssue(result, Sev::Warning, Cat::RootBlock, rb, "Bitmap flag indicates invalid state",
                 "The bitmap valid flag (bm_flag) is 0, indicating bitmap may be stale.", false);
    if (!info.volumeName.empty())
        AddIssue(result, Sev::Ok, Cat::RootBlock, rb, "Volume name present", "Volume name: " + info.volumeName, false);
    else
        AddIssue(result, Sev::Warning, Cat::RootBlock, rb, "Volume has no name", "The volume name is empty.", false);
}

// Compares the free-space map with what the disk holds. First the map's own pages are checked,
// then the blocks from 2 on are swept for three disagreements: a live block marked free, an
// allocated block full of zeros, and a free block that still looks like file system data.
void DiskValidator::ValidateBitmap(const AdfHandler& handler, ValidationResult& result)
{
    const std::vector<bool> usage = handler.GetBlockUsage();
    const uint32_t total = handler.GetTotalBlocks();
    // The sweep indexes usage by block number up to total, so a list of another length cannot be
    // used.
    if (usage.size() != total) {
        AddIssue(result, Sev::Error, Cat::Bitmap, 0, "Block usage data size mismatch",
                 fmt::format("Expected {} blocks.", total), false);
        return;
    }
    const RootBlockInfo root = handler.GetRootBlockInfo();
    const VolumeStructure structure = CollectStructure(handler);
    // Blocks of the map itself, which the sweep leaves out. The extension blocks join the set
    // further down.
    std::set<uint32_t> bitmapBlocks(root.bitmapPages.begin(), root.bitmapPages.end());
    bitmapBlocks.insert(structure.bitmapPages.begin(), structure.bitmapPages.end());
    // Each page of the free-space map carries a checksum over its own longwords (the extension blocks,
    // lists of further pages, have none); AmigaDOS does not trust a page whose sum is not 0.
    int32_t pageFaults = 0;
    // Works on the root block's raw list because CollectStructure has already dropped the numbers
    // past the disk. The first 0 ends the list.
    for (const uint32_t page : root.bitmapPages) {
        if (page == 0) break;
        if (page < total) continue;
        ++pageFaults;
        AddIssue(result, Sev::Error, Cat::Bitmap, page, fmt::format("Bitmap block {} cannot be read", page),
                 fmt::format("The root block names a bitmap page past the disk's {} blocks.", total), false);
    }
    for (const uint32_t page : structure.bitmapPages) {
        const std::vector<uint8_t> data = handler.ReadBlock(page);
        if (data.size() < kBlockBytes) {
            ++pageFaults;
            AddIssue(result, Sev::Error, Cat::Bitmap, page, fmt::format("Bitmap block {} cannot be read", page),
                     "The disk does not give the bitmap page's bytes.", false);
        } else if (const uint32_t sum = BlockSum(data); sum != 0) {
            ++pageFaults;
            AddIssue(result, Sev::Error, Cat::Bitmap, page, fmt::format("Bitmap block {} has a wrong checksum", page),
                     fmt::format("Its longwords sum to 0x{:08X}, not 0 (stored checksum 0x{:08X}): the free-space "
                                 "map may be wrong.",
                                 sum, ReadU32(data, 0)),
                     true);
        }
    }
    // Withheld as well when there was no page to check, so an absent map is not reported as valid.
    if (pageFaults == 0 && !structure.bitmapPages.empty())
        AddIssue(result, Sev::Ok, Cat::Bitmap, 0, "Bitmap block checksums valid",
                 fmt::format("{} bitmap block{} checked", structure.bitmapPages.size(),
                             structure.bitmapPages.size() == 1 ? "" : "s"),
                 false);
    bitmapBlocks.insert(structure.bitmapExtensions.begin(), structure.bitmapExtensions.end());
    if (structure.bitmapLoop)
        AddIssue(result, Sev::Error, Cat::Bitmap, structure.bitmapLoop->from, "Bitmap extension chain loops",
                 fmt::format("Block {} leads the chain of bitmap extension blocks back to block {}, which it holds "
                             "already. A reader that follows the chain never reaches its end.",
                             structure.bitmapLoop->from, structure.bitmapLoop->to),
                 false);

    size_t allocated = 0, freeCount = 0, wasted = 0, freeWithData = 0, freeInUse = 0;
    std::vector<uint32_t> wastedList, freeDataList;
    // Starts at 2 because the two boot blocks lie outside the free-space map.
    for (uint32_t j = 2; j < total; ++j) {
        const bool used = usage[j];
        // Raises one of the two counters, ahead of the continues below, so allocated and free add
        // up to total - 2 even when blocks cannot be read: 1758 on a disk of 1760.
        ++(used ? allocated : freeCount);
        const std::vector<uint8_t> data = handler.ReadBlock(j);
        if (data.size() < kBlockBytes) continue;
        // The map and the root block are known to be in use, and a bitmap page may well hold
        // nothing but zeros on a full disk.
        if (bitmapBlocks.count(j) || j == root.rootBlock) continue;
        const auto owner = structure.owners.find(j);
        if (owner != structure.owners.end()) {
            // A live file's block that the bitmap offers for reuse: the next write may destroy it.
            if (!used) {
                ++freeInUse;
                // Past the limit the blocks are only counted: 120 of them give 50 findings here
                // and one after the loop that speaks of 70 more.
                if (freeInUse <= kMaxFreeInUseFindings)
                    AddIssue(result, Sev::Error, Cat::Bitmap, j, "Block in use marked free",
                             fmt::format("Block {} belongs to '{}', but the bitmap marks it free; the next write to "
                                         "the disk may overwrite it.",
                                         j, owner->second),
                             true);
            }
            // A file's data may well be all zeros; only unowned blocks can be wasted.
            continue;
        }
        const bool zero = std::all_of(data.begin(), data.end(), [](uint8_t b) { return b == 0; });
        // Only unowned blocks get this far. Free blocks with raw bytes are left alone, since
        // deleted files leave them behind as a matter of course; just those with a recognisable
        // block type are counted.
        if (used && zero) {
            ++wasted;
            if (wastedList.size() < kMaxListedBlocks) wastedList.push_back(j);
        } else if (!used && !zero && LooksLikeFileSystemData(data)) {
            ++freeWithData;
            if (freeDataList.size() < kMaxListedBlocks) freeDataList.push_back(j);
        }
    }
    if (freeInUse > kMaxFreeInUseFindings) {
        AddIssue(result, Sev::Error, Cat::Bitmap, 0,
                 fmt::format("{} more blocks in use marked free", freeInUse - kMaxFreeInUseFindings),
                 "The bitmap marks many blocks of live files free; it is probably stale or damaged.", true);
    }
    AddIssue(result, Sev::Ok, Cat::Bitmap, 0, "Bitmap block allocation",
             fmt::format("{} blocks allocated, {} blocks free", allocated, freeCount), false);
    if (wasted == 0)
        AddIssue(result, Sev::Ok, Cat::Bitmap, 0, "No wasted allocated blocks", "All allocated blocks contain data",
                 false);
    else
        AddIssue(result, Sev::Warning, Cat::Bitmap, wastedList.front(),
                 fmt::format("{} blocks allocated but zero-filled", wasted),
                 "Blocks: " + BlockList(wastedList, wasted) + ". These may be wasted space or pending writes.", true);
    if (freeWithData == 0)
        AddIssue(result, Sev::Ok, Cat::Bitmap, 0, "No bitmap/content mismatches",
                 "All blocks with data are properly allocated", false);
    else
        AddIssue(result, Sev::Warning, Cat::Bitmap, freeDataList.front(),
                 fmt::format("{} free blocks still contain block-like data", freeWithData),
                 "Blocks: " + BlockList(freeDataList, freeWithData) +
                     ". Usually remnants of deleted files; only a concern if these were expected to be live.",
                 true);
}

// Walks the file tree, checking headers, hash chains, data chains and extension chains, and
// collects which blocks are referenced and by whom. The cross-link and orphan checks at the end
// depend on that collection, so they must come after the whole walk.
void DiskValidator::ValidateFileStructure(const AdfHandler& handler, ValidationResult& result)
{
    const uint32_t total = handler.GetTotalBlocks();
    const RootBlockInfo rootInfo = handler.GetRootBlockInfo();
    const VolumeStructure structure = CollectStructure(handler);
    const bool international = IsInternational(handler);
    const bool ofsVolume = IsOfs(handler);

    // The blocks accounted for by the file system. It starts with the boot blocks, the root and
    // the map, and visit adds headers, data and extension blocks; an allocated block left outside
    // it counts as orphaned.
    std::set<uint32_t> referenced{0, 1, rootInfo.rootBlock};
    referenced.insert(rootInfo.bitmapPages.begin(), rootInfo.bitmapPages.end());
    referenced.insert(structure.bitmapPages.begin(), structure.bitmapPages.end());
    referenced.insert(structure.bitmapExtensions.begin(), structure.bitmapExtensions.end());
    referenced.insert(structure.dirCaches.begin(), structure.dirCaches.end());
    std::set<uint32_t> visitedHeaders;
    // Block to the headers of the files that list it. Unlike the structure's owners map it keeps
    // all claimants, which the cross-link check needs.
    std::map<uint32_t, std::vector<uint32_t>> owners;
    int32_t files = 0, directories = 0;
    // A counter still at 0 after the walk earns its "valid" finding. Warnings such as a wrong
    // parent pointer raise none of them.
    int32_t headerErrors = 0, checksumErrors = 0, chainErrors = 0, hashErrors = 0;

    // Every entry of a directory's hash table must sit in the slot its name hashes to, or AmigaDOS
    // will not find it by name. Each header is reached once: a chain that comes back to a header of
    // its own never ends for a reader that follows the pointers as AmigaDOS does, and one that runs
    // into another slot's chain lists that chain's entries twice.
    auto checkHashSlots = [&](uint32_t dirBlock, const std::vector<uint8_t>& dir, const std::string& dirName) {
        // Shared by the slots of one directory, so it reveals both a chain that returns to itself
        // and one that joins another slot's.
        std::map<uint32_t, uint32_t> slotOf;  // header -> the slot whose chain reached it first
        for (uint32_t slot = 0; slot < kHashSlots; ++slot) {
            uint32_t entry = ReadU32(dir, 24 + slot * 4);
            uint32_t from = dirBlock;  // the block whose pointer leads to entry
            // A directory in its own table is named by the visit of the tree.
            while (entry != 0 && entry < total && entry != dirBlock) {
                // first is false when the header was entered earlier, and reached then gives the
                // slot that did it. If slot 5 runs 900 -> 901 -> 900, slot 5 is found again: a
                // loop. If slot 9 then leads to 901, the entry says 5: the chains meet.
                const auto [reached, first] = slotOf.emplace(entry, slot);
                if (!first) {
                    ++hashErrors;
                    const bool loops = reached->second == slot;
                    const std::string where =
                        loops ? fmt::format("comes back to header {}, which it holds already", entry)
                              : fmt::format("runs into header {}, which the chain of slot {} holds already", entry,
                                            reached->second);
                    // Filed under from, the block with the misleading pointer, and not under the
                    // header it leads to, which may be quite sound.
                    AddIssue(result, Sev::Error, Cat::DirectoryHash, from,
                             loops ? "Hash chain loops" : "Hash chains meet",
                             fmt::format("The hash chain of slot {} in directory '{}' (block {}) {}: block {} points "
                                         "there. {}",
                                         slot, dirName, dirBlock, where, from,
                                         loops ? "A reader that follows the chain never reaches its end."
                                               : "The entry is listed twice, and a change to one chain breaks "
                                                 "the other."),
                             false);
                    // Whatever follows has been walked already, and going on in a loop would not
                    // end.
                    break;
                }
                const std::vector<uint8_t> header = handler.ReadBlock(entry);
                // In a block that is not a header the name and the chain pointer mean nothing, so
                // the chain is left here.
                if (header.size() < kBlockBytes || ReadS32(header, 0) != kTypeHeader) break;
                const std::string name = NameOf(header);
                // Hashes the raw name bytes. A name converted to UTF-8 could have other bytes and
                // so another slot.
                const uint32_t wanted = amigafs::HashName(name, international);
                if (wanted != slot) {
                    ++hashErrors;
                    AddIssue(
                        result, Sev::Error, Cat::DirectoryHash, entry, "Entry in wrong hash slot",
                        fmt::format("'{}' is in slot {} of directory '{}' (block {}), but its name belongs in slot "
                                    "{}. AmigaDOS cannot find it by name.",
                                    AmigaTextCodec::NameToUtf8(name), slot, dirName, dirBlock, wanted),
                        true);
                }
                // Remembers the holder of the pointer before following it; byte 496 is the next
                // entry in the same slot.
                from = entry;
                entry = ReadU32(header, 496);
            }
        }
    };

    // The directories from the root down to the one being visited, with their names: a directory met
    // again among them holds itself, and a reader descending into it never comes out.
    std::vector<std::pair<uint32_t, std::string>> openDirectories;

    // A std::function because the lambda calls itself by name. expectedParent is the block the
    // entry should name as its parent; the 0 given for the top node stands for "do not check".
    std::function<void(const FileNode&, uint32_t)> visit = [&](const FileNode& node, uint32_t expectedParent) {
        const uint32_t c = node.headerBlock;
        // The name as the reports and the log show it (UTF-8, as the file list does).
        const std::string n = AmigaTextCodec::NameToUtf8(node.name);
        // The quote is left open on purpose for the reader of the messages below: they close it,
        // as in "{}' has type".
        const std::string f = "File '" + n;
        // Block 0 is no entry: it marks the tree's top node, which stands for the root directory.
        // Its children are visited even without a valid root block; only the hash check needs one.
        if (c == 0) {
            if (rootInfo.valid) {
                const std::vector<uint8_t> root = handler.ReadBlock(rootInfo.rootBlock);
                if (root.size() >= kBlockBytes)
                    checkHashSlots(rootInfo.rootBlock, root, AmigaTextCodec::NameToUtf8(rootInfo.volumeName));
            }
            openDirectories.emplace_back(rootInfo.rootBlock, rootInfo.volumeName);
            for (const FileNode& child : node.children) visit(child, rootInfo.rootBlock);
            openDirectories.pop_back();
            return;
        }
        // Comes before any use of c as a block number. The number is printed signed, so 0xFFFFFFFF
        // shows as -1, and the children are still visited.
        if (c >= total) {
            ++headerErrors;
            AddIssue(result, Sev::Error, Cat::FileHeader, 0, "Invalid file header sector",
                     fmt::format("{}' has invalid sector {}", f, static_cast<int32_t>(c)), false);
            for (const FileNode& child : node.children) visit(child, c);
            return;
        }
        // Recorded ahead of the early returns, so a header found unreadable or repeated is not
        // reported as orphaned as well.
        referenced.insert(c);
        const auto open = std::find_if(openDirectories.begin(), openDirectories.end(),
                                       [c](const auto& dir) { return dir.first == c; });
        // Must be asked before visitedHeaders. An open directory is in that set too and would be
        // reported as a mere duplicate, though it is the worse case of a directory containing
        // itself.
        if (open != openDirectories.end()) {
            ++hashErrors;
            const auto& holder = openDirectories.back();
            const std::string where =
                holder.first == c ? std::string("itself")
                                  : fmt::format("its own subdirectory '{}' (block {})", holder.second, holder.first);
            AddIssue(result, Sev::Error, Cat::DirectoryHash, holder.first, "Directory inside itself",
                     fmt::format("Directory '{}' (block {}) is listed again inside {}. A reader that descends into "
                                 "it never comes out.",
                                 open->second, c, where),
                     false);
            return;
        }
        // Returning here also keeps the file's blocks from being entered in owners twice, which
        // would make it look cross-linked with itself.
        if (visitedHeaders.count(c)) {
            ++headerErrors;
            AddIssue(result, Sev::Error, Cat::FileHeader, c, "Duplicate file header reference",
                     f + "' header is referenced multiple times.", false);
            return;
        }
        visitedHeaders.insert(c);
        ++(node.isDirectory ? directories : files);
        Logger::Log(LogLevel::Info, "Reading header for node: {} (Sector: {})", n, c);
        const std::vector<uint8_t> header = handler.ReadBlock(c);
        if (header.size() < kBlockBytes) {
            ++headerErrors;
            AddIssue(result, Sev::Error, Cat::FileHeader, c, "Failed to read file header",
                     "Could not read header for '" + n + "'", false);
            return;
        }
        Logger::Log(LogLevel::Info, "Header read success for node: {}", n);
        const int32_t type = ReadS32(header, 0);
        // Reported without a return: the remaining fields are still read, so one damaged header
        // can give several findings.
        if (type != kTypeHeader) {
            ++headerErrors;
            AddIssue(result, Sev::Error, Cat::FileHeader, c, "Invalid file header type",
                     fmt::format("{}' has primary type {}, expected 2", f, type), false);
        }
        const int32_t sec = ReadS32(header, 508);
        // Links are entries of their own kind, not damaged files.
        const bool link = sec == kSecSoftLink || sec == kSecLinkDir || sec == kSecLinkFile;
        if (!node.isDirectory && sec != kSecFile && !link)
            AddIssue(result, Sev::Warning, Cat::FileHeader, c, "Unexpected file secondary type",
                     fmt::format("{}' has type {}, expected -3", f, sec), false);
        if (node.isDirectory && sec != kSecDir)
            AddIssue(result, Sev::Warning, Cat::FileHeader, c, "Unexpected directory secondary type",
                     fmt::format("Directory '{}' has type {}, expected 2", n, sec), false);
        if (BlockSum(header) != 0) {
            ++checksumErrors;
            ++headerErrors;  // a header whose checksum fails is not a valid header
            AddIssue(result, Sev::Error, Cat::FileHeader, c, "File header checksum invalid",
                     fmt::format("{}' checksum failed. Stored: 0x{:08X}", f, ReadU32(header, 20)), true);
        }
        // Byte 500 names the directory that holds the entry. A mismatch is a warning and raises no
        // error counter.
        const uint32_t parent = ReadU32(header, 500);
        if (expectedParent != 0 && parent != expectedParent)
            AddIssue(result, Sev::Warning, Cat::FileHeader, c, "Parent pointer mismatch",
                     fmt::format("{}' parent is {}, expected {}", f, parent, expectedParent), false);
        if (node.isDirectory || sec == kSecRoot) {
            for (uint32_t i = 0; i < kHashSlots; ++i) {
                const uint32_t entry = ReadU32(header, 24 + i * 4);
                // checkHashSlots stops at such a number without a finding, so the table is scanned
                // for them here. They are shown signed, as with header numbers.
                if (entry != 0 && (static_cast<int32_t>(entry) < 0 || entry >= total)) {
                    ++hashErrors;
                    AddIssue(result, Sev::Error, Cat::DirectoryHash, c, "Invalid hash table entry",
                             fmt::format("Directory '{}' has invalid hash entry {} at slot {}", n,
                                         static_cast<int32_t>(entry), i),
                             false);
                }
            }
            if (node.isDirectory) checkHashSlots(c, header, n);
        }
        // What the file list marks on this entry is a finding too, in the list's own words: both read
        // the volume through the same analysis, so a file the list calls damaged is never passed here.
        if (!node.damage.empty()) {
            // The file list's own text, placed at the header, is the fallback. It stands for
            // links, when there is no volume, and when the closer analysis returns no text.
            VolumeDamage::FileFault fault{VolumeDamage::FilePart::Header, c, node.damage};
            if (node.link == LinkKind::None && handler.GetVolume() != nullptr) {
                VolumeDamage::FileFault read = VolumeDamage::FaultOfFile(*handler.GetVolume(), c, header.data());
                if (!read.text.empty()) fault = std::move(read);
            }
            // The part decides both the counter and the category, so damage in the data withholds
            // "Block chains valid" and not "All file headers valid".
            const bool inHeader = fault.part == VolumeDamage::FilePart::Header;
            ++(inHeader ? headerErrors : chainErrors);
            AddIssue(result, Sev::Error,
                     inHeader                                          ? Cat::FileHeader
                     : fault.part == VolumeDamage::FilePart::DataBlock ? Cat::DataBlock
                                                                       : Cat::BlockChain,
                     fault.block, node.link == LinkKind::None ? "File does not read whole" : "Link does not read whole",
                     fmt::format("{}': {}", f, fault.text), false);
        }
        if (node.isDirectory) {
            // On the list while the children are visited and off it afterwards, so openDirectories
            // holds just the path from the root to the current entry. Left on, a sibling's
            // reference would pass for a loop.
            openDirectories.emplace_back(c, n);
            for (const FileNode& child : node.children) visit(child, c);
            openDirectories.pop_back();
            return;
        }
        // Links, directories' odd types and empty files have no data chain to follow. The signed
        // cast sends sizes of 2^31 and above out here too.
        if (sec != kSecFile || static_cast<int32_t>(node.size) <= 0) return;

        Logger::Log(LogLevel::Info, "Checking block chain for file: {}", n);
        const std::vector<uint32_t> list = handler.GetFileBlocks(c);
        // Capped at the disk's block count, so a damaged field of 0xFFFFFFFF cannot inflate the
        // chain limit below.
        const uint32_t claimed = std::min(ReadU32(header, 8), total);
        // One entry is taken off before the comparison: 11 listed blocks count as 10 data blocks.
        // The empty list is handled first because size() - 1 would wrap round.
        const uint32_t found = list.empty() ? 0 : static_cast<uint32_t>(list.size() - 1);
        if (found < claimed) {
            ++chainErrors;
            AddIssue(
                result, Sev::Error, Cat::BlockChain, c, "Broken block chain",
                fmt::format("{}' header claims {} data blocks, but only {} were found. The chain is likely broken.", f,
                            claimed, found),
                false);
        }
        const uint32_t first = ReadU32(header, 16);
        // On an OFS volume every file's data blocks carry a header, so the chain is walked whatever its
        // first block holds; elsewhere a first block of type 8 tells an OFS file among FFS ones.
        bool ofsFile = ofsVolume && first != 0;
        // Reached for a volume that is not OFS. The range test spares reading a block number that
        // does not exist.
        if (!ofsFile && first != 0 && first < total) {
            const std::vector<uint8_t> firstData = handler.ReadBlock(first);
            ofsFile = firstData.size() >= kBlockBytes && ReadS32(firstData, 0) == kTypeData;
        }
        if (ofsFile) {
            std::set<uint32_t> chainSeen;
            uint32_t current = first, previous = 0, count = 0;
            // Lets the chain run up to 100 blocks past the header's claim before the walk gives
            // up; the set of seen blocks already ends a loop sooner.
            const uint64_t limit = uint64_t{claimed} + 100;
            while (current != 0 && current < total && count < limit) {
                if (!chainSeen.insert(current).second) {
                    ++chainErrors;
                    AddIssue(result, Sev::Error, Cat::BlockChain, current, "Circular block chain detected",
                             fmt::format("{}' has a loop in its data block chain at block {}", f, current), false);
                    break;
                }
                const std::vector<uint8_t> data = handler.ReadBlock(current);
                if (data.size() < kBlockBytes) {
                    ++chainErrors;
                    AddIssue(result, Sev::Error, Cat::BlockChain, current, "Failed to read data block in chain",
                             fmt::format("{}' chain block {} is unreadable", f, current), false);
                    break;
                }
                const int32_t dataType = ReadS32(data, 0);
                // Without the data type the next pointer at byte 16 would be arbitrary bytes, so
                // the walk ends here.
                if (dataType != kTypeData) {
                    ++chainErrors;
                    AddIssue(
                        result, Sev::Error, Cat::BlockChain, current, "Invalid block type in data chain",
                        fmt::format("{}' chain block {} has type {} instead of 8 (T_DATA). Chain broken at block {} "
                                    "of {}",
                                    f, current, dataType, count + 1, claimed),
                        false);
                    break;
                }
                const uint32_t seq = ReadU32(data, 8);
                // Sequence numbers start at 1, while count is the number of blocks already passed.
                // A wrong number is a warning only, and the walk goes on.
                if (seq != count + 1)
                    AddIssue(result, Sev::Warning, Cat::BlockChain, current, "Data block sequence number mismatch",
                             fmt::format("{}' block {} has seq_num {}, expected {}", f, current, seq, count + 1),
                             false);
                previous = current;
                current = ReadU32(data, 16);
                ++count;
            }
            // Applies to walks cut short above too, so a broken chain can give two findings: with
            // 10 blocks claimed and a bad type in the fourth, count is 3 and previous is the third
            // block.
            if (count < claimed) {
                ++chainErrors;
                AddIssue(result, Sev::Error, Cat::BlockChain, c, "OFS data chain truncated",
                         fmt::format("{}' header claims {} data blocks, but only {} are reachable via next_data chain. "
                                     "Chain ends at block {}",
                                     f, claimed, count, previous),
                         false);
            }
        }
        uint32_t position = 0;
        for (uint32_t r : list) {
            // Left out of referenced and owners, since no such block exists on the disk.
            if (r >= total) {
                ++chainErrors;
                AddIssue(result, Sev::Error, Cat::BlockChain, c, "Invalid block pointer in chain",
                         fmt::format("{}' references out-of-range block {} at position {}", f, r, position), false);
                continue;
            }
            referenced.insert(r);
            // Two different files that list the same block both end up in this entry, which is
            // what the cross-link check looks for.
            owners[r].push_back(c);
            // Only old-file-system data blocks name their file; FFS data blocks are raw bytes.
            if (ofsVolume && r != c) {
                const std::vector<uint8_t> data = handler.ReadBlock(r);
                if (data.size() >= kBlockBytes && ReadS32(data, 0) == kTypeData && ReadU32(data, 4) != c)
                    AddIssue(result, Sev::Warning, Cat::DataBlock, r, "Data block header mismatch",
                             fmt::format("Block {} points to header {}, expected {}", r, ReadU32(data, 4), c), false);
            }
            ++position;
        }
        // A header has room for 72 data pointers, so a file of 73 blocks needs one extension
        // block. Byte 504 leads to the first, and the same offset in each extension block leads to
        // the next.
        uint32_t ext = ReadU32(header, 504);
        uint32_t extCount = 0;
        std::set<uint32_t> extSeen;
        bool extLoops = false;
        while (ext != 0 && ext < total) {
            // The count then stays at 1000, which is how the test after the loop knows that the
            // walk was cut off.
            if (extCount == 1000) break;
            // A repeat needs a flag of its own, because the loop may be far shorter than the
            // limit.
            if (!extSeen.insert(ext).second) {
                extLoops = true;
                break;
            }
            referenced.insert(ext);
            const std::vector<uint8_t> data = handler.ReadBlock(ext);
            if (data.size() < kBlockBytes) break;
            const int32_t extType = ReadS32(data, 0);
            if (extType != kTypeList) {
                ++chainErrors;
                AddIssue(result, Sev::Error, Cat::BlockChain, ext, "Invalid extension block type",
                         fmt::format("Extension block has type {}, expected 16", extType), false);
                break;
            }
            ++extCount;
            // Unlike a wrong type, a bad sum does not end the walk: the block is recognisably an
            // extension block, and its pointer is followed.
            if (BlockSum(data) != 0) {
                ++checksumErrors;
                AddIssue(result, Sev::Error, Cat::BlockChain, ext, "Extension block checksum invalid",
                         "Extension block for '" + n + "' has bad checksum", false);
            }
            ext = ReadU32(data, 504);
        }
        if (extCount == 1000 || extLoops) {
            ++chainErrors;
            AddIssue(result, Sev::Error, Cat::BlockChain, c, "Extension chain too long or circular",
                     f + "' has suspiciously long extension chain", false);
        }
    };

    const FileNode tree = handler.GetFileTree();
    visit(tree, 0);
    // These loops were found by CollectStructure and not by the visit. They are reported before
    // the summary lines because they count as chain errors and must withhold "Block chains valid".
    for (const ChainLoop& loop : structure.dirCacheLoops) {
        ++chainErrors;
        AddIssue(result, Sev::Error, Cat::BlockChain, loop.from, "Directory cache chain loops",
                 fmt::format("The directory cache of '{}' leads from block {} back to block {}, which it holds "
                             "already. A reader that lists the directory through its cache never reaches the end.",
                             loop.owner, loop.from, loop.to),
                 false);
    }

    AddIssue(result, Sev::Ok, Cat::FileHeader, 0, "File structure scanned",
             fmt::format("{} files, {} directories validated", files, directories), false);
    // From here on each good finding is given only when its counter stayed at 0. A bad header
    // checksum raised two counters and so withholds both of the first two.
    if (headerErrors == 0)
        AddIssue(result, Sev::Ok, Cat::FileHeader, 0, "All file headers valid", "No structural errors in file headers",
                 false);
    if (checksumErrors == 0)
        AddIssue(result, Sev::Ok, Cat::FileHeader, 0, "All header checksums valid",
                 "All file and directory headers have valid checksums", false);
    if (hashErrors == 0)
        AddIssue(result, Sev::Ok, Cat::DirectoryHash, 0, "Directory hash tables valid",
                 "All directory hash table entries are valid", false);
    if (chainErrors == 0)
        AddIssue(result, Sev::Ok, Cat::BlockChain, 0, "Block chains valid", "All file block chains are properly linked",
                 false);

    bool crossLinked = false;
    for (const auto& [block, claimants] : owners) {
        // One claimant is the normal case. Two headers, say 882 and 900, listing block 1000 give
        // one finding for that block with both numbers in it.
        if (claimants.size() < 2) continue;
        crossLinked = true;
        std::string names;
        for (size_t i = 0; i < claimants.size(); ++i) names += (i ? ", " : "") + std::to_string(claimants[i]);
        AddIssue(result, Sev::Error, Cat::CrossLinkedBlock, block, "Block referenced by multiple files",
                 fmt::format("Block {} is claimed by file headers: {}", block, names), false);
    }
    if (!crossLinked)
        AddIssue(result, Sev::Ok, Cat::CrossLinkedBlock, 0, "No cross-linked blocks",
                 "Each data block belongs to exactly one file", false);

    const std::vector<bool> usage = handler.GetBlockUsage();
    // A list shorter than the disk cannot be indexed below; ValidateBitmap has reported the
    // difference in size by then.
    if (usage.size() < total) return;
    size_t orphans = 0;
    std::vector<uint32_t> listed;
    for (uint32_t j = 2; j < total; ++j) {
        // Allocated but not referenced. The reverse, a live block marked free, is found by
        // ValidateBitmap, and a zero-filled block nobody owns can appear in both stages, as wasted
        // there and as orphaned here.
        if (!usage[j] || referenced.count(j)) continue;
        ++orphans;
        if (listed.size() < kMaxListedBlocks) listed.push_back(j);
    }
    // orphans above 0 means that listed has at least one element, so front() is valid in the other
    // branch; the count covers all of them while the list stops at ten.
    if (orphans == 0)
        AddIssue(result, Sev::Ok, Cat::OrphanedBlock, 0, "No orphaned blocks",
                 "All allocated blocks are referenced by the filesystem", false);
    else
        AddIssue(
            result, Sev::Warning, Cat::OrphanedBlock, listed.front(), fmt::format("{} orphaned blocks found", orphans),
            "Blocks: " + BlockList(listed, orphans) + ". These are allocated but not referenced by any file.", true);
}

}  // namespace vsl::core
