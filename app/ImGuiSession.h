#pragma once
// The ImGui context over the program's window: keyboard navigation, no settings file of its own
// (layouts live in the workspaces), the built-in first-run layout, and the GLFW and OpenGL 3 back
// ends. The program and the shell benchmark start it the same way.
//
// UI thread only; the window's OpenGL context must be current.

struct GLFWwindow;
struct ImGuiIO;

namespace vsl::core {

class ImGuiSession {
public:
    static ImGuiIO& Start(GLFWwindow* window);
    // After the back end's NewFrame: the pointer's moves and the button presses and releases that
    // came since the last frame, each button changing once and each press at its own place.
    static void ApplyQueuedMouse();
    // After ApplyQueuedMouse, before ImGui's NewFrame: the key presses and releases that came since
    // the last frame, as far as each key changes once (the rest follow on the next frames), and the
    // characters typed, each once the key and pointer events before it are taken.
    static void ApplyQueuedKeys();
    // How many key presses and releases frames have taken since the start.
    static unsigned long long KeyEventsTaken();
    // The same state without taking events, for a frame drawn between two of the program's own.
    static void HoldMouse();
    // After the application's shutdown, while the OpenGL context still exists.
    static void Stop();
};

}  // namespace vsl::core
