#pragma once
// Puts the window's back buffer on screen. Under a software OpenGL renderer that can copy part of the
// back buffer to the window (GLX_MESA_copy_sub_buffer), a frame copies only the rectangles that
// changed and the back buffer keeps the frame, so the next one need draw and copy only what changed
// again: a swap would show and copy the whole window and leave the back buffer undefined, which for a
// software renderer costs most of a frame whose change is a few glyphs. Elsewhere (a GPU, another
// window system) frames are swapped as before, and the back buffer's age is what the window system
// tells (GLX_EXT_buffer_age), 0 when it does not.
//
// The renderer learns a new window size only when a frame is swapped, and a copy naming a size its
// back buffer does not have yet is refused by the X server. So after the framebuffer's size changes,
// and after the X server refused a request, frames are swapped whole until the size has held for a
// few frames; only then are parts copied again.
//
// UI thread, made and used with the window's OpenGL context current.

#include "app/FrameDamage.h"

#include <vector>

struct GLFWwindow;

namespace vsl::core {

class WindowPresenter {
public:
    explicit WindowPresenter(GLFWwindow* window);

    // How many presented frames ago the back buffer held what it holds now: 1 when it holds the frame
    // presented last, 0 when that is not known.
    int BackBufferAge() const;
    // Shows the frame drawn into the back buffer, of which only `rects` (framebuffer pixels, top-left
    // origin) changed unless `whole`.
    void Present(const std::vector<FrameDamage::Rect>& rects, bool whole);
    // True when frames are shown by copying the rectangles that changed.
    bool CopiesParts() const { return m_copiesParts; }
    // The rectangles copied for these changed ones: every changed pixel, and rectangles that lie near
    // each other as the box around them where that box adds at most kSparePixels to theirs. The back
    // buffer holds the whole frame, so copying more of it shows the same picture, and each copy is a
    // round trip to the X server, which costs the program more than the server's copy of those pixels.
    static std::vector<FrameDamage::Rect> CopiedRects(std::vector<FrameDamage::Rect> changed);
    static constexpr long long kSparePixels = 16384;
    // Copies each changed rectangle as it is, one round trip each: for tests to compare with.
    void CopyEachRect(bool on) { m_copyEachRect = on; }
    // True while frames are swapped whole after a change of size (or a refused copy): the caller
    // draws the next frames whole and soon, changed or not, as the frame swapped first was drawn
    // into buffers of the old size.
    bool Settling() const { return m_copiesParts && m_framesAtSize < kSettlingFrames; }

private:
    // Swapped frames at one size before parts are copied again: the first swap makes the renderer
    // read the new size, the next frame is drawn into buffers of that size.
    static constexpr int kSettlingFrames = 2;

    GLFWwindow* m_window;
    bool m_copiesParts = false;
    int m_presentedWidth = 0;  // the framebuffer's size at the last present
    int m_presentedHeight = 0;
    int m_framesAtSize = 0;          // frames presented in a row at that size
    unsigned long m_errorsSeen = 0;  // the X server's refusals counted by the last present
    bool m_toldAge = false;          // the window system tells buffer ages
    bool m_kept = false;             // the back buffer holds the frame presented last
    bool m_copyEachRect = false;
};

}  // namespace vsl::core
