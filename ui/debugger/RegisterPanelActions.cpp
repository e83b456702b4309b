#include "ui/debugger/RegisterPanelActions.h"

#include <cstdio>

namespace vsl::ui {

namespace {

std::string Hex(uint32_t value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

}  // namespace

const core::LockEntry* RegisterPanelActions::Covering(const LockUi& locks, uint32_t address)
{
    return locks.store ? locks.store->FindCovering(address) : nullptr;
}

RegisterPanelActions::Status RegisterPanelActions::Set(const std::function<bool()>& write, const LockUi& locks,
                                                       uint32_t address, uint32_t value, int bytes)
{
    const bool written = write && write();
    const core::LockEntry* covering = Covering(locks, address);
    if (covering && covering->mode == core::LockMode::Set) {
        std::string error;
        if (!locks.store->SetValue(covering->id, value, bytes, error)) return {error, true};
        return {"Now holding $" + Hex(value, 2 * bytes) + ".", false};
    }
    if (written) return {"Written.", false};
    return {"Write failed - no core loaded?", true};
}

RegisterPanelActions::Status RegisterPanelActions::Lock(const LockUi& locks, uint32_t address, int bytes,
                                                        uint32_t value, const std::string& name, int addressDigits)
{
    std::string error;
    if (!AddSetLock(locks, address, static_cast<uint8_t>(bytes), value, name + " = $" + Hex(value, 2 * bytes), error))
        return {error, true};
    return {"Locked $" + Hex(address, addressDigits) + ".", false};
}

RegisterPanelActions::Status RegisterPanelActions::Unlock(const LockUi& locks, uint32_t address, int addressDigits)
{
    RemoveLocksCovering(locks, address);
    return {"Unlocked $" + Hex(address, addressDigits) + ".", false};
}

}  // namespace vsl::ui
