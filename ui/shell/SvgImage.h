#pragma once
// A parsed SVG picture (librsvg) and its rasterisation into straight RGBA pixels, for logos shown
// as textures. Sizes are in pixels at 96 dots per inch.

#include <memory>
#include <string>
#include <vector>

namespace vsl::ui {

class SvgImage {
public:
    // Null when the file cannot be read or parsed.
    static std::unique_ptr<SvgImage> Load(const std::string& path);
    ~SvgImage();
    SvgImage(const SvgImage&) = delete;
    SvgImage& operator=(const SvgImage&) = delete;

    double Width() const { return m_width; }
    double Height() const { return m_height; }

    // Draws the picture scaled by `scale` at (0, 0) into a transparent width × height buffer of
    // 4 bytes per pixel (red, green, blue, alpha; not premultiplied). False when no raster
    // surface could be made.
    bool Rasterise(int width, int height, double scale, std::vector<unsigned char>& rgba) const;

private:
    SvgImage() = default;
    void* m_handle = nullptr;  // RsvgHandle
    double m_width = 0;
    double m_height = 0;
};

}  // namespace vsl::ui
