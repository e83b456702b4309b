#pragma once
// The allocation bitmap of a volume: one bit per block from the first block after the boot blocks,
// set when the block is free, kept in bitmap pages of 127 longs each after a checksum long.
//
// The bitmap is held in memory once loaded; changes mark their page dirty until Write puts the dirty
// pages back with fresh checksums. Pages the root does not name, or that cannot be read, count as
// fully used, so nothing is ever allocated from an unknown part of the disk.

#include <cstdint>
#include <functional>
#include <vector>

namespace vsl::core::amigafs {

class Bitmap {
public:
    using ReadBlockFn = std::function<bool(uint32_t block, uint8_t* dst)>;
    using WriteBlockFn = std::function<bool(uint32_t block, const uint8_t* src)>;

    // Reads the pages named by the root block (its 25 pointers, then the chain of bitmap extension
    // blocks) for a volume of blockCount blocks whose first reservedBlocks are not mapped. Every page
    // pointer is checked against blockCount; the extension chain is loop-checked. False when a needed
    // page is missing or unreadable (those blocks then count as used).
    bool Load(const uint8_t* rootBlock, uint32_t blockCount, uint32_t reservedBlocks, const ReadBlockFn& read);

    // Starts an all-free bitmap over the given page blocks, as a format does.
    void Create(uint32_t blockCount, uint32_t reservedBlocks, std::vector<uint32_t> pageBlocks);

    // Number of pages a volume of this size needs.
    static uint32_t PagesNeeded(uint32_t blockCount, uint32_t reservedBlocks);

    bool IsFree(uint32_t block) const;
    // Which of the 32 blocks from `from` on are free, bit i for block from + i (as IsFree says): a scan
    // over the free blocks takes a long of the map at a time instead of a look-up per block.
    uint32_t FreeBits(uint32_t from) const;
    uint32_t CountFree() const;
    // Marks a mapped block free or used; reserved and out-of-range blocks are left alone.
    void SetFree(uint32_t block, bool free);

    // The blocks that hold the pages (0 where a page is missing), in page order.
    const std::vector<uint32_t>& PageBlocks() const { return pageBlocks_; }
    bool IsDirty() const { return dirtyCount_ != 0; }
    // Writes every dirty page with its checksum; false when a page could not be written.
    bool Write(const WriteBlockFn& write);

private:
    bool MapBit(uint32_t block, size_t& word, uint32_t& bit) const;
    void ClearDirty();

    uint32_t blockCount_ = 0;
    uint32_t reserved_ = 0;
    std::vector<uint32_t> pageBlocks_;
    std::vector<uint32_t> words_;      // kBitmapLongsPerPage longs per page
    std::vector<uint8_t> dirtyPages_;  // per page: changed since last written
    size_t dirtyCount_ = 0;
};

}  // namespace vsl::core::amigafs
