#pragma once
// A search of the emulated machine's memory that runs away from the UI thread: Prepare copies the
// bytes of every searchable region on the calling (UI) thread, so the search reads a still picture of
// memory while the machine runs on, and returns the work, which owns the copy and may run on any
// thread. A layout change after Prepare (reset, another model) does not touch a search under way.
//
// Threading: Prepare on the thread that owns the searcher's regions (the UI thread); the returned work
// on any one thread.

#include "core/debug/MemorySearcher.h"

#include <functional>
#include <vector>

namespace vsl::core {

class MemorySearchJob {
public:
    using Work = std::function<std::vector<MemorySearchResult>()>;

    // An empty work when the searcher has no region with bytes.
    static Work Prepare(const MemorySearcher& searcher, std::vector<uint8_t> pattern, bool caseSensitive,
                        DiskSearcher::SearchType type);
};

}  // namespace vsl::core
