// Keyboard, mouse, joypads and controllers: the core's input callbacks and what feeds them.

#include "app/services/Logger.h"
#include "emulator/AmigaEmulator.h"
#include "emulator/AmigaEmulatorCore.h"

#include <algorithm>
#include <cmath>

namespace vsl {

using core::Logger;
using core::LogLevel;

namespace {

// Answers the core's requests for joypad, mouse and keyboard state by merging host input with
// injected input. The poll callback refreshes the live buttons, and the state callback then reads
// them alongside the injected ones. Callbacks take no object, so they find the emulator through
// s_instance. Timed presses count in m_totalFrames: PressKeyAt starts or schedules them, and
// ClearExpiredInjectedKeys moves them along. Keys reach the core both as polled state and as
// events sent through DeliverKey.
constexpr unsigned kDeviceJoypad = 1;
constexpr unsigned kDeviceMouse = 2;
constexpr unsigned kDeviceKeyboard = 3;

const char* TypeLabel(ControllerType type)
{
    return type == ControllerType::Cd32Pad ? "CD32" : "Joystick";
}

}  // namespace

void AmigaEmulator::InputPollCallback()
{
    AmigaEmulator* self = s_instance;
    // When replayed input serves the poll, gamepads are not read and nothing is captured.
    if (self == nullptr || self->PollReplayedInput()) return;
    self->PollGamepad();
    // Capture comes after PollGamepad so that it sees the buttons of this poll, not the previous
    // one.
    if (self->m_inputCaptureEnabled) self->CaptureFrameInput();
}

int16_t AmigaEmulator::InputStateCallback(unsigned port, unsigned device, unsigned, unsigned id)
{
    AmigaEmulator* self = s_instance;
    if (self == nullptr) return 0;
    // The low byte holds the base device type, so a subclass such as 0x101 still matches the
    // joypad (0x101 & 0xFF = 1). The mouse and keyboard are compared with the full value.
    const unsigned base = device & 0xFF;
    if (base == kDeviceJoypad && id <= 15) {
        // Port 1 is fed by injected buttons alone; gamepads and the keyboard joystick reach only
        // port 0.
        if (port == 1) return self->m_injectedJoypad[1][id] ? 1 : 0;
        if (port == 0) return (self->m_liveJoypad[id] || self->m_injectedJoypad[0][id]) ? 1 : 0;
        return 0;
    }
    if (port != 0) return 0;
    if (device == kDeviceMouse) {
        switch (id) {
        // Reading an axis consumes it: the movement gathered since the last read is reported once,
        // and a second read with no new movement returns 0.
        case 0: {
            const int16_t dx = self->m_mouseDeltaX;
            self->m_mouseDeltaX = 0;
            return dx;
        }
        case 1: {
            const int16_t dy = self->m_mouseDeltaY;
            self->m_mouseDeltaY = 0;
            return dy;
        }
        case 2: return (self->m_hostMouseLeft || self->m_injectedMouseLeft) ? 1 : 0;
        case 3: return (self->m_hostMouseRight || self->m_injectedMouseRight) ? 1 : 0;
        case 6: return self->m_hostMouseMiddle ? 1 : 0;
        default: return 0;
        }
    }
    if (device == kDeviceKeyboard) {
        const auto key = static_cast<int32_t>(id);
        return (self->m_heldKeys.count(key) || self->m_injectedKeys.count(key)) ? 1 : 0;
    }
    return 0;
}

void AmigaEmulator::PollGamepad()
{
    // Leaves before the clear below, so without this core function the live buttons keep what
    // SendInput wrote.
    if (!m_fn->retro_set_controller_port_device) return;
    // The live set is rebuilt on each poll, so a released button drops out. The keyboard joystick
    // and every pad then only add to it.
    m_liveJoypad.fill(false);
    if (m_keyboardJoystickEnabled) {
        for (size_t i = 0; i < 16; ++i) m_liveJoypad[i] = m_keyboardJoyButtons[i];
    }
    if (!m_gamepadReader) return;
    for (const GamepadState& pad : m_gamepadReader()) {
        bool active = std::any_of(pad.buttons.begin(), pad.buttons.end(), [](bool b) { return b; });
        // A stick must pass half its travel to count as active, so slight drift does not switch
        // the controller type.
        for (float axis : pad.axes) active = active || std::fabs(axis) > 0.5f;
        // Only a named pad can switch the type, and a name with no stored type counts as Joystick.
        // If several pads are active in one poll, the last one decides.
        if (active && !pad.name.empty()) {
            auto it = m_controllerTypesByName.find(pad.name);
            const ControllerType type = it == m_controllerTypesByName.end() ? ControllerType::Joystick : it->second;
            if (type != m_controllerType) {
                Logger::Log(LogLevel::Info, "Emulator: Input active from '{}'. Switching to {}", pad.name,
                            TypeLabel(type));
                SetControllerType(type);
            }
        }
        // Gamepad button order: A, B, X, Y, LB, RB, back, start, guide, LT(humb), RT(humb), up, right, down, left.
        static constexpr int kButtonToId[15] = {0, 8, 1, 9, 10, 11, 2, 3, -1, 12, 13, 4, 7, 5, 6};
        for (size_t b = 0; b < pad.buttons.size(); ++b) {
            if (pad.buttons[b] && kButtonToId[b] >= 0) m_liveJoypad[static_cast<size_t>(kButtonToId[b])] = true;
        }
        if (pad.axes[0] < -0.5f) m_liveJoypad[6] = true;
        if (pad.axes[0] > 0.5f) m_liveJoypad[7] = true;
        if (pad.axes[1] < -0.5f) m_liveJoypad[4] = true;
        if (pad.axes[1] > 0.5f) m_liveJoypad[5] = true;
    }
}

void AmigaEmulator::DeliverKey(bool down, int key)
{
    if (m_keyboardCallback) {
        ScopedInstance scope(this);
        m_keyboardCallback(down, static_cast<unsigned>(key), 0, 0);
    }
}

void AmigaEmulator::SendKeyEvent(bool down, RetroKey key)
{
    // Held state is updated even during a replay, so a key released meanwhile does not remain in
    // m_heldKeys.
    SetKeyState(key, down);
    // During a replay the machine hears only the replayed keys.
    if (m_replaying) return;
    if (m_inputCaptureEnabled) m_frameKeyEvents.push_back({static_cast<uint16_t>(key), static_cast<uint8_t>(down), 0});
    DeliverKey(down, key);
}

void AmigaEmulator::SetKeyState(RetroKey key, bool down)
{
    if (down) {
        m_heldKeys.insert(key);
    } else {
        m_heldKeys.erase(key);
    }
}

void AmigaEmulator::SetMouseState(int16_t dx, int16_t dy, bool left, bool right, bool middle)
{
    // Movement adds up until the core reads it, while button states simply replace the old ones.
    // The sum wraps at 16 bits: 32767 + 1 becomes -32768.
    m_mouseDeltaX = static_cast<int16_t>(static_cast<uint16_t>(m_mouseDeltaX) + static_cast<uint16_t>(dx));
    m_mouseDeltaY = static_cast<int16_t>(static_cast<uint16_t>(m_mouseDeltaY) + static_cast<uint16_t>(dy));
    m_hostMouseLeft = left;
    m_hostMouseRight = right;
    m_hostMouseMiddle = middle;
}

void AmigaEmulator::ClickMouseButton(int button, uint32_t frames)
{
    // Zero frames counts as one. At frame 50 a click of 3 frames gets the deadline 53, replacing
    // any earlier deadline for that button.
    const uint64_t until = m_totalFrames + (frames == 0 ? 1 : frames);
    if (button == 0) {
        m_injectedMouseLeft = true;
        m_injectedLeftUntil = until;
    } else {
        m_injectedMouseRight = true;
        m_injectedRightUntil = until;
    }
}

AmigaEmulator::KeyPressResult AmigaEmulator::PressKeyAt(int key, uint64_t frame, uint32_t frames,
                                                        const std::vector<int>& modifiers)
{
    const uint64_t now = m_totalFrames;
    uint64_t busy = 0;
    // Finds the latest frame at which any key of the combination is still held or booked, so the
    // whole combination waits for its busiest key.
    auto consider = [&](int code) {
        if (auto it = m_injectedKeys.find(code); it != m_injectedKeys.end()) busy = std::max(busy, it->second);
        for (const ScheduledKey& entry : m_scheduledKeys) {
            if (entry.key == code) busy = std::max(busy, entry.pressFrame + entry.frames);
        }
    };
    consider(key);
    for (int modifier : modifiers) consider(modifier);
    KeyPressResult result;
    uint64_t start = std::max(now, frame);
    if (busy != 0 && busy >= start) {
        // The extra frame lets the core see the key go up between two presses. If a key is held
        // until 110 and pressed again at 100, the new press starts at 111; starting at 110 would
        // merely extend the hold.
        start = busy + 1;
        result.queued = true;
    }
    const uint32_t duration = frames == 0 ? 1 : frames;
    const uint64_t release = start + duration;
    std::vector<int> codes = modifiers;
    // Modifiers go first so that they are already down when the main key arrives.
    codes.push_back(key);
    for (int code : codes) {
        if (now < start) {
            m_scheduledKeys.push_back({code, start, duration});
        } else {
            uint64_t& until = m_injectedKeys[code];
            until = std::max(until, release);
            DeliverKey(true, code);
        }
    }
    result.pressFrame = start;
    result.releaseFrame = release;
    return result;
}

AmigaEmulator::KeyPressResult AmigaEmulator::PressKey(int key, uint32_t frames, const std::vector<int>& modifiers)
{
    return PressKeyAt(key, m_totalFrames, frames, modifiers);
}

void AmigaEmulator::ClearExpiredInjectedKeys()
{
    // Due presses start before expired ones end. Each hold is counted from the current frame, so a
    // press picked up late still lasts its full length, and with at least one frame it cannot
    // expire in the loop below.
    for (auto it = m_scheduledKeys.begin(); it != m_scheduledKeys.end();) {
        if (it->pressFrame <= m_totalFrames) {
            uint64_t& until = m_injectedKeys[it->key];
            until = std::max(until, m_totalFrames + it->frames);
            DeliverKey(true, it->key);
            it = m_scheduledKeys.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = m_injectedKeys.begin(); it != m_injectedKeys.end();) {
        if (it->second <= m_totalFrames) {
            DeliverKey(false, it->first);
            it = m_injectedKeys.erase(it);
        } else {
            ++it;
        }
    }
}

void AmigaEmulator::ClearInjectedKeys()
{
    // Held keys get a release event before being forgotten, or the core would still think them
    // down. Scheduled keys were never delivered and need none.
    for (const auto& entry : m_injectedKeys) DeliverKey(false, entry.first);
    m_injectedKeys.clear();
    m_scheduledKeys.clear();
}

// Drops all injected input, keys and both joypad ports included; host input is untouched.
void AmigaEmulator::ClearInjectedMouseButtons()
{
    m_injectedMouseLeft = false;
    m_injectedMouseRight = false;
    m_injectedLeftUntil = 0;
    m_injectedRightUntil = 0;
    ClearInjectedKeys();
    for (auto& port : m_injectedJoypad) port.fill(false);
}

void AmigaEmulator::SetInjectedJoypadButton(int port, int id, bool pressed)
{
    if (port < 0 || port > 1 || id < 0 || id > 15) return;
    m_injectedJoypad[static_cast<size_t>(port)][static_cast<size_t>(id)] = pressed;
}

void AmigaEmulator::ClearInjectedJoypad(int port)
{
    if (port < 0 || port > 1) return;
    m_injectedJoypad[static_cast<size_t>(port)].fill(false);
}

uint16_t AmigaEmulator::GetInjectedJoypadMask(int port) const
{
    if (port < 0 || port > 1) return 0;
    uint16_t mask = 0;
    for (int i = 0; i < 16; ++i) {
        // Bit i stands for button id i, so ids 0 and 8 together give 0x0101.
        if (m_injectedJoypad[static_cast<size_t>(port)][static_cast<size_t>(i)]) mask |= static_cast<uint16_t>(1u << i);
    }
    return mask;
}

bool AmigaEmulator::IsJoypadPortActive(int port) const
{
    if (port < 0 || port > 1) return false;
    return m_joypadPortRegistered[static_cast<size_t>(port)];
}

bool AmigaEmulator::EnsureJoypadPortDevice(int port)
{
    if (port < 0 || port > 1) return false;
    // A port is registered once; later calls return here without touching the core.
    if (m_joypadPortRegistered[static_cast<size_t>(port)]) return true;
    if (!m_coreLoaded || !m_fn->retro_set_controller_port_device) return false;
    unsigned device = 1;
    if (port == 0 && m_controllerType == ControllerType::Cd32Pad) device = m_cd32DeviceId != 0 ? m_cd32DeviceId : 0x101;
    Logger::Log(LogLevel::Info, "Emulator: Registering joypad on libretro port {} (device {})", port, device);
    ScopedInstance scope(this);
    m_fn->retro_set_controller_port_device(static_cast<unsigned>(port), device);
    m_joypadPortRegistered[static_cast<size_t>(port)] = true;
    return true;
}

void AmigaEmulator::SendInput(int port, int device, int, int id, int16_t value)
{
    if (port == 0 && device == 1 && id >= 0 && id <= 15) m_liveJoypad[static_cast<size_t>(id)] = value != 0;
}

void AmigaEmulator::SetControllerType(ControllerType type)
{
    // The type is stored and the variables flagged even with no core loaded; only the device call
    // is skipped then.
    m_controllerType = type;
    m_variablesChanged = true;
    if (!m_coreLoaded || !m_fn->retro_set_controller_port_device) return;
    const unsigned device = type == ControllerType::Cd32Pad ? (m_cd32DeviceId != 0 ? m_cd32DeviceId : 0x101) : 1u;
    Logger::Log(LogLevel::Info, "Emulator: Setting controller port 0 to device {} (type: {})", device, TypeLabel(type));
    ScopedInstance scope(this);
    m_fn->retro_set_controller_port_device(0, device);
}

void AmigaEmulator::SetControllerType(const std::string& name, ControllerType type)
{
    // Only records the choice. PollGamepad applies it when the named pad is next active.
    m_controllerTypesByName[name] = type;
}

void AmigaEmulator::SetKeyboardJoystickEnabled(bool on)
{
    m_keyboardJoystickEnabled = on;
    // Otherwise a button held while switching off would reappear as pressed when the joystick is
    // enabled again.
    if (!on) m_keyboardJoyButtons.fill(false);
}

void AmigaEmulator::SetKeyboardJoyButton(int id, bool down)
{
    if (id < 0 || id > 15) return;
    m_keyboardJoyButtons[static_cast<size_t>(id)] = down;
}

// Returns true only for a warm reset; false covers both no core and the fallback to HardReset.
bool AmigaEmulator::Reset()
{
    ScopedInstance scope(this);
    if (!m_coreLoaded) return false;
    if (!m_gameLoaded || !m_keyboardCallback) {
        HardReset();
        return false;
    }
    // Must precede the key press: with no key busy, the reset combination starts at once instead
    // of being queued. At frame 200 it is held until 203.
    ClearInjectedMouseButtons();
    // The blits of the old run no longer mark the picture.
    ClearBlitterVisMap();
    PressKeyAt(312, m_totalFrames, 3, {306, 311});
    Logger::Log(LogLevel::Info, "Emulator: Warm reset (Ctrl+Amiga+Amiga) \xe2\x80\x94 drive media left in place");
    return true;
}

}  // namespace vsl
