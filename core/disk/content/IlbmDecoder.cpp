#include "core/disk/content/IlbmDecoder.h"

#include "core/disk/content/PaletteChanges.h"
#include "core/disk/content/PictureSizeLimit.h"
#include "core/disk/content/RgbnDecoder.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace vsl::core {

namespace {

// ByteRun1 turns two bytes into at most 128; a body that could not fill even a fraction of the
// picture is damaged, and refusing it early keeps a hostile header from costing a huge buffer.
constexpr size_t kMaxPackRatio = 64;

uint32_t Be32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

uint16_t Be16(const uint8_t* p)
{
    return uint16_t((p[0] << 8) | p[1]);
}

struct Header {
    int width = 0;
    int height = 0;
    int planes = 0;
    int masking = 0;
    int compression = 0;
    int transparentColour = 0;
    int xAspect = 0;
    int yAspect = 0;
};

constexpr int kMaskHasMask = 1;
constexpr int kMaskTransparentColour = 2;

}  // namespace

bool IlbmDecoder::IsIlbm(std::span<const uint8_t> bytes)
{
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "FORM", 4) != 0) {
        return false;
    }
    for (const char* type : {"ILBM", "PBM ", "ACBM", "RGBN", "RGB8", "ANIM"}) {
        if (std::memcmp(bytes.data() + 8, type, 4) == 0) return true;
    }
    return false;
}

size_t IlbmDecoder::UnpackByteRun1(std::span<const uint8_t> in, std::span<uint8_t> out)
{
    size_t i = 0;
    size_t o = 0;
    while (o < out.size() && i < in.size()) {
        const int8_t n = int8_t(in[i++]);
        if (n >= 0) {
            const size_t count = std::min<size_t>(size_t(n) + 1, std::min(out.size() - o, in.size() - i));
            std::memcpy(out.data() + o, in.data() + i, count);
            i += size_t(n) + 1;
            o += count;
        } else if (n != -128) {
            if (i >= in.size()) {
                break;
            }
            const size_t count = std::min<size_t>(size_t(1 - n), out.size() - o);
            std::memset(out.data() + o, in[i++], count);
            o += count;
        }
    }
    return std::min(i, in.size());
}

