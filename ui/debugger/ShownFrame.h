#pragma once
// The emulated frame a picture window shows: a running machine's newest, taken at most every
// kRefreshSeconds of the caller's clock. Nobody reads a picture of the chips faster than that, and
// each frame taken costs the picture's making again; a machine gone (frame 0) and a clock below 0 (the
// machine stands: what it stopped at, stepped to or played back is shown at once) are taken at once.
// New frames are taken when the clock enters another slice of kRefreshSeconds, the same slices for
// every picture window, so that they change in the same displayed frame.
//
// UI thread only.

#include "ui/debugger/ReadingRate.h"

#include <cmath>
#include <cstdint>

namespace vsl::ui {

class ShownFrame {
public:
    static constexpr double kRefreshSeconds = 0.1;

    // The frame to show now, given the machine's newest and the clock in seconds.
    uint64_t Follow(uint64_t frame, double now)
    {
        if (frame != m_frame && (frame == 0 || now < 0.0 || !m_taken || !SameSlice(now, m_takenAt))) {
            m_frame = frame;
            m_takenAt = now;
            m_taken = true;
        }
        return m_frame;
    }

    // Two times of the clock lie in the same slice of kRefreshSeconds (a clock that went back, too,
    // is another slice).
    static bool SameSlice(double now, double before)
    {
        return now >= before && std::floor(now / kRefreshSeconds) == std::floor(before / kRefreshSeconds);
    }

    // The clock a picture window paces itself by: while the machine runs on by itself, its emulated
    // frames, each slice of kRefreshSeconds one group of the frames ReadingRate takes a new one at, so
    // that the picture windows change in the same displayed frames as the windows shown at a reading
    // pace; while it stands (paused, stepped), -1: every frame it stands at is taken at once.
    static double PaceClock(uint64_t frame, bool freeRunning)
    {
        if (!freeRunning) return -1.0;
        return (static_cast<double>(frame / ReadingRate::kFramesPerRedraw) + 0.5) * kRefreshSeconds;
    }

private:
    uint64_t m_frame = 0;
    double m_takenAt = 0.0;
    bool m_taken = false;
};

}  // namespace vsl::ui
