/*
 * Sums instruction rows into one row per function by resolving each address through the symbol
 * table, then computes shares and sorts by cost. Each Update starts from nothing, so results do
 * not build up over calls.
 */
#include "core/debug/FunctionProfiler.h"

#include <algorithm>
#include <map>

namespace vsl::core {

void FunctionProfiler::Update(const std::vector<InstructionStats>& rows, const std::vector<AmigaSegment>& segments,
                              const FunctionSymbolTable& symbols)
{
    Clear();
    std::map<const SegmentSymbol*, size_t> index;
    for (const InstructionStats& row : rows) {
        const SegmentSymbol* symbol = symbols.ResolveIn(row.pc, segments);
        if (symbol == nullptr) {
            m_unresolved += row.totalCycles;
            continue;
        }
        // The map holds positions in m_rows, not pointers, because push_back may move the rows;
        // the positions hold only until the sort below.
        const auto [at, added] = index.emplace(symbol, m_rows.size());
        if (added)
            m_rows.push_back(
                {symbol->name, symbol->value, 0, 0, 0.0f, segments.front().start + symbol->value, symbol->linkAddress});
        m_rows[at->second].totalCycles += row.totalCycles;
        m_rows[at->second].count += row.count;
        m_resolved += row.totalCycles;
    }
    // Shares need the final totals, hence a second pass; widening first keeps the sum of two
    // 32-bit counts from wrapping.
    const uint64_t all = uint64_t(m_resolved) + m_unresolved;
    for (FunctionStats& function : m_rows)
        function.pctFrame = all == 0 ? 0.0f : static_cast<float>(double(function.totalCycles) / double(all));
    std::sort(m_rows.begin(), m_rows.end(),
              [](const FunctionStats& a, const FunctionStats& b) { return a.totalCycles > b.totalCycles; });
}

void FunctionProfiler::Clear()
{
    m_rows.clear();
    m_resolved = 0;
    m_unresolved = 0;
}

}  // namespace vsl::core
