#pragma once
// What a register panel needs to hold values: the store of held values (null: holding is not
// available) and a callable for the memory context patch locks are resolved in (may be empty). Set on
// each register window by the debugger container. AddSetLock turns a panel's "hold this value" into an
// enabled set lock.
//
// UI thread only.

#include "core/debug/RegisterHolds.h"

#include <cstdint>
#include <functional>
#include <string>

namespace vsl::ui {

struct LockUi {
    core::RegisterHolds* store = nullptr;
    // The memory context of patch locks; empty: none. Register holds do not need one.
    std::function<void()> context;
};

// Places an enabled lock that forces `value` (size bytes) at address; description defaults to
// "set $XXXXXXXX". False with a sentence in error ("memory locks unavailable" without a store).
bool AddSetLock(const LockUi& ui, uint32_t address, uint8_t size, uint32_t value, std::string description,
                std::string& error);

// Removes every lock covering address (after lifting applied patches); how many went.
int RemoveLocksCovering(const LockUi& ui, uint32_t address);

}  // namespace vsl::ui
