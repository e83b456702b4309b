#pragma once
// The emulated frame a window whose content changes every frame shows: with the focus, the newest;
// without it, a new one at most every kFramesPerRedraw emulated frames (ten a second at the machine's
// own pace), so that a window nobody is reading draws no more often than a person reads it. Counted
// in emulated frames, so a machine running slower than real time is read no faster either. The new
// frames are taken when the frame number enters another group of kFramesPerRedraw, the same for every
// window, so the windows that follow a running machine change in the same displayed frame and the
// window is drawn again once for all of them. A frame that goes back (a reset, a seek) or 0 (no
// machine) is taken at once.
//
// UI thread only.

#include <cstdint>

namespace vsl::ui {

class ReadingRate {
public:
    static constexpr uint64_t kFramesPerRedraw = 5;

    // The frame to show now, given the machine's newest and whether the window has the focus.
    uint64_t Follow(uint64_t frame, bool focused)
    {
        if (!m_taken || focused || frame == 0 || frame < m_frame ||
            frame / kFramesPerRedraw != m_frame / kFramesPerRedraw) {
            m_changed = frame != m_frame || !m_taken;
            m_frame = frame;
            m_taken = true;
        } else {
            m_changed = false;
        }
        return m_frame;
    }
    // The last Follow moved to another frame (the content is to be taken again).
    bool Changed() const { return m_changed; }

private:
    uint64_t m_frame = 0;
    bool m_taken = false;
    bool m_changed = false;
};

}  // namespace vsl::ui
