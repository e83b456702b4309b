#include "app/WindowPlacement.h"

namespace vsl::core {

WindowPlacement::InitialSize WindowPlacement::ChooseInitialSize(int savedWidth, int savedHeight, int savedX, int savedY)
{
    InitialSize size;
    if (savedWidth < kMinWidth || savedHeight < kMinHeight) {
        size.tooSmall = true;
        return size;
    }
    size.width = savedWidth;
    size.height = savedHeight;
    size.usePosition = savedX != -1 && savedY != -1;
    return size;
}

bool WindowPlacement::IsOnSomeWorkArea(int x, int y, const std::vector<WindowRect>& workAreas)
{
    for (const WindowRect& area : workAreas) {
        // 64-bit sums: work areas come from the window system and may sit near the int limits.
        const long long left = static_cast<long long>(area.x) - (kMinWidth - 1);
        const long long right = static_cast<long long>(area.x) + area.width;
        const long long bottom = static_cast<long long>(area.y) + area.height;
        if (x >= left && x < right && y >= area.y && y < bottom) return true;
    }
    return false;
}

WindowPlacement::StartState WindowPlacement::ChooseStartState(bool savedMaximized, bool minimized, bool hidden)
{
    StartState state;
    if (savedMaximized && !minimized && !hidden) state.maximized = true;
    if (hidden) state.visible = false;
    state.iconify = minimized && !hidden;
    return state;
}

bool WindowPlacement::IsWindowedPosition(bool fullscreen, bool iconified, int x, int y)
{
    return !fullscreen && !iconified && x >= -29999 && y >= -29999;
}

bool WindowPlacement::IsWindowedSize(bool fullscreen, bool iconified, int width, int height)
{
    return !fullscreen && !iconified && width > 0 && height > 0;
}

WindowRect WindowPlacement::RectToSave(bool fullscreen, bool iconified, const WindowRect& live,
                                       const WindowRect& lastWindowed, const WindowRect& saved)
{
    if (!fullscreen && !iconified) return live;
    if (lastWindowed.width > 0 && lastWindowed.height > 0) return lastWindowed;
    return saved;
}

}  // namespace vsl::core
