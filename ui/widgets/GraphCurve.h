#pragma once
// Fills the area between a curve of points (left to right, screen y growing downwards) and a
// bottom edge with one colour: the same pixels as a quadrilateral from each segment down to the
// edge, drawn as a rectangle under each short run of segments, up to the run's lowest point, and a
// quadrilateral from each segment down to that point. A software renderer shades whole blocks of
// pixels for every triangle it touches, so hundreds of quadrilaterals a pixel or two wide and as
// tall as the graph cost it several times their area, for each of a graph's layers every frame.
// The pieces split the quadrilaterals only along the segments' own x and y values, with
// axis-aligned cuts, so each pixel is still covered once.
//
// UI thread, inside an ImGui frame.

#include <imgui.h>

namespace vsl::ui {

class GraphCurve {
public:
    // `points` have increasing x and y at or above `bottom`; `white` is the font atlas's white texel.
    static void FillUnder(ImDrawList* list, const ImVec2* points, int count, float bottom, ImU32 colour, ImVec2 white);
    // Leaves out the points inside each run of three or more at one height, keeping the run's first
    // and last: the area under the curve is the same, filled with one shape where a steady count took
    // one per few samples. (An anti-aliased line through fewer points may differ in a pixel's last
    // bit, so a line is drawn through all of them.) Returns how many points are left, moved to the front.
    static int DropLevelInterior(ImVec2* points, int count);

private:
    // Segments under one rectangle: a few blocks of a software renderer wide.
    static constexpr int kRunSegments = 8;
};

}  // namespace vsl::ui
