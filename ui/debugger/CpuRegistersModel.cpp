#include "ui/debugger/CpuRegistersModel.h"

#include "core/debug/TraceCallBands.h"
#include "ui/menu/IconsFontAwesome6.h"

#include <fmt/format.h>

#include <cstdio>

namespace vsl::ui {

const CpuRegistersModel::Panel& CpuRegistersModel::Update(bool running, bool paused, const ReadCpu& read)
{
    m_panel = Panel();
    if (!running) m_remembered = false;
    if (m_traceShown) {
        m_panel.valid = true;
        m_panel.interactive = true;
        m_panel.regs.d = m_traceEntry.d;
        m_panel.regs.a = m_traceEntry.a;
        m_panel.regs.pc = m_traceEntry.pc;
        m_panel.regs.sr = m_traceEntry.sr;
        m_panel.traceBanner =
            fmt::format("TRACE @ L{:07X} - [${:08X}]", core::TraceCallBands::LRefOf(m_traceEntry), m_traceEntry.pc);
        return m_panel;
    }
    if (!running) {
        m_panel.note = "Emulator not running";
        return m_panel;
    }
    if (!paused) {
        m_panel.runningBanner = true;
        if (m_remembered) {
            m_panel.valid = true;
            m_panel.regs = m_last;
            return m_panel;
        }
        AmigaEmulator::CpuState live;
        if (!read || !read(live)) {
            m_panel.runningBanner = false;
            m_panel.unavailable = true;
            return m_panel;
        }
        m_panel.valid = true;
        m_panel.regs = live;
        return m_panel;
    }
    AmigaEmulator::CpuState live;
    if (!read || !read(live)) {
        m_panel.unavailable = true;
        return m_panel;
    }
    m_last = live;
    m_remembered = true;
    m_panel.valid = true;
    m_panel.interactive = true;
    m_panel.regs = live;
    return m_panel;
}

std::string CpuRegistersModel::Value(uint32_t value, int digits, bool valid)
{
    if (!valid) return std::string(size_t(digits), '-');
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

const char* CpuRegistersModel::StackName(uint16_t sr)
{
    return (sr & 0x2000) != 0 ? "SSP" : "USP";
}

std::string CpuRegistersModel::IplText(uint16_t sr, bool valid)
{
    return valid ? "IPL " + std::to_string((sr >> 8) & 7) : "IPL -";
}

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

std::string CpuRegistersModel::FlagTooltip(const Flag& flag)
{
    if (flag.onThisCpu) return flag.tooltip;
    return std::string(flag.tooltip) + "\nNot on a " + std::to_string(kCpuModel) + " (68020 / 68030 / 68040)";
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
        buttons[i].tooltip = !running ? rows[i].whenOff : paused ? rows[i].whenPaused : rows[i].whenRunning;
    }
    return buttons;
}

void CpuRegistersModel::SetTraceEntry(bool show, const AmigaEmulator::CpuTraceEntry& entry)
{
    m_traceShown = show;
    m_traceEntry = show ? entry : AmigaEmulator::CpuTraceEntry{};
}

std::string CpuRegistersModel::Describe(const Panel& panel)
{
    std::string text = panel.traceBanner.empty() ? std::string() : "trace\t" + panel.traceBanner + "\n";
    text += "state\t";
    text += panel.unavailable ? "unavailable" : !panel.valid ? "off" : panel.interactive ? "paused" : "running";
    text += "\n";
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
        if (i == 7 && panel.valid) text += std::string("\t") + StackName(panel.regs.sr);
        text += "\n";
    }
    return text;
}

}  // namespace vsl::ui
