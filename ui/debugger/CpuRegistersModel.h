#pragma once
// What the CPU window shows, without drawing: which registers it shows this frame (live while the
// machine is paused, the last paused ones under "Running..." while it runs, dashes without a machine),
// the texts of every value, the status flags, A7's stack name, and the run-control buttons with their
// labels, enabled state and tooltips. The window draws these; tests drive it without a frame.
//
// The emulated CPU is a 68000: its address bus is 24 bits wide, it has no FPU or MMU, and T0 and M of
// the status register do not exist on it.
//
// UI thread only.

#include "emulator/AmigaEmulator.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace vsl::ui {

class CpuRegistersModel {
public:
    static constexpr int kCpuModel = 68000;

    struct Panel {
        bool valid = false;          // the values are registers (else dashes)
        bool interactive = false;    // the values act as links (paused)
        bool runningBanner = false;  // "Running..." above a disabled panel
        bool unavailable = false;    // only "CPU State unavailable (core does not export it)"
        std::string note;            // "Emulator not running" without a machine
        std::string traceBanner;     // "TRACE @ L%07X - [$%08X]" while a trace entry is on show
        AmigaEmulator::CpuState regs;
    };

    using ReadCpu = std::function<bool(AmigaEmulator::CpuState&)>;
    // One frame: the machine's state and how to read its registers.
    const Panel& Update(bool running, bool paused, const ReadCpu& read);
    const Panel& Shown() const { return m_panel; }
    // The registers of one traced instruction (the Disassembly window's trace selection) take the
    // live ones' place until show is false; nothing is read from the machine meanwhile.
    void SetTraceEntry(bool show, const AmigaEmulator::CpuTraceEntry& entry);
    bool ShowsTraceEntry() const { return m_traceShown; }
    bool HasRemembered() const { return m_remembered; }

    // "%0*X", or as many dashes when the panel holds no values.
    static std::string Value(uint32_t value, int digits, bool valid);
    // A7's stack in the status register's mode: "USP" in user mode, "SSP" in supervisor mode.
    static const char* StackName(uint16_t sr);
    // "IPL %d" with the interrupt mask (SR bits 10-8), "IPL -" without values.
    static std::string IplText(uint16_t sr, bool valid);

    struct Flag {
        const char* name;
        int bit;
        const char* tooltip;
        bool onThisCpu;  // false: T0 and M, which a 68000 lacks
    };
    static const std::array<Flag, 9>& Flags();
    // A flag's tooltip as shown: a flag the 68000 lacks says so.
    static std::string FlagTooltip(const Flag& flag);

    struct Button {
        std::string label;
        bool enabled = false;
        std::string tooltip;
    };
    // Break / Resume.
    static Button PauseButton(bool running, bool paused);
    // Step Frame, End Frame, Step, Step Over.
    static std::array<Button, 4> StepButtons(bool running, bool paused);

    // The shown values one a line ("PC\t00FC0A2E", "D0\t…", "SR\t2700", "A7\t…\tSSP", "state\tpaused",
    // "trace\t<banner>" while a trace entry is on show),
    // for checking the window from outside.
    static std::string Describe(const Panel& panel);

private:
    Panel m_panel;
    AmigaEmulator::CpuState m_last;
    bool m_remembered = false;
    bool m_traceShown = false;
    AmigaEmulator::CpuTraceEntry m_traceEntry;
};

}  // namespace vsl::ui
