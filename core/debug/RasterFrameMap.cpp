/*
 * Converts the picture's pixel geometry into colour clocks and lines, then sizes the cell grid
 * from the DMA record and widens it where the picture reaches further.
 */
#include "core/debug/RasterFrameMap.h"

#include <algorithm>
#include <cmath>

namespace vsl::core {

RasterFrameMap RasterFrameMap::Compute(int recordWidth, int recordHeight, int frameWidth, int frameHeight,
                                       int fullWidth, int fullHeight, int cropX, int cropY, int visibleLeftBorder,
                                       int yAdjust)
{
    RasterFrameMap map;
    if (frameWidth <= 0 || frameHeight <= 0) return map;
    // A full width of 720 gives a divisor of 2, so a 720 pixel frame spans 720 / 2 * 0.5 = 180
    // colour clocks.
    const int xDivisor = fullWidth > 800 ? 4 : fullWidth > 400 ? 2 : 1;
    const int yDivisor = fullHeight > 300 ? 2 : 1;
    map.lineLength = std::min(recordWidth, 227);
    map.width = map.lineLength;
    map.height = std::min(recordHeight, 320);
    // Two picture pixels of the divided width make one colour clock; the playfield starts 4 clocks in.
    map.imageLeft = static_cast<float>((cropX + visibleLeftBorder) / xDivisor) * 0.5f + 4.0f;
    map.imageTop = static_cast<float>(cropY / yDivisor + yAdjust);
    map.imageWidth = static_cast<float>(frameWidth) / static_cast<float>(xDivisor) * 0.5f;
    map.imageHeight = static_cast<float>(frameHeight) / static_cast<float>(yDivisor);
    const int right = static_cast<int>(std::ceil(map.imageLeft + map.imageWidth));
    // Only width grows, up to 243; lineLength keeps the record's own length, so cells beyond it
    // have no record data behind them.
    if (right > map.width) map.width = std::min(right, 243);
    const int bottom = static_cast<int>(std::ceil(map.imageTop + map.imageHeight));
    if (bottom > map.height) map.height = std::min(bottom, 320);
    map.valid = true;
    return map;
}

}  // namespace vsl::core
