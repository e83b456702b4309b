#pragma once
// Searches the bytes of one disk: the next or previous occurrence of a byte pattern from a position
// (wrapping around the disk), every occurrence at once, and tracker modules anywhere on the disk.
// The disk is seen only through callbacks: a block reader and, for a disk with a file system, the
// list of its files and a file reader. Positions are global byte offsets, block x 512 + offset.
//
// Nothing throws for bad input: no reader, no blocks or an empty pattern find nothing, and
// unreadable blocks are skipped.
//
// Threading: no locks. Every call runs on the caller's thread and calls the callbacks there. A
// document's searcher reads the live disk and is used on the UI thread; searches elsewhere use a
// second searcher over a SnapshotBlocks copy.

#include "core/disk/SearchResult.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vsl::core {

class AdfHandler;

class DiskSearcher {
public:
    struct FilesystemFileInfo {
        std::string name;
        uint32_t headerBlock = 0;
        uint32_t size = 0;
    };

    // Ascii and Hex search the same bytes and differ only in the hits' context text.
    enum class SearchType { Ascii = 0, Hex = 1, ModFile = 2 };

    using BlockReader = std::function<std::vector<uint8_t>(uint32_t block)>;
    using FileReader = std::function<std::vector<uint8_t>(uint32_t headerBlock)>;
    using Progress = std::function<void(float)>;

    static constexpr uint32_t kBlockSize = 512;
    // A start offset meaning the block's last byte.
    static constexpr uint64_t kLastByte = ~uint64_t(0);

    DiskSearcher() = default;

    void SetDiskInfo(uint32_t totalBlocks, BlockReader readBlock);
    // An empty list and an empty reader mean the disk has no file system.
    void SetFilesystemInfo(std::vector<FilesystemFileInfo> files, FileReader readFile);
    // Points the searcher at a mounted image: its blocks, and its regular files (pre-order) when it
    // has a file system. The handler must outlive the searcher's use.
    void Configure(const AdfHandler& handler);

    // The regular files of a mounted volume, pre-order (an entry before its children), deleted
    // entries left out; empty without a file system.
    static std::vector<FilesystemFileInfo> ListFiles(const AdfHandler& handler);

    uint32_t GetTotalBlocks() const { return totalBlocks; }
    const std::vector<FilesystemFileInfo>& GetFiles() const { return files; }

    // Hex digit pairs as bytes; blanks are ignored, an odd last digit is a byte of its own, a piece
    // that is not hex gives the value of its leading hex digits. No validation: check the result.
    static std::vector<uint8_t> ParseHex(const std::string& text);

    // Up to count bytes from a global offset, across block borders; shorter at the disk's end or an
    // unreadable block.
    std::vector<uint8_t> ReadBytes(uint64_t offset, uint64_t count) const;
    bool MatchesAt(const std::vector<uint8_t>& data, uint64_t index, const std::vector<uint8_t>& pattern,
                   bool caseSensitive) const;
    // Whether the pattern occurs at a global offset; the caller keeps the last block read.
    bool MatchAtGlobal(uint64_t offset, const std::vector<uint8_t>& pattern, bool caseSensitive,
                       std::vector<uint8_t>& cachedBlock, uint32_t& cachedBlockNumber, bool& readFailed) const;

    // The first occurrence from a start position (tried first), stepping forward or backward and
    // wrapping around the disk; every position is tried once. A start offset of kLastByte is the
    // block's last byte. A match never runs from the disk's end into its start.
    bool FindNext(const std::vector<uint8_t>& pattern, bool caseSensitive, bool backward, uint32_t startBlock,
                  uint64_t startOffset, uint32_t& foundBlock, uint64_t& foundOffset) const;
    // Every non-overlapping occurrence, or every module for ModFile.
    std::vector<SearchResult> FindAll(const std::vector<uint8_t>& pattern, bool caseSensitive, SearchType type,
                                      const Progress& progress = {}) const;
    // Every block as the reader returns it (unreadable ones empty), so indices stay block numbers.
    std::vector<std::vector<uint8_t>> SnapshotBlocks() const;

    // The module tags looked for at byte 1080.
    static const std::vector<std::string>& ModuleTags();

private:
    std::vector<SearchResult> FindModules(const Progress& progress) const;
    std::vector<SearchResult> FindModuleFiles(const Progress& progress) const;
    std::string AsciiContext(uint64_t position, uint64_t patternLength) const;

    uint32_t totalBlocks = 0;
    BlockReader readBlock;
    std::vector<FilesystemFileInfo> files;
    FileReader readFile;
};

}  // namespace vsl::core
