// Linked into every harness: large blocks (whole disk images, mostly) are kept for the next run
// instead of going back to the sanitizer's allocator, which maps fresh pages for every large block,
// so a run would spend most of its time in page faults. A kept block is poisoned until it is handed
// out again, so a use after free is still caught.
//
// Large requests are rounded up to one of eight sizes per doubling, and the bytes past the request
// stay poisoned, so an overrun is still caught. Without the rounding every new input length made a
// block that was kept instead of freed; the fuzzer counts that as a possible leak and scans the whole
// heap for it, which took most of the time of a run over whole disk images of changing lengths.
//
// A harness that marks its runs (LargeBlockRecycler.h) gets a second store for the blocks taken and
// given back during a run. The fuzzer's own large blocks (its copy of each input, the units it adds to
// its corpus and keeps) then come from the other store, outside the runs, so a unit kept by the fuzzer
// never leaves the next run short of a block: a run makes a new block (a malloc that no free matches,
// which the fuzzer takes for a possible leak and answers with a second run and a heap scan) only when
// it needs more blocks at once than any run before.

#include "fuzz/LargeBlockRecycler.h"

#include "fuzz/LargeBlockPages.h"

#include <sanitizer/asan_interface.h>

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdlib>
#include <malloc.h>
#include <map>
#include <mutex>
#include <new>

namespace {

constexpr size_t kLargeBlock = 64 * 1024;
constexpr size_t kKeptBytesLimit = size_t(256) << 20;

struct Kept {
    std::mutex mutex;
    std::multimap<size_t, void*> blocks[2];  // outside runs, during runs
    size_t bytes = 0;
};

std::atomic<bool> inRun{false};

// Never destroyed: blocks may be freed by static destructors after main.
Kept& Store()
{
    static Kept* kept = new Kept;
    return *kept;
}

size_t RoundedSize(size_t size)
{
    const size_t step = std::bit_floor(size) / 8;
    return (size + step - 1) / step * step;
}

void* Take(size_t size)
{
    if (size >= kLargeBlock) {
        const size_t rounded = RoundedSize(size);
        void* block = nullptr;
        {
            Kept& kept = Store();
            std::lock_guard lock(kept.mutex);
            auto& store = kept.blocks[inRun.load(std::memory_order_relaxed) ? 1 : 0];
            const auto it = store.find(rounded);
            if (it != store.end()) {
                block = it->second;
                store.erase(it);
                kept.bytes -= rounded;
            }
        }
        if (block == nullptr && (block = VslFreshLargeBlock(rounded)) == nullptr) throw std::bad_alloc();
        ASAN_UNPOISON_MEMORY_REGION(block, size);
        ASAN_POISON_MEMORY_REGION(static_cast<char*>(block) + size, rounded - size);
        return block;
    }
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}

void Give(void* block)
{
    if (block == nullptr) return;
    const size_t size = malloc_usable_size(block);
    if (size >= kLargeBlock) {
        Kept& kept = Store();
        std::lock_guard lock(kept.mutex);
        if (kept.bytes + size <= kKeptBytesLimit) {
            ASAN_POISON_MEMORY_REGION(block, size);
            kept.blocks[inRun.load(std::memory_order_relaxed) ? 1 : 0].emplace(size, block);
            kept.bytes += size;
            return;
        }
    }
    std::free(block);
}

}  // namespace

void VslLargeBlocksRunBegins()
{
    inRun.store(true, std::memory_order_relaxed);
}

void VslLargeBlocksRunEnds()
{
    inRun.store(false, std::memory_order_relaxed);
}

void* operator new(size_t size)
{
    return Take(size);
}
void* operator new[](size_t size)
{
    return Take(size);
}
void operator delete(void* block) noexcept
{
    Give(block);
}
void operator delete[](void* block) noexcept
{
    Give(block);
}
void operator delete(void* block, size_t) noexcept
{
    Give(block);
}
void operator delete[](void* block, size_t) noexcept
{
    Give(block);
}

// Blocks the sanitizer's own operator new handed out (before this one took over, or from code that
// reaches it directly) come back here and go to free(); that pairing is intended. The other settings
// trade a little of the sanitizer's reach for speed: fresh blocks are not filled with a pattern, the
// quarantine of freed blocks is smaller (fewer fresh pages), and stacks of allocations are shorter.
// Shorter still (2 frames, or none) gave no difference a whole-floppy run could measure, and a smaller
// quarantine would let more uses after free go unseen: both are left as they are.
extern "C" const char* __asan_default_options()
{
    return "alloc_dealloc_mismatch=0:max_malloc_fill_size=0:quarantine_size_mb=16:malloc_context_size=8";
}
