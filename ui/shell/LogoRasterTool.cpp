// Rasterises the program's logo for the build: vsl_logo_raster <svg> <height> writes the straight RGBA
// pixels LogoPicture would draw from the SVG into LogoPicture::RasterPath as a PNG.

#include "ui/shell/LogoPicture.h"

#include <stb_image_write.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: vsl_logo_raster <svg> <height>\n");
        return 2;
    }
    const int height = std::atoi(argv[2]);
    std::vector<unsigned char> rgba;
    int width = 0;
    std::string error;
    if (height <= 0 || !vsl::ui::LogoPicture::Rasterise(argv[1], height, rgba, width, error)) {
        std::fprintf(stderr, "vsl_logo_raster: %s\n", error.empty() ? "the height must be positive" : error.c_str());
        return 1;
    }
    const std::string out = vsl::ui::LogoPicture::RasterPath(argv[1], height);
    if (!stbi_write_png(out.c_str(), width, height, 4, rgba.data(), width * 4)) {
        std::fprintf(stderr, "vsl_logo_raster: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}
