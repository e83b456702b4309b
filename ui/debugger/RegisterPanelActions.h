#pragma once
// What the Set button and the Lock checkbox of a register panel do (the Custom Registers decoder and
// the CIA window's detail panel): write the value once, or keep it held through the lock store, and
// the status line each outcome leaves. No ImGui here.
//
// UI thread only.

#include "ui/debugger/LockUi.h"

#include <cstdint>
#include <functional>
#include <string>

namespace vsl::ui {

class RegisterPanelActions {
public:
    struct Status {
        std::string text;
        bool isError = false;
    };

    // Writes through `write`; when a set lock covers the address its held value becomes `value` too
    // (whether the write worked or not). bytes: the register's size (digits shown: 2 per byte).
    static Status Set(const std::function<bool()>& write, const LockUi& locks, uint32_t address, uint32_t value,
                      int bytes);
    // Holds `value` at address; the lock's description is "NAME = $VALUE".
    static Status Lock(const LockUi& locks, uint32_t address, int bytes, uint32_t value, const std::string& name,
                       int addressDigits);
    // Lifts every lock covering address.
    static Status Unlock(const LockUi& locks, uint32_t address, int addressDigits);
    // The lock covering address, if any (the Lock checkbox's state; the Set tooltip's choice).
    static const core::LockEntry* Covering(const LockUi& locks, uint32_t address);
};

}  // namespace vsl::ui
