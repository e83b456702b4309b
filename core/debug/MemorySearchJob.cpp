/*
 * Fills a snapshot slot by slot from the searcher's usable regions and wraps it in a closure that
 * runs a private searcher over the copy. The shared pointer in the closure keeps the bytes alive,
 * while the caller may hold the same snapshot for reuse. The busy flag governs that reuse: Prepare
 * sets it and the finished search clears it.
 */
#include "core/debug/MemorySearchJob.h"

#include <algorithm>
#include <atomic>

namespace vsl::core {

struct MemorySearchJob::Snapshot {
    std::vector<std::vector<uint8_t>> bytes;
    std::vector<MemorySearcher::Region> regions;
    // Set while a work reads the copy; cleared (release) when its search is over.
    std::atomic<bool> busy{false};
};

MemorySearchJob::Work MemorySearchJob::Prepare(const MemorySearcher& searcher, std::vector<uint8_t> pattern,
                                               bool caseSensitive, DiskSearcher::SearchType type, Buffers* keep)
{
    const auto usable = [](const MemorySearcher::Region& region) { return region.data != nullptr && region.size != 0; };
    if (std::none_of(searcher.Regions().begin(), searcher.Regions().end(), usable)) return {};
    // The acquire load pairs with the release store in the work: once busy reads false, the
    // earlier search has finished reading and the buffers may be overwritten.
    const bool reuse = keep != nullptr && *keep && !(*keep)->busy.load(std::memory_order_acquire);
    Buffers copy = reuse ? *keep : std::make_shared<Snapshot>();
    size_t used = 0;
    copy->regions.clear();
    for (const MemorySearcher::Region& region : searcher.Regions()) {
        if (!usable(region)) continue;
        if (copy->bytes.size() <= used) copy->bytes.emplace_back();
        std::vector<uint8_t>& bytes = copy->bytes[used++];
        bytes.resize(region.size);
        std::copy(region.data, region.data + region.size, bytes.begin());
        // This pointer stays good when the outer vector grows later, because moving the inner
        // vectors keeps their heap blocks.
        copy->regions.push_back({bytes.data(), region.base, region.size, region.name});
    }
    copy->bytes.resize(used);
    if (keep != nullptr) *keep = copy;
    copy->busy.store(true, std::memory_order_relaxed);
    return [copy, pattern = std::move(pattern), caseSensitive, type] {
        MemorySearcher own;
        own.SetRegions(copy->regions);
        std::vector<MemorySearchResult> results = own.FindAll(pattern, caseSensitive, type, {});
        copy->busy.store(false, std::memory_order_release);
        return results;
    };
}

MemorySearchJob::Buffers MemorySearchJob::Reserve(const std::vector<uint32_t>& sizes)
{
    Buffers buffers = std::make_shared<Snapshot>();
    // Zero-filled, so each page is touched here.
    for (uint32_t size : sizes) buffers->bytes.emplace_back(size, uint8_t(0));
    return buffers;
}

}  // namespace vsl::core
