/*
 * Creates, removes, renames and relinks entries on an Amiga volume and changes their attributes,
 * working on raw blocks read into local buffers. A public edit first checks its input without
 * writing, then opens a Volume::Change, allocates or frees blocks in the bitmap, writes headers,
 * adjusts a hash chain, rebuilds the directory cache, calls Finish and commits. The steps pass
 * data through the volume rather than through shared buffers, so a header must be written before
 * the next step reads it back. Failure is reported by the return value, with a sentence in `error`
 * where a step supplies one.
 */
#include "core/disk/amigafs/VolumeEditor.h"

#include "core/disk/amigafs/BlockLayout.h"
#include "core/disk/amigafs/Checksum.h"
#include "core/disk/amigafs/Endian.h"
#include "core/disk/amigafs/NameHash.h"
#include "core/disk/amigafs/VisitedBlocks.h"
#include "core/disk/content/AmigaTextCodec.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <set>

namespace vsl::core::amigafs {

namespace {

// Cuts a name that is too long instead of refusing it, so callers check with IsValidName first.
// The clearing covers the length byte and the whole text field; without it the tail of a longer
// old name would stay behind a shorter new one.
void PutName(uint8_t* data, std::string_view name)
{
    std::memset(data + kOffNameLen, 0, kMaxNameLen + 1);
    const size_t len = std::min<size_t>(name.size(), kMaxNameLen);
    data[kOffNameLen] = static_cast<uint8_t>(len);
    std::memcpy(data + kOffName, name.data(), len);
}

// An Amiga name in quotes for an error sentence: its ISO 8859-1 bytes in UTF-8, as the file list shows it.
std::string Quoted(std::string_view name)
{
    return fmt::format("\"{}\"", AmigaTextCodec::NameToUtf8(std::string(name)));
}

// The bytes of a header's directory-cache record, as DirCacheRecord makes it.
uint32_t CacheRecordBytes(const uint8_t* header)
{
    // 24 fixed bytes, the name, one length byte for the comment, then the comment. Both lengths
    // are capped because they come from the disk and PutCacheRecord copies that many bytes.
    const uint32_t bytes = 24 + std::min<uint32_t>(header[kOffNameLen], kMaxNameLen) + 1 +
                           std::min<uint32_t>(header[kOffCommentLen], kMaxCommentLen);
    // Rounds up to an even size: a 4-letter name without comment gives 24 + 4 + 1 = 29 and so 30
    // bytes, while a 5-letter name gives exactly 30.
    return bytes + bytes % 2;
}

// Record bytes one directory-cache block holds.
constexpr uint32_t kCacheRecordRoom = kBlockSize - 24;
// Cache blocks a directory's lists have room for from the start (a directory of about 50 entries),
// so an edit's rebuild does not grow them one block after another.
constexpr size_t kFirstCacheBlocks = 4;

// Writes a header's directory-cache record (CacheRecordBytes long, cleared bytes beneath) at `out`.
void PutCacheRecord(uint8_t* out, uint32_t block, const uint8_t* header)
{
    // The same caps as in CacheRecordBytes. The two must stay in step, or a record would run over
    // the space its caller set aside.
    const uint32_t nameLen = std::min<uint32_t>(header[kOffNameLen], kMaxNameLen);
    const uint32_t commentLen = std::min<uint32_t>(header[kOffCommentLen], kMaxCommentLen);
    const int32_t secType = GetBE32Signed(header + kOffSecType);
    PutBE32(out, block);
    // Only plain files carry a size; directories and links get 0.
    PutBE32(out + 4, secType == kSecFile ? GetBE32(header + kOffByteSize) : 0);
    PutBE32(out + 8, GetBE32(header + kOffProtection));
    std::memcpy(out + 12, header + kOffProtection - 4, 4);  // user and group ids
    // Days, minutes and ticks are 32-bit in the header but 16-bit in the record, so only the low
    // two bytes of each are kept, at offsets 16, 18 and 20.
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t v = GetBE32(header + kOffDays + i * 4);
        out[16 + i * 2] = static_cast<uint8_t>(v >> 8);
        out[17 + i * 2] = static_cast<uint8_t>(v);
    }
    out[22] = static_cast<uint8_t>(secType);
    out[23] = static_cast<uint8_t>(nameLen);
    std::memcpy(out + 24, header + kOffName, nameLen);
    // The comment's length byte follows the name directly, so its place moves with the name: for a
    // 5-letter name it is at 29 and the text starts at 30.
    out[24 + nameLen] = static_cast<uint8_t>(commentLen);
    std::memcpy(out + 25 + nameLen, header + kOffComment, commentLen);
}

}  // namespace

// What ListPlainTree gathers for RemoveTree. `dirs` and `hasEntries` run in parallel by index, and
// index 0 is the top itself. `contents` leaves out the top's header and the directory-cache
// blocks, which RemoveTree collects separately.
struct VolumeEditor::PlainTree {
    std::vector<uint32_t> dirs;       // every directory of the tree, the top first
    std::vector<uint8_t> hasEntries;  // per directory
    std::vector<uint32_t> contents;   // below the top: headers, data and extension blocks
};

// The time is converted once, so whatever this editor stamps carries the same moment, however long
// the editor lives.
VolumeEditor::VolumeEditor(Volume& volume, std::time_t now) : volume_(volume), stamp_(StampFromTime(now))
{}

// A colon ends a volume name and a slash separates directories in Amiga paths, so neither can be
// part of a name. The length is counted in bytes, and an empty name is refused.
bool VolumeEditor::IsValidName(std::string_view name)
{
    return !name.empty() && name.size() <= kMaxNameLen && name.find_first_of(":/") == std::string_view::npos;
}

bool VolumeEditor::CheckWritable(std::string& error) const
{
    if (volume_.IsReadOnly()) {
        error = "The volume is mounted read-only.";
        return false;
    }
    return true;
}

