/*
 * Turns a frame's traced instructions into display rows and keeps a selection, source-line marks
 * and a PC search over them. Build replaces the rows and drops the marks, so MarkSource has to run
 * again after each Build. The selection is a plain row index that Build clamps rather than resets,
 * and the search stays as it was through both Build and Clear.
 */
#include "ui/debugger/TraceRowsModel.h"

#include "core/debug/M68000CycleEstimate.h"
#include "core/debug/TraceCallBands.h"

#include <fmt/format.h>

#include <algorithm>
#include <unordered_map>

namespace vsl::ui {

void TraceRowsModel::Build(const AmigaEmulator::CpuTraceEntry* entries, int count, const std::vector<uint32_t>& deltas,
                           const Disassembler& disassemble)
{
    m_rows.clear();
    m_sourceFiles.clear();
    if (entries == nullptr || count < 1) {
        m_selected = -1;
        return;
    }
    m_rows.resize(static_cast<size_t>(count));
    // Loops run the same addresses many times, so each address is disassembled once per Build; a
    // failed attempt is remembered too, as an empty value.
    std::unordered_map<uint32_t, std::optional<Decoded>> decoded;
    decoded.reserve(static_cast<size_t>(count) / 4 + 16);
    int depth = 0, lowest = 0;
    for (int i = 0; i < count; ++i) {
        const AmigaEmulator::CpuTraceEntry& entry = entries[i];
        FormattedTraceRow& row = m_rows[static_cast<size_t>(i)];
        row.lref = core::TraceCallBands::LRefOf(entry);
        row.pc = entry.pc;
        row.lrefText = fmt::format("L{:07X}", row.lref);
        row.addressText = fmt::format("${:08X}", entry.pc);
        row.cckDelta = static_cast<size_t>(i) < deltas.size() ? deltas[static_cast<size_t>(i)] : 0;
        // The longest 68000 instruction is five words, which bounds the opcode array; a length of
        // 6 bytes gives 3 words, one below 2 gives none.
        const int words = entry.length < 2 ? 0 : std::min(entry.length / 2, 5);
        uint16_t opcode[5] = {};
        for (int w = 0; w < words; ++w)
            opcode[w] = static_cast<uint16_t>(entry.bytes[static_cast<size_t>(2 * w)] << 8 |
                                              entry.bytes[static_cast<size_t>(2 * w + 1)]);
        std::optional<Decoded> line;
        if (disassemble) {
            auto [at, added] = decoded.emplace(entry.pc, std::nullopt);
            if (added) at->second = disassemble(entry.pc);
            line = at->second;
        }
        // The recorded length gives the following address until a successful disassembly supplies
        // its own.
        uint32_t next = entry.pc + entry.length;
        if (line) {
            row.bytesText = line->bytes;
            row.instructionText = line->text;
            next = line->next;
        } else {
            row.bytesText.clear();
            for (int w = 0; w < words; ++w) row.bytesText += fmt::format("{:04X} ", opcode[w]);
            row.instructionText = "???";
        }
        row.flow = words > 0 ? core::ClassifyM68kFlow(opcode[0]) : core::M68kFlow::Plain;
        if (row.flow == core::M68kFlow::Call) {
            // The call row keeps the caller's depth and the matching return row comes back to it,
            // so the pair lines up with the callee one level deeper between them.
            row.depth = depth++;
        } else if (row.flow == core::M68kFlow::Return) {
            row.depth = --depth;
            // A trace can begin inside a subroutine, whose return then takes the depth below 0;
            // the lowest value reached is needed for the shift after the loop.
            lowest = std::min(lowest, depth);
        } else {
            row.depth = depth;
        }
        // The last row has no successor to compare with, so it is never marked as taken.
        row.taken = i + 1 < count && entries[i + 1].pc != next;
        row.cycles68k = core::EstimateM68000Cycles(words > 0 ? opcode : nullptr, words, row.taken, entry.d.data());
    }
    // Shifts the outermost level to 0 and caps the rest at 32. Two returns from a starting depth
    // of 0 give 0, -1, -2, lowest is -2, and the rows become 2, 1, 0.
    for (FormattedTraceRow& row : m_rows) row.depth = std::min(row.depth - lowest, 32);
    // Keeps the row number, not the instruction; with nothing selected before (-1) the first row
    // becomes selected.
    m_selected = std::clamp(m_selected, 0, count - 1);
}

void TraceRowsModel::MarkSource(const LineAt& lineAt, bool headers)
{
    m_sourceFiles.clear();
    // Old marks go before the lookup function is tested, so an empty one leaves every row
    // unmarked.
    for (FormattedTraceRow& row : m_rows) {
        row.sourceFile = -1;
        row.sourceLine = 0;
        row.sourceHeader = false;
    }
    if (!lineAt) return;
    struct Found {
        int file = -1;
        uint32_t line = 0;
    };
    // An address without a usable source line stays here with file -1, so it is not looked up
    // again either.
    std::unordered_map<uint32_t, Found> byPc;
    std::unordered_map<std::string, int> fileIndex;
    int previousFile = -1;
    uint32_t previousLine = 0;
    for (FormattedTraceRow& row : m_rows) {
        auto [at, added] = byPc.emplace(row.pc, Found{});
        if (added) {
            const std::optional<core::SourceLocation> location = lineAt(row.pc);
            if (location && !location->path.empty() && location->line != 0) {
                // The list's size before the push is the new file's index, so files are numbered
                // in the order they first appear.
                auto [file, fresh] = fileIndex.emplace(location->path, int(m_sourceFiles.size()));
                if (fresh) m_sourceFiles.push_back(location->path);
                at->second = Found{file->second, location->line};
            }
        }
        const Found found = at->second;
        if (found.file < 0) continue;
        row.sourceFile = found.file;
        if (found.file != previousFile) {
            row.sourceLine = found.line;
            row.sourceHeader = headers;
        } else if (found.line != previousLine) {
            row.sourceLine = found.line;
        }
        previousFile = found.file;
        previousLine = found.line;
    }
}

void TraceRowsModel::Clear()
{
    m_rows.clear();
    m_sourceFiles.clear();
    m_selected = -1;
}

void TraceRowsModel::Select(int index)
{
    m_selected = m_rows.empty() ? -1 : std::clamp(index, 0, static_cast<int>(m_rows.size()) - 1);
}

bool TraceRowsModel::SelectLRef(uint32_t lref)
{
    if (m_rows.empty()) return false;
    m_selected = RowAtLRef(lref);
    return true;
}

int TraceRowsModel::RowAtLRef(uint32_t lref) const
{
    if (m_rows.empty()) return -1;
    // The instruction running there: the last to start at or before it (the first before any did).
    const auto after =
        std::find_if(m_rows.begin(), m_rows.end(), [lref](const FormattedTraceRow& row) { return row.lref > lref; });
    // With rows starting at 5, 9 and 12, position 10 finds 12 first and answers row 1; position 3
    // answers row 0, and 20 runs off the end and answers row 2.
    return after == m_rows.begin() ? 0 : static_cast<int>(after - m_rows.begin()) - 1;
}

void TraceRowsModel::SetSearch(const std::string& text)
{
    std::string digits = text;
    if (!digits.empty() && digits.front() == '$') digits.erase(0, 1);
    m_searchActive = false;
    // More than eight digits are refused before conversion, since unsigned long may be wider than
    // 32 bits and the cast would cut the value.
    if (digits.empty() || digits.size() > 8) return;
    try {
        size_t used = 0;
        m_searchPc = static_cast<uint32_t>(std::stoul(digits, &used, 16));
        // The whole text must be read: "12G" stops after two characters and leaves the search off.
        // m_searchPc may have changed by then, so it counts only while the search is active.
        m_searchActive = used == digits.size();
    } catch (const std::exception&) {
        m_searchActive = false;
    }
}

bool TraceRowsModel::SelectNextHit()
{
    if (!m_searchActive || m_rows.empty()) return false;
    const size_t n = m_rows.size();
    const size_t start = m_selected < 0 ? 0 : static_cast<size_t>(m_selected) + 1;
    // Goes once round all rows and ends on the selected one, so a lone hit that is already
    // selected is found again. With 4 rows and row 2 selected the order is 3, 0, 1, 2.
    for (size_t k = 0; k < n; ++k) {
        const size_t i = (start + k) % n;
        if (m_rows[i].pc == m_searchPc) {
            m_selected = static_cast<int>(i);
            return true;
        }
    }
    return false;
}

std::string TraceRowsModel::Describe(size_t maxRows) const
{
    std::string text;
    // The rows round the selection, so the selected one is always among them.
    const size_t first =
        m_selected > 0 ? static_cast<size_t>(m_selected) - std::min<size_t>(m_selected, maxRows / 2) : 0;
    // Row 10 selected with maxRows 4 starts at 8 and lists 8 to 11; near the end of the trace
    // fewer rows come out, as the start is not moved back.
    for (size_t i = first; i < m_rows.size() && i < first + maxRows; ++i) {
        const FormattedTraceRow& row = m_rows[i];
        if (row.sourceLine != 0 && row.sourceFile >= 0 && size_t(row.sourceFile) < m_sourceFiles.size())
            text += fmt::format("tsrc\t{}\t{}\t{}\t{}\n", i, m_sourceFiles[size_t(row.sourceFile)], row.sourceLine,
                                row.sourceHeader ? 1 : 0);
        text += fmt::format("trace\t{}\t{}\t{}\t{}\t{}\t{}\t{}{}\n", i, row.lrefText, row.addressText, row.cckDelta,
                            row.cycles68k, row.depth, row.instructionText,
                            static_cast<int>(i) == m_selected ? "\tselected" : "");
    }
    return text;
}

}  // namespace vsl::ui
