/*
 * Settles once a frame which program counter to show and builds the window's rows from a cache of
 * disassembled code. Update stores the machine state and drives the cache: cleared without a
 * machine, following while paused, latched during a free run. Rows, StatusText and GoToPc read
 * what the last Update left.
 */
#include "ui/debugger/DisassemblyModel.h"

#include <cctype>
#include <cstdio>
#include <utility>

namespace vsl::ui {

DisassemblyModel::DisassemblyModel(core::Disassembler::Source source, core::BreakpointRegistry* breakpoints)
    : m_cache(std::move(source)), m_breakpoints(breakpoints)
{}

void DisassemblyModel::Update(const Machine& machine)
{
    m_machine = machine;
    if (!machine.running) {
        m_cache.Clear();
        m_runningLatched = false;
        m_shownPc = 0;
        return;
    }
    if (machine.paused) {
        m_runningLatched = false;
        // Without a CPU read the last address stays shown, and a pending break waits for the first
        // paused frame that has one.
        if (!machine.cpuRead) return;
        m_shownPc = machine.pc;
        m_cache.FollowPaused(machine.pc, m_breakPending);
        m_breakPending = false;
        return;
    }
    // A free run: the cache is frozen around the last followed program counter from its first frame on.
    if (!m_runningLatched && !machine.stepInFlight) {
        // Runs once per free run. During a step over the latch is held back; if the machine is
        // still running when the step ends, the next frame latches.
        m_cache.LatchRun();
        m_runningLatched = true;
    }
    const uint32_t followed = m_cache.FollowAddress();
    m_shownPc = followed != kNone ? followed : m_cache.AnchorAddress();
}

std::vector<DisassemblyModel::Row> DisassemblyModel::Rows() const
{
    std::vector<Row> rows;
    const auto& entries = m_cache.Entries();
    rows.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const core::DisassemblyCache::Instruction& entry = entries[i];
        Row row;
        row.index = int32_t(i);
        row.address = entry.address;
        row.bytes = entry.bytes;
        row.text = entry.text;
        // The running test matters because Update sets m_shownPc to 0 without a machine, which
        // would otherwise mark a row at address 0.
        row.isPc = m_machine.running && entry.address == m_shownPc;
        row.selected = entry.address == m_selectedAddress;
        row.sectionEnd = entry.sectionEnd;
        if (m_breakpoints != nullptr) {
            const core::BreakpointStatus status = m_breakpoints->GetBreakpointStatus(entry.address);
            row.breakpoint = status.exists;
            row.breakpointEnabled = status.enabled;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string DisassemblyModel::StatusText() const
{
    // Has to come first: a running machine shows no address even when the CPU state could be read.
    if (ShowsRunning()) return "Running...";
    if (!m_machine.running || !m_machine.cpuRead) return "PC: $--------";
    char text[32];
    std::snprintf(text, sizeof text, "PC: $%08X", m_shownPc);
    return text;
}

void DisassemblyModel::ClickGutter(uint32_t address)
{
    if (m_breakpoints != nullptr) m_breakpoints->ToggleBreakpointAt(address);
}

void DisassemblyModel::RightClickGutter(uint32_t address)
{
    if (m_breakpoints != nullptr) m_breakpoints->RemoveBreakpointAt(address);
}

void DisassemblyModel::ClickRow(uint32_t address)
{
    m_selectedAddress = m_selectedAddress == address ? kNone : address;
}

std::optional<uint32_t> DisassemblyModel::ParseGoto(const std::string& typed)
{
    size_t i = 0;
    while (i < typed.size() && (typed[i] == ' ' || typed[i] == '\t' || typed[i] == '#' || typed[i] == '$')) ++i;
    uint32_t value = 0;
    size_t digits = 0;
    for (; i < typed.size() && std::isxdigit(static_cast<unsigned char>(typed[i])); ++i, ++digits) {
        const char c = char(std::tolower(static_cast<unsigned char>(typed[i])));
        // Each digit shifts the value by four bits, so "$1F4" gives 0x1F4. Beyond eight digits the
        // leading ones fall out: "123456789" gives 0x23456789.
        value = (value << 4) | uint32_t(c <= '9' ? c - '0' : c - 'a' + 10);
    }
    if (digits == 0) return std::nullopt;
    return value;
}

bool DisassemblyModel::GoTo(const std::string& typed)
{
    const std::optional<uint32_t> address = ParseGoto(typed);
    if (!address) return false;
    m_cache.NavigateToAddress(*address, true);
    return true;
}

void DisassemblyModel::GoToPc()
{
    // Without a machine m_shownPc is just 0, not a place to go to.
    if (m_machine.running) m_cache.GoToPc(m_shownPc);
}

}  // namespace vsl::ui
