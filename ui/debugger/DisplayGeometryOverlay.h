#pragma once
// The display window (DIWSTRT/DIWSTOP) and the data fetch (DDFSTRT/DDFSTOP) drawn over a picture of
// the display: the window as a blue rectangle with its corners' beam positions and its size and mode,
// the fetch start and stop as dashed orange lines with their positions and the fetch width. Pure; no
// ImGui.

#include "ui/debugger/AmigaScreenMap.h"
#include "ui/debugger/DisplayGeometry.h"
#include "ui/debugger/OverlayShapes.h"

namespace vsl::ui {

class DisplayGeometryOverlay {
public:
    struct Style {
        bool fill = true;         // fill the display window's rectangle
        bool labelBelow = false;  // the size label under the rectangle instead of centred in it
    };
    // Nothing without a valid map.
    static void Paint(OverlayShapes& shapes, const DisplayGeometry& geometry, const AmigaScreenMap& map,
                      const Style& style);
};

}  // namespace vsl::ui