bool VolumeEditor::ReadBlock(uint32_t block, uint8_t* data, std::string& error) const
{
    if (!volume_.ReadBlock(block, data)) {
        error = fmt::format("Block {} cannot be read.", block);
        return false;
    }
    return true;
}

// Accepts the root and real directories only. A link to a directory has another secondary type and
// is refused, so callers can rely on the block having a hash table of its own.
bool VolumeEditor::CheckDirectory(uint32_t dirBlock, std::string& error) const
{
    uint8_t data[kBlockSize];
    if (!ReadBlock(dirBlock, data, error)) return false;
    const int32_t sec = GetBE32Signed(data + kOffSecType);
    if (GetBE32Signed(data + kOffType) != kTypeHeader || (sec != kSecRoot && sec != kSecUserDir)) {
        error = fmt::format("Block {} is not a directory.", dirBlock);
        return false;
    }
    return true;
}

// Stores the checksum in the caller's buffer before writing, so this must come after the last
// change to the buffer; a field altered later needs another call. On failure no error text is set.
bool VolumeEditor::WriteWithChecksum(uint32_t block, uint8_t* data)
{
    PutBE32(data + kOffChecksum, NormalChecksum(data, kOffChecksum));
    return volume_.WriteBlock(block, data);
}

void VolumeEditor::StampBlock(uint8_t* data) const
{
    PutBE32(data + kOffDays, stamp_.days);
    PutBE32(data + kOffMinutes, stamp_.minutes);
    PutBE32(data + kOffTicks, stamp_.ticks);
}

// Gives either exactly `count` blocks or none. The blocks are only marked in the bitmap here;
// Finish flushes it.
std::optional<std::vector<uint32_t>> VolumeEditor::AllocateBlocks(uint32_t count)
{
    std::vector<uint32_t> blocks;
    // The cap keeps an oversized request from reserving more memory than the volume could ever
    // fill.
    blocks.reserve(std::min(count, volume_.BlockCount()));
    Bitmap& bitmap = volume_.GetBitmap();
    const uint32_t total = volume_.BlockCount();
    // From the root block to the end of the volume, then from its start: the free blocks in that order,
    // the bitmap read 32 blocks at a time (on a full disk the scan passes most of the volume).
    const uint32_t start = total == 0 ? 0 : volume_.RootBlock() % total;
    const auto take = [&](uint32_t from, uint32_t end) {
        // The 64-bit counter cannot wrap when `end` lies near the top of the 32-bit range.
        for (uint64_t first = from; first < end && blocks.size() < count; first += 32) {
            uint32_t free = bitmap.FreeBits(static_cast<uint32_t>(first));
            // The last step may reach past `end`, so the surplus bits are masked off. From 870 to
            // 1760 the last group starts at 1734, and 1760 - 1734 = 26 keeps the low 26 bits. In
            // the second pass the mask also keeps the scan from running into the range already
            // searched.
            if (end - first < 32) free &= (1u << (end - first)) - 1;
            // `free &= free - 1` clears the lowest set bit, so the blocks are taken in ascending
            // order within the group.
            for (; free != 0 && blocks.size() < count; free &= free - 1) {
                const uint32_t b = static_cast<uint32_t>(first) + static_cast<uint32_t>(std::countr_zero(free));
                bitmap.SetFree(b, false);
                blocks.push_back(b);
            }
        }
    };
    take(start, total);
    take(0, start);
    // Too few free blocks were found: those already marked are given back, so a failed call leaves
    // the bitmap as it was.
    if (blocks.size() < count) {
        FreeBlocks(blocks);
        return std::nullopt;
    }
    return blocks;
}

void VolumeEditor::FreeBlocks(const std::vector<uint32_t>& blocks)
{
    for (uint32_t b : blocks) volume_.GetBitmap().SetFree(b, true);
}

// Reads the directory afresh, so it must not be mixed with a caller's older copy of the same block
// that is still to be written: the later write would win.
bool VolumeEditor::TouchDirectory(uint32_t dirBlock)
{
    uint8_t data[kBlockSize];
    if (!volume_.ReadBlock(dirBlock, data)) return false;
    StampBlock(data);
    return WriteWithChecksum(dirBlock, data);
}

// The last step of an edit before the commit. It reads the root again instead of taking a buffer,
// because the steps before may have changed it, for example as the parent directory or with a new
// volume name.
bool VolumeEditor::Finish(std::string& error)
{
    // The root records when the volume last changed.
    uint8_t root[kBlockSize];
    bool ok = volume_.ReadBlock(volume_.RootBlock(), root);
    if (ok) {
        PutBE32(root + kOffRootAlteredDays, stamp_.days);
        PutBE32(root + kOffRootAlteredDays + 4, stamp_.minutes);
        PutBE32(root + kOffRootAlteredDays + 8, stamp_.ticks);
        ok = WriteWithChecksum(volume_.RootBlock(), root);
    }
    // The flush stands before `&& ok` so that it runs even when the root could not be written.
    ok = volume_.FlushBitmap() && ok;
    if (!ok) error = "The device refused a block while updating the root or the bitmap.";
    return ok;
}

// Takes the name from the header, so the result is right for an entry on disk only while its
// header still holds the name under which it was linked.
uint32_t VolumeEditor::HashSlotOffset(const uint8_t* header) const
{
    return kOffTable + HashName(Entry::NameView(header), volume_.IsInternational()) * 4;
}