std::optional<IlbmPicture> IlbmDecoder::Decode(std::span<const uint8_t> bytes, std::string& error)
{
    if (!IsIlbm(bytes)) {
        error = "The file is not an IFF ILBM picture.";
        return std::nullopt;
    }
    const size_t formEnd = std::min<size_t>(bytes.size(), size_t(Be32(bytes.data() + 4)) + 8);
    if (std::memcmp(bytes.data() + 8, "ANIM", 4) == 0) {
        // An animation: its first frame is a complete picture, the first FORM inside.
        for (size_t p = 12; p + 8 <= formEnd;) {
            const size_t length = Be32(bytes.data() + p + 4);
            if (std::memcmp(bytes.data() + p, "FORM", 4) == 0) {
                const auto frame = bytes.subspan(p, std::min(length + 8, formEnd - p));
                if (!IsIlbm(frame) || std::memcmp(frame.data() + 8, "ANIM", 4) == 0) {
                    break;
                }
                return Decode(frame, error);
            }
            if (length > formEnd - p - 8) break;
            p += 8 + length + (length & 1);
        }
        error = "The animation holds no picture.";
        return std::nullopt;
    }
    const bool chunky = std::memcmp(bytes.data() + 8, "PBM ", 4) == 0;
    const bool contiguous = std::memcmp(bytes.data() + 8, "ACBM", 4) == 0;
    const bool rgbn = std::memcmp(bytes.data() + 8, "RGBN", 4) == 0;
    const bool rgb8 = std::memcmp(bytes.data() + 8, "RGB8", 4) == 0;

    std::optional<Header> header;
    std::vector<std::array<uint8_t, 3>> palette;
    uint32_t viewModes = 0;
    bool haveViewModes = false;
    std::span<const uint8_t> body;
    bool haveBody = false;
    std::span<const uint8_t> sham;
    std::span<const uint8_t> ctbl;
    std::span<const uint8_t> pchg;

    size_t p = 12;
    while (p + 8 <= formEnd) {
        const uint8_t* chunk = bytes.data() + p;
        const size_t length = Be32(chunk + 4);
        const size_t start = p + 8;
        const size_t available = std::min(length, formEnd - start);
        if (std::memcmp(chunk, "BMHD", 4) == 0) {
            if (available < 20) {
                error = "The picture's BMHD chunk is too short.";
                return std::nullopt;
            }
            const uint8_t* h = bytes.data() + start;
            Header parsed;
            parsed.width = Be16(h);
            parsed.height = Be16(h + 2);
            parsed.planes = h[8];
            parsed.masking = h[9];
            parsed.compression = h[10];
            parsed.transparentColour = Be16(h + 12);
            parsed.xAspect = h[14];
            parsed.yAspect = h[15];
            header = parsed;
        } else if (std::memcmp(chunk, "CMAP", 4) == 0) {
            palette.clear();
            for (size_t c = 0; c + 3 <= available && palette.size() < 256; c += 3) {
                const uint8_t* rgb = bytes.data() + start + c;
                palette.push_back({rgb[0], rgb[1], rgb[2]});
            }
        } else if (std::memcmp(chunk, "CAMG", 4) == 0 && available >= 4) {
            viewModes = Be32(bytes.data() + start);
            haveViewModes = true;
        } else if (std::memcmp(chunk, contiguous ? "ABIT" : "BODY", 4) == 0) {
            body = bytes.subspan(start, available);
            haveBody = true;
        } else if (std::memcmp(chunk, "SHAM", 4) == 0) {
            sham = bytes.subspan(start, available);
        } else if (std::memcmp(chunk, "CTBL", 4) == 0) {
            ctbl = bytes.subspan(start, available);
        } else if (std::memcmp(chunk, "PCHG", 4) == 0) {
            pchg = bytes.subspan(start, available);
        }
        if (length > formEnd - start) {
            break;
        }
        p = start + length + (length & 1);
    }

    if (!header) {
        error = "The picture has no BMHD chunk.";
        return std::nullopt;
    }
    if (!haveBody) {
        error = "The picture has no BODY chunk.";
        return std::nullopt;
    }
    const Header& h = *header;
    if (!PictureSizeLimit::Allows(h.width, h.height)) {
        error = PictureSizeLimit::kRefusal;
        return std::nullopt;
    }
    IlbmPicture picture;
    picture.width = h.width;
    picture.height = h.height;
    picture.planes = h.planes;
    picture.viewModes = viewModes;
    if (h.xAspect > 0 && h.yAspect > 0) {
        picture.pixelAspect = float(h.xAspect) / float(h.yAspect);
    } else if (haveViewModes) {
        const bool hires = (viewModes & kCamgHires) != 0;
        const bool lace = (viewModes & kCamgLace) != 0;
        picture.pixelAspect = hires == lace ? 1.0f : (hires ? 0.5f : 2.0f);
    }
    if (rgbn || rgb8) {
        // True colour with repeat counts; the header's plane count and compression say nothing more.
        picture.pixels.resize(size_t(h.width) * size_t(h.height) * 4);
        RgbnDecoder::Decode(body, rgb8, picture.pixels);
        return picture;
    }
    // True colour: red, green and blue of 8 planes each, and 8 of alpha in a 32-plane picture.
    const bool deep = !chunky && (h.planes == 24 || h.planes == 32);
    if (chunky ? h.planes != 8 : !(deep || (h.planes >= 1 && h.planes <= 8))) {
        error = "The picture has an unsupported number of bitplanes (" + std::to_string(h.planes) + ").";
        return std::nullopt;
    }
    if (h.compression > 1) {
        error = "The picture uses an unsupported compression (" + std::to_string(h.compression) + ").";
        return std::nullopt;
    }

    // Unpack the whole body: rows of planes (plus a mask plane), or chunky rows of bytes.
    const bool maskPlane = !chunky && h.masking == kMaskHasMask;
    const size_t rowBytes = chunky ? size_t(h.width + 1) & ~size_t(1) : size_t((h.width + 15) / 16) * 2;
    const size_t planesPerRow = chunky ? 1 : size_t(h.planes) + (maskPlane ? 1 : 0);
    const size_t lineBytes = rowBytes * planesPerRow;
    const size_t rawSize = lineBytes * size_t(h.height);
    if (rawSize > (body.size() + 1) * (h.compression == 1 ? kMaxPackRatio : 2)) {
        error = "The picture's data is far shorter than its size says.";
        return std::nullopt;
    }
    std::vector<uint8_t> raw(rawSize, 0);
    if (h.compression == 1) {
        UnpackByteRun1(body, raw);
    } else {
        std::memcpy(raw.data(), body.data(), std::min(raw.size(), body.size()));
    }

    const bool ham = !chunky && !deep && (h.planes == 6 || h.planes == 8) && (viewModes & kCamgHam) != 0;
    const bool halfBrite = !chunky && !deep && h.planes == 6 && !ham &&
                           ((viewModes & kCamgExtraHalfBrite) != 0 || (!haveViewModes && palette.size() == 32));
    const size_t colours = deep ? 0 : size_t(1) << std::min(h.planes, 8);
    if (palette.empty() && !deep) {
        // No colour map: a grey ramp over the available indices.
        const size_t shades = ham ? size_t(1) << (h.planes - 2) : colours;
        for (size_t i = 0; i < shades; ++i) {
            const auto grey = uint8_t(shades > 1 ? i * 255 / (shades - 1) : 0);
            palette.push_back({grey, grey, grey});
        }
    }
    const std::vector<std::array<uint8_t, 3>> basePalette = palette;
    if (halfBrite) {
        palette.resize(32, {0, 0, 0});
        for (size_t i = 0; i < 32; ++i) {
            palette.push_back({uint8_t(palette[i][0] >> 1), uint8_t(palette[i][1] >> 1), uint8_t(palette[i][2] >> 1)});
        }
    }
    // Colours that change from line to line: PCHG is the general form; SHAM and CTBL tables of 16.
    std::optional<PaletteChanges> changes;
    if (!deep && !pchg.empty()) changes = PaletteChanges::FromPchg(pchg, h.height);
    if (!deep && !changes && !sham.empty()) changes = PaletteChanges::FromSham(sham, h.height);
    if (!deep && !changes && !ctbl.empty()) changes = PaletteChanges::FromCtbl(ctbl, h.height);
    std::vector<std::array<uint8_t, 3>> linePalette = basePalette;
    std::vector<std::array<uint8_t, 3>> shown = palette;
    auto colour = [&shown](size_t index) -> std::array<uint8_t, 3> {
        return index < shown.size() ? shown[index] : std::array<uint8_t, 3>{0, 0, 0};
    };

    if (contiguous) {
        // ACBM keeps each plane whole, one after another: regroup into interleaved rows.
        std::vector<uint8_t> rows(raw.size(), 0);
        for (size_t plane = 0; plane < planesPerRow; ++plane) {
            for (size_t y = 0; y < size_t(h.height); ++y) {
                std::memcpy(rows.data() + y * lineBytes + plane * rowBytes,
                            raw.data() + (plane * size_t(h.height) + y) * rowBytes, rowBytes);
            }
        }
        raw = std::move(rows);
    }

    picture.pixels.resize(size_t(h.width) * size_t(h.height) * 4);
    std::vector<uint32_t> values(size_t(h.width));
    for (int y = 0; y < h.height; ++y) {
        if (changes) {
            changes->ApplyForLine(y, linePalette);
            shown = linePalette;
            if (halfBrite) {
                shown.resize(32, {0, 0, 0});
                for (size_t i = 0; i < 32; ++i) {
                    shown.push_back({uint8_t(shown[i][0] >> 1), uint8_t(shown[i][1] >> 1), uint8_t(shown[i][2] >> 1)});
                }
            }
        }
        const uint8_t* line = raw.data() + size_t(y) * lineBytes;
        uint8_t* out = picture.pixels.data() + size_t(y) * size_t(h.width) * 4;
        if (chunky) {
            for (int x = 0; x < h.width; ++x) values[size_t(x)] = line[x];
        } else {
            std::fill(values.begin(), values.end(), 0u);
            for (int plane = 0; plane < h.planes; ++plane) {
                const uint8_t* bits = line + size_t(plane) * rowBytes;
                for (int x = 0; x < h.width; ++x) {
                    if (bits[x >> 3] & (0x80 >> (x & 7))) values[size_t(x)] |= 1u << plane;
                }
            }
        }
        std::array<uint8_t, 3> held = colour(0);
        for (int x = 0; x < h.width; ++x) {
            const uint32_t v = values[size_t(x)];
            std::array<uint8_t, 3> rgb{};
            if (deep) {
                rgb = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16)};
            } else if (ham) {
                const int valueBits = h.planes - 2;
                const uint32_t control = v >> valueBits;
                const uint32_t data = v & ((1u << valueBits) - 1);
                // The modified component takes the data bits as its top bits, repeated below.
                const auto expand = [valueBits](uint32_t d) {
                    return valueBits == 4 ? uint8_t(d << 4 | d) : uint8_t(d << 2 | d >> 4);
                };
                switch (control) {
                case 0: held = colour(data); break;
                case 1: held[2] = expand(data); break;
                case 2: held[0] = expand(data); break;
                default: held[1] = expand(data); break;
                }
                rgb = held;
            } else {
                rgb = colour(v);
            }
            bool opaque = true;
            if (maskPlane) {
                const uint8_t* mask = line + size_t(h.planes) * rowBytes;
                opaque = (mask[x >> 3] & (0x80 >> (x & 7))) != 0;
            } else if (h.masking == kMaskTransparentColour && !deep && !ham) {
                opaque = v != uint32_t(h.transparentColour);
            }
            out[size_t(x) * 4] = rgb[0];
            out[size_t(x) * 4 + 1] = rgb[1];
            out[size_t(x) * 4 + 2] = rgb[2];
            out[size_t(x) * 4 + 3] = opaque ? 255 : 0;
        }
    }

    return picture;
}

}  // namespace vsl::core
