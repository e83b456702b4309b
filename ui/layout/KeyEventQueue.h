#pragma once
// Key presses and releases from the window, handed to ImGui's key state in the order they came.
//
// ImGui 1.86 samples io.KeysDown once a frame, so a key pressed and released between two frames
// (a quick tap, a pasted string, a fast Ctrl+A) would never be seen, and a modifier whose release
// came in the same frame as its press could be missed. The queue keeps every event; each frame
// takes events in order until a key would change a second time, so each press and each release is
// seen on a frame of its own, in the order it was made. The modifier flags follow the keys. One
// exception keeps modifiers in step with the mouse, whose wheel and clicks are not queued: a modifier
// released and pressed again between two frames stays held.
//
// Threading: UI thread (the window's key callback and the frame start run there).

#include <cstddef>
#include <deque>

namespace vsl::ui {

struct KeyState {
    bool* keysDown = nullptr;  // indexed by the window's key codes
    std::size_t count = 0;
    bool* ctrl = nullptr;
    bool* shift = nullptr;
    bool* alt = nullptr;
    bool* super = nullptr;
};

class KeyEventQueue {
public:
    // Key codes of the left and right modifier keys (the window's codes).
    struct Modifiers {
        int leftCtrl, rightCtrl, leftShift, rightShift, leftAlt, rightAlt, leftSuper, rightSuper;
    };

    explicit KeyEventQueue(const Modifiers& modifiers) : m_modifiers(modifiers) {}

    // A key went down (true) or up. Key repeats are not events here: ImGui repeats held keys itself.
    // Bounded: a window that draws no frames (hidden) keeps at most the newest events.
    void Push(int key, bool down);

    // Hands this frame's share of events to the key state; the rest wait for the next frames.
    // How many events were applied.
    std::size_t ApplyFrame(const KeyState& state);

    bool Empty() const { return m_events.empty(); }

    static constexpr std::size_t kMaxEvents = 512;

private:
    bool IsModifier(int key) const;

    struct Event {
        int key;
        bool down;
    };
    Modifiers m_modifiers;
    std::deque<Event> m_events;
};

}  // namespace vsl::ui
