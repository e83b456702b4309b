#pragma once
// What the CPU window shows, without drawing: which registers it shows this frame (live while the
// machine is paused, the last paused ones under "Running..." while it runs, dashes without a machine),
// the texts of every value, the status flags, A7's stack name, and the run-control buttons with their
// labels, enabled state and tooltips. The window draws these; tests drive it without a frame.
//
// The registers beyond D/A/PC/SR (stacks, system and cache, MMU, FPU) come from the CPU model the
// machine is configured with: a register this model lacks stays listed, greyed, saying which CPUs have it.
//
// UI thread only.

#include "emulator/AmigaEmulator.h"
#include "emulator/CpuRegisterCatalog.h"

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
        bool hasExt = false;  // ext holds the extended registers
        core::CpuExtendedState ext;
        std::string extNote;  // why an extended register has no value, for its tooltip
        int cpuModel = 68000;
        int fpuModel = 0;
        int addressBits = 24;
    };

    // What the machine is configured as; `configured` false when no configuration could be read.
    struct Machine {
        bool configured = false;
        int cpuModel = 68000;
        int fpuModel = 0;
        int addressBits = 24;
        bool extendedExport = true;  // the core exports the extended registers
    };

    using ReadCpu = std::function<bool(AmigaEmulator::CpuState&)>;
    using ReadExtended = std::function<bool(core::CpuExtendedState&)>;
    // One frame: the machine's state and how to read its registers.
    const Panel& Update(bool running, bool paused, const ReadCpu& read, const ReadExtended& readExtended,
                        const Machine& machine);
    const Panel& Update(bool running, bool paused, const ReadCpu& read, const ReadExtended& readExtended = {})
    {
        return Update(running, paused, read, readExtended, Machine());
    }
    const Panel& Shown() const { return m_panel; }
    // The registers of one traced instruction (the Disassembly window's trace selection) take the
    // live ones' place until show is false; nothing is read from the machine meanwhile.
    void SetTraceEntry(bool show, const AmigaEmulator::CpuTraceEntry& entry);
    bool ShowsTraceEntry() const { return m_traceShown; }
    bool HasRemembered() const { return m_remembered; }

    // "%0*X", or as many dashes when the panel holds no values.
    static std::string Value(uint32_t value, int digits, bool valid);
    // A7's stack in the status register's mode: "USP" in user mode; in supervisor mode "MSP" with M set
    // on a 68020-68040, else the interrupt stack's name on this CPU ("SSP" before the 68020, "ISP").
    static std::string StackName(uint16_t sr, int cpuModel = 68000);
    // "IPL %d" with the interrupt mask (SR bits 10-8), "IPL -" without values.
    static std::string IplText(uint16_t sr, bool valid);

    struct Flag {
        const char* name;
        int bit;
        const char* tooltip;
        bool allCpus;  // false: T0 and M, which only the 68020, 68030 and 68040 have
    };
    static const std::array<Flag, 9>& Flags();
    static bool FlagOnCpu(const Flag& flag, int cpuModel)
    {
        return flag.allCpus || (cpuModel >= 68020 && cpuModel <= 68040);
    }
    // A flag's tooltip as shown: a flag this CPU lacks says so.
    static std::string FlagTooltip(const Flag& flag, int cpuModel = 68000);

    // The model strip: "FPU <name>", "MMU <name>" ("?" without the extended registers), "<n>-bit address".
    static std::array<std::string, 3> ModelParts(const Panel& panel);
    // One extended register's label name (the interrupt stack named for this CPU), its value text
    // (dashes without a value) and its tooltip.
    static std::string ExtName(const core::CpuRegDef& def, int cpuModel);
    static bool ExtExists(const core::CpuRegDef& def, const Panel& panel);
    static std::string ExtValue(const core::CpuRegDef& def, const Panel& panel);
    static std::string ExtTooltip(const core::CpuRegDef& def, const Panel& panel);
    // The headers of the stack table, the System & Cache (1) and MMU (2) groups and the FPU section.
    static std::string StackHeader(const Panel& panel);
    static std::string GroupHeader(int group, const Panel& panel);
    static std::string FpuHeader(const Panel& panel);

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
    core::CpuExtendedState m_lastExt;
    bool m_rememberedExt = false;
    bool m_traceShown = false;
    AmigaEmulator::CpuTraceEntry m_traceEntry;
};

}  // namespace vsl::ui
