// The frame digest, and frame input capture and replay: the record of each input poll, and records applied in place of
// the host's input while a replay runs.

#include "emulator/AmigaEmulator.h"
#include "emulator/AmigaEmulatorCore.h"

#include <algorithm>

namespace vsl {

void AmigaEmulator::SetFrameDigestEnabled(bool on)
{
    // Asking for the state already set must not wipe a digest in progress; a real change starts
    // both digests afresh.
    if (on == m_frameDigestEnabled) return;
    m_frameDigestEnabled = on;
    m_frameDigest = core::FrameDigest{};
    m_lastFrameDigest = core::FrameDigest{0, 0, 0};
}

void AmigaEmulator::SetInputCaptureEnabled(bool on)
{
    m_inputCaptureEnabled = on;
    if (!on) {
        m_lastFrameInput = core::FrameInput{};
        m_frameKeyEvents.clear();
    }
}

// Folds the host's and the injected input into one record, in the form ApplyInputState takes apart
// again. Button i is bit i, so buttons 0 and 3 give 9. The second port has injected input as its
// one source.
void AmigaEmulator::CaptureFrameInput()
{
    core::FrameInput input;
    for (int i = 0; i < 16; ++i) {
        if (m_liveJoypad[static_cast<size_t>(i)] || m_injectedJoypad[0][static_cast<size_t>(i)]) {
            input.joypad0 = static_cast<uint16_t>(input.joypad0 | (1u << i));
        }
        if (m_injectedJoypad[1][static_cast<size_t>(i)])
            input.joypad1 = static_cast<uint16_t>(input.joypad1 | (1u << i));
    }
    input.mouseDx = m_mouseDeltaX;
    input.mouseDy = m_mouseDeltaY;
    // Left is 1, right 2 and middle 4, so left with middle gives 5. ApplyInputState tests the same
    // bits, and the two must change together.
    input.mouseButtons =
        static_cast<uint8_t>(((m_hostMouseLeft || m_injectedMouseLeft) ? 1 : 0) |
                             ((m_hostMouseRight || m_injectedMouseRight) ? 2 : 0) | (m_hostMouseMiddle ? 4 : 0));
    for (int32_t key : m_heldKeys) input.heldKeys.push_back(static_cast<uint16_t>(key));
    for (const auto& [key, until] : m_injectedKeys) input.heldKeys.push_back(static_cast<uint16_t>(key));
    // A key can be held by the host and injected at once; sorting brings the pair together so that
    // unique leaves one.
    std::sort(input.heldKeys.begin(), input.heldKeys.end());
    input.heldKeys.erase(std::unique(input.heldKeys.begin(), input.heldKeys.end()), input.heldKeys.end());
    input.keyEvents = std::move(m_frameKeyEvents);
    // A moved-from vector has no promised content, so it is emptied before the next frame's events
    // are added.
    m_frameKeyEvents.clear();
    m_lastFrameInput = std::move(input);
}

// True means the replay has supplied the input for this poll. The first poll of a record applies
// it whole, with its mouse movement and key events.
bool AmigaEmulator::PollReplayedInput()
{
    if (!m_replaying) return false;
    if (m_replayPending) {
        ApplyInputState(m_replayInput);
        m_replayPending = false;
    } else {
        // A later poll of the same frame: what the frame held stays down, nothing moves or is typed again.
        core::FrameInput held = m_replayInput;
        held.mouseDx = held.mouseDy = 0;
        held.keyEvents.clear();
        ApplyInputState(held);
    }
    return true;
}

void AmigaEmulator::BeginInputReplay()
{
    // A second call would save the replayed input over the host's, and EndInputReplay could then
    // not bring the host's back.
    if (m_replaying) return;
    HostInput& host = m_inputBeforeReplay;
    host.mouseDeltaX = m_mouseDeltaX;
    host.mouseDeltaY = m_mouseDeltaY;
    host.mouseLeft = m_hostMouseLeft;
    host.mouseRight = m_hostMouseRight;
    host.mouseMiddle = m_hostMouseMiddle;
    host.injectedMouseLeft = m_injectedMouseLeft;
    host.injectedMouseRight = m_injectedMouseRight;
    host.heldKeys = m_heldKeys;
    host.injectedKeys = m_injectedKeys;
    host.liveJoypad = m_liveJoypad;
    host.injectedJoypad = m_injectedJoypad;
    // The host's key events of the running frame reached the machine already; they stay the frame's.
    host.frameKeyEvents = std::move(m_frameKeyEvents);
    m_frameKeyEvents.clear();
    m_replaying = true;
    m_replayPending = false;
    // Until SetReplayInput supplies a record, polls apply this empty one, which leaves all buttons
    // and keys up.
    m_replayInput = core::FrameInput{};
}

// With fromFrameStart false, the record's movement and key events count as already delivered, and
// the next poll applies just what is held.
void AmigaEmulator::SetReplayInput(const core::FrameInput& input, bool fromFrameStart)
{
    m_replayInput = input;
    m_replayPending = fromFrameStart;
}

// Replaces the whole input state, so anything the record does not name is released. The injected
// state of the first port is cleared because the record has it merged into joypad0, which goes to
// the live one.
void AmigaEmulator::ApplyInputState(const core::FrameInput& input)
{
    for (size_t i = 0; i < 16; ++i) {
        m_liveJoypad[i] = (input.joypad0 >> i) & 1;
        m_injectedJoypad[0][i] = false;
        m_injectedJoypad[1][i] = (input.joypad1 >> i) & 1;
    }
    m_mouseDeltaX = input.mouseDx;
    m_mouseDeltaY = input.mouseDy;
    m_hostMouseLeft = input.mouseButtons & 1;
    m_hostMouseRight = input.mouseButtons & 2;
    m_hostMouseMiddle = input.mouseButtons & 4;
    m_injectedMouseLeft = false;
    m_injectedMouseRight = false;
    m_heldKeys.clear();
    for (uint16_t key : input.heldKeys) m_heldKeys.insert(key);
    m_injectedKeys.clear();
    for (const core::KeyEvent& event : input.keyEvents) DeliverKey(event.down != 0, event.key);
}

bool AmigaEmulator::GetFramePosition(uint32_t& frameStart, uint32_t& cycles) const
{
    if (!IsRunning() || !m_fn->vsl_get_beampos || !m_fn->vsl_get_frame_start_cycles) return false;
    ScopedInstance scope(const_cast<AmigaEmulator*>(this));
    int clock = 0, line = 0, position = 0;
    if (!m_fn->vsl_get_beampos(&clock, &line, &position)) return false;
    frameStart = m_fn->vsl_get_frame_start_cycles();
    // Unsigned subtraction stays right when the clock wraps: a start of 4294967290 and a clock of
    // 10 give 16 cycles.
    cycles = static_cast<uint32_t>(clock) - frameStart;
    return true;
}

void AmigaEmulator::EndInputReplay()
{
    if (!m_replaying) return;
    m_replaying = false;
    m_replayPending = false;
    m_replayInput = core::FrameInput{};
    HostInput& host = m_inputBeforeReplay;
    // Mouse movement still waiting when the replay began comes back too, so it is not lost to the
    // host.
    m_mouseDeltaX = host.mouseDeltaX;
    m_mouseDeltaY = host.mouseDeltaY;
    m_hostMouseLeft = host.mouseLeft;
    m_hostMouseRight = host.mouseRight;
    m_hostMouseMiddle = host.mouseMiddle;
    m_injectedMouseLeft = host.injectedMouseLeft;
    m_injectedMouseRight = host.injectedMouseRight;
    m_heldKeys = std::move(host.heldKeys);
    m_injectedKeys = std::move(host.injectedKeys);
    m_liveJoypad = host.liveJoypad;
    m_injectedJoypad = host.injectedJoypad;
    m_frameKeyEvents = std::move(host.frameKeyEvents);
    // Empties the saved copy, whose containers have partly been moved from, ready for the next
    // BeginInputReplay.
    host = HostInput{};
}

}  // namespace vsl
