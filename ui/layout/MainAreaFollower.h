#pragma once
// Keeps the layout of the main area when the main window is resized: every window whose top left
// lay in the main area keeps its share of it (its place and size scaled with the area), so a
// layout made at 1280 x 720 fills a 1920 x 1080 window the same way and nothing floats over a panel
// that grew. A window dragged off the main area stays where it was.
//
// Each window is placed from where it was last put (by the user, a layout or a tool) and the area it
// was put in, not from where an earlier resize left it: a window a smaller area pushed back inside
// goes back to its place when the area has room for it again, and a shrink and a grow back to the
// same size give every window its place to the pixel. A window moved or resized while the area is
// small is put there anew.
//
// UI thread only: Follow runs once a frame, before the windows are drawn.

#include <imgui.h>

#include <optional>
#include <unordered_map>

namespace vsl::ui {

class MainAreaFollower {
public:
    struct Rect {
        ImVec2 pos;
        ImVec2 size;
    };

    // Moves and resizes the windows when the main area differs from the one of the frame before.
    void Follow();
    // The next Follow takes the main area as it finds it, moving nothing, and the windows' places as
    // they are: for a layout just loaded for that area.
    void Forget()
    {
        m_lastArea.reset();
        m_places.clear();
    }
    // A window's rectangle in a main area changed from `before` to `after`; none when the window did
    // not lie in `before` (pure).
    static std::optional<Rect> Scaled(const Rect& window, const Rect& before, const Rect& after);

private:
    // Where a window was put and where the follower last saw or left it.
    struct Place {
        Rect chosen;
        // The main area `chosen` was made in.
        Rect area;
        // The rectangle the window stood at after the follower's last look (as drawn there): a
        // window found elsewhere was moved by someone else.
        Rect seen;
        // Moved by the follower in this frame: the frame after which it is drawn at its new place
        // (-1 when not moved). What it is drawn at then, within the window's own limits, is still
        // the follower's doing.
        int drawnAfter = -1;
    };

    // Notes the windows moved since the last frame as put where they are now, in `area`.
    void NoteMovedWindows(const Rect& area);

    std::optional<Rect> m_lastArea;
    std::unordered_map<ImGuiID, Place> m_places;
};

}  // namespace vsl::ui
