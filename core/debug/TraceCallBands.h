#pragma once
// The calls of one traced frame as bands over time: every JSR or BSR opens a band at the callee's
// first instruction, one level deeper, and the matching RTS or RTR closes it. Code running when the
// frame began is the outermost level; a return out of it starts a new outermost band. Interrupts
// are not calls: their code counts to the band they interrupted.
//
// Threading: UI thread only; no lock.

#include "emulator/AmigaEmulator.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vsl::core {

struct CallFrame {
    uint32_t startLRef = 0;
    uint32_t endLRef = 0;  // inclusive
    uint32_t depth = 0;
    uint32_t address = 0;  // the first traced instruction of the band
    std::string name;
};

class TraceCallBands {
public:
    // nameOf: the function's name for the band's first address (may be empty, or give "").
    void Build(const AmigaEmulator::CpuTraceEntry* entries, int count,
               const std::function<std::string(uint32_t)>& nameOf);
    void Clear() { m_bands.clear(); }
    // Every band, in the order they closed.
    const std::vector<CallFrame>& Bands() const { return m_bands; }
    // The bands covering a beam position, outermost first: the traced call stack at that moment.
    std::vector<CallFrame> At(uint32_t lref) const;

    static uint32_t LRefOf(const AmigaEmulator::CpuTraceEntry& entry) { return entry.line * 228u + entry.clock; }

private:
    std::vector<CallFrame> m_bands;
};

}  // namespace vsl::core
