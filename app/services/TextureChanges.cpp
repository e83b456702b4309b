#include "app/services/TextureChanges.h"

#include <atomic>

namespace vsl::core {

namespace {

std::atomic<uint64_t> g_changes{0};

}  // namespace

void NoteTextureMadeOrDeleted()
{
    g_changes.fetch_add(1, std::memory_order_relaxed);
}

uint64_t TexturesMadeOrDeleted()
{
    return g_changes.load(std::memory_order_relaxed);
}

}  // namespace vsl::core