// Puts a header that is already on disk, name included, into its directory's chain. It does not
// look for a clash of names or check the rest of the chain; callers do that first with FindEntry
// and CheckHashChain.
bool VolumeEditor::LinkIntoDirectory(uint32_t dirBlock, uint32_t headerBlock, std::string& error)
{
    uint8_t header[kBlockSize];
    uint8_t dir[kBlockSize];
    if (!ReadBlock(headerBlock, header, error) || !ReadBlock(dirBlock, dir, error)) return false;
    const uint32_t slotOffset = HashSlotOffset(header);

    // Find the chain member after which the header belongs (the chain is kept in ascending block order).
    uint32_t prev = 0;
    uint32_t next = GetBE32(dir + slotOffset);
    uint8_t member[kBlockSize];
    VisitedBlocks visited;
    // Stops at the first member with a higher block number. With the chain 100, 300 and a new
    // header 200, `prev` ends as 100 and `next` as 300. An empty slot leaves both at 0.
    while (next != 0 && next < headerBlock) {
        if (next >= volume_.BlockCount() || !visited.Insert(next) || !ReadBlock(next, member, error)) {
            error = fmt::format("The hash chain of directory block {} is damaged.", dirBlock);
            return false;
        }
        prev = next;
        next = GetBE32(member + kOffHashChain);
    }
    // The new header gets its links before anything points at it. In the other order, the chain
    // would for a while lead to a block whose next pointer is stale, and the members behind it
    // would be lost from view.
    PutBE32(header + kOffHashChain, next);
    PutBE32(header + kOffParent, dirBlock);
    if (!WriteWithChecksum(headerBlock, header)) return false;
    bool ok = false;
    // No lower member: the header becomes the head, so the directory's table changes, and the date
    // goes out in the same write. Otherwise the predecessor changes and the directory needs a
    // separate write for its date.
    if (prev == 0) {
        PutBE32(dir + slotOffset, headerBlock);
        StampBlock(dir);
        ok = WriteWithChecksum(dirBlock, dir);
    } else {
        if (!ReadBlock(prev, member, error)) return false;
        PutBE32(member + kOffHashChain, headerBlock);
        ok = WriteWithChecksum(prev, member) && TouchDirectory(dirBlock);
    }
    // The cache is rebuilt last because it walks the chains on disk and must find the new member
    // there.
    return ok && RebuildDirCache(dirBlock, error);
}

// Takes the header out of its chain but leaves the header block itself unchanged and allocated.
// The slot comes from the name stored in the header, so a rename must unlink before it writes the
// new name.
bool VolumeEditor::UnlinkFromDirectory(uint32_t dirBlock, uint32_t headerBlock, std::string& error)
{
    uint8_t header[kBlockSize];
    uint8_t dir[kBlockSize];
    if (!ReadBlock(headerBlock, header, error) || !ReadBlock(dirBlock, dir, error)) return false;
    const uint32_t slotOffset = HashSlotOffset(header);
    const uint32_t after = GetBE32(header + kOffHashChain);
    // A chain that loops would keep pointing at the header once it is freed: refuse rather than leave a
    // directory naming a free block.
    {
        uint8_t member[kBlockSize];
        VisitedBlocks seen;
        for (uint32_t b = GetBE32(dir + slotOffset); b != 0 && b < volume_.BlockCount();
             b = GetBE32(member + kOffHashChain)) {
            if (!seen.Insert(b)) {
                error = fmt::format("The hash chain of directory block {} is damaged (it loops).", dirBlock);
                return false;
            }
            // This pass looks only for loops. It ends quietly at an unreadable block or one that
            // is no header, since the search below decides whether the entry can still be reached.
            if (!volume_.ReadBlock(b, member) || GetBE32Signed(member + kOffType) != kTypeHeader) break;
        }
    }
    uint32_t current = GetBE32(dir + slotOffset);
    if (current == headerBlock) {
        PutBE32(dir + slotOffset, after);
        StampBlock(dir);
        return WriteWithChecksum(dirBlock, dir) && RebuildDirCache(dirBlock, error);
    }
    uint8_t member[kBlockSize];
    VisitedBlocks visited;
    while (current != 0 && current < volume_.BlockCount() && visited.Insert(current)) {
        if (!ReadBlock(current, member, error)) return false;
        const uint32_t next = GetBE32(member + kOffHashChain);
        // The predecessor is made to skip the entry: with 100, 200, 300 and 200 leaving, block 100
        // now points at 300.
        if (next == headerBlock) {
            PutBE32(member + kOffHashChain, after);
            return WriteWithChecksum(current, member) && TouchDirectory(dirBlock) && RebuildDirCache(dirBlock, error);
        }
        current = next;
    }
    error = fmt::format("Block {} is not in the hash chain of directory block {}.", headerBlock, dirBlock);
    return false;
}

bool VolumeEditor::CheckHashChain(uint32_t dirBlock, std::string_view name, std::string& error) const
{
    // A chain that leaves the volume, loops or runs into a block that is no header cannot take a new
    // member safely, and a name behind the damage could not be checked for clashes.
    uint8_t data[kBlockSize];
    if (!ReadBlock(dirBlock, data, error)) return false;
    uint32_t next = GetBE32(data + kOffTable + HashName(name, volume_.IsInternational()) * 4);
    VisitedBlocks visited;
    while (next != 0) {
        // The whole chain is walked, also beyond the place where a new member would go.
        // LinkIntoDirectory only reads as far as that place and would not notice damage behind it.
        if (next >= volume_.BlockCount() || !visited.Insert(next) || !volume_.ReadBlock(next, data) ||
            GetBE32Signed(data + kOffType) != kTypeHeader) {
            error = fmt::format("The hash chain of directory block {} is damaged.", dirBlock);
            return false;
        }
        next = GetBE32(data + kOffHashChain);
    }
    return true;
}

