#include "core/disk/content/DeepDecoder.h"

#include "core/disk/content/PictureSizeLimit.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace vsl::core {

namespace {

constexpr size_t kMaxElements = 16;
constexpr size_t kMaxPackRatio = 64;

constexpr int kCompressionNone = 0;
constexpr int kCompressionRunLength = 1;

constexpr int kElementRed = 1;
constexpr int kElementGreen = 2;
constexpr int kElementBlue = 3;

uint32_t Be32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

uint16_t Be16(const uint8_t* p)
{
    return uint16_t((p[0] << 8) | p[1]);
}

struct Element {
    int type = 0;
    int bits = 0;
};

}  // namespace

bool DeepDecoder::IsDeep(std::span<const uint8_t> bytes)
{
    return bytes.size() >= 12 && std::memcmp(bytes.data(), "FORM", 4) == 0 &&
           std::memcmp(bytes.data() + 8, "DEEP", 4) == 0;
}

std::optional<IlbmPicture> DeepDecoder::Decode(std::span<const uint8_t> bytes, std::string& error)
{
    if (!IsDeep(bytes)) {
        error = "The file is not an IFF DEEP picture.";
        return std::nullopt;
    }
    const size_t formEnd = std::min<size_t>(bytes.size(), size_t(Be32(bytes.data() + 4)) + 8);
    bool haveGlobal = false;
    int width = 0;
    int height = 0;
    int compression = 0;
    int xAspect = 0;
    int yAspect = 0;
    std::vector<Element> elements;
    std::span<const uint8_t> body;
    bool haveBody = false;

    for (size_t p = 12; p + 8 <= formEnd;) {
        const uint8_t* chunk = bytes.data() + p;
        const size_t length = Be32(chunk + 4);
        const size_t start = p + 8;
        const size_t available = std::min(length, formEnd - start);
        const uint8_t* data = bytes.data() + start;
        if (std::memcmp(chunk, "DGBL", 4) == 0 && available >= 8) {
            width = Be16(data);
            height = Be16(data + 2);
            compression = Be16(data + 4);
            xAspect = data[6];
            yAspect = data[7];
            haveGlobal = true;
        } else if (std::memcmp(chunk, "DPEL", 4) == 0 && available >= 4) {
            const size_t count = Be32(data);
            if (count < 1 || count > kMaxElements || available < 4 + count * 4) {
                error = "The picture's pixel description is not valid.";
                return std::nullopt;
            }
            elements.clear();
            for (size_t i = 0; i < count; ++i) {
                elements.push_back({Be16(data + 4 + i * 4), Be16(data + 6 + i * 4)});
            }
        } else if (std::memcmp(chunk, "DLOC", 4) == 0 && available >= 4) {
            width = Be16(data);
            height = Be16(data + 2);
        } else if (std::memcmp(chunk, "DBOD", 4) == 0 && !haveBody) {
            body = bytes.subspan(start, available);
            haveBody = true;
        }
        if (length > formEnd - start) break;
        p = start + length + (length & 1);
    }

    if (!haveGlobal) {
        error = "The picture has no DGBL chunk.";
        return std::nullopt;
    }
    if (elements.empty()) {
        error = "The picture has no DPEL chunk.";
        return std::nullopt;
    }
    if (!haveBody) {
        error = "The picture has no DBOD chunk.";
        return std::nullopt;
    }
    if (!PictureSizeLimit::Allows(width, height)) {
        error = PictureSizeLimit::kRefusal;
        return std::nullopt;
    }
    size_t pixelBits = 0;
    bool haveColour = false;
    for (const Element& e : elements) {
        if (e.bits < 1 || e.bits > 16) {
            error = "The picture has an unsupported pixel element depth (" + std::to_string(e.bits) + ").";
            return std::nullopt;
        }
        pixelBits += size_t(e.bits);
        haveColour = haveColour || e.type == kElementRed || e.type == kElementGreen || e.type == kElementBlue;
    }
    if (!haveColour) {
        error = "The picture has no red, green or blue element.";
        return std::nullopt;
    }
    if (compression != kCompressionNone && compression != kCompressionRunLength) {
        error = "The picture uses an unsupported compression (" + std::to_string(compression) + ").";
        return std::nullopt;
    }

    const size_t rowBytes = (size_t(width) * pixelBits + 7) / 8;
    const size_t rawSize = rowBytes * size_t(height);
    if (rawSize > (body.size() + 1) * (compression == kCompressionRunLength ? kMaxPackRatio : 2)) {
        error = "The picture's data is far shorter than its size says.";
        return std::nullopt;
    }
    std::vector<uint8_t> raw(rawSize, 0);
    if (compression == kCompressionRunLength) {
        IlbmDecoder::UnpackByteRun1(body, raw);
    } else {
        std::memcpy(raw.data(), body.data(), std::min(raw.size(), body.size()));
    }

    IlbmPicture picture;
    picture.width = width;
    picture.height = height;
    picture.planes = int(pixelBits);
    if (xAspect > 0 && yAspect > 0) {
        picture.pixelAspect = float(xAspect) / float(yAspect);
    }
    picture.pixels.resize(size_t(width) * size_t(height) * 4);
    for (size_t y = 0; y < size_t(height); ++y) {
        const uint8_t* row = raw.data() + y * rowBytes;
        size_t bit = 0;
        for (size_t x = 0; x < size_t(width); ++x) {
            uint8_t* out = picture.pixels.data() + (y * size_t(width) + x) * 4;
            out[0] = out[1] = out[2] = 0;
            out[3] = 255;
            for (const Element& e : elements) {
                uint32_t value = 0;
                for (int i = 0; i < e.bits; ++i, ++bit) {
                    value = value << 1 | ((row[bit / 8] >> (7 - bit % 8)) & 1u);
                }
                const auto level = uint8_t(value * 255u / ((1u << e.bits) - 1u));
                if (e.type >= kElementRed && e.type <= kElementBlue) {
                    out[e.type - kElementRed] = level;
                }
            }
        }
    }
    return picture;
}

}  // namespace vsl::core
