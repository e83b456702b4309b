/*
 * Turns the mouse and a stored beam position into crosshair lines, a label box and tooltip text.
 * Paint chooses by the lock state: unlocked it follows the mouse, locked it leaves the drawing to
 * PaintLocked. The lock is kept in Denise coordinates rather than screen pixels, so it stays on
 * its beam position when the picture moves or scales. MouseLines and PaintFrameCounter use none of
 * that state.
 */
#include "ui/debugger/DisplayCrosshair.h"

#include "ui/debugger/DisplayGeometry.h"
#include "ui/debugger/PackedColour.h"

#include <algorithm>
#include <cstdio>

namespace vsl::ui {

namespace {

constexpr uint32_t kHover = PackedColour(255, 255, 100, 140);
constexpr uint32_t kLocked = PackedColour(255, 200, 50, 220);
constexpr uint32_t kDotOutline = PackedColour(255, 255, 255, 200);
constexpr uint32_t kBoxFill = PackedColour(20, 20, 30, 210);
constexpr uint32_t kBoxText = PackedColour(255, 255, 255, 230);

}  // namespace

// Replaces an earlier lock directly. Paint does not report this position back, since it returns
// clicks only.
void DisplayCrosshair::SetLRef(uint32_t lref)
{
    const BeamPosition p = BeamPosition::FromLRef(lref);
    m_h = p.deniseH;
    m_v = p.deniseV;
    m_locked = true;
}

std::vector<std::string> DisplayCrosshair::MouseLines(const AmigaScreenMap& map, float dx, float dy,
                                                      const char* resolution, int factor)
{
    const BeamPosition p = BeamPosition::FromScreen(dx, dy, map.left, map.top, map.sx, map.sy);
    std::vector<std::string> lines = p.Label(resolution, factor);
    // Above lores the mouse resolves finer than a beam position, so the second line is rebuilt
    // from dx; Label has to return at least two lines. With map.left 100, map.sx 2, factor 2 and
    // dx 5 the result is 200 + 5 = 205, not twice the whole pixel 102.
    if (factor != 1) {
        char text[64];
        std::snprintf(text, sizeof text, "%s H:%d", resolution,
                      factor * map.left + static_cast<int>(factor * dx / map.sx));
        lines[1] = text;
    }
    return lines;
}

std::vector<std::string> DisplayCrosshair::MouseLines(const AmigaScreenMap& map, float dx, float dy,
                                                      const core::Custom* registers)
{
    if (!registers) return MouseLines(map, dx, dy, "lores", 1);
    const DisplayGeometry geometry = DisplayGeometry::FromRegisters(*registers);
    return MouseLines(map, dx, dy, geometry.mode, geometry.pixelsPerLores);
}

std::optional<uint32_t> DisplayCrosshair::Paint(OverlayShapes& shapes, const AmigaScreenMap& map, const Input& input,
                                                const char* resolution, int factor, std::vector<std::string>& tooltip)
{
    tooltip.clear();
    if (!map.valid) return std::nullopt;
    if (!input.inside) {
        if (m_locked) PaintLocked(shapes, map, resolution, factor);
        return std::nullopt;
    }
    const float dx = input.mouse.x - map.min.x, dy = input.mouse.y - map.min.y;
    // An unlock does not end the frame: the hover crosshair is drawn at once, and a left click in
    // the same frame locks again. While the lock stands, a left click does nothing.
    if (m_locked && input.otherClick) m_locked = false;
    if (m_locked) {
        PaintLocked(shapes, map, resolution, factor);
        tooltip = MouseLines(map, dx, dy, resolution, factor);
        return std::nullopt;
    }
    std::optional<uint32_t> clicked;
    const BeamPosition p = BeamPosition::FromScreen(dx, dy, map.left, map.top, map.sx, map.sy);
    // The frame of the click still draws the thin crosshair; PaintLocked takes over at the next
    // call.
    if (input.leftClick) {
        m_locked = true;
        m_h = p.deniseH;
        m_v = p.deniseV;
        clicked = p.lref;
    }
    shapes.Line({map.min.x, input.mouse.y}, {map.max.x, input.mouse.y}, kHover, 1.0f);
    shapes.Line({input.mouse.x, map.min.y}, {input.mouse.x, map.max.y}, kHover, 1.0f);
    tooltip = MouseLines(map, dx, dy, resolution, factor);
    return clicked;
}

void DisplayCrosshair::PaintLocked(OverlayShapes& shapes, const AmigaScreenMap& map, const char* resolution,
                                   int factor) const
{
    const OverlayPoint p = map.ToScreen(static_cast<float>(m_h), static_cast<float>(m_v));
    // Each line is tested on its own axis, so a lock outside the picture in one direction still
    // shows the other line.
    if (p.y >= map.min.y && p.y <= map.max.y) shapes.Line({map.min.x, p.y}, {map.max.x, p.y}, kLocked, 1.5f);
    if (p.x >= map.min.x && p.x <= map.max.x) shapes.Line({p.x, map.min.y}, {p.x, map.max.y}, kLocked, 1.5f);
    shapes.FilledCircle(p, 4.0f, kLocked);
    shapes.Circle(p, 4.0f, kDotOutline, 1.0f);
    const std::vector<std::string> lines = BeamPosition::FromDenise(m_h, m_v).Label(resolution, factor);
    float widest = 0.0f;
    for (const std::string& line : lines) widest = std::max(widest, shapes.Measure(line).x);
    const float lineHeight = shapes.LineHeight();
    const float boxW = widest + 8.0f;
    // The texts start 4 pixels down and step by a line height plus 1: three lines of height 13 end
    // at 4 + 28 + 13 = 45 in a box of 49.
    const float boxH = static_cast<float>(lines.size()) * lineHeight + 10.0f;
    // The upper bounds first, so that the lower bound wins when the box does not fit.
    const float x = std::max(std::min(p.x + 10.0f, map.max.x - boxW - 1.0f), map.min.x + 1.0f);
    const float y = std::max(std::min(p.y - boxH - 6.0f, map.max.y - boxH - 1.0f), map.min.y + 1.0f);
    shapes.FilledRect({x, y}, {x + boxW, y + boxH}, kBoxFill, 3.0f);
    shapes.Rect({x, y}, {x + boxW, y + boxH}, kLocked, 1.0f, 3.0f);
    for (size_t i = 0; i < lines.size(); ++i)
        shapes.Text({x + 4.0f, y + 4.0f + static_cast<float>(i) * (lineHeight + 1.0f)}, kBoxText, lines[i]);
}

void DisplayCrosshair::PaintFrameCounter(OverlayShapes& shapes, OverlayPoint pictureMax, uint64_t frame)
{
    const std::string text = "Frame: " + std::to_string(frame);
    const OverlayPoint size = shapes.Measure(text);
    // The top left of the text, not of the box; the box reaches 6 and 4 pixels further out and so
    // ends 2 pixels from the right edge and 4 from the bottom.
    const OverlayPoint corner{pictureMax.x - size.x - 8.0f, pictureMax.y - size.y - 8.0f};
    const OverlayPoint from{corner.x - 6.0f, corner.y - 4.0f}, to{corner.x + size.x + 6.0f, corner.y + size.y + 4.0f};
    shapes.FilledRect(from, to, PackedColour(0, 0, 0, 180), 4.0f);
    shapes.Rect(from, to, PackedColour(80, 80, 80, 120), 1.0f, 4.0f);
    shapes.Text(corner, PackedColour(255, 255, 255, 255), text);
}

}  // namespace vsl::ui
