#include "core/disk/content/ImageLoader.h"

#include "app/services/Logger.h"
#include "core/disk/content/IlbmDecoder.h"

#include <stb_image.h>

#include <climits>
#include <cstring>

namespace vsl::core {

DecodedImage ImageLoader::Decode(const std::string& data, const std::string& fileName) const
{
    return Decode(std::vector<uint8_t>(data.begin(), data.end()), fileName);
}

DecodedImage ImageLoader::Decode(const std::vector<uint8_t>& data, const std::string& fileName) const
{
    DecodedImage image;
    if (data.empty()) {
        image.error = "Empty input data";
        return image;
    }
    if (IlbmDecoder::IsIlbm(data)) {
        std::string error;
        auto picture = IlbmDecoder::Decode(data, error);
        if (!picture) {
            image.error = error;
            Logger::Log(LogLevel::Warning, "Failed to decode image: {}", fileName);
            return image;
        }
        image.width = picture->width;
        image.height = picture->height;
        image.pixels = std::move(picture->pixels);
        image.pixelAspect =
            picture->pixelAspect > 0.0f ? picture->pixelAspect : DetectPixelAspectRatio(image.width, image.height);
    } else {
        if (data.size() > size_t(INT_MAX)) {
            image.error = "The picture file is too large.";
            return image;
        }
        int width = 0;
        int height = 0;
        int channels = 0;
        stbi_uc* pixels = stbi_load_from_memory(data.data(), int(data.size()), &width, &height, &channels, 4);
        if (pixels == nullptr) {
            image.error = "The picture could not be decoded (unsupported format or damaged data).";
            Logger::Log(LogLevel::Warning, "Failed to decode image: {}", fileName);
            return image;
        }
        image.width = width;
        image.height = height;
        image.pixels.assign(pixels, pixels + size_t(width) * size_t(height) * 4);
        stbi_image_free(pixels);
        image.pixelAspect = DetectPixelAspectRatio(width, height);
    }
    Logger::Log(LogLevel::Info, "Decoded image: {}x{}, PAR={:.2f}", image.width, image.height, image.pixelAspect);
    return image;
}

float ImageLoader::DetectPixelAspectRatio(int width, int height)
{
    if (width == 320 && (height == 200 || height == 400)) return 1.2f;
    if (width == 320 && (height == 256 || height == 512)) return 1.0f;
    if (width == 640 && height == 200) return 0.6f;
    if (width == 640 && height == 256) return 0.5f;
    if (width == 640 && (height == 400 || height == 512)) return 1.0f;
    if (width != 640 && width <= 384 && height <= 280) return 1.1f;
    if (width >= 640 && height <= 280) return 0.55f;
    return 1.0f;
}

}  // namespace vsl::core
