#pragma once
// GLFW's X11 native-handle functions. Declared here rather than through <GLFW/glfw3native.h>,
// which on Debian also pulls in the XRandR development headers that nothing else needs.

#include <X11/Xlib.h>

struct GLFWwindow;

extern "C" {
Display* glfwGetX11Display(void);
Window glfwGetX11Window(GLFWwindow* window);
}
