#pragma once
// The running demo's memory as one frame saw it: the engine's memory map, laid out against the
// system's memory lists, and the named items of the tracker block.

#include "zevrok/DroskMemMap.h"
#include "zevrok/ZevrokBlock.h"

#include <vector>

namespace vsl::core {

struct ZevrokMemoryState {
    bool present = false;
    DroskMemMapTable table;
    std::vector<DroskMemRegion> layout;
    std::vector<ZevrokBlockTag> tags;
};

}  // namespace vsl::core
