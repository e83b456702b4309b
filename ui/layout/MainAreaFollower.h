#pragma once
// Keeps the layout of the main area when the main window is resized: every window whose top left
// lay in the old main area keeps its share of it (its place and size scaled with the area), so a
// layout made at 1280 x 720 fills a 1920 x 1080 window the same way and nothing floats over a panel
// that grew. A window dragged off the main area stays where it was.
//
// UI thread only: Follow runs once a frame, before the windows are drawn.

#include <imgui.h>

#include <optional>

namespace vsl::ui {

class MainAreaFollower {
public:
    struct Rect {
        ImVec2 pos;
        ImVec2 size;
    };

    // Moves and resizes the windows when the main area differs from the one of the frame before.
    void Follow();
    // The next Follow takes the main area as it finds it, moving nothing: for a layout just loaded
    // for that area.
    void Forget() { m_lastArea.reset(); }
    // A window's rectangle in a main area changed from `before` to `after`; none when the window did
    // not lie in `before` (pure).
    static std::optional<Rect> Scaled(const Rect& window, const Rect& before, const Rect& after);

private:
    std::optional<Rect> m_lastArea;
};

}  // namespace vsl::ui
