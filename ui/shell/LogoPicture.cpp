#include "ui/shell/LogoPicture.h"

#include "ui/shell/SvgImage.h"

#include <stb_image.h>

#include <memory>

namespace vsl::ui {

bool LogoPicture::Rasterise(const std::string& svgPath, int height, std::vector<unsigned char>& rgba, int& width,
                            std::string& error)
{
    const std::unique_ptr<SvgImage> image = SvgImage::Load(svgPath);
    if (!image) {
        error = "cannot parse " + svgPath;
        return false;
    }
    if (!(image->Width() > 0) || !(image->Height() > 0)) {
        error = svgPath + " has zero dimensions";
        return false;
    }
    width = static_cast<int>(image->Width() * height / image->Height() + 0.5);
    if (width <= 0 || !image->Rasterise(width, height, height / image->Height(), rgba)) {
        error = "no raster surface for " + svgPath;
        return false;
    }
    return true;
}

std::string LogoPicture::RasterPath(const std::string& svgPath, int height)
{
    const std::string stem =
        svgPath.size() > 4 && svgPath.ends_with(".svg") ? svgPath.substr(0, svgPath.size() - 4) : svgPath;
    return stem + "." + std::to_string(height) + ".png";
}

bool LogoPicture::Load(const std::string& svgPath, int height, std::vector<unsigned char>& rgba, int& width,
                       std::string& error)
{
    int rasterWidth = 0, rasterHeight = 0, channels = 0;
    stbi_uc* pixels = stbi_load(RasterPath(svgPath, height).c_str(), &rasterWidth, &rasterHeight, &channels, 4);
    if (pixels != nullptr && rasterHeight == height && rasterWidth > 0) {
        rgba.assign(pixels, pixels + static_cast<size_t>(rasterWidth) * static_cast<size_t>(rasterHeight) * 4);
        width = rasterWidth;
        stbi_image_free(pixels);
        return true;
    }
    if (pixels != nullptr) stbi_image_free(pixels);
    return Rasterise(svgPath, height, rgba, width, error);
}

}  // namespace vsl::ui
