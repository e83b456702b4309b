#include "ui/emulator/HostGamepads.h"

#include <GLFW/glfw3.h>

namespace vsl::ui {

void HostGamepads::Refresh()
{
    m_connected.clear();
    for (int id = GLFW_JOYSTICK_1; id <= GLFW_JOYSTICK_LAST; ++id) {
        if (glfwJoystickPresent(id) != GLFW_TRUE) continue;
        const char* name = glfwGetJoystickName(id);
        m_connected.push_back({id, name != nullptr ? name : "Unknown Controller"});
    }
}

std::vector<AmigaEmulator::GamepadState> HostGamepads::Read() const
{
    std::vector<AmigaEmulator::GamepadState> states;
    for (const Controller& controller : m_connected) {
        GLFWgamepadstate state{};
        // A controller without a gamepad mapping is listed but never read.
        if (glfwGetGamepadState(controller.id, &state) != GLFW_TRUE) continue;
        states.push_back(ToState(state, controller.name));
    }
    return states;
}

AmigaEmulator::GamepadState HostGamepads::ToState(const GLFWgamepadstate& state, const std::string& name)
{
    static_assert(GLFW_GAMEPAD_BUTTON_LAST + 1 == 15 && GLFW_GAMEPAD_AXIS_LAST + 1 == 6,
                  "GLFW's gamepad record has the emulator's 15 buttons and 6 axes");
    AmigaEmulator::GamepadState out;
    out.name = name;
    for (size_t b = 0; b < out.buttons.size(); ++b) out.buttons[b] = state.buttons[b] == GLFW_PRESS;
    for (size_t a = 0; a < out.axes.size(); ++a) out.axes[a] = state.axes[a];
    return out;
}

}  // namespace vsl::ui
