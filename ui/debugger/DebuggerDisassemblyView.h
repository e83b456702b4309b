#pragma once
// The Disassembly window in live mode: the 68000 code around the program counter of the running
// machine, following it whenever the machine stops, with a breakpoint gutter, branch arcs, the bytes
// and the instruction of each line, back/forward history and a typed-address box. The rules live in
// DisassemblyModel; this class draws them.
//
// UI thread only.

#include "core/debug/BreakpointRegistry.h"
#include "core/debug/LibraryCallAnnotator.h"
#include "emulator/AmigaEmulator.h"
#include "ui/debugger/DisassemblyModel.h"
#include "ui/shell/View.h"

#include <string>
#include <vector>

namespace vsl::ui {

class EmulatorView;

class DebuggerDisassemblyView : public View {
public:
    static constexpr const char* kName = "Disassembly";
    static constexpr const char* kIdentity = "Disassembly##debugger";

    DebuggerDisassemblyView(EmulatorView* emulatorView, core::BreakpointRegistry* breakpoints);

    void DrawContents() override;

    // The machine stopped at a breakpoint or watchpoint: centre the program counter on the next frame.
    void NotifyDebugBreak() { m_model.NotifyDebugBreak(); }
    // Opens the window at an address, with history.
    void NavigateToAddress(uint32_t address);
    void Clear() { m_model.Clear(); }

    DisassemblyModel& Model() { return m_model; }
    // Set by the container every frame.
    bool turboActive = false;

    // The window's rectangle, the address box's centre and text, the status text, then one line per drawn row:
    // address, the gutter's centre on the screen (x, y), "pc"/"-", the breakpoint ("on", "off" or "-"),
    // and the instruction.
    std::string Describe() const;

private:
    struct DrawnRow {
        uint32_t address = 0;
        float x = 0.0f, y = 0.0f;
        bool isPc = false;
        bool breakpoint = false, enabled = false;
        std::string text;
    };

    void DrawToolbar();
    void DrawTable();
    void DrawArcs(const std::vector<float>& rowY, float arcRight, float top, float bottom) const;
    void ApplyGoto();
    // "  ; exec/OpenLibrary()" for a library call on the line, read with this frame's registers and
    // memory; empty when off, without tables or for any other line.
    std::string LibraryCallSuffix(const std::string& text);

    EmulatorView* m_emulatorView = nullptr;
    DisassemblyModel m_model;
    char m_gotoText[16] = {};
    float m_lastScrollY = -1.0f;
    bool m_libraryCalls = true;
    bool m_libTablesTried = false;
    core::LibraryCallAnnotator m_libAnnotator;
    // This frame's registers and memory regions, when the CPU state could be read.
    bool m_cpuRead = false;
    AmigaEmulator::CpuState m_cpu;
    std::vector<AmigaEmulator::MemoryRegion> m_regions;
    std::vector<DrawnRow> m_drawn;
    float m_window[4] = {};
    float m_goto[2] = {-1.0f, -1.0f};
};

}  // namespace vsl::ui
