#pragma once
// The window's picture kept in an offscreen framebuffer, so a frame redraws only what changed
// (FrameDamage's rectangles: typically the machine's picture alone) and a frame where nothing changed
// draws and presents nothing. Every drawn frame is copied whole into the window's back buffer, which a
// swap may leave undefined.
//
// UI thread, with the window's OpenGL context current; destroy it while the context still exists.

#include "app/FrameDamage.h"

#include <imgui.h>

#include <cstdint>
#include <vector>

namespace vsl::core {

class FrameCanvas {
public:
    FrameCanvas() = default;
    FrameCanvas(const FrameCanvas&) = delete;
    FrameCanvas& operator=(const FrameCanvas&) = delete;
    ~FrameCanvas();

    // Draws what changed since the last call into the kept picture and copies it into the target
    // framebuffer (0: the current window's back buffer). False when nothing changed: the target was
    // not touched and the window needs no swap.
    bool Present(ImDrawData* data, const FrameDamage::Picture& picture, unsigned target = 0);
    // The next Present draws everything (someone else drew into the window, or it was exposed).
    void Invalidate() { m_damage.Invalidate(); }
    // What the last Present found changed.
    const FrameDamage::Result& LastDamage() const { return m_last; }

private:
    bool Resize(int width, int height);
    void DrawRect(ImDrawData* data, const FrameDamage::Rect& rect, const FrameDamage::Picture& picture);
    void DrawCommands(ImDrawData* data, const FrameDamage::Rect& rect, int firstList, int firstCommand);

    FrameDamage m_damage;
    FrameDamage::Result m_last;
    std::vector<ImVec4> m_keptClips;
    std::vector<unsigned> m_remadeNames;
    unsigned m_framebuffer = 0;
    unsigned m_colour = 0;
    uint64_t m_textures = 0;
    int m_width = 0;
    int m_height = 0;
};

}  // namespace vsl::core
