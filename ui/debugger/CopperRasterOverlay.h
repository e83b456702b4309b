#pragma once
// The copper raster over the emulator picture: the raster map of the last frame (one cell per line
// and colour clock: who used the bus, where copper instructions ran) laid over the beam so that its
// cells line up with the picture, three position markers (the playhead, a hovered and a selected
// beam position) and the cell under a point. It keeps the built map; the caller keeps the texture made
// from its colours (Pixels) and passes its name to Paint. Pure; no ImGui.
//
// UI thread only.

#include "core/debug/CopperRasterMap.h"
#include "core/debug/RasterFrameMap.h"
#include "ui/debugger/MenuItems.h"
#include "ui/debugger/OverlayShapes.h"

#include <cstdint>
#include <functional>

namespace vsl::ui {

class CopperRasterOverlay {
public:
    // The colour of each DMA owner (0 idle, transparent, to 9 conflict), packed 0xAABBGGRR.
    static const std::array<uint32_t, 10> kOwnerColours;

    // Rebuilds the map from a frame's records.
    void Update(const core::RasterFrameMap& map, const core::copraster::Input& input,
                const core::copraster::Options& options);
    void Reset();
    const core::copraster::Result& Map() const { return m_result; }
    const core::RasterFrameMap& Frame() const { return m_frame; }

    // The whole beam on screen when the picture [min, max] shows the frame map's image rectangle.
    bool BeamRect(OverlayPoint min, OverlayPoint max, OverlayPoint& beamMin, OverlayPoint& beamMax) const;
    // The map's texture over the beam (the caller clips to the picture), tinted to `opacity`.
    void Paint(OverlayShapes& shapes, uint64_t texture, OverlayPoint min, OverlayPoint max, float opacity) const;
    // The playhead (a line across the beam and its cell), the hovered and the selected cell; -1: none.
    void PaintMarkers(OverlayShapes& shapes, OverlayPoint min, OverlayPoint max, int64_t playhead, int64_t hovered,
                      int64_t selected) const;
    // The screen rectangle of one cell of the beam.
    void CellRect(int clock, int line, OverlayPoint beamMin, OverlayPoint beamMax, OverlayPoint& outMin,
                  OverlayPoint& outMax) const;
    // The cell under a point of the picture [min, max]; null with clock and line -1 outside the map. The
    // last columns of a short line belong to the start of the next line.
    const core::copraster::RasterCell* CellAt(OverlayPoint point, OverlayPoint min, OverlayPoint max, int& clock,
                                              int& line) const;

    // The menu of a right-clicked cell: a beam break at the cell or anywhere on its line (disabled, with a
    // note, when the core cannot break on the beam), and, while one is armed (line >= 0), where and how to
    // clear it. setBreak(line, clock) arms one (clock -1: any clock; line -1: none). With
    // revealBreakpoints, arming a break brings the Breakpoints window forward, and a last item opens it.
    static MenuItems BeamBreakMenu(int line, int clock, bool coreBreaks, std::pair<int32_t, int32_t> armed,
                                   const std::function<void(int32_t, int32_t)>& setBreak,
                                   const std::function<void()>& revealBreakpoints = {});

private:
    core::copraster::Result m_result;
    core::RasterFrameMap m_frame;
};

}  // namespace vsl::ui
