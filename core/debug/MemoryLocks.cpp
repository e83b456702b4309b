#include "core/debug/MemoryLocks.h"

#include <fmt/format.h>

#include <algorithm>

namespace vsl::core {

const char* ToString(LockMode mode)
{
    switch (mode) {
    case LockMode::Set: return "set";
    case LockMode::Patch: return "patch";
    default: return "block";
    }
}

std::optional<LockMode> LockModeFromString(const std::string& text)
{
    if (text == "block") return LockMode::Block;
    if (text == "set") return LockMode::Set;
    if (text == "patch") return LockMode::Patch;
    return std::nullopt;
}

uint32_t LockEntry::Span() const
{
    uint32_t span = 1;
    switch (mode) {
    case LockMode::Set: span = size; break;
    case LockMode::Patch: span = uint32_t(bytes.size()); break;
    case LockMode::Block: span = len; break;
    default: return 1;
    }
    return span == 0 ? 1 : span;
}

const LockEntry* MemoryLocks::Find(const std::string& id) const
{
    for (const LockEntry& entry : m_entries)
        if (entry.id == id) return &entry;
    return nullptr;
}

LockEntry* MemoryLocks::Find(const std::string& id)
{
    return const_cast<LockEntry*>(static_cast<const MemoryLocks*>(this)->Find(id));
}

namespace {

bool Covers(const LockEntry& entry, uint32_t address)
{
    return entry.resolved && *entry.resolved <= address && address - *entry.resolved < entry.Span();
}

// Resolves the entry's anchor in the machine (context.memory set) and keeps the outcome's state and
// message on the entry.
ResolveResult ResolveInto(LockEntry& entry, const LockContext& context)
{
    const ResolveResult result = AnchorResolver::Resolve(entry.anchor, *context.memory, context.segments, entry.verify);
    entry.state = result.state;
    entry.detail = result.message;
    return result;
}

}  // namespace

const LockEntry* MemoryLocks::FindCovering(uint32_t address) const
{
    for (const LockEntry& entry : m_entries)
        if (Covers(entry, address)) return &entry;
    return nullptr;
}

void MemoryLocks::Changed()
{
    ++m_changeCount;
    Save();
}

std::string MemoryLocks::MakeId()
{
    while (true) {
        std::string id = fmt::format("L{:03}", m_nextId++);
        if (Find(id) == nullptr) return id;
    }
}

std::string MemoryLocks::Add(LockEntry entry)
{
    if (entry.id.empty() || Find(entry.id) != nullptr) entry.id = MakeId();
    std::string id = entry.id;
    m_entries.push_back(std::move(entry));
    Changed();
    return id;
}

bool MemoryLocks::SetValue(const std::string& id, uint32_t value, int size, std::string& error)
{
    LockEntry* entry = Find(id);
    if (entry == nullptr) {
        error = fmt::format("no lock with id {}", id);
        return false;
    }
    if (entry->mode != LockMode::Set) {
        error = fmt::format("lock {} is a {} lock - only a set lock forces a value", id,
                            entry->mode == LockMode::Patch ? "patch" : "block");
        return false;
    }
    if (size != 1 && size != 2 && size != 4) {
        error = "size must be 1, 2 or 4 bytes";
        return false;
    }
    if ((size == 1 && value > 0xFF) || (size == 2 && value > 0xFFFF)) {
        error = fmt::format("${:X} does not fit in {} bits", value, size * 8);
        return false;
    }
    entry->value = value;
    entry->size = uint8_t(size);
    Changed();
    return true;
}

bool MemoryLocks::Remove(const std::string& id)
{
    const auto found = std::find_if(m_entries.begin(), m_entries.end(), [&](const LockEntry& e) { return e.id == id; });
    if (found == m_entries.end()) return false;
    m_entries.erase(found);
    Changed();
    return true;
}

int MemoryLocks::RemoveCovering(uint32_t address)
{
    const size_t before = m_entries.size();
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [address](const LockEntry& e) { return Covers(e, address); }),
                    m_entries.end());
    const int removed = int(before - m_entries.size());
    if (removed > 0) Changed();
    return removed;
}

void MemoryLocks::Clear()
{
    if (m_entries.empty()) return;
    m_entries.clear();
    Changed();
}

void MemoryLocks::ReplaceAll(std::vector<LockEntry> entries)
{
    m_entries = std::move(entries);
    for (LockEntry& entry : m_entries)
        if (entry.id.empty()) entry.id = MakeId();
    Changed();
}

