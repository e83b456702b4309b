/*
 * Keeps a volume's free-block map as one array of host-order words, filled from disk by Load or
 * built afresh by Create. Queries and changes turn a block number into a word and a bit, and a
 * page whose block number is 0 answers as used and takes no changes. SetFree touches memory only
 * and flags the page; the disk changes when Write packs the flagged pages and hands them to the
 * caller's function.
 */
#include "core/disk/amigafs/Bitmap.h"

#include "app/services/Logger.h"
#include "core/disk/amigafs/BlockLayout.h"
#include "core/disk/amigafs/Checksum.h"
#include "core/disk/amigafs/Endian.h"
#include "core/disk/amigafs/Untraced.h"
#include "core/disk/amigafs/VisitedBlocks.h"

#include <algorithm>
#include <bit>

namespace vsl::core::amigafs {

namespace {

// The longs of one bitmap page, after its checksum long, into words and back.
VSL_UNTRACED void UnpackPage(const uint8_t* block, uint32_t* words)
{
    for (uint32_t i = 0; i < kBitmapLongsPerPage; ++i) words[i] = GetBE32(block + 4 + i * 4);
}

VSL_UNTRACED void PackPage(const uint32_t* words, uint8_t* block)
{
    for (uint32_t i = 0; i < kBitmapLongsPerPage; ++i) PutBE32(block + 4 + i * 4, words[i]);
}

}  // namespace

uint32_t Bitmap::PagesNeeded(uint32_t blockCount, uint32_t reservedBlocks)
{
    if (blockCount <= reservedBlocks) return 0;
    const uint32_t mapped = blockCount - reservedBlocks;
    // Rounds up, so a part-filled last page counts: 1760 blocks with 2 reserved map 1758 bits and
    // need one page of 4064.
    return (mapped + kBitsPerBitmapPage - 1) / kBitsPerBitmapPage;
}

bool Bitmap::Load(const uint8_t* rootBlock, uint32_t blockCount, uint32_t reservedBlocks, const ReadBlockFn& read)
{
    blockCount_ = blockCount;
    reserved_ = reservedBlocks;
    const uint32_t pages = PagesNeeded(blockCount, reservedBlocks);
    dirtyPages_.assign(pages, 0);
    dirtyCount_ = 0;
    pageBlocks_.assign(pages, 0);
    // Zero words mean used, so whatever the reads below fail to fill cannot be allocated.
    words_.assign(size_t{pages} * kBitmapLongsPerPage, 0);

    // Page pointers: the root's own, then the extension chain (127 pointers and a next pointer each).
    uint32_t found = 0;
    for (uint32_t i = 0; i < kBitmapPageCount && found < pages; ++i, ++found)
        pageBlocks_[found] = GetBE32(rootBlock + kOffBitmapPages + i * 4);
    // The root's 25 pointers cover 25 * 4064 = 101600 mapped blocks; the chain is followed only
    // for volumes larger than that.
    uint32_t ext = GetBE32(rootBlock + kOffBitmapExt);
    VisitedBlocks visitedExt;
    uint8_t block[kBlockSize];
    while (found < pages && ext != 0) {
        // The range test comes first, so only a block inside the volume is recorded or read. After
        // a break the remaining pointers stay 0, and the page loop below reports them as missing.
        if (ext >= blockCount || !visitedExt.Insert(ext) || !read(ext, block)) {
            Logger::Log(LogLevel::Warning, "AmigaFS: bitmap extension chain broken at block {}", ext);
            break;
        }
        // Extension blocks have no checksum long: their pointers start at offset 0 and the last
        // long links to the next one.
        for (uint32_t i = 0; i < kBitmapLongsPerPage && found < pages; ++i, ++found)
            pageBlocks_[found] = GetBE32(block + i * 4);
        ext = GetBE32(block + kBlockSize - 4);
    }

    bool complete = true;
    for (uint32_t p = 0; p < pages; ++p) {
        const uint32_t pageBlock = pageBlocks_[p];
        if (pageBlock == 0 || pageBlock >= blockCount || !read(pageBlock, block)) {
            Logger::Log(LogLevel::Warning,
                        "AmigaFS: bitmap page {} (block {}) cannot be read; its blocks count as used", p, pageBlock);
            // Clearing the pointer is what makes MapBit refuse the page's blocks, so SetFree
            // cannot mark it dirty and Write has nothing to put there.
            pageBlocks_[p] = 0;
            complete = false;
            continue;
        }
        // A wrong checksum is only logged; the page's bits are still used and the result stays
        // true.
        if (NormalChecksum(block, 0) != GetBE32(block))
            Logger::Log(LogLevel::Warning, "AmigaFS: bitmap block {} has a wrong checksum", pageBlock);
        UnpackPage(block, words_.data() + size_t{p} * kBitmapLongsPerPage);
    }
    return complete;
}

void Bitmap::Create(uint32_t blockCount, uint32_t reservedBlocks, std::vector<uint32_t> pageBlocks)
{
    blockCount_ = blockCount;
    reserved_ = reservedBlocks;
    const uint32_t pages = PagesNeeded(blockCount, reservedBlocks);
    pageBlocks.resize(pages, 0);
    pageBlocks_ = std::move(pageBlocks);
    words_.assign(size_t{pages} * kBitmapLongsPerPage, 0);
    dirtyPages_.assign(pages, 0);
    dirtyCount_ = 0;
    // Setting bits block by block leaves those past the volume's end at 0 and marks each page that
    // has a block number dirty, so the next Write stores the whole map.
    for (uint32_t b = reserved_; b < blockCount_; ++b) SetFree(b, true);
}

// Finds the word and bit of a block, or returns false when it is reserved, out of range or on a
// missing page. With 2 reserved blocks, block 880 has index 878: word 27, bit 14.
bool Bitmap::MapBit(uint32_t block, size_t& word, uint32_t& bit) const
{
    if (block < reserved_ || block >= blockCount_) return false;
    const uint32_t index = block - reserved_;
    word = index / 32;
    bit = index % 32;
    return word < words_.size() && pageBlocks_[word / kBitmapLongsPerPage] != 0;
}

bool Bitmap::IsFree(uint32_t block) const
{
    size_t word = 0;
    uint32_t bit = 0;
    if (!MapBit(block, word, bit)) return false;
    return (words_[word] >> bit) & 1u;
}

uint32_t Bitmap::FreeBits(uint32_t from) const
{
    // The same test as IsFree's, as many bits at a time as lie in one long of the map.
    uint32_t free = 0;
    for (uint32_t i = 0; i < 32;) {
        // Widened to 64 bits so that a start near the top of the 32-bit range cannot wrap round to
        // low blocks.
        const uint64_t block = uint64_t{from} + i;
        if (block >= blockCount_) break;
        if (block < reserved_) {
            // Reserved blocks keep their 0 bits. From block 0 with 2 reserved, i moves to 2, and
            // the next pass takes 30 bits and shifts them up by 2.
            i += static_cast<uint32_t>(std::min<uint64_t>(32 - i, reserved_ - block));
            continue;
        }
        const uint64_t index = block - reserved_;
        const size_t word = static_cast<size_t>(index / 32);
        if (word >= words_.size()) break;
        const uint32_t bit = static_cast<uint32_t>(index % 32);
        const uint32_t take = static_cast<uint32_t>(std::min<uint64_t>({32 - bit, 32 - i, blockCount_ - block}));
        uint32_t bits = pageBlocks_[word / kBitmapLongsPerPage] != 0 ? words_[word] >> bit : 0;
        // A full take of 32 needs no mask, and shifting a 32-bit value by 32 would be undefined.
        if (take < 32) bits &= (1u << take) - 1;
        free |= bits << i;
        i += take;
    }
    return free;
}

uint32_t Bitmap::CountFree() const
{
    if (blockCount_ <= reserved_) return 0;
    const uint32_t mapped = blockCount_ - reserved_;
    uint32_t count = 0;
    const size_t fullWords = mapped / 32;
    for (size_t w = 0; w < fullWords && w < words_.size(); ++w) {
        if (pageBlocks_[w / kBitmapLongsPerPage] != 0) count += static_cast<uint32_t>(std::popcount(words_[w]));
    }
    // The last part-filled word is counted per block, so stray bits past the volume's end are left
    // out. For 1760 blocks with 2 reserved, 54 words cover 1728 blocks and this loop the last 30.
    for (uint32_t b = reserved_ + static_cast<uint32_t>(fullWords) * 32; b < blockCount_; ++b)
        count += IsFree(b) ? 1 : 0;
    return count;
}

void Bitmap::SetFree(uint32_t block, bool free)
{
    size_t word = 0;
    uint32_t bit = 0;
    if (!MapBit(block, word, bit)) return;
    if (free)
        words_[word] |= 1u << bit;
    else
        words_[word] &= ~(1u << bit);
    uint8_t& dirty = dirtyPages_[word / kBitmapLongsPerPage];
    // Counts a page once, however many of its bits change, even when a bit already had the wanted
    // value.
    dirtyCount_ += dirty == 0 ? 1 : 0;
    dirty = 1;
}

bool Bitmap::Write(const WriteBlockFn& write)
{
    bool ok = true;
    uint8_t block[kBlockSize];
    for (uint32_t page = 0; page < dirtyPages_.size() && dirtyCount_ != 0; ++page) {
        if (dirtyPages_[page] == 0) continue;
        PackPage(words_.data() + size_t{page} * kBitmapLongsPerPage, block);
        // PackPage leaves the first long unset, so it gets a value before the checksum reads the
        // block.
        PutBE32(block, 0);
        PutBE32(block, NormalChecksum(block, 0));
        if (!write(pageBlocks_[page], block)) ok = false;
    }
    // After any failure all flags stay set, so a later Write repeats the pages that succeeded too.
    if (ok) ClearDirty();
    return ok;
}

void Bitmap::ClearDirty()
{
    std::fill(dirtyPages_.begin(), dirtyPages_.end(), 0);
    dirtyCount_ = 0;
}

}  // namespace vsl::core::amigafs