// The common gate for new entries; it writes nothing. The directory is checked before the name is
// looked up in it, and the chain last, as this needs a name that is valid.
bool VolumeEditor::CheckNewEntry(uint32_t dirBlock, std::string_view name, std::string& error) const
{
    if (!CheckWritable(error) || !CheckDirectory(dirBlock, error)) return false;
    if (!IsValidName(name)) {
        error = fmt::format("{} is not a valid Amiga name.", Quoted(name));
        return false;
    }
    if (volume_.FindEntry(dirBlock, name)) {
        error = fmt::format("{} already exists.", Quoted(name));
        return false;
    }
    return CheckHashChain(dirBlock, name, error);
}

// One spare block, for the case that one more record makes the parent's cache grow. Volumes
// without a directory cache need none.
uint32_t VolumeEditor::CacheReserve() const
{
    return volume_.HasDirCache() ? 1 : 0;
}

std::optional<uint32_t> VolumeEditor::CreateDirectory(uint32_t dirBlock, std::string_view name, std::string& error)
{
    if (!CheckNewEntry(dirBlock, name, error)) return std::nullopt;
    // The new directory's own cache block, and one more for its parent's cache.
    if (1 + 2 * CacheReserve() > volume_.CountFreeBlocks()) {
        error = fmt::format("Not enough free space for the directory {}.", Quoted(name));
        return std::nullopt;
    }
    Volume::Change change(volume_);
    const auto blocks = AllocateBlocks(1);
    if (!blocks) {
        error = "The volume is full.";
        return std::nullopt;
    }
    const uint32_t header = (*blocks)[0];
    // The cleared buffer already is an empty hash table. The parent field also stays 0 here,
    // because LinkIntoDirectory fills it in.
    uint8_t data[kBlockSize] = {};
    PutBE32(data + kOffType, kTypeHeader);
    PutBE32(data + kOffHeaderKey, header);
    PutName(data, name);
    StampBlock(data);
    PutBE32(data + kOffSecType, static_cast<uint32_t>(kSecUserDir));
    // The order matters: RebuildDirCache reads the header from disk and stores the first cache
    // block in it, so the header must be written before. LinkIntoDirectory then reads the header
    // again and so keeps that pointer.
    if (!WriteWithChecksum(header, data) || !RebuildDirCache(header, error) ||
        !LinkIntoDirectory(dirBlock, header, error) || !Finish(error)) {
        // Some write helpers fail without a text, so a general one is supplied, while a more exact
        // message from an earlier step is kept.
        if (error.empty()) error = "The device refused a block.";
        return std::nullopt;
    }
    change.Commit();
    return header;
}

std::optional<uint32_t> VolumeEditor::CreateFile(uint32_t dirBlock, std::string_view name,
                                                 const std::vector<uint8_t>& content, std::string& error)
{
    if (!CheckNewEntry(dirBlock, name, error)) return std::nullopt;
    // The size goes into a 32-bit field of the header, so anything larger could not be recorded.
    if (content.size() > 0xFFFFFFFFu) {
        error = "Amiga files hold at most 4 GiB.";
        return std::nullopt;
    }
    const uint32_t perBlock = volume_.DataBytesPerBlock();
    // Rounds up: with 488 bytes per block, 1000 bytes need (1000 + 487) / 488 = 3 blocks. An empty
    // file needs 0 and consists of its header alone.
    const uint64_t dataCount = (content.size() + perBlock - 1) / perBlock;
    // The header lists the first 72 data blocks and each extension block 72 more: 72 blocks need
    // no extension, 73 need 72 / 72 = 1, 144 still 1, and 145 need 2.
    const uint64_t extCount = dataCount > kHashTableSize ? (dataCount - 1) / kHashTableSize : 0;
    if (1 + dataCount + extCount + CacheReserve() > volume_.CountFreeBlocks()) {
        error = fmt::format("Not enough free space for {} ({} bytes).", Quoted(name), content.size());
        return std::nullopt;
    }
    Volume::Change change(volume_);
    const auto blocks = AllocateBlocks(static_cast<uint32_t>(1 + dataCount + extCount));
    if (!blocks) {
        error = "The volume is full.";
        return std::nullopt;
    }
    // Header first, then data in file order; extension blocks come from the end of the allocation.
    const uint32_t header = (*blocks)[0];
    const std::vector<uint32_t> data(blocks->begin() + 1, blocks->begin() + 1 + static_cast<int64_t>(dataCount));
    const std::vector<uint32_t> ext(blocks->begin() + 1 + static_cast<int64_t>(dataCount), blocks->end());

    uint8_t block[kBlockSize];
    bool ok = true;
    for (size_t i = 0; i < data.size() && ok; ++i) {
        std::memset(block, 0, sizeof block);
        const size_t offset = i * perBlock;
        const size_t len = std::min<size_t>(perBlock, content.size() - offset);
        // FFS data blocks hold nothing but content, so they are written without a checksum. The
        // other format puts a header in front, with the sequence number counted from 1, the bytes
        // used and the next data block, 0 in the last.
        if (volume_.IsFfs()) {
            std::memcpy(block, content.data() + offset, len);
            ok = volume_.WriteBlock(data[i], block);
        } else {
            PutBE32(block + kOffType, kTypeData);
            PutBE32(block + kOffHeaderKey, header);
            PutBE32(block + kOffHighSeq, static_cast<uint32_t>(i + 1));
            PutBE32(block + kOffDataSize, static_cast<uint32_t>(len));
            PutBE32(block + kOffFirstData, i + 1 < data.size() ? data[i + 1] : 0);
            std::memcpy(block + kOfsDataHeader, content.data() + offset, len);
            ok = WriteWithChecksum(data[i], block);
        }
    }

    // Tables: the header holds data blocks 0..71, each extension the next 72, filled from offset 308 down.
    auto fillTable = [&](uint8_t* table, size_t first) {
        // The inner min keeps the unsigned subtraction from wrapping when `first` lies past the
        // end. For 150 data blocks the header gets 72 entries, the first extension 72 and the
        // second 6.
        const size_t n = std::min<size_t>(kHashTableSize, data.size() - std::min(first, data.size()));
        for (size_t i = 0; i < n; ++i) PutBE32(table + kOffTableLast - i * 4, data[first + i]);
        PutBE32(table + kOffHighSeq, static_cast<uint32_t>(n));
    };
    for (size_t e = 0; e < ext.size() && ok; ++e) {
        std::memset(block, 0, sizeof block);
        PutBE32(block + kOffType, kTypeList);
        PutBE32(block + kOffHeaderKey, ext[e]);
        // Extension 0 continues at data block 72, since the header covers those before it.
        fillTable(block, (e + 1) * kHashTableSize);
        PutBE32(block + kOffParent, header);
        PutBE32(block + kOffExtension, e + 1 < ext.size() ? ext[e + 1] : 0);
        PutBE32(block + kOffSecType, static_cast<uint32_t>(kSecFile));
        ok = WriteWithChecksum(ext[e], block);
    }

    std::memset(block, 0, sizeof block);
    PutBE32(block + kOffType, kTypeHeader);
    PutBE32(block + kOffHeaderKey, header);
    fillTable(block, 0);
    PutBE32(block + kOffFirstData, data.empty() ? 0 : data[0]);
    PutBE32(block + kOffByteSize, static_cast<uint32_t>(content.size()));
    StampBlock(block);
    PutName(block, name);
    PutBE32(block + kOffExtension, ext.empty() ? 0 : ext[0]);
    PutBE32(block + kOffSecType, static_cast<uint32_t>(kSecFile));
    // The header is written even for an empty file, after the blocks it names and before
    // LinkIntoDirectory, which reads it back for the name.
    ok = ok && WriteWithChecksum(header, block);
    if (!ok || !LinkIntoDirectory(dirBlock, header, error) || !Finish(error)) {
        if (error.empty()) error = "The device refused a block.";
        return std::nullopt;
    }
    change.Commit();
    return header;
}

