#pragma once
// The program's logo as straight RGBA pixels at a given height. The build rasterises the SVG once
// beside it ("<name>.<height>.png", by vsl_logo_raster), so a start reads those pixels instead of
// running the SVG renderer (whose code and caches would stay in memory for the whole run); without
// that file the SVG is rasterised here, to the very same pixels.

#include <string>
#include <vector>

namespace vsl::ui {

class LogoPicture {
public:
    // The SVG rasterised `height` pixels high, its width in proportion (rounded): false, with the
    // reason in error, when it cannot be read.
    static bool Rasterise(const std::string& svgPath, int height, std::vector<unsigned char>& rgba, int& width,
                          std::string& error);
    // Where the build puts the rasterised SVG of that height.
    static std::string RasterPath(const std::string& svgPath, int height);
    // The build's raster when it is there and of that height, else the SVG rasterised.
    static bool Load(const std::string& svgPath, int height, std::vector<unsigned char>& rgba, int& width,
                     std::string& error);
};

}  // namespace vsl::ui
