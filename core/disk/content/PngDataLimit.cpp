#include "core/disk/content/PngDataLimit.h"

#include "core/disk/amigafs/Endian.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace vsl::core {

namespace {

using amigafs::GetBE32;

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Samples a pixel of each colour type carries; 0 for a type PNG does not define.
int Channels(int colourType)
{
    switch (colourType) {
    case 0: return 1;  // grey
    case 2: return 3;  // RGB
    case 3: return 1;  // palette index
    case 4: return 2;  // grey, alpha
    case 6: return 4;  // RGBA
    default: return 0;
    }
}

uint64_t PassBytes(uint64_t width, uint64_t height, uint64_t bitsPerPixel)
{
    if (width == 0 || height == 0) return 0;
    return ((width * bitsPerPixel + 7) / 8 + 1) * height;
}

}  // namespace

uint64_t PngDataLimit::RowBytes(uint32_t width, uint32_t height, int bitDepth, int colourType, bool interlaced)
{
    const int channels = Channels(colourType);
    if (channels == 0 || bitDepth < 1 || bitDepth > 16 || width == 0 || height == 0) return 0;
    const uint64_t bits = uint64_t(channels) * uint64_t(bitDepth);
    if (!interlaced) return PassBytes(width, height, bits);
    // Adam7: where each pass starts and how far apart its pixels lie, across and down.
    struct Pass {
        uint32_t x, y, dx, dy;
    };
    static constexpr std::array<Pass, 7> kPasses = {
        {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}};
    uint64_t total = 0;
    for (const Pass& p : kPasses) {
        const uint64_t across = width > p.x ? (uint64_t(width) - p.x + p.dx - 1) / p.dx : 0;
        const uint64_t down = height > p.y ? (uint64_t(height) - p.y + p.dy - 1) / p.dy : 0;
        total += PassBytes(across, down, bits);
    }
    return total;
}

uint64_t PngDataLimit::Allowance(uint64_t rowBytes)
{
    // A quarter more than the rows, and at least 64 KiB more: room for an encoder's padding, far
    // short of what a stream made to fill memory unpacks to.
    return rowBytes + std::max<uint64_t>(rowBytes / 4, 65536);
}

bool PngDataLimit::Overflows(const std::vector<uint8_t>& png)
{
    if (png.size() < 8 + 25 || std::memcmp(png.data(), kSignature, 8) != 0) return false;
    size_t p = 8;
    // Apple's variant puts a chunk of its own first and deflates without zlib's header.
    bool raw = false;
    if (std::memcmp(png.data() + p + 4, "CgBI", 4) == 0) {
        const uint32_t length = GetBE32(png.data() + p);
        if (length > png.size() - p - 12) return false;
        raw = true;
        p += 12 + length;
    }
    if (png.size() - p < 25 || GetBE32(png.data() + p) != 13 || std::memcmp(png.data() + p + 4, "IHDR", 4) != 0)
        return false;
    const uint8_t* header = png.data() + p + 8;
    const uint64_t rows = RowBytes(GetBE32(header), GetBE32(header + 4), header[8], header[9], header[12] != 0);
    if (rows == 0) return false;
    const uint64_t allowance = Allowance(rows);

    z_stream stream{};
    if (inflateInit2(&stream, raw ? -MAX_WBITS : MAX_WBITS) != Z_OK) return false;
    std::array<uint8_t, 65536> window;
    uint64_t unpacked = 0;
    bool over = false;
    bool ended = false;
    for (p += 25; !over && !ended && png.size() - p >= 12;) {
        const uint32_t length = GetBE32(png.data() + p);
        if (length > png.size() - p - 12 || std::memcmp(png.data() + p + 4, "IEND", 4) == 0) break;
        if (std::memcmp(png.data() + p + 4, "IDAT", 4) == 0) {
            stream.next_in = const_cast<Bytef*>(png.data() + p + 8);
            stream.avail_in = length;
            // Until the chunk is taken and no output waits (a full window may have more behind it).
            do {
                stream.next_out = window.data();
                stream.avail_out = uInt(window.size());
                const int status = inflate(&stream, Z_NO_FLUSH);
                unpacked += window.size() - stream.avail_out;
                over = unpacked > allowance;
                // The end of the stream, or damage the decoder will find again on its own.
                ended = status != Z_OK;
            } while ((stream.avail_in != 0 || stream.avail_out == 0) && !over && !ended);
        }
        p += 12 + length;
    }
    inflateEnd(&stream);
    return over;
}

}  // namespace vsl::core