// Only the hard link's place in the list of links is mended here; its place in the directory's
// hash chain is left to UnlinkFromDirectory. The search starts at the real entry, whose own
// next_link names the first link.
bool VolumeEditor::RemoveHardLinkFromChain(const Entry& link, std::string& error)
{
    // The real entry heads a chain of its links through next_link; splice this link out of it.
    uint8_t data[kBlockSize];
    uint32_t current = link.realEntry;
    VisitedBlocks visited;
    while (current != 0 && current < volume_.BlockCount() && visited.Insert(current)) {
        if (!ReadBlock(current, data, error)) return false;
        const uint32_t next = GetBE32(data + kOffNextLink);
        if (next == link.block) {
            PutBE32(data + kOffNextLink, link.nextLink);
            return WriteWithChecksum(current, data);
        }
        current = next;
    }
    return true;  // not in the chain: nothing to mend
}

bool VolumeEditor::Remove(uint32_t dirBlock, std::string_view name, std::string& error)
{
    if (!CheckWritable(error) || !CheckDirectory(dirBlock, error)) return false;
    Volume::Change change(volume_);
    const auto found = volume_.FindEntry(dirBlock, name);
    Entry entry;
    if (!found || !volume_.ReadEntry(*found, entry)) {
        error = fmt::format("{} was not found.", Quoted(name));
        return false;
    }
    // The links point at this header, so freeing it would leave them naming a free block.
    if (entry.nextLink != 0 && (entry.IsFile() || entry.IsDirectory())) {
        error = fmt::format("{} has hard links; remove them first.", Quoted(name));
        return false;
    }
    // The blocks are gathered while the entry is still intact, but freed only after it has left
    // the directory. Until then the bitmap keeps them in use, so the cache rebuild inside the
    // unlink cannot be handed one of them. Kinds other than directories and files give back just
    // their header.
    std::vector<uint32_t> toFree{entry.block};
    if (entry.IsDirectory()) {
        bool empty = true;
        volume_.WalkDirectory(entry.block, [&](uint32_t, const uint8_t*) { empty = false; });
        if (!empty) {
            error = fmt::format("The directory {} is not empty.", Quoted(name));
            return false;
        }
        if (volume_.HasDirCache()) {
            const auto cache = DirCacheChain(entry.block);
            toFree.insert(toFree.end(), cache.begin(), cache.end());
        }
    } else if (entry.IsFile()) {
        FileBlocks blocks;
        if (volume_.GetFileBlocks(entry.block, blocks)) {
            toFree.insert(toFree.end(), blocks.data.begin(), blocks.data.end());
            toFree.insert(toFree.end(), blocks.extensions.begin(), blocks.extensions.end());
        }
    } else if (entry.secondaryType == kSecLinkFile || entry.secondaryType == kSecLinkDir) {
        if (!RemoveHardLinkFromChain(entry, error)) return false;
    }
    if (!UnlinkFromDirectory(dirBlock, entry.block, error)) return false;
    FreeBlocks(toFree);
    if (!Finish(error)) return false;
    change.Commit();
    return true;
}

