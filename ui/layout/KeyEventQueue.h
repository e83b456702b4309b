#pragma once
// Key presses and releases from the window, handed to ImGui's key state in the order they came.
//
// ImGui 1.86 samples io.KeysDown once a frame, so a key pressed and released between two frames
// (a quick tap, a pasted string, a fast Ctrl+A) would never be seen, and a modifier whose release
// came in the same frame as its press could be missed. The queue keeps every event; each frame
// takes events in order until a key would change a second time, so each press and each release is
// seen on a frame of its own, in the order it was made. The modifier flags follow the keys, and a
// modifier that changes after a key went down waits for the next frame, so the key is seen with the
// modifiers it was pressed with (Ctrl let go in the same frame as the A it was held for). One
// exception keeps modifiers in step with the mouse, whose wheel and clicks are not queued: a modifier
// released and pressed again between two frames stays held.
//
// Typed characters take their place in the same order. A character waits while a key event that
// came before it waits, and while a pointer event that came before it (in MouseEventQueue) is not yet
// taken; it is handed over on the frame the last of those is. So a path typed after a click into a
// text field and a Ctrl+A reaches the field once it is active and its old text selected, however
// slowly the frames come, and a key after the text (Return) comes after it.
//
// Threading: UI thread (the window's key callback and the frame start run there).

#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <vector>

namespace vsl::ui {

struct KeyState {
    bool* keysDown = nullptr;  // indexed by the window's key codes
    std::size_t count = 0;
    bool* ctrl = nullptr;
    bool* shift = nullptr;
    bool* alt = nullptr;
    bool* super = nullptr;
    std::vector<unsigned int>* characters = nullptr;  // the characters handed over are added here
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
    // A character was typed; pointerEventsBefore is how many pointer events had come before it
    // (MouseEventQueue::Pushed() at that moment). Bounded with the key events.
    void PushCharacter(unsigned int codepoint, std::uint64_t pointerEventsBefore);

    // Hands this frame's share of events to the key state; the rest wait for the next frames.
    // pointerEventsTaken is how many pointer events frames have taken so far (MouseEventQueue::Taken()
    // after this frame's share): a character waits until those before it are among them.
    // How many events were applied.
    std::size_t ApplyFrame(const KeyState& state,
                           std::uint64_t pointerEventsTaken = std::numeric_limits<std::uint64_t>::max());

    bool Empty() const { return m_events.empty(); }

    static constexpr std::size_t kMaxEvents = 512;

private:
    bool IsModifier(int key) const;

    struct Event {
        int key;  // -1: a character
        bool down;
        unsigned int codepoint;
        std::uint64_t pointerEventsBefore;
    };
    Modifiers m_modifiers;
    std::deque<Event> m_events;
};

}  // namespace vsl::ui
