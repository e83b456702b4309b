#include "platform/FullscreenSwitch.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

namespace vsl::ui {

bool SetWindowFullscreen(GLFWwindow* window, bool on, const WindowedPlace& windowed)
{
    if (window == nullptr) return false;
    const bool onMonitor = glfwGetWindowMonitor(window) != nullptr;
    if (onMonitor == on) return false;
    if (!on) {
        glfwSetWindowMonitor(window, nullptr, windowed.x, windowed.y, windowed.width, windowed.height, 0);
        glfwSetWindowPos(window, windowed.x, windowed.y);
        return true;
    }
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    const GLFWvidmode* mode = monitor != nullptr ? glfwGetVideoMode(monitor) : nullptr;
    if (mode == nullptr) return false;
    if (glfwGetWindowAttrib(window, GLFW_MAXIMIZED) == GLFW_TRUE) glfwRestoreWindow(window);
    glfwSetWindowMonitor(window, monitor, 0, 0, mode->width, mode->height, mode->refreshRate);
    return true;
}

}  // namespace vsl::ui
