// The frame digest, and frame input capture and replay: the record of each input poll, and records applied in place of
// the host's input while a replay runs.

#include "emulator/AmigaEmulator.h"
#include "emulator/AmigaEmulatorCore.h"

#include <algorithm>

namespace vsl {

void AmigaEmulator::SetFrameDigestEnabled(bool on)
{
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
    input.mouseButtons =
        static_cast<uint8_t>(((m_hostMouseLeft || m_injectedMouseLeft) ? 1 : 0) |
                             ((m_hostMouseRight || m_injectedMouseRight) ? 2 : 0) | (m_hostMouseMiddle ? 4 : 0));
    for (int32_t key : m_heldKeys) input.heldKeys.push_back(static_cast<uint16_t>(key));
    for (const auto& [key, until] : m_injectedKeys) input.heldKeys.push_back(static_cast<uint16_t>(key));
    std::sort(input.heldKeys.begin(), input.heldKeys.end());
    input.heldKeys.erase(std::unique(input.heldKeys.begin(), input.heldKeys.end()), input.heldKeys.end());
    input.keyEvents = std::move(m_frameKeyEvents);
    m_frameKeyEvents.clear();
    m_lastFrameInput = std::move(input);
}

bool AmigaEmulator::PollReplayedInput()
{
    if (!m_replaying) return false;
    ApplyInputState(m_replayPending ? m_replayInput : core::FrameInput{});
    m_replayPending = false;
    return true;
}

void AmigaEmulator::BeginInputReplay()
{
    if (m_replaying) return;
    CaptureFrameInput();
    m_savedInput = m_lastFrameInput;
    m_replaying = true;
    m_replayPending = false;
}

void AmigaEmulator::SetReplayInput(const core::FrameInput& input)
{
    m_replayInput = input;
    m_replayPending = true;
}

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
    cycles = static_cast<uint32_t>(clock) - frameStart;
    return true;
}

void AmigaEmulator::EndInputReplay()
{
    if (!m_replaying) return;
    m_replaying = false;
    m_replayPending = false;
    ApplyInputState(m_savedInput);
    m_savedInput = core::FrameInput{};
    m_frameKeyEvents.clear();
}

}  // namespace vsl
