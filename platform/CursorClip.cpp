#include "platform/CursorClip.h"

#define GLFW_INCLUDE_NONE
#include "platform/GlfwX11.h"
#include <GLFW/glfw3.h>

#include <chrono>
#include <cstdlib>

namespace vsl::ui {
namespace {

// The grab this program holds. A repeated clip of the same window is renewed at most once a
// second: each grab is a round trip to a possibly distant X server, the server follows the
// window's moves and resizes by itself, and the renewal heals a grab the server dropped (the
// window was unmapped, say).
Display* s_grabDisplay = nullptr;
Window s_grabWindow = 0;
std::chrono::steady_clock::time_point s_grabTime;
constexpr std::chrono::seconds kRenewal{1};

}  // namespace

bool IsRemoteDisplayName(std::string_view display)
{
    const std::size_t colon = display.rfind(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    const std::string_view host = display.substr(0, colon);
    // "unix:0" and socket paths are local connections.
    return host != "unix" && host.front() != '/';
}

bool IsRemoteSession()
{
    if (const char* xrdp = std::getenv("XRDP_SESSION"); xrdp != nullptr && *xrdp != '\0') return true;
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && IsRemoteDisplayName(display);
}

void ClipCursorToWindow(GLFWwindow* window)
{
    if (window == nullptr) return;
    Display* display = glfwGetX11Display();
    const Window handle = glfwGetX11Window(window);
    if (display == nullptr || handle == 0) return;
    const auto now = std::chrono::steady_clock::now();
    if (display == s_grabDisplay && handle == s_grabWindow && now - s_grabTime < kRenewal) return;
    // Events keep flowing to GLFW as usual (owner events); only the pointer is held.
    const int result = XGrabPointer(display, handle, True, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                                    GrabModeAsync, GrabModeAsync, handle, None, CurrentTime);
    if (result == GrabSuccess) {
        s_grabDisplay = display;
        s_grabWindow = handle;
        s_grabTime = now;
    }
}

void ReleaseCursorClip()
{
    if (s_grabDisplay == nullptr) return;
    XUngrabPointer(s_grabDisplay, CurrentTime);
    XFlush(s_grabDisplay);
    s_grabDisplay = nullptr;
    s_grabWindow = 0;
}

}  // namespace vsl::ui
