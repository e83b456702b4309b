#pragma once
// The store of memory locks: rules on guest memory at an address an anchor finds.
//   block: the core drops the guest's writes to the lock's bytes;
//   set:   the core holds the lock's bytes at a forced value of 1, 2 or 4 bytes;
//   patch: the store writes bytes into guest memory once, keeping those they replaced, and writes
//          them back when the lock is switched off.
// Block and set locks reach the core through BuildProtections, which the program hands on whenever
// ChangeCount moves. Every change rewrites "memory_locks.json" (an array of lock entries) at once.
// A file that cannot be read at start is refused with a sentence and kept as "<file>.bad".
//
// Threading: UI thread only (the machine runs there too); no lock.

#include "core/debug/Anchor.h"
#include "core/debug/AnchorResolver.h"
#include "core/debug/ArMemoryAccess.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vsl::core {

enum class LockMode : int32_t { Block = 0, Set = 1, Patch = 2 };
const char* ToString(LockMode mode);
std::optional<LockMode> LockModeFromString(const std::string& text);

struct LockEntry {
    std::string id;  // "L001"
    std::string desc;
    std::string group;
    bool enabled = false;
    LockMode mode = LockMode::Block;
    Anchor anchor;
    BytePattern verify;             // guard bytes at the anchor; empty for none
    uint32_t len = 1;               // block
    uint8_t size = 1;               // set: 1, 2 or 4
    uint32_t value = 0;             // set
    std::vector<uint8_t> bytes;     // patch
    std::vector<uint8_t> original;  // patch: what `bytes` replaced, while applied
    bool applied = false;
    // Run-time state, never saved.
    std::optional<uint32_t> resolved;
    ResolveState state = ResolveState::Unresolved;
    std::string detail;

    // Bytes covered: size, patch length or len (at least 1).
    uint32_t Span() const;
};

// What resolving and patching need of the machine; memory is null while no machine runs.
struct LockContext {
    const ArMemoryAccess* memory = nullptr;
    std::vector<AmigaSegment> segments;
};

// One record of the core's write-protection list.
struct LockProtection {
    uint32_t address = 0;
    uint32_t length = 1;
    bool forceValue = false;
    uint8_t size = 1;
    uint32_t value = 0;

    bool operator==(const LockProtection&) const = default;
};

class MemoryLocks {
public:
    explicit MemoryLocks(std::string path) : m_path(std::move(path)) {}

    const std::vector<LockEntry>& Entries() const { return m_entries; }
    uint64_t ChangeCount() const { return m_changeCount; }
    const LockEntry* Find(const std::string& id) const;
    LockEntry* Find(const std::string& id);
    // The first lock with a resolved address whose span covers the address.
    const LockEntry* FindCovering(uint32_t address) const;

    std::string Add(LockEntry entry);
    bool SetValue(const std::string& id, uint32_t value, int size, std::string& error);
    bool Remove(const std::string& id);
    int RemoveCovering(uint32_t address);
    void Clear();
    void ReplaceAll(std::vector<LockEntry> entries);
    bool SetEnabled(const std::string& id, bool on, const LockContext& context, std::string& error);
    void ResolveAll(const LockContext& context);
    // A machine started or was reset: every lock is resolved in it, and a lock that does not resolve
    // stays switched on (unresolved, with the reason) so that a program loaded later keeps its locks.
    // A patch switched on is written again only where evidence of its code resolved (a signature, an
    // operand or guard bytes) and never over its own bytes; any other patch waits for PR ON.
    void ResolveAtMachineStart(const LockContext& context);
    std::vector<LockProtection> BuildProtections() const;
    std::string MakeId();
    static bool ApplyPatch(LockEntry& entry, bool apply, const LockContext& context, std::string& error);

    // The file. Save is false with a sentence (also kept as LastSaveError) when the host refused.
    bool Save(std::string* error = nullptr) const;
    // A missing file is an empty store. A file that is not JSON, or neither an array nor an object
    // holding "entries", is refused: false with a sentence, the store emptied, the file kept as
    // "<file>.bad". Entries that cannot be read are skipped and counted in `skipped`.
    bool Load(std::string& error, int* skipped = nullptr);
    std::string ToJsonText() const;
    static nlohmann::json EntryToJson(const LockEntry& entry);
    static std::optional<LockEntry> EntryFromJson(const nlohmann::json& json, std::string& error);
    static std::optional<std::vector<uint8_t>> ParseHexBytes(const std::string& text, std::string& error);

    const std::string& Path() const { return m_path; }
    const std::string& LastSaveError() const { return m_lastSaveError; }

private:
    void Changed();

    std::vector<LockEntry> m_entries;
    uint64_t m_changeCount = 1;
    uint32_t m_nextId = 1;
    std::string m_path;
    mutable std::string m_lastSaveError;
};

}  // namespace vsl::core
