#pragma once
// The beam geometry of one raster build and how it maps onto the emulator picture, for the raster
// overlay that paints each slot's bus owner and the copper's activity over the picture: the map is
// `width` cells a row (at least the line length; wider when the picture reaches further right) and
// `height` rows; where the picture's edges fall in colour clocks and lines after the core's
// horizontal and vertical divisors.
//
// Pure; any thread.

#include <cstdint>

namespace vsl::core {

struct RasterFrameMap {
    int32_t width = 0;         // colour clocks covered (cells a row)
    int32_t height = 0;        // lines covered (rows)
    int32_t lineLength = 0;    // colour clocks per line of the DMA record, at most 227
    float imageLeft = 0.0f;    // the colour clock at the picture's left edge
    float imageTop = 0.0f;     // the line at its top edge
    float imageWidth = 0.0f;   // the picture's width in colour clocks
    float imageHeight = 0.0f;  // its height in lines
    bool valid = false;

    // recordWidth/recordHeight: the DMA record's size (the last usable one); frameWidth/frameHeight:
    // the last video frame in pixels; the rest: the display geometry. Invalid while the frame's size
    // is not known.
    static RasterFrameMap Compute(int recordWidth, int recordHeight, int frameWidth, int frameHeight, int fullWidth,
                                  int fullHeight, int cropX, int cropY, int visibleLeftBorder, int yAdjust);
};

}  // namespace vsl::core
