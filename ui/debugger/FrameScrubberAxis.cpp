#include "ui/debugger/FrameScrubberAxis.h"

#include <algorithm>

namespace vsl::ui {

void FrameScrubberAxis::Place(float left, float width)
{
    m_left = left;
    m_width = std::max(1.0f, width);
    Clamp();
}

float FrameScrubberAxis::XToLRef(float x) const
{
    return std::clamp(m_viewStart + (x - m_left) / PixelsPerLRef(), 0.0f, kFrameLRefs);
}

void FrameScrubberAxis::ZoomAt(float x, bool in)
{
    const float share = std::clamp((x - m_left) / m_width, 0.0f, 1.0f);
    const float before = VisibleSpan();
    m_zoom = std::clamp(in ? m_zoom * kWheelFactor : m_zoom / kWheelFactor, 1.0f, kMaxZoom);
    m_viewStart += share * before - share * VisibleSpan();
    Clamp();
}

void FrameScrubberAxis::PanBy(float dx)
{
    m_viewStart -= dx / PixelsPerLRef();
    Clamp();
}

void FrameScrubberAxis::Follow(float lref)
{
    const float span = VisibleSpan();
    if (lref >= m_viewStart && lref <= m_viewStart + span) return;
    m_viewStart = std::min(kFrameLRefs - span, std::max(0.0f, lref - 0.4f * span));
    Clamp();
}

void FrameScrubberAxis::Reset()
{
    m_zoom = 1.0f;
    m_viewStart = 0.0f;
}

void FrameScrubberAxis::Clamp()
{
    m_viewStart = std::clamp(m_viewStart, 0.0f, std::max(0.0f, kFrameLRefs - VisibleSpan()));
}

}  // namespace vsl::ui
