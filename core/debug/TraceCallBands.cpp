/*
 * Turns a linear instruction trace into nested call bands by replaying its calls and returns on a
 * stack of open bands. Build moves a band to m_bands when it closes, so inner bands precede the
 * ones around them; At filters that list by position and sorts the result by depth.
 */
#include "core/debug/TraceCallBands.h"

#include "core/debug/M68kFlow.h"

#include <algorithm>

namespace vsl::core {

void TraceCallBands::Build(const AmigaEmulator::CpuTraceEntry* entries, int count,
                           const std::function<std::string(uint32_t)>& nameOf)
{
    m_bands.clear();
    if (entries == nullptr || count < 1) return;
    auto open = [&](int index, uint32_t depth) {
        CallFrame band;
        band.startLRef = LRefOf(entries[index]);
        band.endLRef = band.startLRef;
        band.depth = depth;
        band.address = entries[index].pc;
        if (nameOf) band.name = nameOf(band.address);
        return band;
    };
    std::vector<CallFrame> stack{open(0, 0)};
    for (int i = 0; i < count; ++i) {
        const AmigaEmulator::CpuTraceEntry& entry = entries[i];
        const uint16_t op = static_cast<uint16_t>(entry.bytes[0] << 8 | entry.bytes[1]);
        const M68kFlow flow = entry.length >= 2 ? ClassifyM68kFlow(op) : M68kFlow::Plain;
        // RTE ends an interrupt handler, whose entry pushed no band; popping here would close the
        // interrupted code's band instead.
        const bool isRte = op == 0x4E73;
        // A call or return in the last entry has no next entry to open a band at; the loop after
        // this one closes what is still open.
        if (i + 1 >= count) break;
        if (flow == M68kFlow::Call) {
            // The size is taken before the push: with only the outermost band open it is 1, the
            // callee's depth.
            stack.push_back(open(i + 1, static_cast<uint32_t>(stack.size())));
        } else if (flow == M68kFlow::Return && !isRte) {
            CallFrame band = stack.back();
            stack.pop_back();
            band.endLRef = LRefOf(entry);
            m_bands.push_back(band);
            // Keeps the stack from running empty, which stack.back() above relies on.
            if (stack.empty()) stack.push_back(open(i + 1, 0));
        }
    }
    const uint32_t last = LRefOf(entries[count - 1]);
    while (!stack.empty()) {
        stack.back().endLRef = last;
        m_bands.push_back(stack.back());
        stack.pop_back();
    }
}

std::vector<CallFrame> TraceCallBands::At(uint32_t lref) const
{
    std::vector<CallFrame> frames;
    for (const CallFrame& band : m_bands) {
        if (band.startLRef <= lref && lref <= band.endLRef) frames.push_back(band);
    }
    std::stable_sort(frames.begin(), frames.end(),
                     [](const CallFrame& a, const CallFrame& b) { return a.depth < b.depth; });
    return frames;
}

}  // namespace vsl::core
