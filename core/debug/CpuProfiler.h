#pragma once
// Where the 68000 spent one traced frame: one row per instruction address with how often it ran and
// how many colour clocks it took (from its trace entry to the next one, so every wait for the chip
// bus is included). The frame's last entry has no successor and is not counted. Rows are kept most
// expensive first; a version number moves on with every Update and Clear so views know when to
// rebuild what they derived.
//
// Threading: UI thread only; no lock.

#include "emulator/AmigaEmulator.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vsl::core {

struct InstructionStats {
    uint32_t pc = 0;
    uint32_t count = 0;
    uint32_t totalCycles = 0;  // colour clocks
    uint32_t minCycles = 0;
    uint32_t maxCycles = 0;
    std::string text;  // disassembly, filled by whoever shows the row
    // The instruction's address as the program's ELF file numbers it, when it lies in a function
    // whose symbol came from one; filled by whoever knows the symbols.
    std::optional<uint32_t> linkPc{};
};

// Keeps the first `limit` rows (all when limit is not positive) of a list ranked most expensive
// first; total gets the count before the cut, droppedCycles the cycles cut off (either may be null).
template <class Row>
void KeepMostExpensive(std::vector<Row>& rows, int limit, uint64_t* total, uint64_t* droppedCycles)
{
    if (total != nullptr) *total = rows.size();
    uint64_t dropped = 0;
    if (limit > 0 && static_cast<size_t>(limit) < rows.size()) {
        for (size_t i = static_cast<size_t>(limit); i < rows.size(); ++i) dropped += rows[i].totalCycles;
        rows.resize(static_cast<size_t>(limit));
    }
    if (droppedCycles != nullptr) *droppedCycles = dropped;
}

class CpuProfiler {
public:
    void Update(const AmigaEmulator::CpuTraceEntry* entries, int count);
    void Clear();

    const std::vector<InstructionStats>& Rows() const { return m_rows; }
    // Per trace entry, the colour clocks to the next entry (0 for the last).
    const std::vector<uint32_t>& Deltas() const { return m_deltas; }
    uint32_t Version() const { return m_version; }
    uint32_t TotalCycles() const;

    // The rows with pcLo <= pc < pcHi (pcHi 0: no upper bound; both 0: all), most expensive first,
    // cut to `limit` rows when limit is positive. total: rows before the cut; droppedCycles: the cycles
    // of the rows cut off (either may be null).
    std::vector<InstructionStats> Select(int limit, uint32_t pcLo, uint32_t pcHi, uint64_t* total,
                                         uint64_t* droppedCycles) const;

private:
    std::vector<InstructionStats> m_rows;
    std::vector<uint32_t> m_deltas;
    uint32_t m_version = 0;
};

}  // namespace vsl::core
