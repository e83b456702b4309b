/*
 * Converts a beam map and a screen rectangle into one offset and scale for the overlays.
 */
#include "ui/debugger/AmigaScreenMap.h"

#include <cmath>

namespace vsl::ui {

AmigaScreenMap AmigaScreenMap::From(const core::RasterFrameMap& raster, OverlayPoint min, OverlayPoint max)
{
    AmigaScreenMap map;
    map.min = min;
    map.max = max;
    if (!raster.valid || raster.imageWidth <= 0.0f || raster.imageHeight <= 0.0f) return map;
    // Colour clocks become low-resolution pixels: an image starting at clock 60 gives (60 - 4) * 2
    // = 112.
    map.left = static_cast<int>(std::lround((raster.imageLeft - 4.0f) * 2.0f));
    map.top = static_cast<int>(std::lround(raster.imageTop));
    map.width = raster.imageWidth * 2.0f;
    map.height = raster.imageHeight;
    map.sx = (max.x - min.x) / map.width;
    map.sy = (max.y - min.y) / map.height;
    map.valid = map.sx > 0.0f && map.sy > 0.0f;
    return map;
}

}  // namespace vsl::ui
