#pragma once
// The video codecs a recording can use, and the conversion of a captured picture (4 bytes a pixel:
// red, green, blue, ignored; rows top to bottom) into the pixel layout each output writes.
//
// Pure data and functions: callable from any thread.

#include <cstddef>
#include <cstdint>

namespace vsl::core {

enum class VideoCaptureCodec : int32_t { Uncompressed = 0, Zmbv = 1, H264 = 2, H265 = 3, Ffv1 = 4 };

struct VideoCaptureCodecInfo {
    VideoCaptureCodec codec;
    const char* key;        // stored in the settings
    const char* label;      // shown in the codec list and the log
    const char* extension;  // with its dot
    bool needsFfmpeg;
    bool lossless;
    const char* encoder;  // FFmpeg's encoder name; null for the built-in codecs
    int32_t defaultCrf;
    const char* help;
};

enum class CaptureLayout : int32_t {
    BottomUpBgr24 = 0,  // bottom row first, B G R, rows padded to 4 bytes (uncompressed AVI)
    Bgrx32 = 1,         // top row first, B G R 0 (ZMBV)
    Rgb24 = 2,          // top row first, R G B, no padding (FFmpeg's rgb24)
};

// The row of the codec table; any value outside the table reads as ZMBV.
const VideoCaptureCodecInfo& GetVideoCaptureCodecInfo(VideoCaptureCodec codec);
// The row whose key equals text exactly; null for any other text.
const VideoCaptureCodecInfo* FindVideoCaptureCodec(const char* text);
// The whole table in screen order.
const VideoCaptureCodecInfo* GetVideoCaptureCodecs(std::size_t& count);

// Bytes of one converted frame of the given output size; 0 when either side is below 1.
uint64_t CaptureFrameBytes(CaptureLayout layout, int width, int height);

// Converts a width x height picture, each pixel repeated scaleX times across and each row scaleY
// times down, into destination, which holds CaptureFrameBytes(layout, width * scaleX,
// height * scaleY) bytes. Nearest-neighbour only: no filtering, cropping or colour change.
void ConvertCaptureFrame(const uint8_t* source, int width, int height, int scaleX, int scaleY, CaptureLayout layout,
                         uint8_t* destination);

}  // namespace vsl::core
