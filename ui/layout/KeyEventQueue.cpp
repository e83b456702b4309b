#include "ui/layout/KeyEventQueue.h"

#include <algorithm>
#include <vector>

namespace vsl::ui {

void KeyEventQueue::Push(int key, bool down)
{
    if (key < 0) return;
    if (m_events.size() >= kMaxEvents) m_events.pop_front();
    m_events.push_back({key, down, 0, 0});
}

void KeyEventQueue::PushCharacter(unsigned int codepoint, std::uint64_t pointerEventsBefore)
{
    if (m_events.size() >= kMaxEvents) m_events.pop_front();
    m_events.push_back({-1, false, codepoint, pointerEventsBefore});
}

bool KeyEventQueue::IsModifier(int key) const
{
    const Modifiers& m = m_modifiers;
    for (int modifier :
         {m.leftCtrl, m.rightCtrl, m.leftShift, m.rightShift, m.leftAlt, m.rightAlt, m.leftSuper, m.rightSuper}) {
        if (key == modifier) return true;
    }
    return false;
}

std::size_t KeyEventQueue::ApplyFrame(const KeyState& state, std::uint64_t pointerEventsTaken)
{
    std::vector<int> changed;
    // A key other than a modifier went down in this frame: the modifiers it saw hold until the next.
    bool keyPressed = false;
    std::size_t applied = 0;
    while (!m_events.empty()) {
        const Event event = m_events.front();
        if (event.key < 0) {
            // Every key event before the character is applied; a pointer event before it still
            // waiting (the click that makes a field active) holds it, and what follows it, back.
            if (event.pointerEventsBefore > pointerEventsTaken) break;
            if (state.characters) state.characters->push_back(event.codepoint);
            m_events.pop_front();
            ++applied;
            continue;
        }
        const bool inRange = static_cast<std::size_t>(event.key) < state.count;
        if (inRange && state.keysDown[event.key] != event.down) {
            const bool modifier = IsModifier(event.key);
            // Ctrl let go just after the A it was held for (a quick Ctrl+A, keys rolled over): in one
            // frame the A would be seen without it.
            if (modifier && keyPressed) break;
            const bool again = std::find(changed.begin(), changed.end(), event.key) != changed.end();
            if (again && !(event.down && modifier)) {
                // A second change of one key in one frame would hide the first: it waits.
                break;
            }
            // A modifier let go and pressed again before the frame stays held: what it modifies next
            // (a key, the wheel, a click) comes in this frame and must see it down.
            if (!again) changed.push_back(event.key);
            state.keysDown[event.key] = event.down;
            if (event.down && !modifier) keyPressed = true;
        }
        m_events.pop_front();
        ++applied;
    }
    const auto down = [&](int key) {
        return key >= 0 && static_cast<std::size_t>(key) < state.count && state.keysDown[key];
    };
    if (state.ctrl) *state.ctrl = down(m_modifiers.leftCtrl) || down(m_modifiers.rightCtrl);
    if (state.shift) *state.shift = down(m_modifiers.leftShift) || down(m_modifiers.rightShift);
    if (state.alt) *state.alt = down(m_modifiers.leftAlt) || down(m_modifiers.rightAlt);
    if (state.super) *state.super = down(m_modifiers.leftSuper) || down(m_modifiers.rightSuper);
    return applied;
}

}  // namespace vsl::ui
