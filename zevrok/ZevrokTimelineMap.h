#pragma once
// The timeline strip's geometry without a window: where a song frame stands on the strip's axis
// (time, played row or frame) and on the screen, the frame under a screen x, the tick step that
// leaves room for its labels, the runs of recorded song frames the emulator's frame history still
// holds, and which recorded frame a drag of the playhead seeks to.
//
// Threading: plain values; built and read on the interface thread.

#include "zevrok/ZevrokCheck.h"

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace vsl::core {

class ZevrokTimelineMap {
public:
    enum class Axis { Time = 0, Row = 1, Frame = 2 };

    // A recorded song frame and the machine frame that showed it.
    struct Recorded {
        uint32_t songFrame = 0;
        uint64_t machineFrame = 0;
        bool operator==(const Recorded&) const = default;
    };
    using Run = std::pair<uint32_t, uint32_t>;  // first and last song frame, both included

    // The song as the check plays it: its rows, its end and the strip's last frame (at least the end).
    void SetSong(const ZevrokCheck* check, uint32_t endFrame, uint32_t maxFrame, Axis axis);
    // The plot's screen place: its left edge, the scroll and the width of the whole (zoomed) content.
    void SetPlot(double plotLeft, double scroll, double contentWidth);

    double AxisValue(double frame) const;
    double AxisTotal() const { return AxisValue(m_maxFrame); }
    double XOfFrame(double frame) const;
    double FrameAtX(double x) const;
    // The tick step in axis units (seconds on the time axis): the first candidate at least
    // minSpacing pixels wide on screen.
    double TickStep(double minSpacing, bool zoomed, int fps) const;

    uint32_t EndFrame() const { return m_endFrame; }
    uint32_t MaxFrame() const { return m_maxFrame; }
    Axis GetAxis() const { return m_axis; }

    // The recorded song frames whose machine frame lies in first..last, cut into runs wherever the
    // song frame jumps by more than 2 or a frame outside the history comes between.
    static std::vector<Run> HistoryRuns(const std::map<uint32_t, uint64_t>& recorded, uint64_t first, uint64_t last);
    // Whether any recorded frame lies in the history.
    static bool AnyInHistory(const std::map<uint32_t, uint64_t>& recorded, uint64_t first, uint64_t last);
    // The recorded frame in the history nearest to a song frame (the earlier one at equal distance).
    static std::optional<Recorded> Nearest(const std::map<uint32_t, uint64_t>& recorded, uint64_t first, uint64_t last,
                                           double songFrame);
    // The frame a tooltip previews: the rounded frame, then one and two either side, earlier first.
    static std::optional<Recorded> PreviewFrame(const std::map<uint32_t, uint64_t>& recorded, uint64_t first,
                                                uint64_t last, double songFrame);

    static float ClampZoom(float zoom);
    // Zoom by wheel notches (1.25 a notch, within 1..256) about the content point under mouseX,
    // which stays where it is: the new zoom and scroll.
    static std::pair<float, float> WheelZoom(float zoom, float scroll, float wheel, float mouseX, float plotLeft,
                                             float plotWidth);
    static int ClampAxis(int axis);

private:
    const ZevrokCheck* m_check = nullptr;
    uint32_t m_endFrame = 0, m_maxFrame = 0;
    Axis m_axis = Axis::Time;
    double m_plotLeft = 0, m_scroll = 0, m_contentWidth = 1;
};

}  // namespace vsl::core
