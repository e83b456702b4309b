#pragma once
// A frame's profile rolled up per function: each instruction row whose address lies in the program's
// code segment and falls inside a function symbol adds its cycles and count to that function; every
// other row (ROM, libraries, gaps between symbols) counts as unresolved. Rows are kept most expensive
// first, each with its share of all profiled cycles.
//
// Threading: UI thread only; no lock.

#include "core/debug/Anchor.h"
#include "core/debug/CpuProfiler.h"
#include "core/debug/FunctionSymbolTable.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vsl::core {

struct FunctionStats {
    std::string name;
    uint32_t address = 0;  // the symbol's offset from the code segment's start
    uint32_t totalCycles = 0;
    uint32_t count = 0;
    float pctFrame = 0.0f;                  // 0 to 1 of resolved and unresolved cycles together
    uint32_t runtimeAddress = 0;            // where the function starts in the running machine
    std::optional<uint32_t> linkAddress{};  // its start as the ELF symbol gives it, when it came from one
};

class FunctionProfiler {
public:
    // Only the first segment (the program's code) is looked at.
    void Update(const std::vector<InstructionStats>& rows, const std::vector<AmigaSegment>& segments,
                const FunctionSymbolTable& symbols);
    void Clear();

    const std::vector<FunctionStats>& Rows() const { return m_rows; }
    uint32_t ResolvedCycles() const { return m_resolved; }
    uint32_t UnresolvedCycles() const { return m_unresolved; }

private:
    std::vector<FunctionStats> m_rows;
    uint32_t m_resolved = 0;
    uint32_t m_unresolved = 0;
};

}  // namespace vsl::core
