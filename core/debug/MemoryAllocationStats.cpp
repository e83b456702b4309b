#include "core/debug/MemoryAllocationStats.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>

namespace vsl::core {

namespace {

constexpr int kMaxHeaders = 64;
constexpr int kMaxChunks = 4096;

// A value whose bytes all lie in one region with host bytes.
std::optional<uint32_t> Read(const ArMemoryAccess& memory, uint32_t address, uint32_t width)
{
    const ArMemoryAccess::Region* region = memory.FindRegion(address);
    if (region == nullptr || uint64_t(address - region->base) + width > region->size) return std::nullopt;
    uint32_t value = 0;
    for (uint32_t i = 0; i < width; ++i) value = value << 8 | region->data[address - region->base + i];
    return value;
}

std::optional<uint32_t> Long(const ArMemoryAccess& memory, uint32_t address)
{
    return Read(memory, address, 4);
}

}  // namespace

MemoryAllocationStats::Result MemoryAllocationStats::Walk(const ArMemoryAccess& memory)
{
    Result result;
    const std::optional<uint32_t> execBase = Long(memory, 4);
    if (!execBase || *execBase == 0) return result;
    result.execBase = *execBase;
    result.memList = *execBase + 322;
    std::optional<uint32_t> node = Long(memory, result.memList);
    if (!node || *node == 0) return result;
    uint32_t at = *node;
    for (int count = 0; count < kMaxHeaders; ++count) {
        const std::optional<uint32_t> attributes = Read(memory, at + 14, 2);
        const std::optional<uint32_t> lower = Long(memory, at + 20);
        const std::optional<uint32_t> upper = Long(memory, at + 24);
        const std::optional<uint32_t> first = Long(memory, at + 16);
        if (!attributes || !lower || !upper || !first) break;
        Header header{at, uint16_t(*attributes), *lower, *upper, 0, {}};
        std::vector<Block> chunks;
        uint32_t chunk = *first;
        for (int n = 0; n < kMaxChunks && chunk != 0; ++n) {
            const std::optional<uint32_t> next = Long(memory, chunk);
            const std::optional<uint32_t> size = Long(memory, chunk + 4);
            if (!next || !size) break;
            if (*size != 0) {
                chunks.push_back({chunk, *size, true, header.attributes});
                header.freeBytes += *size;
            }
            if (*next == chunk) break;
            chunk = *next;
        }
        if (chunks.empty()) {
            if (header.lower < header.upper)
                header.blocks.push_back({header.lower, header.upper - header.lower, false, header.attributes});
        } else {
            std::sort(chunks.begin(), chunks.end(),
                      [](const Block& a, const Block& b) { return a.address < b.address; });
            uint32_t cursor = header.lower;
            for (const Block& free : chunks) {
                if (cursor < free.address)
                    header.blocks.push_back({cursor, free.address - cursor, false, header.attributes});
                header.blocks.push_back(free);
                cursor = free.address + free.size;
            }
            if (cursor < header.upper)
                header.blocks.push_back({cursor, header.upper - cursor, false, header.attributes});
        }
        result.headers.push_back(std::move(header));
        const std::optional<uint32_t> successor = Long(memory, at);
        if (!successor || *successor == at || *successor == 0) break;
        const std::optional<uint32_t> afterNext = Long(memory, *successor);
        if (!afterNext || *afterNext == 0) break;
        at = *successor;
    }
    return result;
}

std::vector<MemoryAllocationStats::Group> MemoryAllocationStats::Result::Groups() const
{
    Group chip{"CHIP Memory", 0, 0, 0, {}};
    Group fast{"FAST Memory", 0, 0, 0, {}};
    for (const Header& header : headers) {
        const bool isChip =
            (header.attributes & kMemfChip) != 0 || ((header.attributes & kMemfFast) == 0 && header.lower < 0x200000);
        Group& group = isChip ? chip : fast;
        const uint32_t total = header.upper - header.lower;
        group.total += total;
        group.free += header.freeBytes;
        group.used += total - header.freeBytes;
        group.blocks.insert(group.blocks.end(), header.blocks.begin(), header.blocks.end());
    }
    std::vector<Group> groups;
    for (Group* group : {&chip, &fast})
        if (group->total != 0) groups.push_back(std::move(*group));
    return groups;
}

std::string MemoryAllocationStats::SizeText(uint32_t size)
{
    if (size > 0xFFFFF) return fmt::format("{:.2f} MB", size / 1024.0 / 1024.0);
    if (size < 1024) return fmt::format("{} B", size);
    return fmt::format("{:.1f} KB", size / 1024.0);
}

}  // namespace vsl::core
