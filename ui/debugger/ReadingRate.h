#pragma once
// The emulated frame a window whose content changes every frame shows while the machine runs on by
// itself: a new one at most every kFramesPerRedraw emulated frames (ten a second at the machine's own
// pace), with the focus or without it, so that a window draws no more often than a person reads a
// changing figure. Counted in emulated frames, so a machine running slower than real time is read no
// faster either. The new frames are taken when the frame number enters another group of
// kFramesPerRedraw, the same for every window, so the windows that follow a running machine change in
// the same displayed frame and the window is drawn again once for all of them. The newest is taken at
// once when the caller says so (the machine stands, or the user acts on the window), and when the
// frame goes back (a reset, a seek) or is 0 (no machine).
//
// UI thread only.

#include <cstdint>

namespace vsl::ui {

class ReadingRate {
public:
    static constexpr uint64_t kFramesPerRedraw = 5;

    // The frame to show now, given the machine's newest; atOnce takes it whatever the pace.
    uint64_t Follow(uint64_t frame, bool atOnce)
    {
        if (!m_taken || atOnce || frame == 0 || frame < m_frame ||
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
