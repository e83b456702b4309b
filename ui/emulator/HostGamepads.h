#pragma once
// The host's game controllers as GLFW sees them, for the emulated machine's joystick port: which
// are connected (refreshed when GLFW reports a controller plugged in or out) and, at every input
// poll of the core, the state of each one GLFW has a gamepad mapping for.
//
// Threading: UI thread only (GLFW's joystick functions must be called on the main thread); the
// core polls input from inside retro_run, which runs on that thread.

#include "emulator/AmigaEmulator.h"

#include <string>
#include <vector>

struct GLFWgamepadstate;

namespace vsl::ui {

class HostGamepads {
public:
    struct Controller {
        int id = 0;  // GLFW joystick id, 0..15
        std::string name;
    };

    // Re-lists the connected joysticks.
    void Refresh();
    const std::vector<Controller>& Connected() const { return m_connected; }

    // The state of every connected controller that has a gamepad mapping.
    std::vector<AmigaEmulator::GamepadState> Read() const;

    // GLFW's gamepad record in the emulator's order (GLFW keeps the same button and axis order).
    static AmigaEmulator::GamepadState ToState(const GLFWgamepadstate& state, const std::string& name);

private:
    std::vector<Controller> m_connected;
};

}  // namespace vsl::ui
