#pragma once
// Writes the next frames of the machine as an animated GIF89a that loops forever: the header and a
// looping extension at Begin, one image per frame (its own palette of up to 256 colours, LZW data),
// the trailer at End.
//
// Palette per frame: the frame's own colours when it has at most 256 (an Amiga screen nearly always
// does), otherwise each pixel is mapped to a fixed 6 x 7 x 6 colour cube. No dithering.
//
// The user's file is written as every file of this program is: the frames go to a private
// temporary file while the recording runs, and End puts the whole GIF in place through a temporary
// file beside the target and a rename. Until then a file of that name keeps its bytes; a program
// that dies mid-recording leaves it as it was.
//
// Threading: the UI thread only. States: idle --Begin--> active --End / destructor--> idle.

#include "core/capture/PrivateStagingFile.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vsl {

class GifRecorder {
public:
    GifRecorder() = default;
    ~GifRecorder();
    GifRecorder(const GifRecorder&) = delete;
    GifRecorder& operator=(const GifRecorder&) = delete;

    // Ends a GIF in progress first. False for a size below 1 or when the recording cannot be
    // started (Error says why). A delay (hundredths of a second) of 0 or less becomes 2.
    bool Begin(const std::string& path, int width, int height, int delay);
    // pixels: 4 bytes each, red, green, blue, alpha (ignored), rows top to bottom. False when idle,
    // without pixels, for another size than Begin's, or when the file refuses the bytes.
    bool WriteFrame(const uint8_t* pixels, int width, int height);
    // Writes the trailer and puts the GIF in place; false when idle or when the GIF could not be
    // written whole (Error says why; a file of that name is then unchanged).
    bool End();
    // The sentence of the last failed Begin or End.
    const std::string& Error() const { return m_error; }

    bool IsActive() const { return m_stage.IsOpen(); }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int Delay() const { return m_delay; }

private:
    core::PrivateStagingFile m_stage;
    std::string m_error;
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