bool MemoryLocks::ApplyPatch(LockEntry& entry, bool apply, const LockContext& context, std::string& error)
{
    if (context.memory == nullptr) {
        error = "memory is not available";
        return false;
    }
    if (!entry.resolved) {
        error = "entry is not resolved";
        return false;
    }
    const uint32_t at = *entry.resolved;
    if (!apply) {
        if (!entry.applied) return true;
        if (entry.original.size() != entry.bytes.size()) {
            error = "the saved original bytes do not match the patch length";
            return false;
        }
        if (!context.memory->Write(at, entry.original.data(), entry.original.size(), error)) return false;
        entry.applied = false;
        return true;
    }
    if (entry.bytes.empty()) {
        error = "patch has no bytes";
        return false;
    }
    std::vector<uint8_t> before(entry.bytes.size());
    if (context.memory->Read(at, before.data(), before.size(), nullptr) != before.size()) {
        error = fmt::format("cannot read the {} byte(s) at ${:08X} to save the original", before.size(), at);
        return false;
    }
    if (!context.memory->Write(at, entry.bytes.data(), entry.bytes.size(), error)) return false;
    entry.original = std::move(before);
    entry.applied = true;
    return true;
}

bool MemoryLocks::SetEnabled(const std::string& id, bool on, const LockContext& context, std::string& error)
{
    LockEntry* entry = Find(id);
    if (entry == nullptr) {
        error = fmt::format("no entry '{}'", id);
        return false;
    }
    if (!on) {
        if (!entry->enabled) return true;
        if (entry->mode == LockMode::Patch && entry->applied && !ApplyPatch(*entry, false, context, error))
            return false;
        entry->enabled = false;
        Changed();
        return true;
    }
    if (entry->enabled && (entry->mode != LockMode::Patch || entry->applied)) return true;
    if (context.memory == nullptr) {
        error = "memory is not available (is the emulator running?)";
        return false;
    }
    const ResolveResult result = ResolveInto(*entry, context);
    if (result.state != ResolveState::Resolved) {
        entry->resolved.reset();
        error = fmt::format("{} ({})", ToString(result.state), result.message);
        Changed();
        return false;
    }
    entry->resolved = result.address;
    if (entry->mode == LockMode::Patch && !ApplyPatch(*entry, true, context, error)) {
        Changed();
        return false;
    }
    entry->enabled = true;
    Changed();
    return true;
}

void MemoryLocks::ResolveAll(const LockContext& context)
{
    if (context.memory == nullptr) return;
    bool changed = false;
    for (LockEntry& entry : m_entries) {
        const ResolveResult result = ResolveInto(entry, context);
        if (result.state == ResolveState::Resolved) {
            if (entry.resolved != result.address) changed = true;
            entry.resolved = result.address;
            continue;
        }
        if (entry.resolved) changed = true;
        entry.resolved.reset();
        if (entry.enabled) {
            entry.enabled = false;
            entry.applied = false;
            changed = true;
        }
    }
    ++m_changeCount;
    if (changed) Save();
}

namespace {

// What a patch switched on does in a machine that just started; true when its saved part changed. The
// bytes it wrote belonged to the last machine, so `applied` no longer holds unless memory still has them.
bool StartPatch(LockEntry& entry, const LockContext& context)
{
    const bool evidence =
        entry.anchor.kind == AnchorKind::Signature || entry.anchor.kind == AnchorKind::Operand || !entry.verify.Empty();
    const auto forget = [&entry] {
        const bool was = entry.applied || !entry.original.empty();
        entry.applied = false;
        entry.original.clear();
        return was;
    };
    if (!entry.resolved || !evidence || entry.bytes.empty()) return forget();
    std::vector<uint8_t> now(entry.bytes.size());
    const bool readable = context.memory->Read(*entry.resolved, now.data(), now.size(), nullptr) == now.size();
    // Already there (a reset that kept memory): writing again would take the patch itself as the original.
    if (readable && now == entry.bytes) {
        if (entry.applied && entry.original.size() == entry.bytes.size()) return false;
        return forget();
    }
    std::string error;
    if (MemoryLocks::ApplyPatch(entry, true, context, error)) return true;
    forget();
    entry.detail = error;
    return true;
}

}  // namespace

void MemoryLocks::ResolveAtMachineStart(const LockContext& context)
{
    if (context.memory == nullptr) return;
    bool changed = false;
    for (LockEntry& entry : m_entries) {
        const ResolveResult result = ResolveInto(entry, context);
        entry.resolved.reset();
        if (result.state == ResolveState::Resolved) entry.resolved = result.address;
        if (entry.enabled && entry.mode == LockMode::Patch && StartPatch(entry, context)) changed = true;
    }
    ++m_changeCount;
    if (changed) Save();
}

std::vector<LockProtection> MemoryLocks::BuildProtections() const
{
    std::vector<LockProtection> list;
    for (const LockEntry& entry : m_entries) {
        if (!entry.enabled || !entry.resolved || entry.mode == LockMode::Patch) continue;
        LockProtection p;
        p.address = *entry.resolved;
        if (entry.mode == LockMode::Set) {
            p.size = (entry.size == 2 || entry.size == 4) ? entry.size : 1;
            p.length = p.size;
            p.forceValue = true;
            p.value = entry.value;
        } else {
            p.length = entry.len == 0 ? 1 : entry.len;
        }
        list.push_back(p);
    }
    return list;
}

}  // namespace vsl::core
