#include "ui/debugger/LockUi.h"

#include <cstdio>
#include <vector>

namespace vsl::ui {

bool AddSetLock(const LockUi& ui, uint32_t address, uint8_t size, uint32_t value, std::string description,
                std::string& error)
{
    if (!ui.store) {
        error = "memory locks unavailable";
        return false;
    }
    if (description.empty()) {
        char text[32];
        std::snprintf(text, sizeof text, "set $%08X", address);
        description = text;
    }
    core::LockEntry entry;
    entry.desc = std::move(description);
    entry.mode = core::LockMode::Set;
    entry.anchor.addr = address;
    entry.size = size;
    entry.value = value;
    // A register's place is its address: nothing in memory is read to find it, so the lock holds from
    // now on, with or without a machine.
    entry.enabled = true;
    entry.resolved = address;
    entry.state = core::ResolveState::Resolved;
    ui.store->Add(std::move(entry));
    return true;
}

int RemoveLocksCovering(const LockUi& ui, uint32_t address)
{
    if (!ui.store) return 0;
    // An applied patch puts its original bytes back before it goes.
    std::vector<std::string> patches;
    for (const core::LockEntry& entry : ui.store->Entries())
        if (entry.mode == core::LockMode::Patch && entry.applied && entry.resolved && *entry.resolved <= address &&
            address - *entry.resolved < entry.Span())
            patches.push_back(entry.id);
    const core::LockContext context = ui.Context();
    for (const std::string& id : patches) {
        std::string ignored;
        ui.store->SetEnabled(id, false, context, ignored);
    }
    return ui.store->RemoveCovering(address);
}

}  // namespace vsl::ui
