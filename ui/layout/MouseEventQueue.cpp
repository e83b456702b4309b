#include "ui/layout/MouseEventQueue.h"

namespace vsl::ui {

void MouseEventQueue::Push(const Event& event)
{
    if (m_events.size() >= kMaxEvents) {
        m_events.pop_front();
        ++m_taken;
    }
    m_events.push_back(event);
    ++m_pushed;
}

void MouseEventQueue::Move(float x, float y)
{
    // A move after a move replaces it: only the last place before a button change is ever seen.
    if (!m_events.empty() && m_events.back().button < 0) {
        m_events.back().x = x;
        m_events.back().y = y;
        return;
    }
    Push({-1, false, x, y});
}

void MouseEventQueue::Button(int button, bool down, float x, float y)
{
    if (button < 0 || static_cast<std::size_t>(button) >= kButtons) return;
    Push({button, down, x, y});
}

std::size_t MouseEventQueue::ApplyFrame(const MouseState& state)
{
    if (m_events.empty()) {
        // Nothing came since the last frame: the pointer is where the window says, which also takes
        // a place the program moved it to itself (that sends no event).
        if (state.x != nullptr && state.y != nullptr) {
            m_x = *state.x;
            m_y = *state.y;
            m_placed = true;
        }
        Hold(state);
        return 0;
    }
    std::array<bool, kButtons> changed{};
    bool anyChanged = false;
    bool moved = false;
    std::size_t applied = 0;
    while (!m_events.empty()) {
        const Event event = m_events.front();
        if (event.button < 0) {
            // A move after a press or release waits: the press is seen where it was made.
            if (anyChanged) break;
            moved = moved || !m_placed || event.x != m_x || event.y != m_y;
        } else if (m_down[static_cast<std::size_t>(event.button)] != event.down) {
            const auto button = static_cast<std::size_t>(event.button);
            // A second change of one button in one frame would hide the first: it waits.
            if (changed[button]) break;
            // A release after a move waits for the next frame: a drag that follows the pointer while
            // the button is held sees its last move before it ends.
            if (!event.down && moved) break;
            changed[button] = true;
            anyChanged = true;
            m_down[button] = event.down;
        }
        m_x = event.x;
        m_y = event.y;
        m_placed = true;
        m_events.pop_front();
        ++m_taken;
        ++applied;
    }
    Hold(state);
    return applied;
}

void MouseEventQueue::Hold(const MouseState& state) const
{
    for (std::size_t i = 0; i < state.count && i < kButtons; ++i) state.buttonsDown[i] = m_down[i];
    if (m_placed && state.x != nullptr && state.y != nullptr) {
        *state.x = m_x;
        *state.y = m_y;
    }
}

}  // namespace vsl::ui
