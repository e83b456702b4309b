#pragma once
// One emulated frame along beam time, for the frame scrubber and the windows that profile a frame:
// the CPU trace as spans with per-line instruction, cycle, stall and taken-branch counts; the bus
// slots counted per line by kind; the idle spans the program marked; the Copper's executed
// instructions; the blits; and the flat function bands (runs of traced instructions inside one
// function). Every position is an L-Ref (line x 228 + colour clock, counted from the frame's top
// left); LRef and the line and clock of an L-Ref are the only place that arithmetic is done.
//
// Owned by the frame harvest, filled once per emulated frame and read by any face; UI thread only.

#include "core/debug/BlitProfiler.h"
#include "core/debug/TraceCallBands.h"
#include "emulator/AmigaEmulator.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vsl::core {

class FrameActivity {
public:
    static constexpr uint32_t kClocksPerLine = 228;
    static constexpr uint32_t kFrameLRefs = 71364;  // 313 lines of a PAL frame
    static constexpr int kLines = 320;              // per-line tables; later lines are left out
    static constexpr int kSlotKinds = 10;           // DMA slot kinds 0 free .. 9 conflict

    static constexpr uint32_t LRef(uint32_t line, uint32_t clock) { return line * kClocksPerLine + clock; }
    static constexpr uint32_t LineOf(uint32_t lref) { return lref / kClocksPerLine; }
    static constexpr uint32_t ClockOf(uint32_t lref) { return lref % kClocksPerLine; }

    struct CpuSpan {
        uint32_t start = 0, end = 0;  // end exclusive
        uint32_t pc = 0, a7 = 0;
        int32_t index = 0;      // into the trace it came from
        int32_t expected = -1;  // textbook CPU cycles without bus waits; -1 unknown (and for the last)
    };
    struct IdleSpan {
        uint32_t start = 0, end = 0;  // end exclusive
        // Cut at the frame's edge: the idle began in the frame before, or goes on into the next.
        bool clampedStart = false, clampedEnd = false;
    };
    struct Totals {
        int blits = 0, copperBlits = 0;
        uint64_t blitClocks = 0;
        int copperEvents = 0;
        bool idleMarkersSeen = false;
        uint64_t idleClocks = 0;
        int instructions = 0;
        uint64_t cpuCycles = 0;
    };
    using FunctionAt = std::function<std::optional<std::pair<uint32_t, std::string>>(uint32_t pc)>;

    // The trace in execution order: one span a record, running to the next record's start (two clocks
    // when the next starts no later, and for the last). Lines from kLines on get spans but no counts.
    void SetCpuTrace(const AmigaEmulator::CpuTraceEntry* entries, int count);
    void SetDmaSlots(const std::vector<AmigaEmulator::DmaSlotRecord>& slots, int slotsPerLine, int lines);
    // The same from the slots' channels alone (AmigaEmulator::GetDmaSlotChannels).
    void SetDmaSlotChannels(const std::vector<uint8_t>& channels, int slotsPerLine, int lines);
    // An idle start opens a span up to the next stop (or `end`: the frame's end, or where the records
    // of a frame that has run only so far end); a stop with none open closes a span that began with
    // the frame.
    void SetIdleEvents(const std::vector<AmigaEmulator::IdleEvent>& events, uint32_t end = kFrameLRefs);
    void SetCopperEvents(std::vector<AmigaEmulator::CopperExecEvent> events) { m_copper = std::move(events); }
    void SetBlits(const std::vector<BlitRecord>& blits) { m_blits = blits; }
    // The blits of the last frame that ran whole, which the picture shows: the same as Blits() unless
    // the records are of the frame a stop stands in.
    void SetWholeFrameBlits(const std::vector<BlitRecord>& blits) { m_wholeFrameBlits = blits; }
    const std::vector<BlitRecord>& WholeFrameBlits() const { return m_wholeFrameBlits; }
    // The blit a pin names by its start: one of Blits(), else one of the last whole frame's (a blit
    // the picture shows stays pinned at a stop before it); null when neither has it. `index`: its
    // place in the list it was found in.
    const BlitRecord* FindBlit(uint32_t id, int* index = nullptr) const;
    // Where a break stopped the machine inside the frame (inside false: the frame ran whole); the part
    // of the frame after the stop has not run. `running`: the records are that frame's from its start
    // to the stop; false with a stop inside, they are still the last whole frame's (a core that keeps
    // no records of the frame in progress).
    void SetStop(bool inside, uint32_t lref, bool running = false)
    {
        m_stoppedInside = inside;
        m_stopLRef = inside ? lref : 0;
        m_runningFrame = inside && running;
    }
    bool StoppedInside() const { return m_stoppedInside; }
    uint32_t StopLRef() const { return m_stopLRef; }
    bool ShowsRunningFrame() const { return m_runningFrame; }
    // What names a PC for the flat bands (empty: no bands); the bands are built again from the spans.
    void SetFunctionResolver(FunctionAt resolver);
    // Drops the frame, the "seen" flags too (a new machine).
    void Clear();

