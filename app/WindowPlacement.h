#pragma once
// The rules that turn the saved window geometry into the main window's first size, place and state,
// and the window's current state back into the geometry to save. Pure functions: main feeds them
// what GLFW reports, so they can be tested without a display.

#include <vector>

namespace vsl::core {

struct WindowRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const WindowRect&) const = default;
};

class WindowPlacement {
public:
    WindowPlacement() = delete;

    static constexpr int kMinWidth = 320;
    static constexpr int kMinHeight = 240;
    static constexpr int kFallbackWidth = 1280;
    static constexpr int kFallbackHeight = 720;

    struct InitialSize {
        int width = kFallbackWidth;
        int height = kFallbackHeight;
        bool tooSmall = false;     // the saved size was refused
        bool usePosition = false;  // the saved position may be applied (it still has to lie on a monitor)
    };

    // A saved size below 320 x 240 falls back to 1280 x 720 and drops the saved position.
    // A coordinate of -1 means the window was never placed.
    static InitialSize ChooseInitialSize(int savedWidth, int savedHeight, int savedX, int savedY);

    // True when some monitor work area holds the saved position: the top edge must lie inside a
    // work area, while the left edge may start up to 319 pixels left of it.
    static bool IsOnSomeWorkArea(int x, int y, const std::vector<WindowRect>& workAreas);

    struct StartState {
        bool visible = true;     // GLFW_VISIBLE hint
        bool maximized = false;  // GLFW_MAXIMIZED hint
        bool iconify = false;    // iconify right after creation
    };

    // A hidden window is never shown and never maximised; a minimised start is not maximised.
    static StartState ChooseStartState(bool savedMaximized, bool minimized, bool hidden);

    // Whether a position or size reported by the window system is the windowed rectangle worth
    // remembering (not full-screen, not iconified, not the off-screen parking place of a minimised
    // window).
    static bool IsWindowedPosition(bool fullscreen, bool iconified, int x, int y);
    static bool IsWindowedSize(bool fullscreen, bool iconified, int width, int height);

    // The rectangle to save at exit. While the window is full-screen or iconified its live
    // rectangle is the monitor's or a parking place, so the last windowed rectangle is kept; when
    // none was ever recorded, the saved one stays.
    static WindowRect RectToSave(bool fullscreen, bool iconified, const WindowRect& live,
                                 const WindowRect& lastWindowed, const WindowRect& saved);
};

}  // namespace vsl::core
