/*
 * Queues input events and plays them into ImGui's input state, one at a time, from a call to Apply
 * per frame. Apply first writes everything still held back into ImGui, then starts, continues or
 * finishes the current event. Start and Finish change the held state, and Reassert copies it to
 * ImGui but never clears anything, so each release must also clear the ImGui field itself. The
 * mark for injected frames and the record of refused presses are shared by all injectors.
 */
#include "ui/layout/UiInputInjector.h"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <algorithm>
#include <atomic>

namespace vsl::ui {

namespace {

using core::UiInputEvent;

// Set by Apply for the frame it prepares; read while the same frame's widgets run.
std::atomic<bool> g_injectedThisFrame{false};

bool ValidButton(int button)
{
    return button >= 0 && button < 3;
}

// Valid keys are used directly as indexes into KeysDown, in Start, Finish and Reassert.
bool ValidKey(int key)
{
    return key >= 0 && key < static_cast<int>(IM_ARRAYSIZE(ImGuiIO::KeysDown));
}

}  // namespace

void UiInputInjector::Push(const UiInputEvent& event)
{
    std::lock_guard lock(m_mutex);
    m_queue.push_back(event);
}

bool UiInputInjector::Busy() const
{
    std::lock_guard lock(m_mutex);
    // The event being played has already left the queue, so the queue alone would not show it.
    return m_busy || !m_queue.empty();
}

namespace {
UiInputInjector::RefusedPresses g_refusedPresses;
}  // namespace

void UiInputInjector::NoteRefusedPress(const std::string& sentence)
{
    ++g_refusedPresses.count;
    g_refusedPresses.last = sentence;
}

UiInputInjector::RefusedPresses UiInputInjector::Refusals()
{
    return g_refusedPresses;
}

bool UiInputInjector::InjectedThisFrame()
{
    return g_injectedThisFrame.load();
}

// Takes no lock: Apply calls it with the mutex held, and the mutex is not recursive. The held
// pointer counts too, so frames between a finished event and an empty queue are still marked.
bool UiInputInjector::Holding() const
{
    const bool button = std::find(m_heldButtons.begin(), m_heldButtons.end(), true) != m_heldButtons.end();
    const bool modifier = m_heldMods.ctrl || m_heldMods.shift || m_heldMods.alt || m_heldMods.super;
    return m_busy || m_holdPointer || button || modifier || !m_heldKeys.empty();
}

void UiInputInjector::Reassert() const
{
    ImGuiIO& io = ImGui::GetIO();
    if (m_holdPointer) {
        io.MousePos = ImVec2(m_heldX, m_heldY);
    }
    for (size_t b = 0; b < m_heldButtons.size(); ++b) {
        if (m_heldButtons[b]) {
            io.MouseDown[b] = true;
        }
    }
    for (int key : m_heldKeys) {
        io.KeysDown[key] = true;
    }
    if (m_heldMods.ctrl) {
        io.KeyCtrl = io.KeysDown[GLFW_KEY_LEFT_CONTROL] = true;
    }
    if (m_heldMods.shift) {
        io.KeyShift = io.KeysDown[GLFW_KEY_LEFT_SHIFT] = true;
    }
    if (m_heldMods.alt) {
        io.KeyAlt = io.KeysDown[GLFW_KEY_LEFT_ALT] = true;
    }
    if (m_heldMods.super) {
        io.KeySuper = io.KeysDown[GLFW_KEY_LEFT_SUPER] = true;
    }
}

// Lets go of a modifier only when it is named in mods and currently held; the others stay down.
// ImGui's fields are cleared at once because Reassert has already set them in this frame.
void UiInputInjector::ReleaseModifiers(const Modifiers& mods)
{
    ImGuiIO& io = ImGui::GetIO();
    if (mods.ctrl && m_heldMods.ctrl) {
        m_heldMods.ctrl = false;
        io.KeyCtrl = io.KeysDown[GLFW_KEY_LEFT_CONTROL] = false;
    }
    if (mods.shift && m_heldMods.shift) {
        m_heldMods.shift = false;
        io.KeyShift = io.KeysDown[GLFW_KEY_LEFT_SHIFT] = false;
    }
    if (mods.alt && m_heldMods.alt) {
        m_heldMods.alt = false;
        io.KeyAlt = io.KeysDown[GLFW_KEY_LEFT_ALT] = false;
    }
    if (mods.super && m_heldMods.super) {
        m_heldMods.super = false;
        io.KeySuper = io.KeysDown[GLFW_KEY_LEFT_SUPER] = false;
    }
}

void UiInputInjector::Apply()
{
    std::lock_guard lock(m_mutex);
    if (ImGui::GetCurrentContext() == nullptr) {
        return;
    }
    // A release played in this frame ends the event below, yet the widget sees it in this frame.
    g_injectedThisFrame.store(Holding());
    Reassert();
    if (!m_busy) {
        if (m_queue.empty()) {
            // The pointer is kept between queued events and given back to the back end only once
            // the queue has run dry.
            m_holdPointer = false;
            return;
        }
        // Needed for an event that starts with nothing held, such as text, which Holding did not
        // see above.
        g_injectedThisFrame.store(true);
        m_current = std::move(m_queue.front());
        m_queue.pop_front();
        m_framesLeft = 0;
        m_started = false;
        m_busy = true;
    }
    if (!m_started) {
        Start();
        return;
    }
    // With holdFrames 2, Start runs in frame 1, frame 2 counts down to 1 and returns, and frame 3
    // reaches 0 and finishes: two frames pressed, then the release. The next event begins in a
    // later call, so a release and a new press never share a frame.
    if (--m_framesLeft > 0) {
        return;
    }
    Finish();
}

void UiInputInjector::Start()
{
    ImGuiIO& io = ImGui::GetIO();
    const UiInputEvent& e = m_current;
    m_started = true;
    // Zero or negative counts still give one full frame of press.
    m_framesLeft = std::max(1, e.holdFrames);
    const Modifiers mods{e.ctrl, e.shift, e.alt, e.super};
    switch (e.kind) {
    case UiInputEvent::kMove:
    case UiInputEvent::kClick:
    case UiInputEvent::kDown:
        m_holdPointer = true;
        m_heldX = e.x;
        m_heldY = e.y;
        if (e.kind != UiInputEvent::kMove) {
            // Merged with or, so modifiers held by an earlier down survive an event that doesn't
            // name them.
            m_heldMods.ctrl |= mods.ctrl;
            m_heldMods.shift |= mods.shift;
            m_heldMods.alt |= mods.alt;
            m_heldMods.super |= mods.super;
            if (ValidButton(e.button)) {
                m_heldButtons[e.button] = true;
                // A down outlives its own event, so its modifiers are kept per button for the
                // matching up. A click needs no such record, as Finish still has the event.
                if (e.kind == UiInputEvent::kDown) {
                    m_buttonMods[e.button] = mods;
                }
            }
        }
        break;
    case UiInputEvent::kUp:
        if (ValidButton(e.button)) {
            m_heldButtons[e.button] = false;
            // The Reassert at the top of this Apply has just set the button, so clearing the held
            // flag alone would delay the release by a frame.
            io.MouseDown[e.button] = false;
            ReleaseModifiers(m_buttonMods[e.button]);
            m_buttonMods[e.button] = {};
        }
        break;
    case UiInputEvent::kKey:
        m_heldMods.ctrl |= mods.ctrl;
        m_heldMods.shift |= mods.shift;
        m_heldMods.alt |= mods.alt;
        m_heldMods.super |= mods.super;
        if (ValidKey(e.key)) {
            m_heldKeys.push_back(e.key);
        }
        break;
    case UiInputEvent::kText:
        io.AddInputCharactersUTF8(e.text.c_str());
        // Characters are delivered once, here; holdFrames is overridden and the event ends in the
        // next frame.
        m_framesLeft = 1;
        break;
    default: break;
    }
    // Brings what was just pressed into this same frame, as the earlier Reassert ran before it was
    // held.
    Reassert();
}

void UiInputInjector::Finish()
{
    ImGuiIO& io = ImGui::GetIO();
    const UiInputEvent& e = m_current;
    const Modifiers mods{e.ctrl, e.shift, e.alt, e.super};
    // The pointer stays held, so the widget sees the release at the place of the press. Down and
    // move have nothing to undo here.
    if (e.kind == UiInputEvent::kClick && ValidButton(e.button)) {
        m_heldButtons[e.button] = false;
        io.MouseDown[e.button] = false;
        ReleaseModifiers(mods);
    } else if (e.kind == UiInputEvent::kKey) {
        if (ValidKey(e.key)) {
            // Removes every entry of this key, so a key listed twice does not stay down.
            std::erase(m_heldKeys, e.key);
            io.KeysDown[e.key] = false;
        }
        ReleaseModifiers(mods);
    }
    m_busy = false;
}

}  // namespace vsl::ui
