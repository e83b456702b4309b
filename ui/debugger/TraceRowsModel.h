#pragma once
// What the Disassembly window's trace mode lists: one row per instruction the 68000 executed in the
// last traced frame, with its beam position, address, measured colour clocks to the next instruction,
// textbook 68000 cycles, bytes and disassembly, its call depth (JSR/BSR one level in, RTS/RTR/RTE
// out, the outermost level of the frame at 0) and whether the flow of control jumped after it. A
// hexadecimal PC search marks matching rows; the selection is the row whose registers the CPU
// window shows.
//
// UI thread only; no ImGui.

#include "core/debug/DebugLines.h"
#include "core/debug/M68kFlow.h"
#include "emulator/AmigaEmulator.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vsl::ui {

struct FormattedTraceRow {
    std::string lrefText;     // "L%07X"
    std::string addressText;  // "$%08X"
    std::string bytesText;
    std::string instructionText;
    uint32_t lref = 0;
    uint32_t pc = 0;
    uint32_t cckDelta = 0;  // 0 for the frame's last row
    int cycles68k = -1;     // negative: not modelled
    int depth = 0;          // 0 to 32
    core::M68kFlow flow = core::M68kFlow::Plain;
    bool taken = false;  // the next row is not the instruction after this one in memory
    // The source line shown above the row: set where the row's line differs from the previous
    // row's that had one (sourceLine 0: none shown); the file is an index into SourceFiles().
    int sourceFile = -1;
    uint32_t sourceLine = 0;
    bool sourceHeader = false;  // the file changed: its header goes above the line
};

class TraceRowsModel {
public:
    struct Decoded {
        std::string text;   // without live values
        std::string bytes;  // hex
        uint32_t next = 0;  // the address after the instruction
    };
    // Disassembles one address of the machine's memory; empty when it cannot.
    using Disassembler = std::function<std::optional<Decoded>(uint32_t address)>;

    // deltas: the colour clocks from each entry to the next (the profiler's); may be shorter.
    void Build(const AmigaEmulator::CpuTraceEntry* entries, int count, const std::vector<uint32_t>& deltas,
               const Disassembler& disassemble);
    void Clear();
    const std::vector<FormattedTraceRow>& Rows() const { return m_rows; }

    // The source line a traced address was generated for; none outside the program's line table.
    using LineAt = std::function<std::optional<core::SourceLocation>(uint32_t pc)>;
    // Marks the rows above which a source line is shown: each row whose line differs from the
    // previous marked row's (with the file's header where the file changed and headers is set).
    // An empty lineAt unmarks every row. Each distinct address is looked up once.
    void MarkSource(const LineAt& lineAt, bool headers);
    const std::vector<std::string>& SourceFiles() const { return m_sourceFiles; }

    int Selected() const { return m_selected; }
    // Clamped to the rows; -1 with no rows.
    void Select(int index);
    // The row of the instruction running at a beam position, the last to start at or before it (the
    // first row before any started); false without rows.
    bool SelectLRef(uint32_t lref);
    // That row's index without selecting it; -1 without rows.
    int RowAtLRef(uint32_t lref) const;

    // "Search PC:": a hexadecimal address; empty or unreadable text turns the search off.
    void SetSearch(const std::string& text);
    bool SearchActive() const { return m_searchActive; }
    uint32_t SearchPc() const { return m_searchPc; }
    bool IsSearchHit(size_t row) const { return m_searchActive && row < m_rows.size() && m_rows[row].pc == m_searchPc; }
    // The first hit after the selection (wrapping); false without hits.
    bool SelectNextHit();

    // At most maxRows rows round the selection as text, one a line, for the program's checks; a
    // row with a source line shown above it is preceded by "tsrc <index> <file> <line> <header 0/1>".
    std::string Describe(size_t maxRows) const;

private:
    std::vector<FormattedTraceRow> m_rows;
    std::vector<std::string> m_sourceFiles;
    int m_selected = -1;
    bool m_searchActive = false;
    uint32_t m_searchPc = 0;
};

}  // namespace vsl::ui
