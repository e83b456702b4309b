#pragma once
// A search of the emulated machine's memory that runs away from the UI thread: Prepare copies the
// bytes of every searchable region on the calling (UI) thread, so the search reads a still picture of
// memory while the machine runs on, and returns the work, which owns the copy and may run on any
// thread. A layout change after Prepare (reset, another model) does not touch a search under way.
//
// The copy's buffers can be kept between searches (Buffers): the first touch of freshly allocated
// memory costs the UI thread far more than copying into memory it already has, so a caller that
// searches again hands the same Buffers each time, and a search whose buffers are free copies into
// them.
//
// Threading: Prepare on the thread that owns the searcher's regions (the UI thread); the returned work
// on any one thread, at most once. A Buffers is used by one work at a time: Prepare takes it only once
// the earlier work's search is over, and otherwise copies into fresh buffers.

#include "core/debug/MemorySearcher.h"

#include <functional>
#include <memory>
#include <vector>

namespace vsl::core {

class MemorySearchJob {
public:
    using Work = std::function<std::vector<MemorySearchResult>()>;
    // The copies of the last search's regions; opaque to callers.
    struct Snapshot;
    using Buffers = std::shared_ptr<Snapshot>;

    // An empty work when the searcher has no region with bytes. keep: the buffers to copy into when no
    // earlier work holds them (null: fresh buffers each time); it then holds this work's buffers.
    static Work Prepare(const MemorySearcher& searcher, std::vector<uint8_t> pattern, bool caseSensitive,
                        DiskSearcher::SearchType type, Buffers* keep = nullptr);
    // Buffers of these sizes with every page touched, for a first search to copy into; made on any
    // thread (a worker's, so that the UI thread never pays for fresh memory).
    static Buffers Reserve(const std::vector<uint32_t>& sizes);
};

}  // namespace vsl::core
