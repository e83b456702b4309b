#include "ui/debugger/LockUi.h"

#include <cstdio>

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
    return ui.store->AddSet(address, size, value, std::move(description), error).has_value();
}

int RemoveLocksCovering(const LockUi& ui, uint32_t address)
{
    if (!ui.store) return 0;
    // Patch locks put their original bytes back when disabled; register holds have none to restore.
    for (const auto& hold : ui.store->Holds()) {
        if (hold.mode == core::RegisterHolds::Mode::Patch && hold.enabled && address >= hold.address &&
            address - hold.address < hold.size) {
            std::string ignored;
            ui.store->SetEnabled(hold.id, false, ignored);
        }
    }
    return ui.store->RemoveCovering(address);
}

}  // namespace vsl::ui
