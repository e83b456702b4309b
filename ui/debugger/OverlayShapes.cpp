/*
 * Turns drawing calls into plain OverlayShape values appended to m_shapes, so the order of the
 * calls is the order of drawing. Line is the one place that appends; the other primitives call it
 * and then patch the shape at the back of the list, so nothing may append between those two steps.
 * The list grows until Clear empties it.
 */
#include "ui/debugger/OverlayShapes.h"

#include <algorithm>
#include <cmath>

namespace vsl::ui {

OverlayShapes::OverlayShapes(TextMeasure measure) : m_measure(std::move(measure))
{}

OverlayPoint OverlayShapes::Measure(const std::string& text) const
{
    if (m_measure) return m_measure(text);
    // size() counts bytes: "abc" measures 21 x 13, and a character of several UTF-8 bytes counts
    // once per byte.
    return {7.0f * static_cast<float>(text.size()), 13.0f};
}

void OverlayShapes::Line(OverlayPoint a, OverlayPoint b, uint32_t colour, float thickness)
{
    OverlayShape shape;
    shape.kind = OverlayShape::Kind::Line;
    shape.a = a;
    shape.b = b;
    shape.colour = colour;
    shape.thickness = thickness;
    m_shapes.push_back(std::move(shape));
}

void OverlayShapes::Rect(OverlayPoint min, OverlayPoint max, uint32_t colour, float thickness, float rounding)
{
    Line(min, max, colour, thickness);
    m_shapes.back().kind = OverlayShape::Kind::Rect;
    m_shapes.back().rounding = rounding;
}

void OverlayShapes::FilledRect(OverlayPoint min, OverlayPoint max, uint32_t colour, float rounding)
{
    // The zero thickness is a filler, since drawing a filled shape does not read it.
    Line(min, max, colour, 0.0f);
    m_shapes.back().kind = OverlayShape::Kind::FilledRect;
    m_shapes.back().rounding = rounding;
}

void OverlayShapes::Circle(OverlayPoint centre, float radius, uint32_t colour, float thickness)
{
    // b carries the radius here, not a point.
    Line(centre, {radius, radius}, colour, thickness);
    m_shapes.back().kind = OverlayShape::Kind::Circle;
}

void OverlayShapes::FilledCircle(OverlayPoint centre, float radius, uint32_t colour)
{
    Line(centre, {radius, radius}, colour, 0.0f);
    m_shapes.back().kind = OverlayShape::Kind::FilledCircle;
}

void OverlayShapes::Text(OverlayPoint at, uint32_t colour, std::string text)
{
    Line(at, at, colour, 0.0f);
    m_shapes.back().kind = OverlayShape::Kind::Text;
    m_shapes.back().text = std::move(text);
}

void OverlayShapes::Image(uint64_t texture, OverlayPoint min, OverlayPoint max, OverlayPoint uv0, OverlayPoint uv1,
                          uint32_t tint)
{
    Line(min, max, tint, 0.0f);
    OverlayShape& shape = m_shapes.back();
    shape.kind = OverlayShape::Kind::Image;
    shape.texture = texture;
    shape.uv0 = uv0;
    shape.uv1 = uv1;
}

void OverlayShapes::DashedRect(OverlayPoint min, OverlayPoint max, uint32_t colour, float thickness, float dash)
{
    // A zero or negative dash would not advance the loop below, which would then append shapes
    // without end.
    if (dash <= 0.0f) return;
    // The first corner is repeated at the end so that the fourth edge closes the outline.
    const OverlayPoint corners[5] = {min, {max.x, min.y}, max, {min.x, max.y}, min};
    for (int edge = 0; edge < 4; ++edge) {
        const OverlayPoint from = corners[edge], to = corners[edge + 1];
        const float dx = to.x - from.x, dy = to.y - from.y;
        const float length = std::sqrt(dx * dx + dy * dy);
        if (length < 0.001f) continue;
        // A 17 long edge with dash 2 gives dashes at 0-2, 8-10 and 16-17, the last one cut at the
        // corner.
        for (float start = 0.0f; start < length; start += 4.0f * dash) {
            const float end = std::min(start + dash, length);
            Line({from.x + dx * start / length, from.y + dy * start / length},
                 {from.x + dx * end / length, from.y + dy * end / length}, colour, thickness);
        }
    }
}

}  // namespace vsl::ui
