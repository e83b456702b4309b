#include "core/disk/amigafs/VisitedBlocks.h"

#include <algorithm>

namespace vsl::core::amigafs {

bool VisitedBlocks::Insert(uint32_t block)
{
    const auto end = first_.begin() + static_cast<std::ptrdiff_t>(std::min(count_, kInPlace));
    if (std::find(first_.begin(), end, block) != end) return false;
    if (count_ < kInPlace) {
        first_[count_++] = block;
        return true;
    }
    if (!rest_.insert(block).second) return false;
    ++count_;
    return true;
}

}  // namespace vsl::core::amigafs
