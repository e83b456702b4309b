#include "core/debug/DisassemblyCache.h"

#include <algorithm>
#include <map>
#include <utility>

namespace vsl::core {

DisassemblyCache::DisassemblyCache(Disassembler::Source source) : m_disassembler(std::move(source))
{}

DisassemblyCache::Instruction DisassemblyCache::MakeInstruction(uint32_t address, Disassembler::Line& line) const
{
    Instruction entry;
    entry.address = address;
    entry.nextAddress = line.next;
    entry.text = std::move(line.text);
    entry.bytes = std::move(line.bytes);
    while (!entry.bytes.empty() && entry.bytes.back() == ' ') entry.bytes.pop_back();
    entry.sectionEnd = Disassembler::IsSectionEnd(entry.text);
    return entry;
}

bool DisassemblyCache::DecodeAlignsTo(uint32_t from, uint32_t to, int maxSteps) const
{
    for (int step = 0; step < maxSteps && from < to; ++step) {
        Disassembler::Line line;
        if (!m_disassembler.DisassembleOne(from, line) || line.next <= from) return false;
        from = line.next;
    }
    return from == to;
}

int32_t DisassemblyCache::IndexOf(uint32_t address) const
{
    for (size_t i = 0; i < m_cache.size(); ++i)
        if (m_cache[i].address == address) return int32_t(i);
    return -1;
}

void DisassemblyCache::Clear()
{
    m_cache.clear();
    m_anchorIndex = -1;
    m_maxLane = -1;
}

void DisassemblyCache::RebuildDisasmCache(uint32_t target)
{
    Clear();
    uint32_t start = target;
    for (uint32_t d = kLookBack;; d -= 2) {
        const uint32_t candidate = d <= target ? target - d : 0;
        if (DecodeAlignsTo(candidate, target, kAlignSteps)) {
            start = candidate;
            break;
        }
        if (d == 0) break;
    }
    auto decodeFrom = [this, target](uint32_t address) {
        for (int decodes = 0; decodes < kMaxDecodes && int(m_cache.size()) < kMaxEntries; ++decodes) {
            Disassembler::Line line;
            if (!m_disassembler.DisassembleOne(address, line) || line.next <= address) break;
            const uint32_t next = line.next;
            m_cache.push_back(MakeInstruction(address, line));
            if (address == target && m_anchorIndex < 0) m_anchorIndex = int32_t(m_cache.size() - 1);
            address = next;
        }
    };
    decodeFrom(start);
    if (m_anchorIndex < 0 && !m_cache.empty()) {
        m_cache.clear();
        decodeFrom(target);
    }
    m_anchorAddress = target;
    m_scrollToAnchor = true;
    m_pendingScrollRows = 0;
    AnalyzeBranches();
}

void DisassemblyCache::ExtendCacheUp(int count)
{
    if (m_cache.empty() || m_cache.front().address == 0 || count <= 0) return;
    const uint32_t first = m_cache.front().address;
    const uint32_t back = 4u * uint32_t(count);
    uint32_t candidate = first < back ? 0 : (first - back) & ~1u;
    if (candidate >= first) return;
    while (!DecodeAlignsTo(candidate, first, kExtendAlignSteps)) {
        candidate += 2;
        if (candidate >= first) return;
    }
    std::vector<Instruction> before;
    for (uint32_t address = candidate; address < first;) {
        Disassembler::Line line;
        if (!m_disassembler.DisassembleOne(address, line) || line.next <= address) break;
        const uint32_t next = line.next;
        before.push_back(MakeInstruction(address, line));
        address = next;
    }
    if (before.empty() || before.back().nextAddress != first) return;
    const int32_t k = int32_t(before.size());
    m_cache.insert(m_cache.begin(), std::make_move_iterator(before.begin()), std::make_move_iterator(before.end()));
    if (m_anchorIndex >= 0) m_anchorIndex += k;
    if (m_scrollTargetIndex >= 0) m_scrollTargetIndex += k;
    AnalyzeBranches();
    m_pendingScrollRows += k;
}

void DisassemblyCache::ExtendCacheDown(int count)
{
    if (m_cache.empty() || count <= 0) return;
    uint32_t address = m_cache.back().nextAddress;
    int added = 0;
    for (; added < count; ++added) {
        Disassembler::Line line;
        if (!m_disassembler.DisassembleOne(address, line) || line.next <= address) break;
        const uint32_t next = line.next;
        m_cache.push_back(MakeInstruction(address, line));
        address = next;
    }
    if (added > 0) AnalyzeBranches();
}

void DisassemblyCache::AnalyzeBranches()
{
    m_maxLane = -1;
    std::map<uint32_t, int32_t> indexOf;
    for (size_t i = 0; i < m_cache.size(); ++i) indexOf.emplace(m_cache[i].address, int32_t(i));
    struct Span {
        int32_t from, lo, hi;
    };
    std::vector<Span> spans;
    for (size_t k = 0; k < m_cache.size(); ++k) {
        Instruction& entry = m_cache[k];
        entry.isBranch = false;
        entry.targetIndex = -1;
        uint32_t target = 0;
        bool conditional = false;
        if (!Disassembler::ParseRelativeBranch(entry.text, entry.address, target, conditional)) continue;
        entry.isBranch = true;
        entry.conditional = conditional;
        entry.branchTarget = target;
        const auto found = indexOf.find(target);
        if (found == indexOf.end()) continue;
        entry.targetIndex = found->second;
        spans.push_back({int32_t(k), std::min(int32_t(k), found->second), std::max(int32_t(k), found->second)});
    }
    std::stable_sort(spans.begin(), spans.end(),
                     [](const Span& a, const Span& b) { return a.hi - a.lo < b.hi - b.lo; });
    std::vector<std::vector<std::pair<int32_t, int32_t>>> lanes;
    for (const Span& span : spans) {
        size_t lane = 0;
        for (; lane < lanes.size(); ++lane) {
            const bool free = std::none_of(lanes[lane].begin(), lanes[lane].end(), [&](const auto& taken) {
                return taken.first <= span.hi && span.lo <= taken.second;
            });
            if (free) break;
        }
        if (lane == lanes.size()) lanes.emplace_back();
        lanes[lane].emplace_back(span.lo, span.hi);
        m_cache[size_t(span.from)].lane = int32_t(lane);
        m_maxLane = std::max(m_maxLane, int32_t(lane));
    }
}

void DisassemblyCache::FollowPaused(uint32_t pc, bool debugBreak)
{
    const bool inside = !m_cache.empty() && pc >= m_cache.front().address && pc <= m_cache.back().address;
    if (pc == m_followAddress) {
        if (!m_navActive && !inside) RebuildDisasmCache(pc);
    } else {
        m_navActive = false;
        if (m_followAddress != kNone) m_movedForward = m_followAddress < pc;
        const int32_t index = inside ? IndexOf(pc) : -1;
        if (index >= 0) {
            m_anchorIndex = index;
            m_ensureAnchorVisible = true;
        } else {
            RebuildDisasmCache(pc);
        }
    }
    m_followAddress = pc;
    if (debugBreak) {
        m_scrollTargetPending = false;
        m_navActive = false;
        if (m_cache.empty() || m_anchorAddress != pc) RebuildDisasmCache(pc);
        m_scrollToAnchor = true;
        m_centerOnScroll = true;
    }
}

void DisassemblyCache::LatchRun()
{
    if (m_followAddress != kNone) {
        m_navActive = false;
        RebuildDisasmCache(m_followAddress);
    } else if (m_anchorAddress != kNone) {
        RebuildDisasmCache(m_anchorAddress);
    }
}

void DisassemblyCache::GoToPc(uint32_t pc)
{
    m_navActive = false;
    m_scrollTargetPending = false;
    if (m_anchorAddress != pc) RebuildDisasmCache(pc);
    m_scrollToAnchor = true;
    m_centerOnScroll = true;
}

int32_t DisassemblyCache::NavigateToAddress(uint32_t address, bool recordHistory)
{
    if (recordHistory) {
        const uint32_t current = CurrentPosition();
        if (current != kNone) m_backStack.push_back(current);
        m_forwardStack.clear();
    }
    m_navActive = true;
    m_navAddress = address;
    const int32_t cached = IndexOf(address);
    if (cached >= 0) {
        m_scrollTargetIndex = cached;
        m_scrollTargetPending = true;
        return cached;
    }
    RebuildDisasmCache(address);
    m_scrollToAnchor = m_ensureAnchorVisible = m_centerOnScroll = false;
    m_scrollTargetIndex = IndexOf(address);
    m_scrollTargetPending = m_scrollTargetIndex >= 0;
    return m_scrollTargetIndex;
}

void DisassemblyCache::Back(uint32_t shownPc)
{
    if (m_backStack.empty()) return;
    const uint32_t taken = m_backStack.back();
    m_backStack.pop_back();
    m_forwardStack.push_back(m_navActive ? m_navAddress : shownPc);
    NavigateToAddress(taken, false);
}

void DisassemblyCache::Forward(uint32_t shownPc)
{
    if (m_forwardStack.empty()) return;
    const uint32_t taken = m_forwardStack.back();
    m_forwardStack.pop_back();
    m_backStack.push_back(m_navActive ? m_navAddress : shownPc);
    NavigateToAddress(taken, false);
}

DisassemblyCache::ScrollRequest DisassemblyCache::TakeScrollRequest()
{
    ScrollRequest request;
    request.toAnchor = m_scrollToAnchor;
    request.ensureVisible = m_ensureAnchorVisible;
    request.center = m_centerOnScroll;
    request.movedForward = m_movedForward;
    request.targetIndex = m_scrollTargetPending ? m_scrollTargetIndex : -1;
    request.pendingRows = m_pendingScrollRows;
    m_scrollToAnchor = m_ensureAnchorVisible = m_centerOnScroll = m_scrollTargetPending = false;
    m_pendingScrollRows = 0;
    return request;
}

}  // namespace vsl::core
