#pragma once
// The destination words one blit wrote, as the blit profiler captured them, laid out as a picture of
// the bitmap the blit drew into: 16 pixels a word, rows the blit's stride apart (in line mode the
// modulo holds the bitmap's row width). Cells are 1 for a set bit, 0 for a clear one and 2 where no
// captured word landed. Also the fitting of such a picture into a box: whole zoom steps when it is
// enlarged, a plain scale when it shrinks. No ImGui, no OpenGL.

#include "core/debug/BlitProfiler.h"

#include <cstdint>
#include <vector>

namespace vsl::ui {

class BlitDestLayout {
public:
    static constexpr uint8_t kClear = 0, kSet = 1, kUnwritten = 2;
    static constexpr int kMaxWords = 512, kMaxRows = 4096;

    uint32_t width = 0;  // pixels: words per row x 16
    uint32_t rows = 0;
    uint32_t baseAddress = 0;
    uint32_t strideBytes = 0;
    bool truncated = false;
    std::vector<uint8_t> cells;  // width x rows

    // False when the record captured nothing or its words cannot be laid out (a row wider than 512
    // words, more than 4096 rows).
    static bool Build(const core::BlitRecord& record, BlitDestLayout& out);
    // The cells as RGBA bytes: set light, clear dark, unwritten transparent.
    std::vector<uint8_t> Rgba() const;
    // The size a width x rows picture is drawn at inside maxWidth x maxHeight.
    static void Fit(float width, float rows, float maxWidth, float maxHeight, float& drawnWidth, float& drawnHeight);
};

}  // namespace vsl::ui
