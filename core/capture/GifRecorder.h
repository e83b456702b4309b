#pragma once
// Writes the next frames of the machine as an animated GIF89a that loops forever: the header and a
// looping extension at Begin, one image per frame (its own palette of up to 256 colours, LZW data),
// the trailer at End.
//
// Palette per frame: the frame's own colours when it has at most 256 (an Amiga screen nearly always
// does), otherwise each pixel is mapped to a fixed 6 x 7 x 6 colour cube. No dithering.
//
// Threading: the UI thread only. States: idle --Begin--> active --End / destructor--> idle.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace vsl {

class GifRecorder {
public:
    GifRecorder() = default;
    ~GifRecorder();
    GifRecorder(const GifRecorder&) = delete;
    GifRecorder& operator=(const GifRecorder&) = delete;

    // Ends a GIF in progress first. False for a size below 1 or a file that does not open. A delay
    // (hundredths of a second) of 0 or less becomes 2.
    bool Begin(const std::string& path, int width, int height, int delay);
    // pixels: 4 bytes each, red, green, blue, alpha (ignored), rows top to bottom. False when idle,
    // without pixels, for another size than Begin's, or when the file refuses the bytes.
    bool WriteFrame(const uint8_t* pixels, int width, int height);
    // Writes the trailer and closes the file; false when idle or when the file did not take it all.
    bool End();

    bool IsActive() const { return m_file != nullptr; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int Delay() const { return m_delay; }

private:
    std::FILE* m_file = nullptr;
    bool m_writeFailed = false;
    int m_width = 0;
    int m_height = 0;
    int m_delay = 2;
    std::vector<uint8_t> m_indices;
    std::vector<uint16_t> m_lzwCodes;
    std::vector<uint32_t> m_lzwStamps;
    uint32_t m_generation = 0;

    void Lzw(const std::vector<uint8_t>& indices, std::vector<uint8_t>& out);
};

}  // namespace vsl
