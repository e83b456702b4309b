#pragma once
// Pointer moves and button presses and releases from the window, handed to ImGui's mouse state in
// the order they came, each at the place it happened.
//
// ImGui 1.86 samples the pointer and the buttons once a frame. On a slow frame a press at one place
// followed by a move is seen as a press at the end of the move, and a release followed by another
// press is never seen at all: a drag of a window's edge then goes on with the next click wherever
// it lands. The queue keeps every event; each frame takes them in order until a button would change
// a second time, or the pointer would move after a button changed, so each press and release is
// seen on a frame of its own at the place it was made. A release after a move waits for the next
// frame, so a drag (which follows the pointer only while its button is held) takes the last move.
// Runs of moves between button changes are taken in one frame (the last place counts), so a backlog
// never grows from moves alone.
//
// Threading: UI thread (the window's callbacks and the frame start run there).

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>

namespace vsl::ui {

struct MouseState {
    bool* buttonsDown = nullptr;  // indexed by the window's button numbers
    std::size_t count = 0;
    float* x = nullptr;  // the pointer's place as the window gives it; null when it has none
    float* y = nullptr;
};

class MouseEventQueue {
public:
    // The pointer moved to x, y (window coordinates).
    void Move(float x, float y);
    // A button went down (true) or up with the pointer at x, y. Bounded: a window that draws no frames
    // (hidden) keeps at most the newest events.
    void Button(int button, bool down, float x, float y);

    // Hands this frame's share of events to the mouse state, then writes the state the events so far
    // give (the buttons, and the place of the last event taken); the rest wait for the next frames.
    // With no event waiting, the state's own place (the window's) is kept and taken as the pointer's.
    // How many events were applied.
    std::size_t ApplyFrame(const MouseState& state);
    // Writes the state the applied events give without taking any (for a frame drawn between two of
    // the program's own, which must not see a press or release as new).
    void Hold(const MouseState& state) const;

    bool Empty() const { return m_events.empty(); }
    // How many events came so far (a move that replaced the move before it is not one more), and how
    // many of them frames took (or the bound dropped): typed characters wait for the events before them.
    std::uint64_t Pushed() const { return m_pushed; }
    std::uint64_t Taken() const { return m_taken; }

    static constexpr std::size_t kMaxEvents = 512;
    static constexpr std::size_t kButtons = 8;

private:
    struct Event {
        int button;  // -1: a move
        bool down;
        float x, y;
    };
    void Push(const Event& event);

    std::deque<Event> m_events;
    std::array<bool, kButtons> m_down{};
    std::uint64_t m_pushed = 0;
    std::uint64_t m_taken = 0;
    bool m_placed = false;
    float m_x = 0.0f, m_y = 0.0f;
};

}  // namespace vsl::ui