    const std::vector<CpuSpan>& CpuSpans() const { return m_spans; }
    // The span holding the L-Ref; null when none does.
    const CpuSpan* FindCpuSpan(uint32_t lref) const;
    const std::vector<IdleSpan>& IdleSpans() const { return m_idle; }
    const std::vector<AmigaEmulator::CopperExecEvent>& CopperEvents() const { return m_copper; }
    const std::vector<BlitRecord>& Blits() const { return m_blits; }
    // Runs of consecutive traced instructions inside one function, depth 0, in time order; an
    // instruction outside every function splits a band.
    const std::vector<CallFrame>& FlatBands() const { return m_flat; }
    Totals GetTotals() const;
    // Counts the traces set (and the function resolvers): what is built from the spans is stale when
    // it differs from the count it was built at.
    uint64_t TraceGeneration() const { return m_traceGeneration; }

    bool HasTrace() const { return !m_spans.empty(); }
    bool HadTrace() const { return m_hadTrace; }
    bool HasDma() const { return m_hasDma; }
    bool HadDma() const { return m_hadDma; }
    bool IdleMarkersSeen() const { return m_idleSeen; }
    // Per line: instructions starting there, CPU cycles they took, cycles lost to the bus (measured
    // over the textbook time), instructions not followed by their fall-through address.
    const std::array<uint16_t, kLines>& LineInstructions() const { return m_lineInstructions; }
    const std::array<uint32_t, kLines>& LineCpuCycles() const { return m_lineCycles; }
    const std::array<uint32_t, kLines>& LineStallCycles() const { return m_lineStalls; }
    const std::array<uint16_t, kLines>& LineTakenBranches() const { return m_lineBranches; }
    // Per line: slots of each kind 0-9, then the busy ones (kind above 0).
    const std::array<std::array<uint16_t, kSlotKinds + 1>, kLines>& LineDma() const { return m_lineDma; }
    int DmaSlotsPerLine() const { return m_slotsPerLine; }
    int DmaLines() const { return m_dmaLines; }
    // The kind (0-9) of one bus slot of the record; 0 outside it.
    uint8_t SlotKind(int line, int slot) const
    {
        if (line < 0 || slot < 0 || line >= m_dmaLines || slot >= m_slotsPerLine) return 0;
        return m_slotKinds[static_cast<size_t>(line * m_slotsPerLine + slot)];
    }

private:
    void BuildFlatBands();

    std::vector<CpuSpan> m_spans;
    std::vector<IdleSpan> m_idle;
    std::vector<AmigaEmulator::CopperExecEvent> m_copper;
    std::vector<BlitRecord> m_blits;
    std::vector<BlitRecord> m_wholeFrameBlits;
    std::vector<CallFrame> m_flat;
    FunctionAt m_functionAt;
    std::array<uint16_t, kLines> m_lineInstructions{};
    std::array<uint32_t, kLines> m_lineCycles{};
    std::array<uint32_t, kLines> m_lineStalls{};
    std::array<uint16_t, kLines> m_lineBranches{};
    std::array<std::array<uint16_t, kSlotKinds + 1>, kLines> m_lineDma{};
    int m_slotsPerLine = 0, m_dmaLines = 0;
    std::vector<uint8_t> m_slotKinds;  // the record's grid, row by line
    bool m_hasDma = false, m_hadDma = false, m_hadTrace = false, m_idleSeen = false;
    bool m_stoppedInside = false, m_runningFrame = false;
    uint32_t m_stopLRef = 0;
    uint64_t m_traceGeneration = 0;
};

}  // namespace vsl::core
