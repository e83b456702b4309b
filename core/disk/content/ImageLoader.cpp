#include "core/disk/content/ImageLoader.h"

#include "app/services/Logger.h"
#include "core/disk/content/DeepDecoder.h"
#include "core/disk/content/IlbmDecoder.h"
#include "core/disk/content/PictureSizeLimit.h"
#include "core/disk/content/PngDataLimit.h"

#include <stb_image.h>

#include <climits>
#include <cstring>
#include <utility>

namespace vsl::core {

namespace {

// A PNG's pHYs chunk: pixels per unit across and down, or 0, 0 when the file has none.
std::pair<uint32_t, uint32_t> PngDensity(const std::vector<uint8_t>& data)
{
    static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (data.size() < 8 || std::memcmp(data.data(), kSignature, 8) != 0) {
        return {0, 0};
    }
    auto be32 = [&data](size_t at) {
        return (uint32_t(data[at]) << 24) | (uint32_t(data[at + 1]) << 16) | (uint32_t(data[at + 2]) << 8) |
               uint32_t(data[at + 3]);
    };
    for (size_t p = 8; p + 12 <= data.size();) {
        const size_t length = be32(p);
        if (std::memcmp(data.data() + p + 4, "pHYs", 4) == 0 && length >= 9 && data.size() - p - 8 >= 9) {
            return {be32(p + 8), be32(p + 12)};
        }
        // The density comes before the picture data; nothing after it is looked at.
        if (std::memcmp(data.data() + p + 4, "IDAT", 4) == 0 || length > data.size() - p - 12) {
            break;
        }
        p += 12 + length;
    }
    return {0, 0};
}

// The aspect a file states (0 when none), else the one its size suggests; equal densities say
// nothing about the screen the picture was made for.
float ChooseAspect(float stated, int width, int height)
{
    return stated > 0.0f && stated != 1.0f ? stated : ImageLoader::DetectPixelAspectRatio(width, height);
}

}  // namespace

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
    if (IlbmDecoder::IsIlbm(data) || DeepDecoder::IsDeep(data)) {
        std::string error;
        auto picture = DeepDecoder::IsDeep(data) ? DeepDecoder::Decode(data, error) : IlbmDecoder::Decode(data, error);
        if (!picture) {
            image.error = error;
            Logger::Log(LogLevel::Warning, "Failed to decode image: {}", fileName);
            return image;
        }
        image.width = picture->width;
        image.height = picture->height;
        image.pixels = std::move(picture->pixels);
        image.pixelAspect = ChooseAspect(picture->pixelAspect, image.width, image.height);
    } else {
        if (data.size() > size_t(INT_MAX)) {
            image.error = "The picture file is too large.";
            return image;
        }
        int width = 0;
        int height = 0;
        int channels = 0;
        // The size the header declares (a GIF's: its screen's) is checked before a pixel is made: the
        // decoder would otherwise make a buffer of that size from a file of a few bytes.
        if (stbi_info_from_memory(data.data(), int(data.size()), &width, &height, &channels) == 0) {
            image.error = "The picture could not be decoded (unsupported format or damaged data).";
            Logger::Log(LogLevel::Warning, "Failed to decode image: {}", fileName);
            return image;
        }
        if (!PictureSizeLimit::Allows(width, height)) {
            image.error = PictureSizeLimit::kRefusal;
            Logger::Log(LogLevel::Warning, "Refused image {}: it declares {} x {} pixels", fileName, width, height);
            return image;
        }
        // The decoder would inflate a PNG's whole data stream, however far it runs past the rows.
        if (PngDataLimit::Overflows(data)) {
            image.error = PngDataLimit::kRefusal;
            Logger::Log(LogLevel::Warning, "Refused image {}: its data unpacks to more than {} x {} pixels need",
                        fileName, width, height);
            return image;
        }
        stbi_uc* pixels = stbi_load_from_memory(data.data(), int(data.size()), &width, &height, &channels, 4);
        if (pixels == nullptr || !PictureSizeLimit::Allows(width, height)) {
            stbi_image_free(pixels);
            image.error = "The picture could not be decoded (unsupported format or damaged data).";
            Logger::Log(LogLevel::Warning, "Failed to decode image: {}", fileName);
            return image;
        }
        image.width = width;
        image.height = height;
        image.pixels.assign(pixels, pixels + size_t(width) * size_t(height) * 4);
        stbi_image_free(pixels);
        const auto [across, down] = PngDensity(data);
        image.pixelAspect = ChooseAspect(across >= 1 && down >= 1 ? float(down) / float(across) : 0.0f, width, height);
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
