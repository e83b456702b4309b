#pragma once
// Hands the memory locks to the machine: once a frame it compares the store's change counter with the
// one it last handed on and, when they differ (or a new machine started), gives the core the store's
// protection list. A set lock's value is also written into memory once when it is handed on, so the
// locked bytes read as the forced value at once, before the program next writes them.
//
// UI thread only, between frames.

#include "core/debug/MemoryLocks.h"

#include <cstdint>
#include <string>

namespace vsl {
class AmigaEmulator;
}

namespace vsl::core {

class LockProtectionLink {
public:
    // Once a frame; a null or stopped emulator marks the list as not handed on.
    void FrameStep(AmigaEmulator* emulator, MemoryLocks& locks);
    // The next step hands the list on again.
    void Invalidate() { m_sent = false; }
    // A machine was started or reset: the next step that sees it running resolves the locks in it,
    // then hands the list on.
    void MachineStarted()
    {
        m_sent = false;
        m_resolvePending = true;
    }
    // The last refusal of the core, as a sentence; empty when it took the list.
    const std::string& LastError() const { return m_lastError; }

private:
    bool m_sent = false;
    bool m_resolvePending = false;
    uint64_t m_sentCount = 0;
    std::string m_lastError;
};

}  // namespace vsl::core
