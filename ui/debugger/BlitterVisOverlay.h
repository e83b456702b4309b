#pragma once
// Which blit last wrote each pixel of the emulator picture, as an RGBA image the picture's size: every
// blit its own colour, freshly written pixels opaque and fading out over a few frames, one blit
// optionally isolated (the others dimmed), and the blit under any picture position. Built from the
// core's provenance spans (runs of picture pixels on one row written by one blit) once per frame; the
// owner uploads Image() when Update or SetIsolatedBlitId says it changed, and draws it with Opacity().
// Pure; no ImGui, no OpenGL.
//
// UI thread only.

#include "emulator/AmigaEmulator.h"

#include <cstdint>
#include <vector>

namespace vsl::ui {

class BlitterVisOverlay {
public:
    // The most spans a frame of the core carries.
    static constexpr int kMaxSpans = 65536;
    static constexpr int kDefaultDecayFrames = 5;
    static constexpr float kDefaultOpacity = 0.65f;
    static constexpr uint32_t kDimmedAlpha = 40;

    // Once per displayed frame: the emulator's picture size and its last frame's spans. True when the
    // image must be uploaded again.
    bool Update(const AmigaEmulator& emulator);
    // The same from a picture size and spans already read (what Update does with them).
    bool Update(int width, int height, const AmigaEmulator::BlitVisSpan* spans, int count);

    // Packed colours (red bits 0-7, green 8-15, blue 16-23, alpha 24-31), Width() x Height(), row by
    // row: the pixels, or with a blit isolated the pixels with every other blit dimmed.
    const std::vector<uint32_t>& Image() const { return m_isolated != 0 ? m_composite : m_pixels; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }

    // 1 .. 30 frames.
    void SetDecayFrames(int frames);
    int DecayFrames() const { return m_decayFrames; }
    void SetOpacity(float opacity) { m_opacity = opacity; }
    float Opacity() const { return m_opacity; }
    // 0 ends the isolation. True when the image changed (upload it).
    bool SetIsolatedBlitId(uint32_t id);
    uint32_t IsolatedBlitId() const { return m_isolated; }

    // The blit whose colour a picture pixel shows; 0 outside the image or where none is visible.
    uint32_t BlitIdAt(int x, int y) const;
    // Whether the last frame's spans name this blit (never for 0).
    bool HasSpansThisFrame(uint32_t id) const;
    int SpanCount() const { return m_spanCount; }
    // Per blit of the last frame's painted spans, ascending by id: the picture pixels they cover
    // (inclusive).
    struct Bounds {
        uint32_t id = 0;
        int left = 0, top = 0, right = 0, bottom = 0;
    };
    const std::vector<Bounds>& FrameBounds() const { return m_bounds; }
    // Empty image, no spans; the decay, the opacity and the isolation stay.
    void Reset();

    // The colour of a blit, opaque: a hue spread by the golden ratio, saturation 0.85, value 1.
    static uint32_t BlitColour(uint32_t id);

private:
    void EnsureSize(int width, int height);
    void Composite();

    int m_width = 0, m_height = 0;
    std::vector<uint32_t> m_pixels;
    std::vector<uint32_t> m_blitIds;
    std::vector<uint32_t> m_composite;
    std::vector<AmigaEmulator::BlitVisSpan> m_spanBuffer;
    std::vector<uint32_t> m_idsThisFrame;  // ascending, no duplicates
    std::vector<Bounds> m_bounds;
    uint32_t m_isolated = 0;
    int m_decayFrames = kDefaultDecayFrames;
    float m_opacity = kDefaultOpacity;
    int m_spanCount = 0;
    bool m_changedLastUpdate = false;
};

}  // namespace vsl::ui
