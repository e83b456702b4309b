#pragma once
// What the debugger can do with a guest address, shared by every window that shows one as a link:
// the breakpoint registry, the label and comment store, and the hooks into the other windows and the
// console. The debugger container fills one record once and hands it to its windows. Any member may
// be empty (null): an action that needs it then does nothing, and its menu item is still shown.
//
// UI thread only.

#include "core/debug/BreakpointRegistry.h"
#include "core/debug/MemoryAnnotations.h"

#include <cstdint>
#include <functional>
#include <string>

namespace vsl::ui {

struct AddressActionContext {
    core::BreakpointRegistry* breakpoints = nullptr;
    core::MemoryAnnotations* annotations = nullptr;
    // Shows and selects a range in the Memory window.
    std::function<void(uint32_t address, uint64_t length)> showInMemory;
    // Opens the Disassembly window at an address, with history.
    std::function<void(uint32_t address)> openDisassembly;
    // Shows an address in the Memory Map window.
    std::function<void(uint32_t address)> showInMemoryMap;
    // Runs one line in the Debugger Console as if typed.
    std::function<void(const std::string& line)> runConsoleCommand;
    // Reads a big-endian long from guest memory; false when unreadable.
    std::function<bool(uint32_t address, uint32_t& value)> readLong;
    // The machine's highest address: $FFFFFFFF on a 32-bit bus; without it, $FFFFFF (a 24-bit bus).
    std::function<uint32_t()> addressMask;
    // True while a machine runs and is paused.
    std::function<bool()> isPaused;
};

// Which kind of window draws a link.
enum class AddressLinkHost { DebuggerWindow = 0, Console = 1 };

// What a left click on a link does.
enum class AddressDefault { ShowInMemory = 0, OpenDisassembly = 1, ShowInMemoryMap = 2, FollowPointer = 3 };

}  // namespace vsl::ui
