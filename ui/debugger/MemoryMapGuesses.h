#pragma once
// Where the visible bitmaps are, as the display hardware says: one guess per bitplane-pointer value in
// force during the last frame, with the row width the data fetch implies, the lines it held over and
// whether BPLCON0 switched that plane on. Without pointer writes the current BPLxPT registers are
// used. The memory map lists them and jumps to one at its width. No ImGui.

#include "emulator/AmigaEmulator.h"
#include "emulator/DebugRecords.h"

#include <cstdint>
#include <vector>

namespace vsl::ui {

class MemoryMapGuesses {
public:
    static constexpr int kMaxEvents = 512;
    struct GuessEntry {
        int plane = 0;  // 1..8
        uint32_t address = 0;
        int width = 0, height = 0;
        int firstLine = 0, endLine = 0;
        bool enabled = false;
    };

    static int PlaneCount(uint16_t bplcon0) { return (bplcon0 & 0x10) ? 8 : (bplcon0 >> 12) & 7; }
    // Row width in pixels the fetch implies.
    static int Width(uint16_t bplcon0, uint16_t ddfstrt, uint16_t ddfstop);
    // From the frame's pointer writes; when there are none, from the registers.
    static std::vector<GuessEntry> Compute(const std::vector<AmigaEmulator::BplptEvent>& events,
                                           const core::Custom* registers);
};

}  // namespace vsl::ui
