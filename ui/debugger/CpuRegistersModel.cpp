/*
 * Decides once per frame what the CPU panel holds and turns that panel into text. Update starts
 * from an empty panel and fills it from one source: a traced instruction, the registers just read
 * while paused, or, while the machine runs, the ones remembered from the last pause. A paused read
 * is what later running frames show, so the remembered members carry state from one Update to the
 * next. The static functions keep no such state: they derive names, values, headers and tooltips
 * from the panel or arguments they are given.
 */
#include "ui/debugger/CpuRegistersModel.h"

#include "core/debug/TraceCallBands.h"
#include "ui/menu/IconsFontAwesome6.h"

#include <fmt/format.h>

#include <cstdio>

namespace vsl::ui {

// The cases are tested in a fixed order: trace entry, no machine, running, paused. The returned
// reference is to m_panel, which the next call resets, so a caller that needs the values longer
// must copy them.
const CpuRegistersModel::Panel& CpuRegistersModel::Update(bool running, bool paused, const ReadCpu& read,
                                                          const ReadExtended& readExtended, const Machine& machine)
{
    m_panel = Panel();
    // A stop forgets the paused registers, so a later run cannot show the previous run's values as
    // its own.
    if (!running) m_remembered = false;
    // The model: the last extended read, else a 68000; the machine's configuration when it runs.
    if (m_rememberedExt) {
        m_panel.cpuModel = m_lastExt.cpuModel;
        m_panel.fpuModel = m_lastExt.fpuModel;
    }
    // Derived only as a fallback: a 68000 gives 24 and a 68030 gives 32. A configured machine
    // replaces it below, because the model alone does not settle the width; a 68EC020, for one,
    // has a 24-bit bus.
    m_panel.addressBits = m_panel.cpuModel < 68020 ? 24 : 32;
    if (running && machine.configured) {
        m_panel.cpuModel = machine.cpuModel;
        m_panel.fpuModel = machine.fpuModel;
        m_panel.addressBits = machine.addressBits;
    }
    // Runs after the configuration was applied, so the models in the extended state win over the
    // configured ones, while addressBits keeps its value. The paused path must set m_lastExt and
    // m_rememberedExt before calling it.
    const auto withRemembered = [&] {
        if (m_rememberedExt) {
            m_panel.hasExt = true;
            m_panel.ext = m_lastExt;
            m_panel.cpuModel = m_lastExt.cpuModel;
            m_panel.fpuModel = m_lastExt.fpuModel;
        } else {
            m_panel.extNote = machine.extendedExport ? "Registers unavailable"
                                                     : "The loaded core predates 1.102.0 and doesn't export these "
                                                       "registers";
        }
    };
    // Tested before `running`, so a trace selection stays readable after the machine has stopped.
    // hasExt stays false here, which turns the extended values into dashes, with extNote as the
    // reason in their tooltips.
    if (m_traceShown) {
        m_panel.valid = true;
        m_panel.interactive = true;
        m_panel.regs.d = m_traceEntry.d;
        m_panel.regs.a = m_traceEntry.a;
        m_panel.regs.pc = m_traceEntry.pc;
        m_panel.regs.sr = m_traceEntry.sr;
        m_panel.traceBanner =
            fmt::format("TRACE @ L{:07X} - [${:08X}]", core::TraceCallBands::LRefOf(m_traceEntry), m_traceEntry.pc);
        m_panel.extNote = "Not captured in the CPU trace";
        return m_panel;
    }
    if (!running) {
        m_panel.note = "Emulator not running";
        m_panel.extNote = "Emulator not running";
        return m_panel;
    }
    if (!paused) {
        m_panel.runningBanner = true;
        // Remembered values take precedence over a live read, so the numbers stand still while the
        // machine runs. The live read below serves only until the first successful paused read. In
        // both cases `interactive` stays false.
        if (m_remembered) {
            m_panel.valid = true;
            m_panel.regs = m_last;
            withRemembered();
            return m_panel;
        }
        AmigaEmulator::CpuState live;
        // `read` may be an empty std::function, and calling one throws, so it is tested first. On
        // failure the running banner is withdrawn again, leaving `unavailable` as the only state
        // to show.
        if (!read || !read(live)) {
            m_panel.runningBanner = false;
            m_panel.unavailable = true;
            return m_panel;
        }
        m_panel.valid = true;
        m_panel.regs = live;
        withRemembered();
        return m_panel;
    }
    AmigaEmulator::CpuState live;
    if (!read || !read(live)) {
        m_panel.unavailable = true;
        return m_panel;
    }
    // Reached only after a successful read, so a failed one leaves the registers of an earlier
    // pause in place for the running frames.
    m_last = live;
    m_remembered = true;
    // Reading into a scratch state keeps a failed read from overwriting part of m_lastExt.
    // m_rememberedExt follows the latest paused read, so one failure also stops older extended
    // values from being shown.
    core::CpuExtendedState scratch;
    const bool extended = readExtended && readExtended(scratch);
    if (extended) m_lastExt = scratch;
    m_rememberedExt = extended;
    m_panel.valid = true;
    m_panel.interactive = true;
    m_panel.regs = live;
    withRemembered();
    return m_panel;
}

// `digits` is a minimum width for real values and the exact number of dashes otherwise, so it must
// not be negative. Value(0x1F, 8, true) gives "0000001F" and Value(0x1F, 4, false) gives "----".
std::string CpuRegistersModel::Value(uint32_t value, int digits, bool valid)
{
    if (!valid) return std::string(size_t(digits), '-');
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// Bit 13 (S) is tested before bit 12 (M), because M matters only in supervisor mode. SR $3700 has
// both set: "MSP" on a 68030, but the IspName on a 68000 or 68060. SR $0700 is "USP" on any model.
std::string CpuRegistersModel::StackName(uint16_t sr, int cpuModel)
{
    if ((sr & 0x2000) == 0) return "USP";
    if ((sr & 0x1000) != 0 && cpuModel >= 68020 && cpuModel <= 68040) return "MSP";
    return core::IspName(cpuModel);
}

// For SR $2700 the shift gives $27, and the mask keeps 7, so the text is "IPL 7".
std::string CpuRegistersModel::IplText(uint16_t sr, bool valid)
{
    return valid ? "IPL " + std::to_string((sr >> 8) & 7) : "IPL -";
}

// Ordered from the highest SR bit to the lowest. The array is static, so the returned reference
// and the literals in it stay valid for the whole run.
const std::array<CpuRegistersModel::Flag, 9>& CpuRegistersModel::Flags()
{
    static const std::array<Flag, 9> flags = {{
        {"T1", 15, "Trace on any instruction", true},
        {"T0", 14, "Trace on change of flow", false},
        {"S", 13, "Supervisor", true},
        {"M", 12, "Master stack (MSP) in use", false},
        {"X", 4, "Extend", true},
        {"N", 3, "Negative", true},
        {"Z", 2, "Zero", true},
        {"V", 1, "Overflow", true},
        {"C", 0, "Carry", true},
    }};
    return flags;
}

std::string CpuRegistersModel::FlagTooltip(const Flag& flag, int cpuModel)
{
    if (FlagOnCpu(flag, cpuModel)) return flag.tooltip;
    return std::string(flag.tooltip) + "\nNot on a " + std::to_string(cpuModel) + " (68020 / 68030 / 68040)";
}

std::array<std::string, 3> CpuRegistersModel::ModelParts(const Panel& panel)
{
    return {"FPU " + core::FpuName(panel.fpuModel, panel.cpuModel),
            "MMU " + (panel.hasExt ? core::CpuMmuName(panel.ext) : std::string("?")),
            std::to_string(panel.addressBits) + "-bit address"};
}

// The interrupt stack is recognised by its id, because its shown name changes with the CPU; the
// other registers keep their catalogue name.
std::string CpuRegistersModel::ExtName(const core::CpuRegDef& def, int cpuModel)
{
    return def.id == core::kRegIsp ? core::IspName(cpuModel) : std::string(def.name);
}

bool CpuRegistersModel::ExtExists(const core::CpuRegDef& def, const Panel& panel)
{
    return core::CpuHasRegister(def, panel.cpuModel, panel.fpuModel != 0);
}

// The dashes keep the shape of the value they replace. CRP and SRP are 64 bits wide on a 68030,
// hence two groups of eight; on other models the placeholder is a single group.
std::string CpuRegistersModel::ExtValue(const core::CpuRegDef& def, const Panel& panel)
{
    const core::CpuRegReading reading = panel.hasExt ? core::ReadCpuRegister(panel.ext, def) : core::CpuRegReading{};
    if (!reading.valid) {
        const bool rootPointer = (def.id == core::kRegCrp || def.id == core::kRegSrp) && panel.cpuModel == 68030;
        return rootPointer ? "--------:--------" : "--------";
    }
    return core::FormatCpuRegister(reading);
}

// Absence from this CPU is reported before a missing value, since extNote would be a misleading
// reason for a register the CPU does not have.
std::string CpuRegistersModel::ExtTooltip(const core::CpuRegDef& def, const Panel& panel)
{
    if (!ExtExists(def, panel)) return fmt::format("{}\n{}", def.description, core::NotOnCpuText(def, panel.cpuModel));
    const bool hasValue = panel.hasExt && core::ReadCpuRegister(panel.ext, def).valid;
    if (hasValue || panel.extNote.empty()) return def.description;
    return fmt::format("{}\n{}", def.description, panel.extNote);
}

// ImGui takes a widget's identity from the part after "###", so the visible title can change with
// the active stack without the header losing its open or closed state. The other headers rely on
// the same rule.
std::string CpuRegistersModel::StackHeader(const Panel& panel)
{
    return panel.hasExt ? "Stack Pointers  - A7 is " + core::ActiveStackName(panel.ext) + "###cpu_stack"
                        : std::string("Stack Pointers###cpu_stack");
}

std::string CpuRegistersModel::GroupHeader(int group, const Panel& panel)
{
    bool any = false;
    // Passes true for the FPU so that a group counts as empty only because of the CPU model, never
    // because no FPU is fitted.
    for (const core::CpuRegDef& def : core::CpuRegisterCatalog())
        if (def.group == group && core::CpuHasRegister(def, panel.cpuModel, true)) any = true;
    std::string note;
    if (!any) {
        note = fmt::format("none on a {}", panel.cpuModel);
    } else if (group == 2) {
        // Without extended registers neither MMU state is known, so the note falls back to the
        // bare model number. The System & Cache group gets a note only when it is empty.
        if (panel.hasExt && panel.ext.mmuModel == 0)
            note = fmt::format("{} - translation off", panel.cpuModel);
        else if (panel.hasExt && panel.ext.mmuIsEc)
            note = fmt::format("{} - EC, no translation", core::CpuMmuName(panel.ext));
        else
            note = std::to_string(panel.cpuModel);
    }
    const char* title = group == 1 ? "System & Cache" : "MMU";
    return fmt::format("{}{}{}###cpu_group_{}", title, note.empty() ? "" : "  - ", note, group);
}

// Asks about FPCR twice to tell two kinds of absence apart: first with the FPU actually fitted,
// then as if one were. Failing only the first question means "none fitted"; failing both means
// this CPU cannot have one.
std::string CpuRegistersModel::FpuHeader(const Panel& panel)
{
    const core::CpuRegDef& fpcr = core::GetCpuRegister(core::kRegFpcr);
    if (core::CpuHasRegister(fpcr, panel.cpuModel, panel.fpuModel != 0))
        return "FPU  - " + core::FpuName(panel.fpuModel, panel.cpuModel) + "###cpu_group_fpu";
    if (core::CpuHasRegister(fpcr, panel.cpuModel, true)) return "FPU  - none fitted###cpu_group_fpu";
    return fmt::format("FPU  - none on a {}###cpu_group_fpu", panel.cpuModel);
}

CpuRegistersModel::Button CpuRegistersModel::PauseButton(bool running, bool paused)
{
    Button button;
    button.enabled = running;
    if (paused) {
        button.label = std::string(icons::kIconPlay) + " Resume";
        button.tooltip = "Resume execution";
    } else {
        button.label = std::string(icons::kIconPause) + " Break";
        button.tooltip = "Break execution";
    }
    // Comes last to replace either tooltip. The label still follows `paused`, even while the
    // button is disabled.
    if (!running) button.tooltip = "Emulator must be running to break/resume";
    return button;
}

std::array<CpuRegistersModel::Button, 4> CpuRegistersModel::StepButtons(bool running, bool paused)
{
    struct Row {
        const char* icon;
        const char* label;
        const char* whenPaused;
        const char* whenRunning;
        const char* whenOff;
    };
    static const Row rows[4] = {
        {icons::kIconForwardStep, " Step Frame", "Advance emulator by one frame (stops at breakpoints)",
         "Emulator must be paused to step", "Emulator must be running to step"},
        {icons::kIconForwardFast, " End Frame",
         "Complete the current (mid-execution) frame to the next boundary, stepping past breakpoints",
         "Emulator must be paused to end the frame", "Emulator must be running to end the frame"},
        {icons::kIconAngleRight, " Step", "Single Step Instruction", "Emulator must be paused to step",
         "Emulator must be running to step"},
        {icons::kIconAnglesRight, " Step Over", "Step Over Subroutine", "Emulator must be paused to step",
         "Emulator must be running to step"},
    };
    std::array<Button, 4> buttons;
    for (size_t i = 0; i < buttons.size(); ++i) {
        buttons[i].label = std::string(rows[i].icon) + rows[i].label;
        buttons[i].enabled = running && paused;
        // `running` is tested first, so a stopped machine gets the "must be running" text whatever
        // `paused` says.
        buttons[i].tooltip = !running ? rows[i].whenOff : paused ? rows[i].whenPaused : rows[i].whenRunning;
    }
    return buttons;
}

// Only stores a copy of the entry; the panel changes at the next Update, and Shown returns the old
// one until then. Hiding also resets the copy, so no stale instruction is kept.
void CpuRegistersModel::SetTraceEntry(bool show, const AmigaEmulator::CpuTraceEntry& entry)
{
    m_traceShown = show;
    m_traceEntry = show ? entry : AmigaEmulator::CpuTraceEntry{};
}

std::string CpuRegistersModel::Describe(const Panel& panel)
{
    std::string text = panel.traceBanner.empty() ? std::string() : "trace\t" + panel.traceBanner + "\n";
    text += "state\t";
    // The order matters: an unavailable panel is also not valid and would otherwise read "off". A
    // trace entry sets `interactive`, so it reads "paused" whatever the machine is doing.
    text += panel.unavailable ? "unavailable" : !panel.valid ? "off" : panel.interactive ? "paused" : "running";
    text += "\n";
    // Leaves the line open, so that A7 can get its stack name as a third field before the newline
    // is added.
    const auto line = [&](const std::string& name, uint32_t value, int digits) {
        text += name + "\t" + Value(value, digits, panel.valid);
    };
    line("PC", panel.regs.pc, 8);
    text += "\n";
    line("SR", panel.regs.sr, 4);
    text += "\n";
    for (int i = 0; i < 8; ++i) {
        line("D" + std::to_string(i), panel.regs.d[size_t(i)], 8);
        text += "\n";
    }
    for (int i = 0; i < 8; ++i) {
        line("A" + std::to_string(i), panel.regs.a[size_t(i)], 8);
        if (i == 7 && panel.valid) text += "\t" + StackName(panel.regs.sr, panel.cpuModel);
        text += "\n";
    }
    const std::array<std::string, 3> parts = ModelParts(panel);
    text += fmt::format("model\t{}\t{}\t{}\t{}\n", panel.cpuModel, parts[0], parts[1], parts[2]);
    text += fmt::format("stop\t{}\n", panel.hasExt && panel.ext.stopped ? 1 : 0);
    text += StackHeader(panel) + "\n" + GroupHeader(1, panel) + "\n" + GroupHeader(2, panel) + "\n" + FpuHeader(panel) +
            "\n";
    for (const core::CpuRegDef& def : core::CpuRegisterCatalog())
        text += fmt::format("ext\t{}\t{}\t{}\n", ExtName(def, panel.cpuModel), ExtValue(def, panel),
                            ExtExists(def, panel) ? "on" : "absent");
    return text;
}

}  // namespace vsl::ui
