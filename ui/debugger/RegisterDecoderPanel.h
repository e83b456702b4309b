#pragma once
// The decoder panel beside a register list (Custom Registers and Copper windows): the selected
// register's value as editable hexadecimal, Sync, Set and Lock, the variant choice and one row per bit
// field (a one-bit field flips with a click, a wider one drags). The decoder's rules are
// core::RegisterDecoder's; Set and Lock are RegisterPanelActions'.
//
// UI thread only, inside the owning window.

#include "core/debug/RegisterDecoder.h"
#include "ui/debugger/LockUi.h"
#include "ui/debugger/RegisterPanelActions.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace vsl::ui {

class RegisterDecoderPanel {
public:
    core::RegisterDecoder decoder;
    // $DFF000 + the offset of the register shown; 0: none.
    uint32_t address = 0;
    LockUi locks;
    RegisterPanelActions::Status status;
    // What the empty panel says, and the Sync box's tooltip: each window words them for what it lists.
    const char* emptyText = "Select a register";
    const char* syncTooltip =
        "Follow the selected register's live value.\nTurn off to freeze the value and use the panel as a calculator.";
    // Where the value field, Set and Lock were drawn (screen centres), when set.
    std::map<std::string, std::array<float, 2>>* places = nullptr;

    // write: writes the decoder's value to the register shown (empty: Set is disabled).
    void Draw(const std::function<bool()>& write);

private:
    void DrawLockControls(const std::function<bool()>& write);
    void Remember(const char* name) const;
    char m_text[20] = {};
    std::string m_textFor;
};

// A splitter bar: vertical (4 wide, height tall) or horizontal (width wide, 4 high). Returns the
// mouse's movement along it while dragged, else 0.
float DrawSplitter(const char* id, bool vertical, float length);
// Disabled text centred in the free area.
void DrawCentredDisabled(const char* text);
// The lock glyph coloured by the lock's mode, with its tooltip.
void DrawLockMark(const core::LockEntry& lock);

}  // namespace vsl::ui
