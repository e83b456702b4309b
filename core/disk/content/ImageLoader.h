#pragma once
// Turns the bytes of a picture file into RGBA pixels with a pixel aspect ratio for the image viewer:
// the Amiga IFF pictures (ILBM and its relatives, DEEP; our own decoders) and the common formats
// stb_image reads (PNG, JPEG, GIF, BMP, TGA, PNM). The aspect is the one the file states (an IFF
// header's aspect or view modes, a PNG's pHYs densities) unless it states none or square pixels;
// then the picture's size suggests one. Every picture is held to PictureSizeLimit: the size its header
// declares is checked before a pixel is made, and a picture over it is refused with the limit's
// sentence. The viewer launcher owns one.
//
// UI thread; holds no state between calls, so results never depend on earlier decodes.

#include <cstdint>
#include <string>
#include <vector>

namespace vsl::core {

struct DecodedImage {
    // Row by row from the top-left, red, green, blue, alpha.
    std::vector<uint8_t> pixels;
    int width = 0;
    int height = 0;
    // Width of one pixel divided by its height as it should be shown.
    float pixelAspect = 1.0f;
    std::string error;
};

class ImageLoader {
public:
    DecodedImage Decode(const std::vector<uint8_t>& data, const std::string& fileName) const;
    DecodedImage Decode(const std::string& data, const std::string& fileName) const;

    // The pixel aspect a picture of this size most likely had on an Amiga screen.
    static float DetectPixelAspectRatio(int width, int height);
};

}  // namespace vsl::core
