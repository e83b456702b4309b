/*
 * Converts the lock store's protections into the entry list the core takes, then writes the forced
 * values into memory. A pending resolve runs before the change count is compared, so whatever it
 * alters in the store goes out in the same step.
 */
#include "core/debug/LockProtectionLink.h"

#include "core/debug/EmulatorMemoryAccess.h"
#include "emulator/AmigaEmulator.h"

namespace vsl::core {

void LockProtectionLink::FrameStep(AmigaEmulator* emulator, MemoryLocks& locks)
{
    if (emulator == nullptr || !emulator->IsRunning()) {
        m_sent = false;
        return;
    }
    if (m_resolvePending) {
        m_resolvePending = false;
        ArMemoryAccess memory;
        BuildEmulatorMemoryAccess(memory, emulator);
        locks.ResolveAtMachineStart(LockContext{&memory, {}});
    }
    if (m_sent && m_sentCount == locks.ChangeCount()) return;
    const std::vector<LockProtection> protections = locks.BuildProtections();
    std::vector<AmigaEmulator::ProtectEntry> list;
    list.reserve(protections.size());
    for (const LockProtection& p : protections) {
        AmigaEmulator::ProtectEntry entry;
        entry.start = p.address;
        entry.length = p.length;
        entry.replace = p.forceValue ? 1 : 0;
        entry.width = p.size;
        entry.value = p.value;
        list.push_back(entry);
    }
    // Set before the core answers, so a refused list is not offered again each frame, but after
    // the next change, invalidation or machine start.
    m_sent = true;
    m_sentCount = locks.ChangeCount();
    if (!emulator->SetProtections(list)) {
        m_lastError = "The machine refused the memory locks' list.";
        return;
    }
    m_lastError.clear();
    ArMemoryAccess memory;
    BuildEmulatorMemoryAccess(memory, emulator);
    for (const LockProtection& p : protections) {
        if (!p.forceValue) continue;
        uint8_t bytes[4];
        // Highest byte first, as the 68000 stores it: size 2 and value 0x1234 give 0x12, 0x34. The
        // size must not exceed the four-byte buffer.
        for (uint32_t i = 0; i < p.size; ++i) bytes[i] = uint8_t(p.value >> (8 * (p.size - 1 - i)));
        std::string ignored;  // a forced value in ROM or register space stays the core's business
        memory.Write(p.address, bytes, p.size, ignored);
    }
}

}  // namespace vsl::core
