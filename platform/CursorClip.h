#pragma once
// Mouse capture helpers for the emulator window: whether the program shows on a remote display,
// and confinement of the pointer to the window (an X11 pointer grab through GLFW's native
// handles).
//
// A confined pointer stays inside the window's client area, which the X server keeps tracking as
// the window moves or is resized. While the grab holds, the whole pointer goes to this program.
//
// Threading: UI thread only, like the window they act on.

#include <string_view>

struct GLFWwindow;

namespace vsl::ui {

// True when the window is shown through a remote connection: an X display name with a host part
// (forwarded over ssh or TCP) or an xrdp session. Read afresh on each call.
bool IsRemoteSession();

// The display-name part of that test, for a DISPLAY value such as ":0" or "localhost:10.0".
bool IsRemoteDisplayName(std::string_view display);

// Confines the pointer to the window's client area. A null window, a window without an X11
// handle, or a window that is not mapped leaves the pointer as it was.
void ClipCursorToWindow(GLFWwindow* window);

// Frees the pointer again; harmless when nothing is confined.
void ReleaseCursorClip();

}  // namespace vsl::ui
