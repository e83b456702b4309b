/*
 * Holds a copy of a CPU trace and derives three results from it on demand: instruction rows, a
 * per-function roll-up and call bands. Setters only mark results as stale; the getter for a result
 * rebuilds it when its flag is set, then returns a reference to the stored object. The roll-up is
 * built from the instruction rows, so its getter refreshes those first, while the bands come
 * straight from the trace. Snapshot goes through these same getters to fill one answer for a
 * query, and so may trigger the rebuilds itself.
 */
#include "core/debug/ProfileService.h"

namespace vsl::core {

void ProfileService::SetTrace(const AmigaEmulator::CpuTraceEntry* entries, int count)
{
    if (entries == nullptr || count < 1)
        m_trace.clear();
    else
        m_trace.assign(entries, entries + count);
    m_profilerDirty = true;
    m_rollupDirty = true;
    m_bandsDirty = true;
}

void ProfileService::Clear()
{
    // Symbols, segments, the manual base and the disassembler are kept, so the next trace is
    // resolved with them.
    m_trace.clear();
    m_profilerDirty = false;
    m_profiler.Clear();
    m_functions.Clear();
    m_bands.Clear();
    m_rollupDirty = true;
    m_bandsDirty = false;
}

void ProfileService::SetSymbols(FunctionSymbolTable symbols, std::vector<AmigaSegment> segments)
{
    m_symbols = std::move(symbols);
    m_segments = std::move(segments);
    // The instruction rows stay valid here, because they are computed from the trace alone; only
    // results that carry function names go stale.
    m_rollupDirty = true;
    m_bandsDirty = true;
}

void ProfileService::SetManualBase(bool enabled, uint32_t base)
{
    // Setting the same base again keeps the finished roll-up, so a caller may repeat the call
    // without forcing a rebuild.
    if (enabled == m_manualBase && base == m_manualBaseAddress) return;
    m_manualBase = enabled;
    m_manualBaseAddress = base;
    // The bands are not marked, since FunctionAt resolves against the loaded segments and ignores
    // the manual base.
    m_rollupDirty = true;
}

uint32_t ProfileService::ProgramBase() const
{
    if (m_manualBase) return m_manualBaseAddress;
    return m_segments.empty() ? 0 : m_segments.front().start;
}

std::vector<AmigaSegment> ProfileService::RollupSegments() const
{
    if (!m_manualBase) return m_segments;
    if (m_manualBaseAddress == 0) return {};
    // One segment stands in for the whole program: a base of 0x20000 covers addresses up to, but
    // not including, 0x420000.
    return {AmigaSegment{m_manualBaseAddress, kManualBaseSpan}};
}

std::optional<std::pair<uint32_t, std::string>> ProfileService::FunctionAt(uint32_t address) const
{
    const SegmentSymbol* symbol = m_symbols.ResolveIn(address, m_segments);
    if (symbol == nullptr) return std::nullopt;
    // Symbol values are offsets from the first segment's start: with a start of 0x20000 and a
    // value of 0x120 the function begins at 0x20120.
    return std::make_pair(m_segments.front().start + symbol->value, symbol->name);
}

std::optional<std::string> ProfileService::FunctionStartingAt(uint32_t address) const
{
    const std::optional<std::pair<uint32_t, std::string>> function = FunctionAt(address);
    // An address inside a function also resolves, so the start must match exactly to tell an entry
    // point from a body address.
    if (!function || function->first != address) return std::nullopt;
    return function->second;
}

const CpuProfiler& ProfileService::Profiler()
{
    if (m_profilerDirty) {
        m_profiler.Update(m_trace.data(), static_cast<int>(m_trace.size()));
        m_profilerDirty = false;
    }
    return m_profiler;
}

const FunctionProfiler& ProfileService::FunctionRollup()
{
    // Must come before the roll-up is built: after SetTrace both flags are set, and the roll-up
    // would otherwise sum the previous trace's rows.
    const CpuProfiler& profiler = Profiler();
    if (m_rollupDirty) {
        if (m_symbols.Empty())
            m_functions.Clear();
        else
            m_functions.Update(profiler.Rows(), RollupSegments(), m_symbols);
        m_rollupDirty = false;
    }
    return m_functions;
}

const TraceCallBands& ProfileService::CallBands()
{
    if (m_bandsDirty) {
        // The lookup runs during Build with the current symbols and segments, which is why
        // SetSymbols marks the bands as stale. An address outside the known functions gets an
        // empty name.
        m_bands.Build(m_trace.data(), static_cast<int>(m_trace.size()), [this](uint32_t address) {
            const auto function = FunctionAt(address);
            return function ? function->second : std::string();
        });
        m_bandsDirty = false;
    }
    return m_bands;
}

uint32_t ProfileService::CycleSplit(uint32_t& resolved, uint32_t& unresolved)
{
    const FunctionProfiler& rollup = FunctionRollup();
    resolved = rollup.ResolvedCycles();
    unresolved = rollup.UnresolvedCycles();
    return unresolved;
}

std::vector<InstructionStats> ProfileService::Instructions(int limit, uint32_t pcLo, uint32_t pcHi, uint64_t* total,
                                                           uint64_t* droppedCycles)
{
    std::vector<InstructionStats> rows = Profiler().Select(limit, pcLo, pcHi, total, droppedCycles);
    // Name each PC the way the functions view names its function: also as the ELF file numbers it.
    for (InstructionStats& row : rows) {
        // The subtraction is unsigned, so one comparison checks both ends: with a start of
        // 0x20000, a PC of 0x1FFFE wraps to 0xFFFFFFFE and is skipped like one past the end.
        if (m_segments.empty() || row.pc - m_segments.front().start >= m_segments.front().size) continue;
        const uint32_t offset = row.pc - m_segments.front().start;
        const SegmentSymbol* symbol = m_symbols.ResolvePc(offset);
        // Moves the PC by its distance into the function: symbol value 0x120, link address 0x1120
        // and offset 0x124 give 0x1124.
        if (symbol != nullptr && symbol->linkAddress) row.linkPc = *symbol->linkAddress + (offset - symbol->value);
    }
    // Done after Select, so only the rows that are returned cost a disassembly.
    if (m_disassemble) {
        for (InstructionStats& row : rows) {
            row.text = m_disassemble(row.pc);
            if (row.text.empty()) row.text = "???";
        }
    }
    return rows;
}

std::vector<FunctionStats> ProfileService::Functions(int limit, uint64_t* total, uint64_t* droppedCycles)
{
    // A copy, because the trimming below changes the list while the cached roll-up has to stay
    // complete for later calls.
    std::vector<FunctionStats> rows = FunctionRollup().Rows();
    KeepMostExpensive(rows, limit, total, droppedCycles);
    return rows;
}

ProfileSnapshot ProfileService::Snapshot(const ProfileQuery& query, uint32_t playheadLRef, const LiveUnwind& liveUnwind)
{
    ProfileSnapshot snapshot;
    snapshot.available = HasData();
    snapshot.haveSymbols = HaveSymbols();
    snapshot.totalCycles = TotalCycles();
    // Runs for every view, so even an instruction query brings the roll-up up to date.
    CycleSplit(snapshot.resolvedCycles, snapshot.unresolvedCycles);
    snapshot.playheadLRef = playheadLRef;
    switch (query.view) {
    case ProfileView::Functions:
        snapshot.functions = Functions(query.limit, &snapshot.totalRows, &snapshot.droppedCycles);
        snapshot.droppedRows = snapshot.totalRows - snapshot.functions.size();
        break;
    case ProfileView::Instructions:
        snapshot.instructions =
            Instructions(query.limit, query.pcLo, query.pcHi, &snapshot.totalRows, &snapshot.droppedCycles);
        snapshot.droppedRows = snapshot.totalRows - snapshot.instructions.size();
        break;
    case ProfileView::Flat:
    case ProfileView::Flame: {
        const std::vector<CallFrame>& bands = CallBands().Bands();
        for (const CallFrame& band : bands) {
            // The flat view keeps the leaves: bands with no deeper band inside them.
            if (query.view == ProfileView::Flat) {
                // A band stops being a leaf only when a deeper one lies wholly within it: depth 1
                // over 100-200 is dropped if depth 2 covers 120-150, but kept if depth 2 covers
                // 150-250.
                bool leaf = true;
                for (const CallFrame& other : bands) {
                    if (other.depth > band.depth && other.startLRef >= band.startLRef &&
                        other.endLRef <= band.endLRef) {
                        leaf = false;
                        break;
                    }
                }
                if (!leaf) continue;
            }
            snapshot.frames.push_back(band);
            // A flame band is a stretch of nesting, not one function's entry: it carries no address.
            if (query.view == ProfileView::Flame) snapshot.frames.back().address = 0;
        }
        // The limit counts frames that passed the leaf test and keeps the first ones in band
        // order, not the most expensive.
        if (query.limit > 0 && static_cast<size_t>(query.limit) < snapshot.frames.size())
            snapshot.frames.resize(static_cast<size_t>(query.limit));
        break;
    }
    case ProfileView::CallStack: {
        UnwindResult result;
        std::string region;
        if (liveUnwind && liveUnwind(result, region)) {
            snapshot.liveAvailable = true;
            // The stop is described while the result is still whole; the next line moves its
            // frames away.
            snapshot.liveStop = DescribeUnwindStop(result, region);
            snapshot.liveStack = std::move(result.frames);
            if (query.limit > 0 && static_cast<size_t>(query.limit) < snapshot.liveStack.size())
                snapshot.liveStack.resize(static_cast<size_t>(query.limit));
        }
        snapshot.callStack = CallBands().At(playheadLRef);
        break;
    }
    }
    return snapshot;
}

}  // namespace vsl::core
