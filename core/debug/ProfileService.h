#pragma once
// The debugger's profile of the last traced frame, shared by the Profile window, the Disassembly
// window's trace mode, the Call Stack window and the tools: it keeps a copy of the frame's CPU trace
// and works out lazily, at most once per new trace, the per-instruction rows, the per-function
// roll-up (when function symbols are known) and the call bands. Every face asks the same methods, so
// a window and a tool can never disagree about the same frame.
//
// Threading: UI thread only; no lock.

#include "core/debug/Anchor.h"
#include "core/debug/CpuProfiler.h"
#include "core/debug/FunctionProfiler.h"
#include "core/debug/FunctionSymbolTable.h"
#include "core/debug/ProfileSnapshot.h"
#include "core/debug/TraceCallBands.h"
#include "emulator/AmigaEmulator.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vsl::core {

class ProfileService {
public:
    // The disassembly of one address without live values; empty when it cannot be decoded.
    using Disassembler = std::function<std::string(uint32_t address)>;
    // A live unwind of the halted machine; false when the machine is not halted.
    using LiveUnwind = std::function<bool(UnwindResult& result, std::string& stopRegion)>;

    // Copies the frame's trace; nothing is worked out until someone asks.
    void SetTrace(const AmigaEmulator::CpuTraceEntry* entries, int count);
    void Clear();
    const std::vector<AmigaEmulator::CpuTraceEntry>& Trace() const { return m_trace; }
    void SetDisassembler(Disassembler disassembler) { m_disassemble = std::move(disassembler); }
    // The program's function symbols and its loaded segments (the first is its code).
    void SetSymbols(FunctionSymbolTable symbols, std::vector<AmigaSegment> segments);
    bool HaveSymbols() const { return !m_symbols.Empty(); }
    const FunctionSymbolTable& Symbols() const { return m_symbols; }
    const std::vector<AmigaSegment>& Segments() const { return m_segments; }
    // "Manual base": the roll-up takes the program as starting at `base` (4 MiB long) instead of at
    // its first segment, for a program that took the machine over; a base of 0 places it nowhere.
    void SetManualBase(bool enabled, uint32_t base);
    bool ManualBaseEnabled() const { return m_manualBase; }
    // Where the program's functions are counted from: the manual base, else the first segment's
    // start, else 0.
    uint32_t ProgramBase() const;
    // The segments the roll-up uses (the manual base's one, or the program's).
    std::vector<AmigaSegment> RollupSegments() const;
    // The name of the function holding an address (empty without one) and its start address.
    std::optional<std::pair<uint32_t, std::string>> FunctionAt(uint32_t address) const;
    // The name of the function that starts at an address; none inside or outside one.
    std::optional<std::string> FunctionStartingAt(uint32_t address) const;

    const CpuProfiler& Profiler();
    bool HasData() { return !Profiler().Rows().empty(); }
    uint32_t TotalCycles() { return Profiler().TotalCycles(); }
    // Fills both totals; answers the unresolved one.
    uint32_t CycleSplit(uint32_t& resolved, uint32_t& unresolved);
    // Most expensive first, with fresh disassembly; see CpuProfiler::Select for the arguments.
    std::vector<InstructionStats> Instructions(int limit, uint32_t pcLo, uint32_t pcHi, uint64_t* total,
                                               uint64_t* droppedCycles);
    std::vector<FunctionStats> Functions(int limit, uint64_t* total, uint64_t* droppedCycles);
    const FunctionProfiler& FunctionRollup();
    const TraceCallBands& CallBands();

    static constexpr uint32_t kManualBaseSpan = 0x400000;

    ProfileSnapshot Snapshot(const ProfileQuery& query, uint32_t playheadLRef, const LiveUnwind& liveUnwind);

private:
    std::vector<AmigaEmulator::CpuTraceEntry> m_trace;
    bool m_profilerDirty = false;
    bool m_rollupDirty = true;
    bool m_bandsDirty = true;
    CpuProfiler m_profiler;
    FunctionProfiler m_functions;
    TraceCallBands m_bands;
    FunctionSymbolTable m_symbols;
    std::vector<AmigaSegment> m_segments;
    bool m_manualBase = false;
    uint32_t m_manualBaseAddress = 0;
    Disassembler m_disassemble;
};

}  // namespace vsl::core
