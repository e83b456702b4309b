// A large block the recycler has none kept for is fresh memory: the fuzzer's copy of every unit it
// keeps (on whole floppies, 880 KB each, a hundred and more a run) touched page by page took a fault
// for each of its 4 KiB pages. The kernel is asked to make the block's pages present in one call
// instead (MADV_POPULATE_WRITE, Linux 5.14), which leaves out the fault taken per page; on an older
// kernel the call fails and the pages fault in as before. The sanitizer still sees the block as the
// malloc it is.

#include "fuzz/LargeBlockPages.h"

#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>

void* VslFreshLargeBlock(size_t size)
{
    void* block = std::malloc(size);
    if (block == nullptr) return nullptr;
    constexpr uintptr_t kPage = 4096;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(block) + kPage - 1) & ~(kPage - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + size) & ~(kPage - 1);
#ifdef MADV_POPULATE_WRITE
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#endif
    return block;
}
