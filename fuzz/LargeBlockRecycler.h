#pragma once
// Marks where a harness's run begins and ends for the large-block recycler linked into every harness
// (LargeBlockRecycler.cpp): blocks taken during a run are kept apart from the fuzzer's own, so a run
// only makes new blocks when it needs more of them at once than any run before. A harness that never
// marks its runs keeps one store for everything.

void VslLargeBlocksRunBegins();
void VslLargeBlocksRunEnds();

// Marks one run for as long as it lives.
struct LargeBlocksRun {
    LargeBlocksRun() { VslLargeBlocksRunBegins(); }
    ~LargeBlocksRun() { VslLargeBlocksRunEnds(); }
    LargeBlocksRun(const LargeBlocksRun&) = delete;
    LargeBlocksRun& operator=(const LargeBlocksRun&) = delete;
};
