#pragma once
// The click-to-lock crosshair over the emulator picture and the frame counter in its corner. Unlocked,
// a hovering mouse draws a thin crosshair and its beam position is the tooltip; a left click locks the
// crosshair there (the caller then moves the debugger windows to that L-Ref), a right or middle click
// unlocks it. Locked, a heavier crosshair, a dot and a label box with the beam position stay on the
// picture. Other windows may lock it on a beam position (SetLRef). Pure; no ImGui.
//
// UI thread only.

#include "emulator/DebugRecords.h"
#include "ui/debugger/AmigaScreenMap.h"
#include "ui/debugger/BeamPosition.h"
#include "ui/debugger/OverlayShapes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vsl::ui {

class DisplayCrosshair {
public:
    struct Input {
        bool inside = false;  // the mouse is over the picture (edges included)
        OverlayPoint mouse;
        bool leftClick = false;
        bool otherClick = false;  // right or middle
    };

    // Locks the crosshair on a beam position (clocks 0-3 belong to the end of the line before).
    void SetLRef(uint32_t lref);
    bool Locked() const { return m_locked; }
    int H() const { return m_h; }
    int V() const { return m_v; }

    // One frame of the overlay: draws the hover or locked crosshair and fills `tooltip` with the lines
    // to show under the mouse (empty for none). Returns the L-Ref a click locked on, if any.
    // resolution/factor: BPLCON0's mode name and its pixels per low-resolution pixel.
    std::optional<uint32_t> Paint(OverlayShapes& shapes, const AmigaScreenMap& map, const Input& input,
                                  const char* resolution, int factor, std::vector<std::string>& tooltip);

    // "Frame: N" in a dark box at the picture's bottom-right corner.
    static void PaintFrameCounter(OverlayShapes& shapes, OverlayPoint pictureMax, uint64_t frame);
    // The tooltip's lines for a mouse dx, dy pixels into the picture.
    static std::vector<std::string> MouseLines(const AmigaScreenMap& map, float dx, float dy, const char* resolution,
                                               int factor);
    // The same in the resolution BPLCON0 of `registers` sets (lores when there are none).
    static std::vector<std::string> MouseLines(const AmigaScreenMap& map, float dx, float dy,
                                               const core::Custom* registers);

private:
    void PaintLocked(OverlayShapes& shapes, const AmigaScreenMap& map, const char* resolution, int factor) const;

    bool m_locked = false;
    int m_h = 0, m_v = 0;
};

}  // namespace vsl::ui
