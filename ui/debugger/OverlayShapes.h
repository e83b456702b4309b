#pragma once
// The shapes an overlay over the emulator picture draws in one frame, kept as plain values: lines,
// rectangles, circles, texts and images in screen coordinates with packed colours (0xAABBGGRR, as the
// interface library packs them). The overlays compute their shapes here, tests read them back, and
// DrawTo hands them to an ImGui draw list unchanged.
//
// UI thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vsl::ui {

struct OverlayPoint {
    float x = 0.0f, y = 0.0f;
};

struct OverlayShape {
    enum class Kind { Line, Rect, FilledRect, Circle, FilledCircle, Text, Image };
    Kind kind = Kind::Line;
    OverlayPoint a, b;  // line ends, rectangle corners, circle centre (a) and radius (b.x), text position (a)
    uint32_t colour = 0;
    float thickness = 1.0f;
    float rounding = 0.0f;
    std::string text;
    uint64_t texture = 0;   // Image: the texture name
    OverlayPoint uv0, uv1;  // Image: the part of the texture shown
};

class OverlayShapes {
public:
    // Measures a text as the interface font draws it; the default (tests) is 7 x 13 pixels a character.
    using TextMeasure = std::function<OverlayPoint(const std::string&)>;
    explicit OverlayShapes(TextMeasure measure = {});

    void Line(OverlayPoint a, OverlayPoint b, uint32_t colour, float thickness = 1.0f);
    void Rect(OverlayPoint min, OverlayPoint max, uint32_t colour, float thickness = 1.0f, float rounding = 0.0f);
    void FilledRect(OverlayPoint min, OverlayPoint max, uint32_t colour, float rounding = 0.0f);
    void Circle(OverlayPoint centre, float radius, uint32_t colour, float thickness = 1.0f);
    void FilledCircle(OverlayPoint centre, float radius, uint32_t colour);
    void Text(OverlayPoint at, uint32_t colour, std::string text);
    void Image(uint64_t texture, OverlayPoint min, OverlayPoint max, OverlayPoint uv0, OverlayPoint uv1, uint32_t tint);
    // The four edges clockwise from the top-left corner as dashes of length `dash`, each followed by a
    // gap of three dash lengths; edges shorter than 0.001 are left out.
    void DashedRect(OverlayPoint min, OverlayPoint max, uint32_t colour, float thickness, float dash);

    OverlayPoint Measure(const std::string& text) const;
    float LineHeight() const { return Measure("A").y; }
    const std::vector<OverlayShape>& Shapes() const { return m_shapes; }
    void Clear() { m_shapes.clear(); }

private:
    TextMeasure m_measure;
    std::vector<OverlayShape> m_shapes;
};

}  // namespace vsl::ui
