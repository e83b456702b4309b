#pragma once
// The main window on the primary monitor and back, as the emulator's full-screen switch asks.
// Entering, a maximised window is restored first, so that it leaves full screen as a window again;
// then it takes the primary monitor at (0, 0) in that monitor's current video mode. Leaving, the
// window comes off the monitor at its windowed place and size and is moved to that place once more
// (a window manager may place a window anew as it comes off a monitor). A window that already is as
// asked is left alone.
//
// Threading: UI thread only, like the window it acts on.

struct GLFWwindow;

namespace vsl::ui {

struct WindowedPlace {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// False when nothing was done: no window, the window already as asked, or no primary monitor.
bool SetWindowFullscreen(GLFWwindow* window, bool on, const WindowedPlace& windowed);

}  // namespace vsl::ui
