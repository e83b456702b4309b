#pragma once
// The emulator picture on screen in Denise's terms: the Denise position (low-resolution pixels) and
// line at its top-left corner, how many of each it shows, and the screen pixels per low-resolution
// pixel and per line. The sprite boxes, the display geometry and the crosshair place themselves with
// it. Pure; no ImGui.

#include "core/debug/RasterFrameMap.h"
#include "ui/debugger/OverlayShapes.h"

namespace vsl::ui {

struct AmigaScreenMap {
    bool valid = false;
    int left = 0, top = 0;              // Denise position and line of the picture's top-left corner
    float width = 0.0f, height = 0.0f;  // low-resolution pixels and lines shown
    OverlayPoint min, max;              // the picture on screen
    float sx = 0.0f, sy = 0.0f;         // screen pixels a low-resolution pixel and a line

    // From the beam map of the picture (colour clocks, two low-resolution pixels each, the playfield
    // four clocks in) and the picture's screen rectangle; invalid without a map or a picture size.
    static AmigaScreenMap From(const core::RasterFrameMap& raster, OverlayPoint min, OverlayPoint max);
    // The screen point of a Denise position and line.
    OverlayPoint ToScreen(float h, float v) const { return {min.x + (h - left) * sx, min.y + (v - top) * sy}; }
    bool Contains(OverlayPoint p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
};

}  // namespace vsl::ui
