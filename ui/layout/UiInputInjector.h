#pragma once
// Plays queued pointer, key and text events into Dear ImGui the way a person would: one event at a
// time, each spread over its frames so widgets see a press and a release in different frames.
// This ImGui reads its input state directly (io.MousePos, io.MouseDown[], io.KeysDown[] indexed by
// GLFW key codes, io.KeyCtrl …); the platform back end rewrites the pointer each frame, so Apply
// runs after the back end's NewFrame and right before ImGui::NewFrame, and re-asserts what it holds
// (pointer, buttons, keys, modifiers) every frame until the event releases it.
//
// Input played from here is not the user's: every frame in which it presses, holds or releases
// anything (or places the pointer) is marked, and a control that trusts something or runs code of
// the host asks InjectedThisFrame and refuses such a frame's press.
//
// Push and Busy may be called from any thread; Apply and InjectedThisFrame on the UI thread. One
// mutex guards all state, held by Apply for the whole call.

#include "core/interface/UiInputEvent.h"

#include <array>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace vsl::ui {

class UiInputInjector {
public:
    UiInputInjector() = default;
    UiInputInjector(const UiInputInjector&) = delete;
    UiInputInjector& operator=(const UiInputInjector&) = delete;

    void Push(const core::UiInputEvent& event);
    void Apply();
    // True from a Push until the frame in which the last queued event ends.
    bool Busy() const;
    // Whether the last Apply of any injector played input into this frame. One Dear ImGui context
    // serves the process, so the mark is the process's.
    static bool InjectedThisFrame();
    // A control that refused an injected press says so here, with its own sentence; Refusals answers
    // how many were refused so far and the last sentence, so that the tool that sent the input can
    // tell its caller. UI thread only.
    static void NoteRefusedPress(const std::string& sentence);
    struct RefusedPresses {
        uint64_t count = 0;
        std::string last;
    };
    static RefusedPresses Refusals();

private:
    struct Modifiers {
        bool ctrl = false;
        bool shift = false;
        bool alt = false;
        bool super = false;
    };

    void Start();
    void Finish();
    void Reassert() const;
    void ReleaseModifiers(const Modifiers& mods);
    bool Holding() const;

    mutable std::mutex m_mutex;
    std::deque<core::UiInputEvent> m_queue;
    core::UiInputEvent m_current;
    int m_framesLeft = 0;
    bool m_started = false;
    bool m_busy = false;
    bool m_holdPointer = false;
    float m_heldX = 0;
    float m_heldY = 0;
    std::array<bool, 3> m_heldButtons{};
    std::array<Modifiers, 3> m_buttonMods{};  // modifiers a down holds until its up
    std::vector<int> m_heldKeys;
    Modifiers m_heldMods;
};

}  // namespace vsl::ui
