#pragma once
// A small picture of a recorded emulator frame: a caller's fetch gives the RGB pixels of the recorded
// frame nearest to the one asked for, which the preview keeps until another frame is asked for (or the
// range of frames changes). Drawn 4:3 at a given width, with a note naming the frame shown when it is
// not the one asked for. The picture's texture goes through the program's texture manager.
//
// UI thread only, with the OpenGL context current for Draw.

#include "ui/debugger/PictureTexture.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vsl::ui {

class FramePreview {
public:
    // Fills pixels (width x height x 3 bytes, RGB) of the recorded frame nearest to frame and names
    // it; false when nothing is recorded.
    using Fetch =
        std::function<bool(uint64_t frame, std::vector<uint8_t>& pixels, int& width, int& height, uint64_t& nearest)>;

    explicit FramePreview(TextureManager* textures = nullptr) : m_texture(textures) {}

    // A new range of recorded frames makes the next Refresh fetch again.
    void SetRange(uint64_t first, uint64_t last);
    // Fetches frame unless it is the one held; false when nothing could be fetched (what was held
    // before stays, but is not to be drawn).
    bool Refresh(uint64_t frame, const Fetch& fetch);
    // Refresh, then the picture width wide and 3/4 of that high with the note under it; false when
    // nothing was drawn.
    bool Draw(uint64_t frame, const Fetch& fetch, float width);
    // "nearest preview: frame N" when frame is not the one whose pixels are held, else empty.
    std::string Note(uint64_t frame) const;

    uint64_t ShownFrame() const { return m_shownFrame; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // How many pictures were fetched (each one uploaded once).
    int Fetches() const { return m_fetches; }

private:
    PictureTexture m_texture;
    uint64_t m_requestedFrame = ~0ull;
    uint64_t m_shownFrame = 0;
    int m_width = 0, m_height = 0;
    uint64_t m_rangeFirst = 0, m_rangeLast = 0;
    std::vector<uint8_t> m_pixels;
    std::vector<uint8_t> m_rgba;
    int m_fetches = 0;
};

}  // namespace vsl::ui
