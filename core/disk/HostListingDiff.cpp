#include "core/disk/HostListingDiff.h"

#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vsl::core {

namespace {

bool SameShown(const HostDirectoryEntry& a, const HostDirectoryEntry& b)
{
    return a.name == b.name && a.size == b.size && a.lastWriteTime == b.lastWriteTime &&
           a.caseCollision == b.caseCollision && a.symlinkInsideRoot == b.symlinkInsideRoot &&
           a.dataType == b.dataType && a.dataTypeGroup == b.dataTypeGroup;
}

}  // namespace

void HostListingDiff::Relate(const HostDirectoryScan* previous, HostDirectoryScan& next, const DataTypeReader& read)
{
    next.changes = HostListingChanges();
    next.baseSerial = previous != nullptr ? previous->serial : 0;
    uint32_t nextNumber = previous != nullptr ? previous->nextNumber : 1;

    std::unordered_map<std::string_view, size_t> before;
    std::vector<bool> kept;
    if (previous != nullptr) {
        before.reserve(previous->entries.size());
        for (size_t i = 0; i < previous->entries.size(); ++i) before.emplace(previous->entries[i].id.Text(), i);
        kept.assign(previous->entries.size(), false);
    }
    std::unordered_map<std::string_view, std::vector<size_t>> children;
    for (size_t i = 0; i < next.entries.size(); ++i) children[next.entries[i].parentId.Text()].push_back(i);

    // Depth first without recursion: a branch may lie a thousand folders deep.
    struct Level {
        const std::vector<size_t>* items;
        size_t position;
        uint32_t number;
    };
    std::vector<Level> stack;
    const auto root = children.find(std::string_view());
    if (root != children.end()) stack.push_back({&root->second, 0, 0});
    while (!stack.empty()) {
        Level& level = stack.back();
        if (level.position == level.items->size()) {
            stack.pop_back();
            continue;
        }
        const size_t index = (*level.items)[level.position++];
        HostDirectoryEntry& entry = next.entries[index];
        entry.parentNumber = level.number;
        const HostDirectoryEntry* old = nullptr;
        if (const auto found = before.find(entry.id.Text()); found != before.end()) {
            old = &previous->entries[found->second];
            kept[found->second] = old->isDirectory == entry.isDirectory && old->isSymlink == entry.isSymlink;
            if (!kept[found->second]) old = nullptr;
        }
        if (old != nullptr) {
            entry.number = old->number;
            if (old->dataTypeRead && old->size == entry.size && old->lastWriteTime == entry.lastWriteTime) {
                entry.dataTypeRead = true;
                entry.dataType = old->dataType;
                entry.dataTypeGroup = old->dataTypeGroup;
            }
        } else {
            entry.number = nextNumber++;
            next.changes.added.push_back(index);
        }
        if (!entry.isDirectory && !entry.dataTypeRead && read) {
            entry.dataType.clear();
            entry.dataTypeGroup.clear();
            if (!read(entry, entry.dataType, entry.dataTypeGroup)) {
                entry.dataType.clear();
                entry.dataTypeGroup.clear();
            }
            entry.dataTypeRead = true;
        }
        if (old != nullptr && !SameShown(*old, entry)) next.changes.changed.push_back(index);
        if (entry.isDirectory && !entry.isSymlink) {
            const auto inside = children.find(entry.id.Text());
            if (inside != children.end()) stack.push_back({&inside->second, 0, entry.number});
        }
    }
    for (size_t i = 0; i < kept.size(); ++i)
        if (!kept[i] && previous->entries[i].number != 0) next.changes.removed.push_back(previous->entries[i].number);
    next.nextNumber = nextNumber;
}

}  // namespace vsl::core
