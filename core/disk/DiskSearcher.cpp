#include "core/disk/DiskSearcher.h"

#include "core/disk/AdfHandler.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fmt/format.h>

namespace vsl::core {

namespace {

constexpr uint64_t kModuleTagOffset = 1080;
constexpr uint64_t kModuleHeaderSize = 1084;
constexpr uint64_t kMaxModuleSize = 0x200000;

// Only the ASCII letters fold, whatever the process locale says.
inline uint8_t FoldCase(uint8_t byte)
{
    return byte >= 'a' && byte <= 'z' ? static_cast<uint8_t>(byte - 32) : byte;
}

bool Compare(const uint8_t* data, const std::vector<uint8_t>& pattern, bool caseSensitive)
{
    if (caseSensitive) return std::equal(pattern.begin(), pattern.end(), data);
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (FoldCase(data[i]) != FoldCase(pattern[i])) return false;
    }
    return true;
}

// Sample volumes at most 64 and a song length of at most 128 positions.
bool PlausibleModuleHeader(const uint8_t* header)
{
    for (uint32_t sample = 0; sample < 31; ++sample) {
        if (header[45 + sample * 30] >= 65) return false;
    }
    return header[950] <= 128;
}

void FlattenFiles(const FileNode& node, std::vector<DiskSearcher::FilesystemFileInfo>& out, int depth)
{
    if (depth > 256) return;
    for (const FileNode& child : node.children) {
        if (child.isDeleted) continue;
        if (!child.isDirectory) out.push_back({child.name, child.headerBlock, child.size});
        FlattenFiles(child, out, depth + 1);
    }
}

}  // namespace

void DiskSearcher::SetDiskInfo(uint32_t blocks, BlockReader reader)
{
    totalBlocks = blocks;
    readBlock = std::move(reader);
}

void DiskSearcher::SetFilesystemInfo(std::vector<FilesystemFileInfo> list, FileReader reader)
{
    files = std::move(list);
    readFile = std::move(reader);
}

void DiskSearcher::Configure(const AdfHandler& handler)
{
    SetDiskInfo(handler.GetTotalBlocks(), [&handler](uint32_t block) { return handler.ReadBlock(block); });
    if (!handler.HasFileSystem()) {
        SetFilesystemInfo({}, {});
        return;
    }
    SetFilesystemInfo(ListFiles(handler), [&handler](uint32_t header) {
        const std::string content = handler.ReadFileContent(header);
        return std::vector<uint8_t>(content.begin(), content.end());
    });
}

std::vector<DiskSearcher::FilesystemFileInfo> DiskSearcher::ListFiles(const AdfHandler& handler)
{
    std::vector<FilesystemFileInfo> list;
    if (handler.HasFileSystem()) FlattenFiles(handler.GetFileTree(), list, 0);
    return list;
}

const std::vector<std::string>& DiskSearcher::ModuleTags()
{
    static const std::vector<std::string> tags = {"M.K.", "M!K!", "FLT4", "FLT8", "2CHN", "4CHN",
                                                  "5CHN", "6CHN", "7CHN", "8CHN", "OCTA", "CD81"};
    return tags;
}

std::vector<uint8_t> DiskSearcher::ParseHex(const std::string& text)
{
    std::string digits;
    for (char c : text) {
        if (!std::isspace(static_cast<unsigned char>(c))) digits.push_back(c);
    }
    std::vector<uint8_t> bytes;
    bytes.reserve(digits.size() / 2 + 1);
    for (size_t i = 0; i < digits.size(); i += 2) {
        const std::string piece = digits.substr(i, 2);
        bytes.push_back(static_cast<uint8_t>(std::strtol(piece.c_str(), nullptr, 16) & 0xFF));
    }
    return bytes;
}

std::vector<uint8_t> DiskSearcher::ReadBytes(uint64_t offset, uint64_t count) const
{
    std::vector<uint8_t> out;
    if (count == 0 || !readBlock) return out;
    uint64_t block = offset / kBlockSize;
    uint64_t position = offset % kBlockSize;
    while (block < totalBlocks) {
        const std::vector<uint8_t> bytes = readBlock(static_cast<uint32_t>(block));
        if (bytes.empty() || bytes.size() <= position) break;
        const uint64_t take = std::min<uint64_t>(count - out.size(), bytes.size() - position);
        out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(position),
                   bytes.begin() + static_cast<std::ptrdiff_t>(position + take));
        if (out.size() >= count) break;
        ++block;
        position = 0;
    }
    return out;
}

bool DiskSearcher::MatchesAt(const std::vector<uint8_t>& data, uint64_t index, const std::vector<uint8_t>& pattern,
                             bool caseSensitive) const
{
    if (pattern.empty()) return true;
    if (index > data.size() || data.size() - index < pattern.size()) return false;
    return Compare(data.data() + index, pattern, caseSensitive);
}

