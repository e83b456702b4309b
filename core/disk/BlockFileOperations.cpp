#include "core/disk/BlockFileOperations.h"

#include "app/services/Logger.h"
#include "core/disk/AdfHandler.h"
#include "core/settings/AtomicFile.h"

#include <algorithm>

namespace vsl::core {

namespace {

constexpr uint32_t kBlockSize = 512;

bool Fail(std::string& error, std::string message)
{
    Logger::Log(LogLevel::Error, "{}", message);
    error = std::move(message);
    return false;
}

}  // namespace

bool BlockFileOperations::SaveBlocks(const AdfHandler& handler, const std::set<uint32_t>& blocks,
                                     const std::string& path, std::string& error)
{
    if (blocks.empty()) return Fail(error, "No blocks are selected to save.");
    std::string bytes;
    bytes.reserve(blocks.size() * kBlockSize);
    for (uint32_t block : blocks) {
        const std::vector<uint8_t> data = handler.ReadBlock(block);
        if (data.empty()) return Fail(error, fmt::format("Block {} could not be read; nothing was saved.", block));
        bytes.append(data.begin(), data.end());
    }
    std::string why;
    if (!WriteFileAtomically(path, bytes, 0644, why))
        return Fail(error, fmt::format("Failed to write to file: {} ({})", path, why));
    Logger::Log(LogLevel::Info, "Saved {} blocks ({} bytes) to: {}", blocks.size(), bytes.size(), path);
    return true;
}

bool BlockFileOperations::InsertBinary(AdfHandler& handler, uint32_t startBlock, const std::string& path,
                                       uint32_t& writtenBlocks, std::string& error)
{
    writtenBlocks = 0;
    const uint32_t total = handler.GetTotalBlocks();
    const uint64_t room = startBlock < total ? uint64_t(total - startBlock) * kBlockSize : 0;
    const FileReadResult file = ReadWholeFile(path, static_cast<size_t>(std::max<uint64_t>(room, 1)));
    if (file.status == FileReadStatus::Missing || file.status == FileReadStatus::Unreadable)
        return Fail(error, fmt::format("Failed to open file: {}", path));
    if (file.status == FileReadStatus::TooLarge || startBlock >= total) {
        std::error_code ec;
        const auto size = std::filesystem::file_size(path, ec);
        const uint64_t needed = ec ? 0 : (size + kBlockSize - 1) / kBlockSize;
        return Fail(error,
                    fmt::format("File too large: needs {} blocks, but only {} blocks are available from block {}.",
                                needed, startBlock < total ? total - startBlock : 0, startBlock));
    }
    if (file.bytes.empty()) return Fail(error, "The selected file is empty — nothing to insert.");
    if (handler.IsWriteProtected()) return Fail(error, "The disk is write-protected; nothing was inserted.");

    const auto count = static_cast<uint32_t>((file.bytes.size() + kBlockSize - 1) / kBlockSize);
    std::vector<std::vector<uint8_t>> before;
    before.reserve(count);
    for (uint32_t j = 0; j < count; ++j) {
        before.push_back(handler.ReadBlock(startBlock + j));
        if (before.back().size() != kBlockSize)
            return Fail(error, fmt::format("Block {} could not be read; nothing was inserted.", startBlock + j));
    }
    // The modified-block overlay only grows here; a rollback leaves the blocks' bytes as they were.
    for (uint32_t j = 0; j < count; ++j) {
        std::vector<uint8_t> buffer(kBlockSize, 0);
        const size_t from = size_t(j) * kBlockSize;
        const size_t take = std::min<size_t>(kBlockSize, file.bytes.size() - from);
        std::copy_n(file.bytes.begin() + static_cast<std::ptrdiff_t>(from), take, buffer.begin());
        if (!handler.WriteBlock(startBlock + j, buffer)) {
            for (uint32_t k = 0; k < j; ++k) handler.WriteBlock(startBlock + k, before[k]);
            return Fail(error,
                        fmt::format("Failed to write block {}; the blocks before it were put back.", startBlock + j));
        }
    }
    writtenBlocks = count;
    Logger::Log(LogLevel::Info, "Inserted {} bytes ({} blocks) starting at block {}", file.bytes.size(), count,
                startBlock);
    return true;
}

bool BlockFileOperations::ClearBlock(AdfHandler& handler, uint32_t block, std::string& error)
{
    if (!handler.ClearBlock(block)) return Fail(error, fmt::format("Failed to clear block {}.", block));
    Logger::Log(LogLevel::Info, "Block {} cleared (zeroed).", block);
    return true;
}

bool BlockFileOperations::CollectHitBytes(const AdfHandler& handler, const SearchResult& hit,
                                          std::vector<uint8_t>& bytes, std::string& error)
{
    bytes.clear();
    if (hit.isFile) {
        const std::string content = handler.ReadFileContent(hit.fileHeaderBlock);
        bytes.assign(content.begin(), content.end());
        return true;
    }
    uint64_t position = hit.offset;
    const uint32_t total = handler.GetTotalBlocks();
    for (uint64_t block = hit.block; bytes.size() < hit.length && block < total; ++block) {
        const std::vector<uint8_t> data = handler.ReadBlock(static_cast<uint32_t>(block));
        if (data.size() <= position) break;
        const uint64_t take = std::min<uint64_t>(hit.length - bytes.size(), data.size() - position);
        bytes.insert(bytes.end(), data.begin() + static_cast<std::ptrdiff_t>(position),
                     data.begin() + static_cast<std::ptrdiff_t>(position + take));
        position = 0;
    }
    if (bytes.size() < hit.length) return Fail(error, "Failed to read full data from disk.");
    return true;
}

bool BlockFileOperations::SaveHit(const AdfHandler& handler, const SearchResult& hit, const std::string& path,
                                  std::string& error)
{
    std::vector<uint8_t> bytes;
    if (!CollectHitBytes(handler, hit, bytes, error)) return false;
    std::string why;
    if (!WriteFileAtomically(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), 0644,
                             why))
        return Fail(error, fmt::format("Failed to write file — the write did not complete: {} ({})", path, why));
    Logger::Log(LogLevel::Info, "Saved {} bytes to {}", bytes.size(), path);
    return true;
}

}  // namespace vsl::core
