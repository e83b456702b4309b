#include "core/debug/FrameActivity.h"

#include "core/debug/M68000CycleEstimate.h"

#include <algorithm>
#include <initializer_list>

namespace vsl::core {

namespace {

uint16_t SaturatingInc(uint16_t value)
{
    return value == 0xFFFF ? value : static_cast<uint16_t>(value + 1);
}

}  // namespace

void FrameActivity::SetCpuTrace(const AmigaEmulator::CpuTraceEntry* entries, int count)
{
    ++m_traceGeneration;
    m_spans.clear();
    m_lineInstructions.fill(0);
    m_lineCycles.fill(0);
    m_lineStalls.fill(0);
    m_lineBranches.fill(0);
    if (entries == nullptr || count <= 0) {
        m_flat.clear();
        return;
    }
    m_hadTrace = true;
    m_spans.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const AmigaEmulator::CpuTraceEntry& e = entries[i];
        const uint32_t start = LRef(e.line, e.clock);
        const bool hasNext = i + 1 < count;
        const uint32_t nextStart = hasNext ? LRef(entries[i + 1].line, entries[i + 1].clock) : 0;
        const uint32_t end = hasNext && nextStart > start ? nextStart : start + 2;
        m_spans.push_back({start, end, e.pc, e.a[7], i});
        if (e.line >= kLines) continue;
        m_lineInstructions[e.line] = SaturatingInc(m_lineInstructions[e.line]);
        if (!hasNext) continue;
        // A colour clock is two CPU cycles.
        const uint32_t measured = (nextStart > start ? nextStart - start : 0) * 2;
        m_lineCycles[e.line] += measured;
        const bool taken = e.length != 0 && entries[i + 1].pc != e.pc + e.length;
        if (taken) m_lineBranches[e.line] = SaturatingInc(m_lineBranches[e.line]);
        std::array<uint16_t, 5> words{};
        for (size_t w = 0; w < words.size(); ++w)
            words[w] = static_cast<uint16_t>(e.bytes[2 * w] << 8 | e.bytes[2 * w + 1]);
        const int wordCount = std::clamp(e.length / 2, 1, 5);
        const int expected = EstimateM68000Cycles(words.data(), wordCount, taken, e.d.data());
        m_spans.back().expected = expected;
        if (expected > 0 && measured > static_cast<uint32_t>(expected))
            m_lineStalls[e.line] += measured - static_cast<uint32_t>(expected);
    }
    BuildFlatBands();
}

void FrameActivity::SetDmaSlots(const std::vector<AmigaEmulator::DmaSlotRecord>& slots, int slotsPerLine, int lines)
{
    std::vector<uint8_t> channels(slots.size());
    for (size_t i = 0; i < slots.size(); ++i) channels[i] = static_cast<uint8_t>(std::min<int>(slots[i].channel, 255));
    SetDmaSlotChannels(channels, slotsPerLine, lines);
}

void FrameActivity::SetDmaSlotChannels(const std::vector<uint8_t>& channels, int slotsPerLine, int lines)
{
    for (auto& line : m_lineDma) line.fill(0);
    m_hasDma = false;
    m_slotsPerLine = m_dmaLines = 0;
    m_slotKinds.clear();
    if (slotsPerLine <= 0 || lines <= 0 || channels.size() < static_cast<size_t>(slotsPerLine) * size_t(lines)) return;
    m_slotsPerLine = slotsPerLine;
    m_dmaLines = lines;
    m_slotKinds.resize(static_cast<size_t>(slotsPerLine) * size_t(lines));
    // One pass, without a branch a slot: the kinds, each line's count of each, and its used slots.
    const uint8_t* from = channels.data();
    uint8_t* kinds = m_slotKinds.data();
    for (int line = 0; line < lines; ++line) {
        const size_t at = static_cast<size_t>(line) * static_cast<size_t>(slotsPerLine);
        std::array<uint32_t, kSlotKinds> counts{};
        for (int slot = 0; slot < slotsPerLine; ++slot) {
            const uint8_t kind = std::min<uint8_t>(from[at + size_t(slot)], kSlotKinds - 1);
            kinds[at + size_t(slot)] = kind;
            ++counts[kind];
        }
        if (line >= kLines) continue;
        auto& kept = m_lineDma[static_cast<size_t>(line)];
        for (size_t kind = 0; kind < counts.size(); ++kind) kept[kind] = static_cast<uint16_t>(counts[kind]);
        kept[kSlotKinds] = static_cast<uint16_t>(uint32_t(slotsPerLine) - counts[0]);
    }
    m_hasDma = m_hadDma = true;
}

