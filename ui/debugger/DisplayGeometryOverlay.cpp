/*
 * Draws a DisplayGeometry over a picture, with the AmigaScreenMap turning beam units into screen
 * pixels. The window comes first, so the fetch lines and their labels lie on top of its fill.
 * Nothing is kept between calls.
 */
#include "ui/debugger/DisplayGeometryOverlay.h"

#include "ui/debugger/PackedColour.h"

#include <algorithm>
#include <string>

namespace vsl::ui {

namespace {

constexpr uint32_t kWindowFill = PackedColour(60, 120, 255, 60);
constexpr uint32_t kWindowOutline = PackedColour(60, 120, 255, 220);
constexpr uint32_t kLabel = PackedColour(255, 255, 255, 230);
constexpr uint32_t kFetch = PackedColour(255, 165, 0, 220);

std::string Pair(int a, int b)
{
    return "(" + std::to_string(a) + "," + std::to_string(b) + ")";
}

}  // namespace

void DisplayGeometryOverlay::Paint(OverlayShapes& shapes, const DisplayGeometry& g, const AmigaScreenMap& map,
                                   const Style& style)
{
    if (!map.valid || map.width <= 0.0f || map.height <= 0.0f) return;
    const float line = shapes.LineHeight();
    const OverlayPoint p = map.ToScreen(static_cast<float>(g.hstart), static_cast<float>(g.vstart));
    const OverlayPoint q = map.ToScreen(static_cast<float>(g.hstop), static_cast<float>(g.vstop));
    if (style.fill) shapes.FilledRect(p, q, kWindowFill);
    shapes.Rect(p, q, kWindowOutline, 1.5f);
    shapes.Text({p.x + 3.0f, p.y + 2.0f}, kLabel, Pair(g.hstart, g.vstart));
    const std::string stop = Pair(g.hstop, g.vstop);
    shapes.Text({q.x - shapes.Measure(stop).x - 3.0f, q.y - line - 2.0f}, kLabel, stop);
    const std::string size = g.DiwLabel();
    // The label is centred on the window by its measured width. Placed below, it is held inside
    // the picture, so a window reaching the bottom edge gets the label over its lower part.
    const float sizeX = (p.x + q.x) / 2.0f - shapes.Measure(size).x / 2.0f;
    const float sizeY =
        style.labelBelow ? std::min(map.max.y - line - 3.0f, q.y + 3.0f) : (p.y + q.y) / 2.0f - line / 2.0f;
    shapes.Text({sizeX, sizeY}, kLabel, size);

    // Only x is used from these points, so the line passed is arbitrary.
    const float xs = map.ToScreen(static_cast<float>(g.ddfStart), 0.0f).x;
    const float xe = map.ToScreen(static_cast<float>(g.ddfStop), 0.0f).x;
    if (map.max.y > map.min.y) {
        for (const float x : {xs, xe}) {
            // Dashes of 6 pixels with gaps of 4; the last one is cut at the picture's bottom edge.
            for (float y = map.min.y; y < map.max.y; y += 10.0f)
                shapes.Line({x, y}, {x, std::min(y + 6.0f, map.max.y)}, kFetch, 1.5f);
        }
    }
    shapes.Text({xs + 3.0f, map.max.y - line - 3.0f}, kFetch, "DDFSTRT: " + std::to_string(g.ddfStart));
    shapes.Text({xe + 3.0f, map.min.y + 3.0f}, kFetch, "DDFSTOP: " + std::to_string(g.ddfStop));
    const std::string fetch = g.DdfLabel();
    shapes.Text({(xs + xe) / 2.0f - shapes.Measure(fetch).x / 2.0f, p.y - line - 3.0f}, kFetch, fetch);
}

}  // namespace vsl::ui
