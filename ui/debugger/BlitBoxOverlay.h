#pragma once
// The blits of the last frame outlined over the emulator picture where they wrote: green for a box in
// the displayed bitplanes, amber for one in a neighbouring buffer of the same size (a back buffer). The
// active blit's box is drawn last, filled faintly, outlined heavier and labelled. Also which box lies
// under the mouse. Pure; no ImGui.

#include "core/debug/BlitBoxPlacer.h"
#include "core/debug/BlitProfiler.h"
#include "emulator/DebugRecords.h"
#include "ui/debugger/OverlayShapes.h"

#include <cstdint>
#include <vector>

namespace vsl::ui {

class BlitBoxOverlay {
public:
    struct PlacedBlit {
        uint32_t lref = 0;  // start line x 228 + start colour clock
        core::BlitBox box;
    };
    // The bitplanes the display fetched, from the end-of-frame registers (no memory is read): the
    // first fetched pixel shows 17 low-resolution pixels (9 in high resolution) after twice the fetch
    // start, on the display window's first line. Invalid without planes.
    static core::BitplaneLayout LayoutOf(const core::Custom& registers);
    // Where each blit of a frame wrote, in frame order; `unplaced` counts those placed nowhere (no D
    // channel, line mode, outside every buffer).
    static std::vector<PlacedBlit> PlaceAll(const std::vector<core::BlitRecord>& records,
                                            const core::BitplaneLayout& layout, const core::PictureMapping& picture,
                                            int& unplaced);
    // The boxes over the picture [min, max]; activeLRef -1: none.
    static void Paint(OverlayShapes& shapes, const std::vector<PlacedBlit>& blits, int64_t activeLRef, OverlayPoint min,
                      OverlayPoint max);
    // The smallest box containing the point u, v (fractions of the picture, edges included), the earlier
    // one of equal size; -1 for none.
    static int Pick(const std::vector<PlacedBlit>& blits, float u, float v);
};

}  // namespace vsl::ui
