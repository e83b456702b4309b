#pragma once
// What a register panel needs to hold values: the program's memory-lock store (null: locking is not
// available), the one the Memory and Trainer windows and the PR console command use, and a callable
// for the machine context a lock is switched on in (may be empty). Set on each register window by the
// debugger container. AddSetLock turns a panel's "hold this value" into an enabled set lock.
//
// UI thread only.

#include "core/debug/MemoryLocks.h"

#include <cstdint>
#include <functional>
#include <string>

namespace vsl::ui {

struct LockUi {
    core::MemoryLocks* store = nullptr;
    // The machine context locks are resolved and switched on in; empty: none.
    std::function<core::LockContext()> context;

    core::LockContext Context() const { return context ? context() : core::LockContext{}; }
};

// Places an enabled lock that forces `value` (size bytes) at address, with the store's next "L001"
// id; description defaults to "set $XXXXXXXX". False with a sentence in error ("memory locks
// unavailable" without a store), the store as before.
bool AddSetLock(const LockUi& ui, uint32_t address, uint8_t size, uint32_t value, std::string description,
                std::string& error);

// Removes every lock covering address (after lifting applied patches); how many went.
int RemoveLocksCovering(const LockUi& ui, uint32_t address);

}  // namespace vsl::ui
