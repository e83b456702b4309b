#include "ui/debugger/CopperTraceModel.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>

namespace vsl::ui {

namespace {

// One list pointer (COP1LC or COP2LC) as the frame's writes have set it so far, each half known or not.
struct ListPointer {
    uint16_t high = 0, low = 0;
    bool highKnown = false, lowKnown = false;
    bool Known() const { return highKnown && lowKnown; }
    uint32_t Value() const { return ((static_cast<uint32_t>(high) << 16) | low) & 0xFFFFFF; }
    uint32_t Target() const { return Known() ? Value() : CopperTraceModel::kNone; }
};

void AddOnce(std::vector<uint32_t>& list, uint32_t address)
{
    if (std::find(list.begin(), list.end(), address) == list.end()) list.push_back(address);
}

std::string Label(uint32_t lref, size_t row)
{
    char text[48];
    std::snprintf(text, sizeof text, "L%07X##ctr%zu", lref, row);
    return text;
}

uint32_t LRef(const AmigaEmulator::CopperExecEvent& event)
{
    return event.line * CopperTraceModel::kClocksPerLine + event.clock;
}

}  // namespace

std::vector<CopperTraceModel::PointerWrite>
CopperTraceModel::PointerWrites(const std::vector<AmigaEmulator::RegWriteEvent>& writes)
{
    std::vector<PointerWrite> out;
    for (const auto& w : writes) {
        if (w.offset < 0x080 || w.offset > 0x08A) continue;
        out.push_back(PointerWrite{w.line * kClocksPerLine + w.clock, w.offset, w.value, w.pc, w.byCopper});
    }
    return out;
}

bool CopperTraceModel::Capture(const AmigaEmulator& emulator, int64_t frame, const nlohmann::json& registers)
{
    if (frame == m_frame) return false;
    m_frame = frame;
    if (m_copperBuffer.empty()) {
        m_copperBuffer.resize(kMaxEvents);
        m_writeBuffer.resize(kMaxEvents);
    }
    const int events = std::clamp(emulator.GetCopperExecEvents(m_copperBuffer.data(), kMaxEvents), 0, kMaxEvents);
    m_copper.assign(m_copperBuffer.begin(), m_copperBuffer.begin() + events);
    const int writes = std::clamp(emulator.GetRegWriteEvents(m_writeBuffer.data(), kMaxEvents), 0, kMaxEvents);
    m_writes =
        PointerWrites(std::vector<AmigaEmulator::RegWriteEvent>(m_writeBuffer.begin(), m_writeBuffer.begin() + writes));
    Rebuild(m_copper, m_writes, registers);
    return true;
}

void CopperTraceModel::Rebuild(const std::vector<AmigaEmulator::CopperExecEvent>& copper,
                               const std::vector<PointerWrite>& writes, const nlohmann::json& registers)
{
    if (&copper != &m_copper) m_copper = copper;
    if (&writes != &m_writes) m_writes = writes;
    m_rows.clear();
    m_midFrame = false;
    m_summary.clear();
    m_firstCpuWriteRow = -1;

    int current = 1;
    const uint32_t start = copper.empty() ? 0 : copper.front().address & 0xFFFFFF;
    ListPointer cop1, cop2;
    if (!copper.empty()) {
        cop1.high = static_cast<uint16_t>(start >> 16);
        cop1.low = static_cast<uint16_t>(start);
        cop1.highKnown = cop1.lowKnown = true;
    }
    std::vector<uint32_t> restarts1, restarts2;
    int cpuWrites = 0, copperWrites = 0, strobes = 0, cop1Writes = 0;

    size_t i = 0, j = 0;
    while (i < copper.size() || j < writes.size()) {
        if (j < writes.size() && (i >= copper.size() || writes[j].lref < LRef(copper[i]))) {
            const PointerWrite& w = writes[j++];
            const char* label = "COP???";
            const char* list = "COP1";
            bool strobe = false, counted = true;
            uint32_t target = kNone;
            switch (w.reg) {
            case 0x080:
            case 0x082:
                ++cop1Writes;
                if (w.reg == 0x080) {
                    cop1.high = w.value;
                    cop1.highKnown = true;
                    label = "COP1LCH";
                } else {
                    cop1.low = w.value & 0xFFFE;
                    cop1.lowKnown = true;
                    label = "COP1LCL";
                }
                target = cop1.Target();
                break;
            case 0x084:
            case 0x086:
                if (w.reg == 0x084) {
                    cop2.high = w.value;
                    cop2.highKnown = true;
                    label = "COP2LCH";
                } else {
                    cop2.low = w.value & 0xFFFE;
                    cop2.lowKnown = true;
                    label = "COP2LCL";
                }
                list = "COP2";
                target = cop2.Target();
                break;
            case 0x088:
            case 0x08A: {
                const bool second = w.reg == 0x08A;
                ++strobes;
                counted = false;
                strobe = true;
                current = second ? 2 : 1;
                label = second ? "COPJMP2" : "COPJMP1";
                list = second ? "COP2" : "COP1";
                target = i < copper.size() ? copper[i].address & 0xFFFFFF : (second ? cop2 : cop1).Target();
                if (target != kNone) AddOnce(second ? restarts2 : restarts1, target);
                break;
            }
            default: target = cop1.Target(); break;
            }
            if (counted) ++(w.fromCopper ? copperWrites : cpuWrites);
            if (w.fromCopper) {
                const size_t oldest = m_rows.size() > 8 ? m_rows.size() - 8 : 0;
                for (size_t r = m_rows.size(); r-- > oldest;) {
                    TraceRow& row = m_rows[r];
                    if (row.kind != kCopperRow || (row.address & 0xFFFFFF) != (w.address & 0xFFFFFF)) continue;
                    if (target != kNone) {
                        row.note = strobe ? "jumps to" : "list now";
                        row.target = target;
                    }
                    break;
                }
                continue;
            }
            TraceRow row;
            row.kind = kCpuWriteRow;
            row.label = Label(w.lref, m_rows.size());
            row.list = list;
            row.sequence = "--";
            row.words = fmt::format("${:04X}", w.value);
            row.mnemonic = label;
            if (strobe)
                row.details = fmt::format("CPU strobe - copper restarts {}{}", list, target == kNone ? "" : " at ");
            else if (target == kNone)
                row.details = fmt::format("CPU write - {} = ${:04X}", label, w.value);
            else
                row.details = fmt::format("CPU write - {}LC now ", std::string(list).substr(0, 4));
            row.address = w.address;
            row.lref = w.lref;
            row.line = w.lref / kClocksPerLine;
            row.clock = w.lref % kClocksPerLine;
            row.target = target;
            if (m_firstCpuWriteRow < 0) m_firstCpuWriteRow = static_cast<int>(m_rows.size());
            m_rows.push_back(std::move(row));
            continue;
        }
        const AmigaEmulator::CopperExecEvent& e = copper[i];
        const auto instruction = core::CopperDisassembler::Disassemble(e.first, e.second, registers);
        TraceRow row;
        row.kind = kCopperRow;
        row.lref = LRef(e);
        row.line = e.line;
        row.clock = e.clock;
        row.label = Label(row.lref, m_rows.size());
        row.list = current == 2 ? "COP2" : "COP1";
        row.sequence = std::to_string(i + 1);
        row.words = instruction.rawText;
        row.mnemonic = instruction.mnemonic;
        row.details = instruction.description;
        row.type = instruction.type;
        row.isColor = instruction.isColor;
        row.red = instruction.red;
        row.green = instruction.green;
        row.blue = instruction.blue;
        row.firstWord = e.first;
        row.secondWord = e.second;
        row.address = e.address;
        if (instruction.type == core::CopperInstruction::Move && (e.first & 0x1FC) == 0x088) {
            const bool second = (e.first & 0x1FE) == 0x08A;
            ++strobes;
            current = second ? 2 : 1;
            if (i + 1 < copper.size()) {
                const uint32_t target = copper[i + 1].address & 0xFFFFFF;
                AddOnce(second ? restarts2 : restarts1, target);
                row.note = "jumps to";
                row.target = target;
            }
        }
        m_rows.push_back(std::move(row));
        ++i;
    }

    const bool cop1Changed = cop1.Known() && cop1Writes > 0 && cop1.Value() != start;
    const bool cop2Changed = cop2.Known() && !restarts2.empty() && cop2.Value() != restarts2.front();
    const bool jumped = restarts1.size() >= 2 || restarts2.size() >= 2 ||
                        (restarts1.size() == 1 && cop1Writes > 0 && restarts1.front() != start);
    m_midFrame = jumped || cop1Changed || cop2Changed;
    if (m_midFrame) {
        if (jumped) m_summary += "The copper was jumped to a different list part-way through the frame. ";
        if (cop1Changed)
            m_summary += fmt::format("COP1 ran from ${:06X}, COP1LC now reads ${:06X}. ", start, cop1.Value());
        if (cop2Changed)
            m_summary +=
                fmt::format("COP2 ran from ${:06X}, COP2LC now reads ${:06X}. ", restarts2.front(), cop2.Value());
        m_summary += fmt::format("COPxLC writes this frame: {} from the CPU, {} from the copper; {} COPJMP strobe(s). ",
                                 cpuWrites, copperWrites, strobes);
        m_summary += "Click to open the Trace tab, which shows what actually executed.";
    }
    if (selected >= static_cast<int>(m_rows.size()))
        selected = m_rows.empty() ? 0 : static_cast<int>(m_rows.size()) - 1;
}

void CopperTraceModel::Clear()
{
    if (!m_copper.empty()) m_rows.clear();
    m_copper.clear();
    m_writes.clear();
    m_midFrame = false;
    m_summary.clear();
    m_firstCpuWriteRow = -1;
    m_frame = -1;
}

int CopperTraceModel::MarkerRow(uint32_t marker) const
{
    if (marker == kNone) return -1;
    int found = -1;
    for (size_t r = 0; r < m_rows.size() && m_rows[r].lref <= marker; ++r) found = static_cast<int>(r);
    return found;
}

int CopperTraceModel::RowForLRef(uint32_t lref) const
{
    for (size_t r = 0; r < m_rows.size(); ++r) {
        if (m_rows[r].lref == lref) return static_cast<int>(r);
        if (m_rows[r].lref > lref) return static_cast<int>(r) - 1;
    }
    return m_rows.empty() ? -1 : static_cast<int>(m_rows.size()) - 1;
}

}  // namespace vsl::ui