bool DiskSearcher::MatchAtGlobal(uint64_t offset, const std::vector<uint8_t>& pattern, bool caseSensitive,
                                 std::vector<uint8_t>& cachedBlock, uint32_t& cachedBlockNumber, bool& readFailed) const
{
    const auto block = static_cast<uint32_t>(offset / kBlockSize);
    if (cachedBlockNumber != block) {
        cachedBlock = readBlock ? readBlock(block) : std::vector<uint8_t>();
        cachedBlockNumber = block;
    }
    if (cachedBlock.empty()) {
        readFailed = true;
        return false;
    }
    readFailed = false;
    const uint64_t index = offset % kBlockSize;
    if (index + pattern.size() <= kBlockSize) return MatchesAt(cachedBlock, index, pattern, caseSensitive);
    const std::vector<uint8_t> across = ReadBytes(offset, pattern.size());
    return across.size() >= pattern.size() && Compare(across.data(), pattern, caseSensitive);
}

bool DiskSearcher::FindNext(const std::vector<uint8_t>& pattern, bool caseSensitive, bool backward, uint32_t startBlock,
                            uint64_t startOffset, uint32_t& foundBlock, uint64_t& foundOffset) const
{
    if (pattern.empty() || !readBlock || totalBlocks == 0) return false;
    const uint64_t total = uint64_t(totalBlocks) * kBlockSize;
    uint64_t p = uint64_t(startBlock) * kBlockSize + (startOffset == kLastByte ? kBlockSize - 1 : startOffset);
    if (p >= total) p = backward ? total - 1 : 0;

    std::vector<uint8_t> block;
    uint64_t loaded = ~uint64_t(0);
    uint64_t tried = 0;
    while (tried < total) {
        const uint64_t number = p / kBlockSize;
        if (number != loaded) {
            block = readBlock(static_cast<uint32_t>(number));
            loaded = number;
        }
        const uint64_t index = p % kBlockSize;
        if (block.empty()) {
            // The whole unreadable block counts as tried.
            if (backward) {
                tried += index + 1;
                p = (number * kBlockSize + total - 1) % total;
            } else {
                tried += kBlockSize - index;
                p = ((number + 1) * kBlockSize) % total;
            }
            continue;
        }
        bool match = false;
        if (index + pattern.size() > kBlockSize) {
            const std::vector<uint8_t> across = ReadBytes(p, pattern.size());
            match = across.size() >= pattern.size() && Compare(across.data(), pattern, caseSensitive);
        } else if (block.size() >= index + pattern.size()) {
            match = Compare(block.data() + index, pattern, caseSensitive);
        }
        if (match) {
            foundBlock = static_cast<uint32_t>(number);
            foundOffset = index;
            return true;
        }
        ++tried;
        p = backward ? (p + total - 1) % total : (p + 1) % total;
    }
    return false;
}

std::string DiskSearcher::AsciiContext(uint64_t position, uint64_t patternLength) const
{
    const uint64_t from = position < 10 ? 0 : position - 10;
    std::vector<uint8_t> bytes = ReadBytes(from, patternLength + 20);
    std::string text;
    text.reserve(bytes.size());
    for (uint8_t byte : bytes) text.push_back(std::isprint(byte) ? static_cast<char>(byte) : '.');
    return text;
}

std::vector<SearchResult> DiskSearcher::FindAll(const std::vector<uint8_t>& pattern, bool caseSensitive,
                                                SearchType type, const Progress& progress) const
{
    if (type == SearchType::ModFile) {
        if (!readBlock || totalBlocks == 0) return {};
        return readFile ? FindModuleFiles(progress) : FindModules(progress);
    }
    std::vector<SearchResult> results;
    if (pattern.empty() || !readBlock || totalBlocks == 0) return results;
    std::string hexText;
    if (type == SearchType::Hex) {
        for (size_t i = 0; i < pattern.size() && i < 8; ++i) hexText += fmt::format("{:02X} ", pattern[i]);
        if (pattern.size() > 8) hexText += "...";
    }
    const uint64_t total = uint64_t(totalBlocks) * kBlockSize;
    std::vector<uint8_t> cached;
    uint32_t cachedNumber = 0xFFFFFFFF;
    // Positions whose pattern stays inside the block are compared in place; only the last few of
    // each block go through MatchAtGlobal's read across the border.
    uint64_t p = 0;
    while (p < total) {
        if (progress && p % (kBlockSize * 100) == 0) progress(float(p / kBlockSize) / float(totalBlocks));
        bool failed = false;
        const auto number = static_cast<uint32_t>(p / kBlockSize);
        if (cachedNumber != number) {
            cached = readBlock(number);
            cachedNumber = number;
        }
        const uint64_t index = p % kBlockSize;
        bool match;
        if (!cached.empty() && index + pattern.size() <= kBlockSize) {
            match = cached.size() >= index + pattern.size() && Compare(cached.data() + index, pattern, caseSensitive);
        } else {
            match = MatchAtGlobal(p, pattern, caseSensitive, cached, cachedNumber, failed);
        }
        if (failed) {
            p = (p / kBlockSize + 1) * kBlockSize;
            continue;
        }
        if (!match) {
            ++p;
            continue;
        }
        SearchResult hit;
        hit.block = number;
        hit.offset = index;
        hit.length = pattern.size();
        hit.text = type == SearchType::Hex ? hexText : AsciiContext(p, pattern.size());
        results.push_back(std::move(hit));
        p += pattern.size();
    }
    if (progress) progress(1.0f);
    return results;
}