// Reads the tree without changing it and gives nullopt as soon as something is out of the
// ordinary: a broken chain, a link, an entry with hard links, a name in the wrong slot or too
// great a depth. RemoveTree then has not written anything yet.
std::optional<VolumeEditor::PlainTree> VolumeEditor::ListPlainTree(uint32_t topBlock, int depthLimit) const
{
    PlainTree tree;
    const bool intl = volume_.IsInternational();
    const bool cache = volume_.HasDirCache();
    // One set serves the whole tree, so a header reached twice, even through different
    // directories, makes the tree not plain.
    VisitedBlocks visited;
    visited.Insert(topBlock);
    // A stack of directories with their depth, the top at 0. The top is taken first, which is why
    // it comes first in `dirs`.
    std::vector<std::pair<uint32_t, int>> pending{{topBlock, 0}};
    uint8_t dir[kBlockSize];
    uint8_t data[kBlockSize];
    while (!pending.empty()) {
        const auto [dirBlock, depth] = pending.back();
        pending.pop_back();
        if (!volume_.ReadBlock(dirBlock, dir)) return std::nullopt;
        bool any = false;
        uint32_t cacheBlocks = 1;
        uint32_t cacheUsed = 0;
        for (uint32_t slot = 0; slot < kHashTableSize; ++slot) {
            // `data` must keep the current header until the loop steps on, since the next chain
            // pointer is read from it. Hence the separate buffer for the directory.
            for (uint32_t b = GetBE32(dir + kOffTable + slot * 4); b != 0; b = GetBE32(data + kOffHashChain)) {
                if (b >= volume_.BlockCount() || !visited.Insert(b) || !volume_.ReadBlock(b, data) ||
                    GetBE32Signed(data + kOffType) != kTypeHeader)
                    return std::nullopt;
                const int32_t sec = GetBE32Signed(data + kOffSecType);
                if ((sec != kSecFile && sec != kSecUserDir) || GetBE32(data + kOffNextLink) != 0 ||
                    HashName(Entry::NameView(data), intl) != slot)
                    return std::nullopt;
                any = true;
                if (cache) {
                    const uint32_t record = CacheRecordBytes(data);
                    // The same packing as in RebuildDirCache, so that the count of blocks agrees:
                    // with records of 30 bytes 16 fit into 488, and the 17th opens a new block.
                    if (cacheUsed + record > kCacheRecordRoom) {
                        ++cacheBlocks;
                        cacheUsed = 0;
                    }
                    cacheUsed += record;
                }
                tree.contents.push_back(b);
                if (sec == kSecUserDir) {
                    // With a limit of 1, directories directly below the top are accepted and any
                    // inside those are refused; with 0 the top may hold files only.
                    if (depth >= depthLimit) return std::nullopt;
                    pending.emplace_back(b, depth + 1);
                    continue;
                }
                FileBlocks blocks;
                if (volume_.GetFileBlocks(b, blocks)) {
                    tree.contents.insert(tree.contents.end(), blocks.data.begin(), blocks.data.end());
                    tree.contents.insert(tree.contents.end(), blocks.extensions.begin(), blocks.extensions.end());
                }
            }
        }
        // Removing entries one at a time never grows a cache that already holds them all; a shorter
        // (damaged) one would take new blocks on the way, so such a tree is not plain.
        if (cache && any && DirCacheChain(dirBlock).size() < cacheBlocks) return std::nullopt;
        tree.dirs.push_back(dirBlock);
        tree.hasEntries.push_back(any ? 1 : 0);
    }
    return tree;
}

// Removes a directory with its contents by clearing whole hash tables instead of unlinking entry
// by entry. NotPlain means nothing was written and `error` was left alone, so the caller can still
// take another way; Failed means the edit broke off after the change was opened.
VolumeEditor::TreeRemoval VolumeEditor::RemoveTree(uint32_t dirBlock, std::string_view name, int depthLimit,
                                                   std::string& error)
{
    // Takes the texts of the checks, so that a NotPlain answer does not leave a message in
    // `error`.
    std::string refused;
    if (!CheckWritable(refused) || !CheckDirectory(dirBlock, refused)) return TreeRemoval::NotPlain;
    const auto found = volume_.FindEntry(dirBlock, name);
    Entry top;
    if (!found || !volume_.ReadEntry(*found, top) || !top.IsDirectory() || top.nextLink != 0)
        return TreeRemoval::NotPlain;
    const auto tree = ListPlainTree(top.block, depthLimit);
    if (!tree) return TreeRemoval::NotPlain;

    Volume::Change change(volume_);
    const auto failed = [&error] {
        if (error.empty()) error = "The device refused a block.";
        return TreeRemoval::Failed;
    };
    uint8_t data[kBlockSize];
    for (size_t i = 0; i < tree->dirs.size(); ++i) {
        if (tree->hasEntries[i] == 0) continue;
        const uint32_t dir = tree->dirs[i];
        if (!ReadBlock(dir, data, error)) return failed();
        std::memset(data + kOffTable, 0, kHashTableSize * 4);
        StampBlock(data);
        // With the table cleared on disk, the rebuild finds no entries and shrinks the cache to a
        // single empty block, freeing the surplus.
        if (!WriteWithChecksum(dir, data) || !RebuildDirCache(dir, error)) return failed();
    }
    std::vector<uint32_t> below = tree->contents;
    if (volume_.HasDirCache()) {
        // Starts at 1 to leave out the top, whose cache belongs to `own`. The chains are read
        // after the rebuild above, so blocks already freed there are not listed again.
        for (size_t i = 1; i < tree->dirs.size(); ++i) {
            const auto chain = DirCacheChain(tree->dirs[i]);
            below.insert(below.end(), chain.begin(), chain.end());
        }
    }
    FreeBlocks(below);
    std::vector<uint32_t> own{top.block};
    if (volume_.HasDirCache()) {
        const auto chain = DirCacheChain(top.block);
        own.insert(own.end(), chain.begin(), chain.end());
    }
    // The top's header and cache stay allocated until the parent no longer names it; only then are
    // they freed.
    if (!UnlinkFromDirectory(dirBlock, top.block, error)) return failed();
    FreeBlocks(own);
    if (!Finish(error)) return failed();
    change.Commit();
    return TreeRemoval::Removed;
}

// Also true when both are the same block, so Rename refuses to move a directory into itself as
// well as into one below it. The step limit ends the walk if damaged parent pointers form a
// circle.
bool VolumeEditor::IsInside(uint32_t block, uint32_t dirBlock) const
{
    // Walks up from dirBlock through the parent pointers; bounded by the volume size.
    uint32_t current = dirBlock;
    uint8_t data[kBlockSize];
    for (uint32_t steps = 0; steps < volume_.BlockCount() && current != 0; ++steps) {
        if (current == block) return true;
        if (current == volume_.RootBlock() || !volume_.ReadBlock(current, data)) return false;
        current = GetBE32(data + kOffParent);
    }
    return false;
}

