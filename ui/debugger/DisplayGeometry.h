#pragma once
// Where the chipset puts the display window (DIWSTRT/DIWSTOP) and where it fetches bitplane data
// (DDFSTRT/DDFSTOP), in beam units, with the texts the display window and its overlay show. Pure
// function of the registers; no ImGui.

#include "emulator/DebugRecords.h"

#include <string>

namespace vsl::ui {

struct DisplayGeometry {
    // Display window corners: horizontal in low-resolution pixels, vertical in lines.
    int hstart = 0, vstart = 0, hstop = 0, vstop = 0;
    // Data fetch start and stop in low-resolution pixels.
    int ddfStart = 0, ddfStop = 0;
    const char* mode = "lores";  // "lores", "hires" or "shres"
    int pixelsPerLores = 1;
    int lineFactor = 1;  // 2 when interlaced
    bool interlaced = false;

    static DisplayGeometry FromRegisters(const core::Custom& registers);
    // Display window size in pixels of the mode and in lines (doubled when interlaced).
    int Width() const { return (hstop - hstart) * pixelsPerLores; }
    int Height() const { return (vstop - vstart) * lineFactor; }
    // Fetched width in pixels of the mode, as the chip fetches (0 when the fetch window is not set).
    int fetchWidth = 0;
    int FetchWidth() const { return fetchWidth; }
    // "DIW: 320x256 lores", "DIW: 640x512 hires lace".
    std::string DiwLabel() const;
    // "DDF: 320px".
    std::string DdfLabel() const;
};

}  // namespace vsl::ui