void FrameActivity::SetIdleEvents(const std::vector<AmigaEmulator::IdleEvent>& events, uint32_t end)
{
    end = std::min(end, kFrameLRefs);
    m_idle.clear();
    if (!events.empty()) m_idleSeen = true;
    // The core reports the markers as the program emitted them; the spans are read in beam order,
    // markers at the same position keeping the order they came in.
    struct Marker {
        uint32_t at = 0;
        bool start = false;
    };
    std::vector<Marker> markers;
    markers.reserve(events.size());
    for (const AmigaEmulator::IdleEvent& event : events)
        markers.push_back({std::min(LRef(event.line, event.clock), end), event.start});
    std::stable_sort(markers.begin(), markers.end(), [](const Marker& a, const Marker& b) { return a.at < b.at; });
    bool open = false;
    uint32_t from = 0;
    for (const Marker& event : markers) {
        const uint32_t at = event.at;
        if (event.start) {
            if (!open) from = at;
            open = true;
        } else {
            const bool clamped = !open;
            if (clamped) from = 0;
            if (at > from) m_idle.push_back({from, at, clamped, false});
            open = false;
        }
    }
    if (open && from < end) m_idle.push_back({from, end, false, true});
}

void FrameActivity::SetFunctionResolver(FunctionAt resolver)
{
    m_functionAt = std::move(resolver);
    ++m_traceGeneration;
    BuildFlatBands();
}

void FrameActivity::BuildFlatBands()
{
    m_flat.clear();
    if (!m_functionAt) return;
    bool inBand = false;
    for (const CpuSpan& span : m_spans) {
        const std::optional<std::pair<uint32_t, std::string>> function = m_functionAt(span.pc);
        if (!function) {
            inBand = false;
            continue;
        }
        if (inBand && m_flat.back().name == function->second) {
            m_flat.back().endLRef = std::max(m_flat.back().endLRef, span.end);
        } else {
            m_flat.push_back({span.start, span.end, 0, function->first, function->second});
        }
        inBand = true;
    }
}

const FrameActivity::CpuSpan* FrameActivity::FindCpuSpan(uint32_t lref) const
{
    auto it = std::upper_bound(m_spans.begin(), m_spans.end(), lref,
                               [](uint32_t value, const CpuSpan& span) { return value < span.start; });
    if (it == m_spans.begin()) return nullptr;
    --it;
    return lref < it->end ? &*it : nullptr;
}

FrameActivity::Totals FrameActivity::GetTotals() const
{
    Totals totals;
    totals.blits = static_cast<int>(m_blits.size());
    for (const BlitRecord& blit : m_blits) {
        if (blit.event.byCopper) ++totals.copperBlits;
        totals.blitClocks += blit.cycles;
    }
    totals.copperEvents = static_cast<int>(m_copper.size());
    totals.idleMarkersSeen = m_idleSeen;
    for (const IdleSpan& span : m_idle) totals.idleClocks += span.end - span.start;
    totals.instructions = static_cast<int>(m_spans.size());
    for (uint32_t cycles : m_lineCycles) totals.cpuCycles += cycles;
    return totals;
}

const BlitRecord* FrameActivity::FindBlit(uint32_t id, int* index) const
{
    for (const std::vector<BlitRecord>* list : {&m_blits, &m_wholeFrameBlits}) {
        for (size_t i = 0; i < list->size(); ++i) {
            if ((*list)[i].id != id) continue;
            if (index != nullptr) *index = static_cast<int>(i);
            return &(*list)[i];
        }
    }
    return nullptr;
}

void FrameActivity::Clear()
{
    FunctionAt resolver = std::move(m_functionAt);
    const uint64_t generation = m_traceGeneration + 1;
    *this = FrameActivity{};
    m_functionAt = std::move(resolver);
    m_traceGeneration = generation;
}

}  // namespace vsl::core
