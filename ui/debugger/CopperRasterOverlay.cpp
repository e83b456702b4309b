#include "ui/debugger/CopperRasterOverlay.h"

#include "ui/debugger/PackedColour.h"

#include <algorithm>
#include <string>

namespace vsl::ui {

namespace {

constexpr uint32_t kCellsPerLRefLine = 228;

}  // namespace

const std::array<uint32_t, 10> CopperRasterOverlay::kOwnerColours = {
    PackedColour(0, 0, 0, 0),         PackedColour(80, 80, 80, 255),   PackedColour(80, 140, 220, 255),
    PackedColour(255, 128, 0, 255),   PackedColour(220, 200, 60, 255), PackedColour(200, 50, 50, 255),
    PackedColour(80, 200, 80, 255),   PackedColour(80, 200, 200, 255), PackedColour(160, 80, 200, 255),
    PackedColour(100, 100, 100, 255),
};

void CopperRasterOverlay::Update(const core::RasterFrameMap& map, const core::copraster::Input& input,
                                 const core::copraster::Options& options)
{
    core::copraster::Palette palette = core::copraster::Palette::Default();
    palette.channel = kOwnerColours;
    core::copraster::Build(input, map, palette, options, m_result);
    m_frame = map;
}

void CopperRasterOverlay::Reset()
{
    m_result = {};
    m_frame = {};
}

bool CopperRasterOverlay::BeamRect(OverlayPoint min, OverlayPoint max, OverlayPoint& beamMin,
                                   OverlayPoint& beamMax) const
{
    if (!m_frame.valid || m_frame.imageWidth <= 0.0f || m_frame.imageHeight <= 0.0f || m_result.width <= 0 ||
        m_result.height <= 0)
        return false;
    const float cw = (max.x - min.x) / m_frame.imageWidth, ch = (max.y - min.y) / m_frame.imageHeight;
    beamMin = {min.x - m_frame.imageLeft * cw, min.y - m_frame.imageTop * ch};
    beamMax = {beamMin.x + static_cast<float>(m_result.width) * cw,
               beamMin.y + static_cast<float>(m_result.height) * ch};
    return true;
}

void CopperRasterOverlay::Paint(OverlayShapes& shapes, uint64_t texture, OverlayPoint min, OverlayPoint max,
                                float opacity) const
{
    OverlayPoint beamMin, beamMax;
    if (texture == 0 || opacity <= 0.0f || !BeamRect(min, max, beamMin, beamMax)) return;
    const auto alpha = static_cast<uint32_t>(std::clamp(static_cast<int>(opacity * 255.0f), 0, 255));
    shapes.Image(texture, beamMin, beamMax, {0.0f, 0.0f}, {1.0f, 1.0f}, PackedColour(255, 255, 255, alpha));
}

void CopperRasterOverlay::CellRect(int clock, int line, OverlayPoint beamMin, OverlayPoint beamMax,
                                   OverlayPoint& outMin, OverlayPoint& outMax) const
{
    const float cw = m_result.width >= 1 ? (beamMax.x - beamMin.x) / static_cast<float>(m_result.width) : 0.0f;
    const float ch = m_result.height >= 1 ? (beamMax.y - beamMin.y) / static_cast<float>(m_result.height) : 0.0f;
    outMin = {beamMin.x + static_cast<float>(clock) * cw, beamMin.y + static_cast<float>(line) * ch};
    outMax = {outMin.x + std::max(cw, 2.0f), outMin.y + std::max(ch, 2.0f)};
}

void CopperRasterOverlay::PaintMarkers(OverlayShapes& shapes, OverlayPoint min, OverlayPoint max, int64_t playhead,
                                       int64_t hovered, int64_t selected) const
{
    OverlayPoint beamMin, beamMax;
    if (!BeamRect(min, max, beamMin, beamMax)) return;
    const auto w = static_cast<uint32_t>(m_result.width), h = static_cast<uint32_t>(m_result.height);
    const auto cell = [&](int64_t lref, uint32_t colour, float thickness) {
        const auto l = static_cast<uint32_t>(lref);
        OverlayPoint a, b;
        CellRect(static_cast<int>(l % kCellsPerLRefLine), static_cast<int>(l / kCellsPerLRefLine), beamMin, beamMax, a,
                 b);
        shapes.Rect({a.x - 1.0f, a.y - 1.0f}, {b.x + 1.0f, b.y + 1.0f}, colour, thickness);
    };
    if (playhead != -1 && static_cast<uint32_t>(playhead) / kCellsPerLRefLine < h) {
        const float y = beamMin.y + static_cast<float>(static_cast<uint32_t>(playhead) / kCellsPerLRefLine) *
                                        (beamMax.y - beamMin.y) / h;
        shapes.Line({beamMin.x, y}, {beamMax.x, y}, PackedColour(255, 255, 255, 90), 1.0f);
        if (static_cast<uint32_t>(playhead) % kCellsPerLRefLine < w)
            cell(playhead, PackedColour(255, 255, 255, 200), 1.5f);
    }
    const auto inside = [&](int64_t lref) {
        return lref != -1 && static_cast<uint32_t>(lref) / kCellsPerLRefLine < h &&
               static_cast<uint32_t>(lref) % kCellsPerLRefLine < w;
    };
    if (inside(hovered)) cell(hovered, PackedColour(255, 220, 80, 230), 2.0f);
    if (inside(selected)) cell(selected, PackedColour(255, 255, 255, 255), 2.0f);
}

MenuItems CopperRasterOverlay::BeamBreakMenu(int line, int clock, bool coreBreaks, std::pair<int32_t, int32_t> armed,
                                             const std::function<void(int32_t, int32_t)>& setBreak,
                                             const std::function<void()>& revealBreakpoints)
{
    // A break just armed is shown where the user can see and change it.
    const auto arm = [setBreak, revealBreakpoints](int32_t atLine, int32_t atClock) {
        setBreak(atLine, atClock);
        if (revealBreakpoints) revealBreakpoints();
    };
    const std::string l = std::to_string(line), c = std::to_string(clock);
    MenuItems items;
    items.push_back(MenuItem::Heading("Line " + l + ", Clock " + c));
    items.push_back(MenuItem::Separator());
    items.push_back(MenuItem::Action(
        "Break at line " + l + ", clock " + c, [=] { arm(line, clock); }, coreBreaks));
    items.push_back(MenuItem::Action(
        "Break anywhere on line " + l, [=] { arm(line, -1); }, coreBreaks));
    if (!coreBreaks) items.push_back(MenuItem::Heading("(needs a rebuilt core)"));
    if (armed.first >= 0) {
        items.push_back(MenuItem::Separator());
        items.push_back(MenuItem::Heading("Armed: line " + std::to_string(armed.first) +
                                          (armed.second >= 0 ? ", clock " + std::to_string(armed.second) : "")));
        items.push_back(MenuItem::Action("Clear beam breakpoint", [=] { setBreak(-1, -1); }));
    }
    if (revealBreakpoints) {
        items.push_back(MenuItem::Separator());
        items.push_back(MenuItem::Action("Open Breakpoints window", revealBreakpoints));
    }
    return items;
}

const core::copraster::RasterCell* CopperRasterOverlay::CellAt(OverlayPoint point, OverlayPoint min, OverlayPoint max,
                                                               int& clock, int& line) const
{
    clock = line = -1;
    OverlayPoint beamMin, beamMax;
    if (!BeamRect(min, max, beamMin, beamMax)) return nullptr;
    // Only the cells the picture shows can be under the mouse.
    if (point.x < min.x || point.x >= max.x || point.y < min.y || point.y >= max.y) return nullptr;
    const int w = m_result.width, h = m_result.height;
    const int c = static_cast<int>((point.x - beamMin.x) / (beamMax.x - beamMin.x) * static_cast<float>(w));
    const int l = static_cast<int>((point.y - beamMin.y) / (beamMax.y - beamMin.y) * static_cast<float>(h));
    if (c < 0 || c >= w || l < 0 || l >= h) return nullptr;
    const int n = static_cast<size_t>(l) < m_result.rowLengths.size() ? m_result.rowLengths[static_cast<size_t>(l)]
                                                                      : m_result.lineLength;
    if (n > 0 && c >= n && l + 1 < h) {
        clock = c - n;
        line = l + 1;
    } else {
        clock = c;
        line = l;
    }
    return &m_result.cells[static_cast<size_t>(line) * static_cast<size_t>(w) + static_cast<size_t>(clock)];
}

}  // namespace vsl::ui
