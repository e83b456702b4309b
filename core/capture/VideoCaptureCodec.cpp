/*
 * Holds the table of recording codecs and rewrites captured RGBX pictures into the byte order, row
 * order and padding an output needs. Lookups by codec or key return pointers or references into
 * the constant table, so they stay valid for the whole run. CaptureFrameBytes and
 * ConvertCaptureFrame share RowBytes, which keeps the buffer size a caller allocates in step with
 * the bytes written.
 */
#include "core/capture/VideoCaptureCodec.h"

#include <cstring>

namespace vsl::core {
namespace {

// The order here is the order on screen, not that of the enum values, so rows are searched and
// never indexed by codec. The first row is also the fallback for unknown values and must stay
// ZMBV.
constexpr VideoCaptureCodecInfo kCodecs[] = {
    {VideoCaptureCodec::Zmbv, "zmbv", "ZMBV (lossless, small)", ".avi", false, true, nullptr, 0,
     "DOSBox's capture codec, built in. Every pixel exact, and an Amiga screen costs well under a megabyte a "
     "second. Plays in VLC, mpv and anything built on ffmpeg; not in Windows' own player."},
    {VideoCaptureCodec::H264, "h264", "H.264 (MP4)", ".mp4", true, false, "libx264", 18,
     "Plays everywhere and uploads anywhere. Lossy: fine detail in hires modes softens a little. Needs FFmpeg."},
    {VideoCaptureCodec::H265, "h265", "H.265 (MP4)", ".mp4", true, false, "libx265", 22,
     "About half the size of H.264 at the same quality; not every player has it. Needs FFmpeg."},
    {VideoCaptureCodec::Ffv1, "ffv1", "FFV1 (lossless, MKV)", ".mkv", true, true, "ffv1", 0,
     "FFmpeg's lossless codec - every pixel exact, for archiving or editing. Plays in VLC and mpv. Needs FFmpeg."},
    {VideoCaptureCodec::Uncompressed, "uncompressed", "Uncompressed AVI", ".avi", false, true, nullptr, 0,
     "Raw RGB, built in. Plays in anything, but about 60 MB a second and stops at 4 GB."},
};

uint64_t RowBytes(CaptureLayout layout, int width)
{
    // Widened before multiplying, so the row size is worked out in 64 bits.
    const auto w = static_cast<uint64_t>(width);
    switch (layout) {
    // Rounds up to a multiple of 4: a width of 5 gives 15 bytes, and (15 + 3) & ~3 makes 16.
    case CaptureLayout::BottomUpBgr24: return (w * 3 + 3) & ~uint64_t{3};
    case CaptureLayout::Bgrx32: return w * 4;
    case CaptureLayout::Rgb24: return w * 3;
    }
    // Reached only by a value outside the enum; the frame size then comes out as 0 too.
    return 0;
}

}  // namespace

const VideoCaptureCodecInfo& GetVideoCaptureCodecInfo(VideoCaptureCodec codec)
{
    for (const VideoCaptureCodecInfo& row : kCodecs) {
        if (row.codec == codec) return row;
    }
    return kCodecs[0];
}

const VideoCaptureCodecInfo* FindVideoCaptureCodec(const char* text)
{
    // strcmp must not be given a null pointer.
    if (text == nullptr) return nullptr;
    for (const VideoCaptureCodecInfo& row : kCodecs) {
        if (std::strcmp(row.key, text) == 0) return &row;
    }
    return nullptr;
}

const VideoCaptureCodecInfo* GetVideoCaptureCodecs(std::size_t& count)
{
    count = sizeof(kCodecs) / sizeof(kCodecs[0]);
    return kCodecs;
}

uint64_t CaptureFrameBytes(CaptureLayout layout, int width, int height)
{
    if (width < 1 || height < 1) return 0;
    return RowBytes(layout, width) * static_cast<uint64_t>(height);
}

void ConvertCaptureFrame(const uint8_t* source, int width, int height, int scaleX, int scaleY, CaptureLayout layout,
                         uint8_t* destination)
{
    if (source == nullptr || destination == nullptr || width < 1 || height < 1 || scaleX < 1 || scaleY < 1) return;
    // The row size follows the output width, after scaling, because padding depends on it.
    const uint64_t rowBytes = RowBytes(layout, width * scaleX);
    uint8_t* out = destination;
    for (int row = 0; row < height; ++row) {
        // Bottom-up output reads the source backwards: with height 3, output rows 0, 1, 2 come
        // from source rows 2, 1, 0.
        const int sourceRow = layout == CaptureLayout::BottomUpBgr24 ? height - 1 - row : row;
        const uint8_t* in = source + static_cast<uint64_t>(sourceRow) * static_cast<uint64_t>(width) * 4;
        uint8_t* p = out;
        for (int x = 0; x < width; ++x, in += 4) {
            for (int r = 0; r < scaleX; ++r) {
                switch (layout) {
                case CaptureLayout::BottomUpBgr24:
                    p[0] = in[2], p[1] = in[1], p[2] = in[0];
                    p += 3;
                    break;
                case CaptureLayout::Bgrx32:
                    p[0] = in[2], p[1] = in[1], p[2] = in[0], p[3] = 0;
                    p += 4;
                    break;
                case CaptureLayout::Rgb24:
                    p[0] = in[0], p[1] = in[1], p[2] = in[2];
                    p += 3;
                    break;
                }
            }
        }
        // Zeroes the padding p stopped short of, 0 to 3 bytes in the bottom-up layout and none in
        // the others.
        std::memset(p, 0, static_cast<std::size_t>(out + rowBytes - p));
        // Vertical scaling copies the finished row, padding included, instead of converting it
        // again: scaleY 3 converts once and copies twice.
        for (int copy = 1; copy < scaleY; ++copy) std::memcpy(out + rowBytes * copy, out, rowBytes);
        out += rowBytes * static_cast<uint64_t>(scaleY);
    }
}

}  // namespace vsl::core
