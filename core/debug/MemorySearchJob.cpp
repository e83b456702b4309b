#include "core/debug/MemorySearchJob.h"

#include <memory>

namespace vsl::core {

MemorySearchJob::Work MemorySearchJob::Prepare(const MemorySearcher& searcher, std::vector<uint8_t> pattern,
                                               bool caseSensitive, DiskSearcher::SearchType type)
{
    struct Copy {
        std::vector<std::vector<uint8_t>> bytes;
        std::vector<MemorySearcher::Region> regions;
    };
    auto copy = std::make_shared<Copy>();
    for (const MemorySearcher::Region& region : searcher.Regions()) {
        if (region.data == nullptr || region.size == 0) continue;
        copy->bytes.emplace_back(region.data, region.data + region.size);
        copy->regions.push_back({nullptr, region.base, region.size, region.name});
    }
    if (copy->regions.empty()) return {};
    for (size_t i = 0; i < copy->regions.size(); ++i) copy->regions[i].data = copy->bytes[i].data();
    return [copy, pattern = std::move(pattern), caseSensitive, type] {
        MemorySearcher own;
        own.SetRegions(copy->regions);
        return own.FindAll(pattern, caseSensitive, type, {});
    };
}

}  // namespace vsl::core
