#pragma once
// Fresh blocks for the large-block recycler (LargeBlockRecycler.cpp): built without coverage, so the
// recycler's own edges stay as they were.

#include <cstddef>

// A block of size bytes from malloc with its whole pages made present at once, or null.
void* VslFreshLargeBlock(size_t size);
