#pragma once
// What the program does when the X server reports a failed request or the connection to it is
// lost. Xlib's own handlers print the error and end the process, which for one failed request of a
// renderer (a copy to the window that names a stale size) throws away all the user has open. These
// report each failed request as one line and go on; a lost connection runs the caller's last rites,
// which save what can be saved and end the process (Xlib cannot go on without its display).
//
// A window of the program destroyed by another client (`xdotool windowclose`, a session tool) leaves
// the display working but fails every request that names the window; the handler notes that the
// watched window is gone, and WindowGone() also asks the server, so the program can end before it
// draws into a window that is no longer there.
//
// Threading: install, watch and probe from the main thread after the display is open; the handlers
// run on whichever thread made the failing Xlib call. ErrorCount() and WindowLost() from any thread.

#include <functional>
#include <string>

// Xlib's Display, declared here so that the callers need not take in Xlib's macros.
struct _XDisplay;
struct GLFWwindow;

namespace vsl::platform {

class X11ErrorHandlers {
public:
    X11ErrorHandlers() = delete;

    // Installs both handlers for the process. `report` gets one line for each failed request: the
    // error's name, the failed request by number and name (with its extension's name for an
    // extension's request), its resource and serial. `displayLost` runs once when the connection to
    // `display` (GLFW's when null) is lost and should end the process; when it returns, the process
    // exits with status 1. The names of the display's extensions are read now, as a handler may not
    // ask the server anything.
    static void Install(std::function<void(const std::string&)> report, std::function<void()> displayLost,
                        _XDisplay* display = nullptr);
    // How many failed requests the handler has seen since the process started.
    static unsigned long ErrorCount();

    // The GLFW window whose loss ends the program.
    static void WatchWindow(GLFWwindow* window);
    // Whether the watched window is gone: a failed request named it as a bad window or drawable,
    // or the server says so now. One round trip to the server; it also puts the handler back should
    // a library have replaced it with Xlib's own (GLFW does after some of its calls), which would
    // end the process on the next failed request.
    static bool WindowGone();
    // Whether a failed request has shown the watched window gone; asks the server nothing.
    static bool WindowLost();
};

}  // namespace vsl::platform