bool VolumeEditor::Rename(uint32_t dirBlock, std::string_view name, uint32_t newDirBlock, std::string_view newName,
                          std::string& error)
{
    if (!CheckWritable(error) || !CheckDirectory(dirBlock, error) || !CheckDirectory(newDirBlock, error)) return false;
    if (!IsValidName(newName)) {
        error = fmt::format("{} is not a valid Amiga name.", Quoted(newName));
        return false;
    }
    const auto found = volume_.FindEntry(dirBlock, name);
    if (!found) {
        error = fmt::format("{} was not found.", Quoted(name));
        return false;
    }
    const auto existing = volume_.FindEntry(newDirBlock, newName);
    // Finding the entry itself is no clash; this lets a name change only in its letter case within
    // the same directory.
    if (existing && *existing != *found) {
        error = fmt::format("{} already exists.", Quoted(newName));
        return false;
    }
    if (IsInside(*found, newDirBlock)) {
        error = fmt::format("{} cannot be moved into itself.", Quoted(name));
        return false;
    }
    if (!CheckHashChain(newDirBlock, newName, error)) return false;
    Volume::Change change(volume_);
    // The old name must still be in the header here, because it leads to the chain to leave. The
    // new one must be on disk before LinkIntoDirectory, which reads it to choose the chain to
    // join.
    if (!UnlinkFromDirectory(dirBlock, *found, error)) return false;
    uint8_t data[kBlockSize];
    if (!ReadBlock(*found, data, error)) return false;
    PutName(data, newName);
    if (!WriteWithChecksum(*found, data) || !LinkIntoDirectory(newDirBlock, *found, error) || !Finish(error))
        return false;
    change.Commit();
    return true;
}

// Links a header that already stands on the volume, under the name it holds. The parent and chain
// fields are set on the way; the entry's own date and contents are not touched.
bool VolumeEditor::LinkEntry(uint32_t dirBlock, uint32_t headerBlock, std::string& error)
{
    if (!CheckWritable(error) || !CheckDirectory(dirBlock, error)) return false;
    uint8_t header[kBlockSize];
    if (!ReadBlock(headerBlock, header, error)) return false;
    const std::string name = Entry::NameField(header);
    if (volume_.FindEntry(dirBlock, name)) {
        error = fmt::format("{} already exists.", Quoted(name));
        return false;
    }
    if (!CheckHashChain(dirBlock, name, error)) return false;
    Volume::Change change(volume_);
    if (!LinkIntoDirectory(dirBlock, headerBlock, error) || !Finish(error)) return false;
    change.Commit();
    return true;
}

// Expects a header filled by ReadChangeableHeader. The parent's cache repeats protection, date and
// comment, so it must be rebuilt after the header is written, or it would go on showing the old
// values.
bool VolumeEditor::WriteChangedHeader(uint32_t headerBlock, uint8_t* data, std::string& error)
{
    Volume::Change change(volume_);
    if (!WriteWithChecksum(headerBlock, data) || !RebuildDirCache(GetBE32(data + kOffParent), error) || !Finish(error))
        return false;
    change.Commit();
    return true;
}

// Fills the caller's buffer, which must hold kBlockSize bytes. The root is refused because it is
// no entry in a directory.
bool VolumeEditor::ReadChangeableHeader(uint32_t headerBlock, uint8_t* data, std::string& error) const
{
    if (!CheckWritable(error) || !ReadBlock(headerBlock, data, error)) return false;
    if (GetBE32Signed(data + kOffType) != kTypeHeader || GetBE32Signed(data + kOffSecType) == kSecRoot) {
        error = fmt::format("Block {} is not a file, directory or link.", headerBlock);
        return false;
    }
    return true;
}

// Refuses a comment that is too long, where PutName would cut it. The field is cleared first, so
// an empty comment also wipes the old text.
bool VolumeEditor::PutComment(uint8_t* data, std::string_view comment, std::string& error)
{
    if (comment.size() > kMaxCommentLen) {
        error = "A comment holds at most 79 characters.";
        return false;
    }
    std::memset(data + kOffCommentLen, 0, kMaxCommentLen + 1);
    data[kOffCommentLen] = static_cast<uint8_t>(comment.size());
    std::memcpy(data + kOffComment, comment.data(), comment.size());
    return true;
}

bool VolumeEditor::SetProtection(uint32_t headerBlock, uint32_t protection, std::string& error)
{
    uint8_t data[kBlockSize];
    if (!ReadChangeableHeader(headerBlock, data, error)) return false;
    PutBE32(data + kOffProtection, protection);
    return WriteChangedHeader(headerBlock, data, error);
}

bool VolumeEditor::SetComment(uint32_t headerBlock, std::string_view comment, std::string& error)
{
    uint8_t data[kBlockSize];
    if (!ReadChangeableHeader(headerBlock, data, error) || !PutComment(data, comment, error)) return false;
    return WriteChangedHeader(headerBlock, data, error);
}

// Writes the three attributes in one edit, so the parent's cache is rebuilt once. The entry gets
// the date passed in, while the root's change date still comes from the editor's own stamp.
bool VolumeEditor::SetAttributes(uint32_t headerBlock, uint32_t protection, std::string_view comment,
                                 const DateStamp& date, std::string& error)
{
    uint8_t data[kBlockSize];
    if (!ReadChangeableHeader(headerBlock, data, error) || !PutComment(data, comment, error)) return false;
    PutBE32(data + kOffProtection, protection);
    PutBE32(data + kOffDays, date.days);
    PutBE32(data + kOffMinutes, date.minutes);
    PutBE32(data + kOffTicks, date.ticks);
    return WriteChangedHeader(headerBlock, data, error);
}

