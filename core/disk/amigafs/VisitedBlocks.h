#pragma once
// The blocks a chain walk has already passed, so a loop on a damaged disk ends the walk. Chains on
// real disks are a handful of blocks long, so the first ones are kept in place and searched in order;
// only a long chain spills into a set. Walks run for every listing and lookup, and a set node per
// step was most of their cost.
//
// Threading: a local of one walk; not shared.

#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_set>

namespace vsl::core::amigafs {

class VisitedBlocks {
public:
    // True when `block` was not seen before (and is now).
    bool Insert(uint32_t block);

private:
    static constexpr size_t kInPlace = 48;
    std::array<uint32_t, kInPlace> first_{};
    size_t count_ = 0;
    std::unordered_set<uint32_t> rest_;
};

}  // namespace vsl::core::amigafs