std::vector<SearchResult> DiskSearcher::FindModuleFiles(const Progress& progress) const
{
    std::vector<SearchResult> results;
    for (size_t i = 0; i < files.size(); ++i) {
        if (progress) progress(float(i) / float(files.size()));
        const FilesystemFileInfo& file = files[i];
        if (file.size <= kModuleHeaderSize - 1) continue;
        const std::vector<uint8_t> content = readFile(file.headerBlock);
        if (content.size() <= kModuleHeaderSize - 1) continue;
        for (const std::string& tag : ModuleTags()) {
            if (!std::equal(tag.begin(), tag.end(), content.begin() + kModuleTagOffset)) continue;
            if (PlausibleModuleHeader(content.data())) {
                SearchResult hit;
                hit.block = file.headerBlock;
                hit.length = content.size();
                hit.text = file.name;
                hit.isFile = true;
                hit.fileHeaderBlock = file.headerBlock;
                results.push_back(std::move(hit));
            }
            break;
        }
    }
    if (progress) progress(1.0f);
    return results;
}

std::vector<SearchResult> DiskSearcher::FindModules(const Progress& progress) const
{
    std::vector<SearchResult> results;
    const uint64_t total = uint64_t(totalBlocks) * kBlockSize;
    for (uint32_t number = 0; number < totalBlocks; ++number) {
        if (progress && number % 100 == 0) progress(float(number) / float(totalBlocks));
        const std::vector<uint8_t> block = readBlock(number);
        if (block.empty()) continue;
        for (const std::string& tag : ModuleTags()) {
            for (size_t at = 0; at + tag.size() <= block.size(); ++at) {
                if (!std::equal(tag.begin(), tag.end(), block.begin() + static_cast<std::ptrdiff_t>(at))) continue;
                const uint64_t global = uint64_t(number) * kBlockSize + at;
                if (global < kModuleTagOffset) continue;
                const uint64_t start = global - kModuleTagOffset;
                const std::vector<uint8_t> header = ReadBytes(start, kModuleHeaderSize);
                if (header.size() < kModuleHeaderSize) continue;
                bool valid = PlausibleModuleHeader(header.data());
                const uint32_t songLength = header[950];
                uint64_t patternBytes = 2108;
                if (songLength > 0) {
                    uint32_t highest = 0;
                    for (uint32_t i = 0; i < songLength && 952 + i < kModuleTagOffset; ++i)
                        highest = std::max<uint32_t>(highest, header[952 + i]);
                    valid = valid && highest + 1 <= 128;
                    patternBytes = uint64_t(highest + 1) * 1024 + kModuleHeaderSize;
                }
                uint64_t sampleBytes = 0;
                for (uint32_t sample = 0; sample < 31; ++sample) {
                    const size_t word = 42 + sample * 30;
                    sampleBytes += uint64_t((header[word] << 8) | header[word + 1]) * 2;
                }
                const uint64_t size = sampleBytes + patternBytes;
                if (!valid || size > kMaxModuleSize) continue;
                SearchResult hit;
                hit.block = static_cast<uint32_t>(start / kBlockSize);
                hit.offset = start % kBlockSize;
                hit.length = std::min(size, total - start);
                for (size_t i = 0; i < 20; ++i) {
                    if (header[i] != 0 && std::isprint(header[i])) hit.text.push_back(static_cast<char>(header[i]));
                }
                if (hit.text.empty()) hit.text = "Unknown";
                results.push_back(std::move(hit));
            }
        }
    }
    if (progress) progress(1.0f);
    return results;
}

std::vector<std::vector<uint8_t>> DiskSearcher::SnapshotBlocks() const
{
    std::vector<std::vector<uint8_t>> blocks;
    if (!readBlock) return blocks;
    blocks.reserve(totalBlocks);
    for (uint32_t number = 0; number < totalBlocks; ++number) blocks.push_back(readBlock(number));
    return blocks;
}

}  // namespace vsl::core