bool VolumeEditor::SetVolumeName(std::string_view name, std::string& error)
{
    if (!CheckWritable(error)) return false;
    if (!IsValidName(name)) {
        error = fmt::format("{} is not a valid volume name.", Quoted(name));
        return false;
    }
    uint8_t root[kBlockSize];
    if (!ReadBlock(volume_.RootBlock(), root, error)) return false;
    PutName(root, name);
    Volume::Change change(volume_);
    // Finish reads the root again and adds its dates, so the new name must be on disk by then. The
    // reload follows, so that the volume takes in the changed root before the commit.
    if (!WriteWithChecksum(volume_.RootBlock(), root) || !Finish(error) || !volume_.Reload()) return false;
    change.Commit();
    return true;
}

// Collects the cache blocks only as far as the chain is sound: it stops at a block that is outside
// the volume, repeated, unreadable or of another type. The result may therefore be shorter than
// the real cache, or empty, which ListPlainTree and RebuildDirCache allow for.
std::vector<uint32_t> VolumeEditor::DirCacheChain(uint32_t dirBlock) const
{
    std::vector<uint32_t> chain;
    uint8_t data[kBlockSize];
    if (!volume_.ReadBlock(dirBlock, data)) return chain;
    VisitedBlocks visited;
    uint32_t next = GetBE32(data + kOffExtension);
    while (next != 0 && next < volume_.BlockCount() && visited.Insert(next) && volume_.ReadBlock(next, data) &&
           GetBE32Signed(data + kOffType) == kTypeDirCache) {
        if (chain.empty()) chain.reserve(kFirstCacheBlocks);
        chain.push_back(next);
        next = GetBE32(data + kOffFirstData);  // next cache block
    }
    return chain;
}

std::vector<uint8_t> VolumeEditor::DirCacheRecord(uint32_t block, const uint8_t* header)
{
    std::vector<uint8_t> record(CacheRecordBytes(header), 0);
    PutCacheRecord(record.data(), block, header);
    return record;
}

// Writes the cache anew from the directory's entries, reusing its present blocks and then
// allocating or freeing the difference. It does nothing on volumes without a cache. Since it may
// write the directory block, a caller must not write an older copy of that block afterwards.
bool VolumeEditor::RebuildDirCache(uint32_t dirBlock, std::string& error)
{
    if (!volume_.HasDirCache()) return true;
    // Pack the records of every entry into blocks of 488 record bytes each, in place. The walk's
    // callback holds one reference, so it fits in the std::function without an allocation.
    struct Packing {
        std::vector<std::array<uint8_t, kCacheRecordRoom>> blocks;
        std::vector<uint32_t> counts;
        uint32_t used = 0;
    } packing;
    packing.blocks.reserve(kFirstCacheBlocks);
    // There is a block from the start, so an empty directory still gets a cache block and
    // `chain[0]` below exists. A new block is zero-filled, which supplies the padding byte of
    // records with an odd length.
    packing.blocks.emplace_back();
    packing.counts.reserve(kFirstCacheBlocks);
    packing.counts.push_back(0);
    volume_.WalkDirectory(dirBlock, [&packing](uint32_t block, const uint8_t* header) {
        const uint32_t bytes = CacheRecordBytes(header);
        // A record is not split across blocks: if it does not fit in what is left, it opens the
        // next one and the remainder stays zero.
        if (packing.used + bytes > kCacheRecordRoom) {
            packing.blocks.emplace_back();
            packing.counts.push_back(0);
            packing.used = 0;
        }
        PutCacheRecord(packing.blocks.back().data() + packing.used, block, header);
        packing.used += bytes;
        ++packing.counts.back();
    });
    const auto& blocks = packing.blocks;
    const auto& counts = packing.counts;

    std::vector<uint32_t> chain = DirCacheChain(dirBlock);
    // From here on `chain` is brought to the length of `blocks`, as the writing loop indexes both,
    // and `counts`, with the same number.
    if (chain.size() > blocks.size()) {
        FreeBlocks(std::vector<uint32_t>(chain.begin() + static_cast<int64_t>(blocks.size()), chain.end()));
        chain.resize(blocks.size());
    } else if (chain.size() < blocks.size()) {
        const auto more = AllocateBlocks(static_cast<uint32_t>(blocks.size() - chain.size()));
        if (!more) {
            error = "The volume is full (no room for the directory cache).";
            return false;
        }
        chain.insert(chain.end(), more->begin(), more->end());
    }
    uint8_t data[kBlockSize];
    for (size_t i = 0; i < chain.size(); ++i) {
        std::memset(data, 0, sizeof data);
        PutBE32(data + kOffType, kTypeDirCache);
        PutBE32(data + kOffHeaderKey, chain[i]);
        PutBE32(data + 8, dirBlock);
        PutBE32(data + 12, counts[i]);
        // The link to the next cache block, which DirCacheChain follows; 0 ends the chain.
        PutBE32(data + 16, i + 1 < chain.size() ? chain[i + 1] : 0);
        std::memcpy(data + 24, blocks[i].data(), kCacheRecordRoom);
        if (!WriteWithChecksum(chain[i], data)) {
            error = "The device refused a directory cache block.";
            return false;
        }
    }
    // The buffer last held a cache block, so the directory is read again. Its pointer is set only
    // after the cache blocks are written, and the write is skipped when the first block has stayed
    // the same.
    if (!ReadBlock(dirBlock, data, error)) return false;
    if (GetBE32(data + kOffExtension) == chain[0]) return true;
    PutBE32(data + kOffExtension, chain[0]);
    return WriteWithChecksum(dirBlock, data);
}

}  // namespace vsl::core::amigafs
