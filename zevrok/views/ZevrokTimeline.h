#pragma once
// The tracker's timeline strip: the running song against time, drawn at the cursor of whichever
// window hosts it. Lanes for the demo's parts (on the screen and loaded from the disk) and for the
// production's groups (rows seen, rows active, keys with their interpolation, event keys), the axis
// with its ticks, the end of the song, the span the emulator's frame history holds, bookmarks,
// breakpoints and the playhead. The same call answers the mouse: tooltips with a preview of the
// recorded picture, clicks on bookmarks, double-clicks on the plot, and a drag of the playhead that
// rewinds the emulator through its frame history.
//
// What the strip keeps between frames (axis, zoom, scroll, the drag) lives in the host window's
// state storage, so each host has its own. UI thread only, inside an ImGui window.

#include "zevrok/ZevrokBlock.h"
#include "zevrok/ZevrokSession.h"

#include <cstdint>
#include <functional>
#include <string>

namespace vsl::ui::zev {

// Where the strip was drawn this frame, for checking from outside: tab-separated lines "timeline"
// with the plot's left and right screen x (to hundredths of a pixel), the strip's top and the axis line's y, the strip's last
// frame, the end of the song and the axis; "zoom" with the zoom and the scroll; "playhead" with its x and frame while there is one;
// "drag" with the song and machine frame last sought while a drag is under way; "tooltip" with the
// text of the tooltip shown, its line breaks written as "\n".
struct TimelineDrawn {
    std::string text;
};

void DrawTimeline(core::ZevrokSession& session, const core::ZevrokBlockState& block, bool fill,
                  const std::function<void(int)>& showRow,
                  const std::function<bool(uint64_t& first, uint64_t& last)>& historyRange,
                  const std::function<void(uint64_t)>& seekFrame, const std::function<bool(uint64_t)>& drawPreview,
                  TimelineDrawn* drawn = nullptr);

}  // namespace vsl::ui::zev
