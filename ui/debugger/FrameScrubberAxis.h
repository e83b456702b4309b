#pragma once
// The frame scrubber's beam-time axis: which L-Refs of a frame the canvas shows (zoom and the L-Ref
// at its left edge) and the conversion between L-Refs and screen x. Zoom 1 shows the whole frame;
// zooming about a point keeps the L-Ref under it in place; the view never leaves the frame.
// No ImGui; the window and its tests drive it alike.

#include <cstdint>

namespace vsl::ui {

class FrameScrubberAxis {
public:
    static constexpr float kFrameLRefs = 71364.0f;
    static constexpr float kMaxZoom = 256.0f;
    static constexpr float kWheelFactor = 1.15f;

    // The canvas's left edge and width on screen, once a frame before any conversion.
    void Place(float left, float width);
    float Left() const { return m_left; }
    float Width() const { return m_width; }
    float Zoom() const { return m_zoom; }
    float ViewStart() const { return m_viewStart; }
    float VisibleSpan() const { return kFrameLRefs / m_zoom; }
    float PixelsPerLRef() const { return m_width / VisibleSpan(); }

    float LRefToX(float lref) const { return m_left + (lref - m_viewStart) * PixelsPerLRef(); }
    // The L-Ref under screen x, held to the frame.
    float XToLRef(float x) const;

    // One wheel step (up: in) about screen x.
    void ZoomAt(float x, bool in);
    // The view dragged by dx pixels (to the right shows earlier L-Refs).
    void PanBy(float dx);
    // When the L-Ref lies outside the view, the view moves to show it 40 % of the way in.
    void Follow(float lref);
    void Reset();

private:
    void Clamp();

    float m_left = 0.0f, m_width = 1.0f;
    float m_zoom = 1.0f, m_viewStart = 0.0f;
};

}  // namespace vsl::ui
