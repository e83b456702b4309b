#pragma once
// Where a blit's channels lie in the Memory Map's picture: every byte the picked blit reads (A, B, C)
// or writes (D) as rectangles in the picture's full-resolution pixels, each blit row cut where it
// crosses the end of a map row or column. No ImGui.
//
// UI thread only.

#include "core/debug/BlitProfiler.h"

#include <cstdint>
#include <vector>

namespace vsl::ui {

class MemoryMapBlitMarks {
public:
    static constexpr size_t kMaxMarks = 8192;
    enum Channel { kD = 0, kA = 1, kB = 2, kC = 3 };

    struct Mark {
        int channel = kD;
        int left = 0, top = 0, right = 0, bottom = 0;
    };

    // The marks of the blit over a map showing address on, rowWidth pixels a row, in columns of a
    // fullWidth x fullHeight picture (columns rowWidth + 1 apart). Channels in the order A, B, C, D;
    // at most kMaxMarks in all.
    static std::vector<Mark> Collect(const core::BlitRecord& blit, uint32_t address, int rowWidth, int fullWidth,
                                     int fullHeight);
    // The channel's colour, red in the lowest byte.
    static uint32_t Colour(int channel);
};

}  // namespace vsl::ui
