/*
 * Classifies the blocks of a disk image in one forward pass and decodes a single block, given as
 * bytes, into a BlockDetails. The pass reads the type longs of the blocks in use, while on the
 * fast file system it also follows file headers and their extension chains to learn which untyped
 * blocks hold file data, and a short second pass applies that knowledge. The single-block path
 * checks the checksum first, then picks the fields that fit the primary and secondary type, with
 * boot blocks handled apart because their checksum spans two blocks. No state is kept between
 * calls.
 */
#include "core/disk/BlockAnalyzer.h"

#include "core/disk/amigafs/AmigaDate.h"
#include "core/disk/amigafs/BlockLayout.h"
#include "core/disk/amigafs/Checksum.h"
#include "core/disk/amigafs/Endian.h"
#include "core/disk/amigafs/Entry.h"
#include "core/disk/amigafs/VisitedBlocks.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

namespace vsl::core {

using namespace amigafs;

namespace {

// An unlisted secondary type gives the general Header kind, which GetSecondaryTypeLabel in turn
// reads as "no secondary type".
BlockKind KindOfHeader(int32_t secondaryType)
{
    switch (secondaryType) {
    case kSecRoot: return BlockKind::Root;
    case kSecUserDir: return BlockKind::UserDir;
    case kSecSoftLink: return BlockKind::SoftLink;
    case kSecLinkDir: return BlockKind::LinkDir;
    case kSecLinkFile: return BlockKind::LinkFile;
    case kSecFile: return BlockKind::File;
    default: return BlockKind::Header;
    }
}

// Indexed from 0, while CalendarDate months are turned into an index with (month + 11) % 12.
const char* kMonths[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// Marks the data blocks named by one table (a file header or an extension block) as known.
void CollectTable(const uint8_t* data, uint32_t header, std::vector<uint8_t>& known,
                  std::map<uint32_t, uint32_t>* owners)
{
    // The whole table is scanned, since a zero slot is skipped and does not end it. A pointer past
    // the end of the disk is not marked in known but is still entered in owners, and a block named
    // by two headers ends up with the one collected last.
    for (uint32_t i = 0; i < kHashTableSize; ++i) {
        const uint32_t ptr = GetBE32(data + kOffTable + i * 4);
        if (ptr == 0) continue;
        if (ptr < known.size()) known[ptr] = 1;
        if (owners) (*owners)[ptr] = header;
    }
}

}  // namespace

// Header blocks are called T_SHORT here, whereas the block-type map labels a header of no listed
// secondary type T_HEADER.
std::string BlockAnalyzer::GetPrimaryTypeLabel(int32_t type)
{
    switch (type) {
    case kTypeHeader: return "T_SHORT";
    case kTypeData: return "T_DATA";
    case kTypeList: return "T_LIST";
    case kTypeDirCache: return "T_DIRC";
    default: return "Unknown";
    }
}

std::string BlockAnalyzer::GetSecondaryTypeLabel(int32_t type)
{
    const BlockKind kind = KindOfHeader(type);
    return kind == BlockKind::Header ? "None" : BlockKindLabel(kind);
}

const std::string& BlockAnalyzer::BlockKindLabel(BlockKind kind)
{
    // Made once, in the order of BlockKind, so a label is copied instead of built from its letters.
    static const std::string kLabels[] = {"Free",       "Unread",   "BootBlock", "BitmapBlock", "ST_ROOT",
                                          "ST_USERDIR", "ST_LSOFT", "ST_LDIR",   "ST_LFILE",    "ST_FILE",
                                          "T_HEADER",   "T_DATA",   "T_LIST",    "T_DIRC",      "Unknown"};
    // Catches a kind added without a label, but not two labels in the wrong order: the array must
    // be kept in step with the enum by hand, because the kind's value is the index.
    static_assert(std::size(kLabels) == static_cast<size_t>(BlockKind::Unknown) + 1, "a label for every kind");
    return kLabels[static_cast<size_t>(kind)];
}

std::vector<std::string> BlockAnalyzer::BlockKindLabels(const std::vector<BlockKind>& kinds)
{
    std::vector<std::string> labels;
    labels.reserve(kinds.size());
    for (const BlockKind kind : kinds) labels.push_back(BlockKindLabel(kind));
    return labels;
}

std::vector<BlockKind> BlockAnalyzer::GetAllBlockKinds(const Volume* vol, const Device* dev, const RootBlockInfo& root,
                                                       const std::function<bool(uint32_t)>& isCached,
                                                       std::map<uint32_t, uint32_t>* dataBlockOwners)
{
    // The volume wins when both are given. With neither, count is 0 and the loops below do not
    // run, so stretchAt is not called with a null device.
    const uint32_t count = vol ? vol->BlockCount() : (dev ? dev->SizeInBlocks() : 0);
    // Free is the starting value, so the free-block test in the loop can simply move on.
    std::vector<BlockKind> kinds(count, BlockKind::Free);
    const bool ffs = vol && vol->IsFfs();
    // Bytes rather than bits: one flag a block, read once per block, is cheaper than a packed bit.
    std::vector<uint8_t> bitmapBlocks(count);
    for (uint32_t page : root.bitmapPages) {
        if (page < count) bitmapBlocks[page] = 1;
    }
    // Filled only on the fast file system, whose data blocks hold nothing but file contents and so
    // cannot be recognised by a type long of their own.
    std::vector<uint8_t> knownData(ffs ? count : 0);
    // Written and read through plain pointers: the fuzzing build calls the vectors' accessors instead of
    // inlining them, several times a block.
    BlockKind* kindOf = kinds.data();
    const uint8_t* bitmapFlag = bitmapBlocks.data();
    // Blocks are looked at where the image holds them, 32 at a time as one stretch where the device
    // holds them one after the other (and so has them all); the copies are for blocks that must be read.
    uint8_t scratch[kBlockSize];
    uint8_t extScratch[kBlockSize];
    constexpr uint32_t kStretch = 32;
    auto stretchAt = [&](uint32_t first) {
        // The last stretch may be shorter than 32: with 1770 blocks the one starting at 1760
        // covers 10.
        const uint32_t length = std::min(kStretch, count - first);
        return vol ? vol->RunBytes(first, length) : dev->RunBytes(first, length);
    };
    const uint8_t* run = nullptr;
    // The bitmap's word for the stretch: which of its blocks are free, as IsBlockFree says.
    uint32_t freeBits = 0;
    for (uint32_t k = 0; k < count; ++k) {
        // Both the pointer and the bitmap word belong to the current stretch and must be renewed
        // together at its first block. Without a volume the word is 0, so no block is taken as
        // free.
        if (k % kStretch == 0) {
            run = stretchAt(k);
            freeBits = vol ? vol->GetBitmap().FreeBits(k) : 0;
        }
        // The cache is asked only when there is no stretch pointer, as a stretch means its blocks
        // are all at hand. This test comes before the others, so even a boot block is reported as
        // Unread until it is cached.
        if (run == nullptr && isCached && !isCached(k)) {
            kindOf[k] = BlockKind::Unread;
            continue;
        }
        if (k < 2) {
            kindOf[k] = BlockKind::Boot;
            continue;
        }
        // Bit 0 stands for the first block of the stretch: block 70 is bit 6 of the word fetched
        // at block 64. Free blocks leave here before their bytes are looked at, so old contents do
        // not give them a type.
        if ((freeBits >> (k % kStretch)) & 1u) continue;
        if (bitmapFlag[k] != 0) {
            kindOf[k] = BlockKind::Bitmap;
            continue;
        }
        // Block 70 lies 6 blocks into its stretch, at byte 3072 of run. Without a stretch the
        // block is fetched on its own, with scratch as room for a copy.
        const uint8_t* data = run ? run + size_t{k % kStretch} * kBlockSize
                                  : (vol ? vol->BlockBytes(k, scratch) : dev->BlockBytes(k, scratch));
        if (data == nullptr) continue;
        const int32_t type = GetBE32Signed(data + kOffType);
        switch (type) {
        case kTypeHeader: {
            const int32_t secondary = GetBE32Signed(data + kOffSecType);
            kindOf[k] = KindOfHeader(secondary);
            // The rest of this case relies on ffs implying a volume, since the extension blocks
            // are read through vol without a further test.
            if (secondary != kSecFile || !ffs) break;
            CollectTable(data, k, knownData, dataBlockOwners);
            // Remembers the extension blocks already visited, so a chain that points back into
            // itself ends instead of looping forever.
            VisitedBlocks followed;
            uint32_t next = GetBE32(data + kOffExtension);
            bool followedAny = false;
            while (next != 0 && next < count && followed.Insert(next)) {
                // An extension block that is not cached ends the chain rather than forcing a read.
                // The data blocks listed from there on then stay unmarked in this call.
                const uint8_t* ext = isCached && !isCached(next) ? nullptr : vol->BlockBytes(next, extScratch);
                if (ext == nullptr) break;
                followedAny = true;
                CollectTable(ext, k, knownData, dataBlockOwners);
                next = GetBE32(ext + kOffExtension);
            }
            // A read may move what the stretch pointed at: asked for again.
            if (followedAny && run != nullptr) run = stretchAt(k - k % kStretch);
            break;
        }
        case kTypeData: kindOf[k] = BlockKind::Data; break;
        case kTypeList: kindOf[k] = BlockKind::List; break;
        case kTypeDirCache: kindOf[k] = BlockKind::DirCache; break;
        // Provisional on the fast file system: the pass below turns it into Data if a file's table
        // names the block.
        default: kindOf[k] = BlockKind::Unknown; break;
        }
    }
    // Has to wait until all headers have been seen, because a data block may have a lower number
    // than the header that names it. Only Unknown is replaced, so a named block whose contents
    // look like a typed block keeps the kind read from it.
    if (ffs) {
        const uint8_t* known = knownData.data();
        for (uint32_t b = 0; b < count; ++b) {
            if (known[b] != 0 && kindOf[b] == BlockKind::Unknown) kindOf[b] = BlockKind::Data;
        }
    }
    return kinds;
}

// Works from the bytes in data alone and calls readBlock just for the other half of a boot block.
// The fields that do not apply to the block's type keep their defaults.
BlockDetails BlockAnalyzer::AnalyzeBlock(const Volume* /*vol*/, const Device* /*dev*/, uint32_t block,
                                         std::span<const uint8_t> data,
                                         const std::function<std::vector<uint8_t>(uint32_t)>& readBlock)
{
    BlockDetails d;
    d.blockNumber = block;
    if (data.size() < kBlockSize) {
        d.primaryTypeLabel = "Short Block";
        return d;
    }
    const uint8_t* p = data.data();
    d.primaryType = GetBE32Signed(p + kOffType);
    d.secondaryType = GetBE32Signed(p + kOffSecType);
    d.storedChecksum = GetBE32(p + kOffChecksum);
    d.primaryTypeLabel = GetPrimaryTypeLabel(d.primaryType);
    d.secondaryTypeLabel = GetSecondaryTypeLabel(d.secondaryType);

    // Needs both halves of the boot block whichever one is being shown. For block 1 a missing
    // block 0 ends the step, as the signature is there; for block 0 a missing block 1 only leaves
    // the checksum unverified. The vector other must outlive the pointers, which may point into
    // it.
    auto bootStep = [&]() {
        std::vector<uint8_t> other;
        const uint8_t* block0 = nullptr;
        const uint8_t* block1 = nullptr;
        if (block == 0) {
            block0 = p;
            if (readBlock) other = readBlock(1);
            block1 = other.size() >= kBlockSize ? other.data() : nullptr;
        } else {
            if (readBlock) other = readBlock(0);
            if (other.size() < kBlockSize) return;
            block0 = other.data();
            block1 = p;
        }
        if (std::memcmp(block0, "DOS", 3) != 0) return;
        d.isBootBlock = true;
        d.hasChecksum = true;
        // The fourth byte is printed as a number, so a byte of 1 gives DOS\1.
        d.dosType = fmt::format("DOS\\{}", block0[3]);
        // Replaces the value read earlier at the typed-block offset, since the boot checksum is
        // the second long of block 0, also when block 1 is shown.
        d.storedChecksum = GetBE32(block0 + 4);
        d.bootRootBlock = GetBE32(block0 + 8);
        if (block1) {
            uint8_t both[2 * kBlockSize];
            std::memcpy(both, block0, kBlockSize);
            std::memcpy(both + kBlockSize, block1, kBlockSize);
            d.checksumValid = BootBlockChecksum(both) == GetBE32(both + 4);
        }
    };

    switch (d.primaryType) {
    case kTypeHeader:
    case kTypeData:
    case kTypeList:
    case kTypeDirCache:
        d.hasChecksum = true;
        d.checksumValid = NormalChecksum(p, kOffChecksum) == d.storedChecksum;
        break;
    default:
        // Contents without a known type get no checksum verdict unless they turn out to belong to
        // a boot block. Returning here means the code below deals with the four typed blocks only.
        if (block <= 1) bootStep();
        return d;
    }

    if (d.primaryType == kTypeHeader) {
        d.name = Entry::NameField(p);
        d.parentBlock = GetBE32(p + kOffParent);
        d.extensionBlock = GetBE32(p + kOffExtension);
        if (d.secondaryType == kSecRoot) {
            // The flag counts as valid only with all 32 bits set, which reads as -1 when signed.
            d.bitmapValid = GetBE32Signed(p + kOffBitmapFlag) == -1;
            for (uint32_t i = 0; i < kBitmapPageCount; ++i) {
                const uint32_t ptr = GetBE32(p + kOffBitmapPages + i * 4);
                if (ptr != 0) d.bitmapBlocks.push_back(ptr);
            }
            const CalendarDate date = DaysToDate(GetBE32(p + kOffDays));
            const uint32_t minutes = GetBE32(p + kOffMinutes);
            const uint32_t ticks = GetBE32(p + kOffTicks);
            // Minutes count from midnight and 50 ticks make a second: 754 minutes and 1500 ticks
            // print as 12:34:30. January is month 1, giving index 12 % 12 = 0, and December gives
            // 23 % 12 = 11. Unlike BlockFieldDecoder::FormatDate, nothing carries into the next
            // day.
            d.dateText = fmt::format("{:02d}-{}-{:04d} {:02d}:{:02d}:{:02d}", date.day, kMonths[(date.month + 11) % 12],
                                     date.year, minutes / 60, minutes % 60, ticks / 50);
            d.ownerHeaderBlock = 0;
        } else if (d.secondaryType == kSecFile) {
            d.fileSize = GetBE32(p + kOffByteSize);
            d.firstDataBlock = GetBE32(p + kOffFirstData);
            d.comment = Entry::CommentField(p);
            d.highSeq = GetBE32(p + kOffHighSeq);
            for (uint32_t i = 0; i < kHashTableSize; ++i) {
                const uint32_t ptr = GetBE32(p + kOffTable + i * 4);
                if (ptr != 0) d.dataBlocks.push_back(ptr);
            }
            // A file header or directory is its own owner, the root has 0, and the other types
            // take theirs from the header key.
            d.ownerHeaderBlock = block;
        } else if (d.secondaryType == kSecUserDir) {
            d.ownerHeaderBlock = block;
        }
    } else if (d.primaryType == kTypeData) {
        d.isDataBlock = true;
        d.parentBlock = GetBE32(p + kOffHeaderKey);
        // The same offsets mean different things by block type: what is highSeq in a file header
        // is the sequence number here, and the first-data slot holds the next data block.
        d.sequenceNumber = GetBE32(p + kOffHighSeq);
        d.dataSize = GetBE32(p + kOffDataSize);
        d.nextDataBlock = GetBE32(p + kOffFirstData);
        d.ownerHeaderBlock = d.parentBlock;
    } else {
        if (block <= 1) bootStep();
        d.ownerHeaderBlock = GetBE32(p + kOffHeaderKey);
    }
    return d;
}

uint32_t BlockAnalyzer::CalculateChecksum(std::span<const uint8_t> data, uint32_t offset)
{
    // The sum is done in 64 bits because an offset close to the 32-bit limit would wrap to a small
    // number and pass. The 0 returned for short data can also be a real checksum, so use
    // ValidateChecksum to tell them apart.
    if (data.size() < kBlockSize || data.size() < uint64_t{offset} + 4) return 0;
    return NormalChecksum(data.data(), offset);
}

bool BlockAnalyzer::ValidateChecksum(std::span<const uint8_t> data, uint32_t offset)
{
    if (data.size() < kBlockSize || data.size() < uint64_t{offset} + 4) return false;
    return NormalChecksum(data.data(), offset) == GetBE32(data.data() + offset);
}

uint32_t BlockAnalyzer::CalculateBootBlockChecksum(std::span<const uint8_t> data)
{
    return data.size() < 2 * kBlockSize ? 0 : BootBlockChecksum(data.data());
}

bool BlockAnalyzer::ValidateBootBlockChecksum(std::span<const uint8_t> data)
{
    // The size test must come first, as it guards both the sum over two blocks and the read of the
    // stored long at byte 4.
    return data.size() >= 2 * kBlockSize && BootBlockChecksum(data.data()) == GetBE32(data.data() + 4);
}

}  // namespace vsl::core
