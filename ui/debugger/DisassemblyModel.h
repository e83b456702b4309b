#pragma once
// What the Disassembly window shows in live mode, without drawing: the program counter it settles on
// each frame (following it while the machine is paused, frozen while it runs), the rows of the cached
// code with their breakpoint and selection state, the status text, and what the gutter, a row click,
// the address box and the history buttons do. The window turns this into a table; tests drive it
// without a frame.
//
// UI thread only.

#include "core/debug/BreakpointRegistry.h"
#include "core/debug/DisassemblyCache.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vsl::ui {

class DisassemblyModel {
public:
    static constexpr uint32_t kNone = 0xFFFFFFFF;

    // The machine as one frame sees it.
    struct Machine {
        bool running = false;       // a machine exists, paused or not
        bool paused = false;        // the emulator view's pause flag
        bool stepInFlight = false;  // a Step Over runs to its return address
        bool cpuRead = false;       // the CPU state could be read this frame
        uint32_t pc = 0;
    };

    struct Row {
        int32_t index = 0;
        uint32_t address = 0;
        std::string bytes;
        std::string text;
        bool isPc = false;
        bool selected = false;
        bool breakpoint = false;
        bool breakpointEnabled = false;
        bool sectionEnd = false;
    };

    // breakpoints may be null: the gutter then does nothing.
    DisassemblyModel(core::Disassembler::Source source, core::BreakpointRegistry* breakpoints);

    // Once a frame, before the rows are drawn.
    void Update(const Machine& machine);
    // The machine stopped at a breakpoint or watchpoint: the next paused frame centres the program
    // counter, rebuilding the cache when it was built for another address.
    void NotifyDebugBreak() { m_breakPending = true; }
    // Drops the selection (the machine went away).
    void Clear() { m_selectedAddress = kNone; }

    std::vector<Row> Rows() const;
    // "PC: $%08X", "Running..." while a run is latched, "PC: $--------" without a machine.
    std::string StatusText() const;
    bool ShowsRunning() const { return m_machine.running && !m_machine.paused; }
    bool Enabled() const { return m_machine.running; }
    uint32_t ShownPc() const { return m_shownPc; }
    uint32_t SelectedAddress() const { return m_selectedAddress; }

    // The gutter: a left click adds an enabled breakpoint or flips the one there, a right click
    // removes it.
    void ClickGutter(uint32_t address);
    void RightClickGutter(uint32_t address);
    // A click on a row's address selects it, a second click deselects it.
    void ClickRow(uint32_t address);

    // The address box: leading blanks, "#" and "$" are skipped, then hexadecimal digits are read up
    // to the first other character; nothing when no digit comes first.
    static std::optional<uint32_t> ParseGoto(const std::string& typed);
    // Navigates (with history) to a typed address; false when it is not one.
    bool GoTo(const std::string& typed);
    void GoToPc();
    void Back() { m_cache.Back(m_shownPc); }
    void Forward() { m_cache.Forward(m_shownPc); }
    bool CanGoBack() const { return m_cache.CanGoBack(); }
    bool CanGoForward() const { return m_machine.cpuRead && m_cache.CanGoForward(); }

    core::DisassemblyCache& Cache() { return m_cache; }
    const core::DisassemblyCache& Cache() const { return m_cache; }

private:
    core::DisassemblyCache m_cache;
    core::BreakpointRegistry* m_breakpoints = nullptr;
    Machine m_machine;
    uint32_t m_shownPc = 0;
    uint32_t m_selectedAddress = kNone;
    bool m_breakPending = false;
    bool m_runningLatched = false;
};

}  // namespace vsl::ui
