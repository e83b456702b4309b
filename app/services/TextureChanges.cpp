#include "app/services/TextureChanges.h"

#include <array>
#include <mutex>

namespace vsl::core {

namespace {

// The latest changes by their count; name 0 stands for a change without a name.
constexpr uint64_t kKeptChanges = 256;

struct Changes {
    std::mutex mutex;
    uint64_t count = 0;
    std::array<unsigned, kKeptChanges> names{};
};

Changes& TextureChangeLog()
{
    static Changes changes;
    return changes;
}

void Note(unsigned name)
{
    Changes& changes = TextureChangeLog();
    const std::lock_guard<std::mutex> lock(changes.mutex);
    changes.names[changes.count % kKeptChanges] = name;
    ++changes.count;
}

}  // namespace

void NoteTextureMadeOrDeleted()
{
    Note(0);
}

void NoteTextureMadeOrDeleted(unsigned name)
{
    Note(name);
}

uint64_t TexturesMadeOrDeleted()
{
    Changes& changes = TextureChangeLog();
    const std::lock_guard<std::mutex> lock(changes.mutex);
    return changes.count;
}

bool TexturesMadeOrDeletedBetween(uint64_t since, uint64_t until, std::vector<unsigned>& names)
{
    names.clear();
    Changes& changes = TextureChangeLog();
    const std::lock_guard<std::mutex> lock(changes.mutex);
    if (since > until || until > changes.count || changes.count - since > kKeptChanges) return false;
    for (uint64_t i = since; i < until; ++i) {
        const unsigned name = changes.names[i % kKeptChanges];
        if (name == 0) return false;
        names.push_back(name);
    }
    return true;
}

}  // namespace vsl::core
