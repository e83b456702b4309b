/*
 * Turns one frame's CPU trace into a cost per entry and a ranked row per instruction address.
 * Update rebuilds both lists from scratch, and the queries read them without changing them.
 */
#include "core/debug/CpuProfiler.h"

#include <algorithm>
#include <unordered_map>

namespace vsl::core {

void CpuProfiler::Update(const AmigaEmulator::CpuTraceEntry* entries, int count)
{
    ++m_version;
    m_rows.clear();
    m_deltas.clear();
    if (entries == nullptr || count < 1) return;
    // Zero-filled to full length, so the last entry, which the loop doesn't reach, keeps a cost of
    // 0.
    m_deltas.resize(static_cast<size_t>(count), 0);
    std::unordered_map<uint32_t, size_t> index;
    index.reserve(static_cast<size_t>(count) / 4 + 16);
    for (int i = 0; i + 1 < count; ++i) {
        // Unsigned subtraction survives a counter wrap: 0x10 less 0xFFFFFFF0 is 0x20.
        const uint32_t cost = static_cast<uint32_t>(entries[i + 1].cycle) - static_cast<uint32_t>(entries[i].cycle);
        m_deltas[static_cast<size_t>(i)] = cost;
        // For a known address emplace changes nothing and yields the stored row index.
        const auto [at, added] = index.emplace(entries[i].pc, m_rows.size());
        if (added) {
            InstructionStats row;
            row.pc = entries[i].pc;
            // Seeded from the first cost, as a default minimum of 0 would never be replaced.
            row.minCycles = cost;
            row.maxCycles = cost;
            m_rows.push_back(row);
        }
        InstructionStats& row = m_rows[at->second];
        ++row.count;
        row.totalCycles += cost;
        row.minCycles = std::min(row.minCycles, cost);
        row.maxCycles = std::max(row.maxCycles, cost);
    }
    std::sort(m_rows.begin(), m_rows.end(),
              [](const InstructionStats& a, const InstructionStats& b) { return a.totalCycles > b.totalCycles; });
}

void CpuProfiler::Clear()
{
    ++m_version;
    m_rows.clear();
    m_deltas.clear();
}

uint32_t CpuProfiler::TotalCycles() const
{
    uint32_t total = 0;
    for (const InstructionStats& row : m_rows) total += row.totalCycles;
    return total;
}

std::vector<InstructionStats> CpuProfiler::Select(int limit, uint32_t pcLo, uint32_t pcHi, uint64_t* total,
                                                  uint64_t* droppedCycles) const
{
    std::vector<InstructionStats> rows;
    for (const InstructionStats& row : m_rows) {
        if ((pcLo != 0 || pcHi != 0) && (row.pc < pcLo || (pcHi != 0 && row.pc >= pcHi))) continue;
        rows.push_back(row);
    }
    // The filter kept the ranking of m_rows, which this cut relies on.
    KeepMostExpensive(rows, limit, total, droppedCycles);
    return rows;
}

}  // namespace vsl::core
