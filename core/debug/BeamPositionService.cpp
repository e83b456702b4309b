#include "core/debug/BeamPositionService.h"

#include <algorithm>
#include <utility>

namespace vsl::core {

int BeamPositionService::Subscribe(Listener listener)
{
    const int id = m_nextId++;
    m_listeners.push_back({id, std::move(listener)});
    return id;
}

void BeamPositionService::Unsubscribe(int id)
{
    m_listeners.erase(
        std::remove_if(m_listeners.begin(), m_listeners.end(), [id](const Entry& e) { return e.id == id; }),
        m_listeners.end());
}

uint32_t BeamPositionService::Clamp(uint32_t lref) const
{
    const uint32_t last = m_state.stoppedInside ? std::min(m_state.stopLRef, kFrameLRefs - 1) : kFrameLRefs - 1;
    return std::min(lref, last);
}

uint32_t BeamPositionService::JumpTo(uint32_t lref, Source from)
{
    if (m_notifying) return m_state.position;
    m_state.position = Clamp(lref);
    Notify(Change::Position, from);
    return m_state.position;
}

void BeamPositionService::HoverInstruction(uint32_t lref, Source from)
{
    if (m_notifying || (m_state.hoveredInstruction == lref && m_selectionFrom[0] == from)) return;
    m_state.hoveredInstruction = lref;
    m_selectionFrom[0] = from;
    Notify(Change::HoveredInstruction, from);
}

void BeamPositionService::HighlightBlit(uint32_t startLRef, Source from)
{
    if (m_notifying || (m_state.highlightedBlit == startLRef && m_selectionFrom[1] == from)) return;
    m_state.highlightedBlit = startLRef;
    m_selectionFrom[1] = from;
    Notify(Change::HighlightedBlit, from);
}

void BeamPositionService::HighlightCopper(uint32_t lref, Source from)
{
    if (m_notifying || (m_state.highlightedCopper == lref && m_selectionFrom[2] == from)) return;
    m_state.highlightedCopper = lref;
    m_selectionFrom[2] = from;
    Notify(Change::HighlightedCopper, from);
}

void BeamPositionService::SetStop(bool inside, uint32_t lref)
{
    if (m_notifying) return;
    if (!inside) lref = 0;
    if (m_state.stoppedInside == inside && m_state.stopLRef == lref) return;
    m_state.stoppedInside = inside;
    m_state.stopLRef = lref;
    Notify(Change::Stop, Source::Program);
    if (inside && m_state.position > Clamp(m_state.position)) JumpTo(m_state.position, Source::Program);
}

void BeamPositionService::Clear()
{
    if (m_notifying) return;
    m_state = State{m_state.position};
    m_selectionFrom.fill(Source::Program);
    Notify(Change::Stop, Source::Program);
    Notify(Change::HoveredInstruction, Source::Program);
    Notify(Change::HighlightedBlit, Source::Program);
    Notify(Change::HighlightedCopper, Source::Program);
}

void BeamPositionService::Notify(Change change, Source from)
{
    m_notifying = true;
    // A copy: a listener may subscribe another while it hears this.
    const std::vector<Entry> listeners = m_listeners;
    for (const Entry& entry : listeners)
        if (entry.listener) entry.listener(change, m_state, from);
    m_notifying = false;
}

}  // namespace vsl::core
