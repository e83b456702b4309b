/*
 * Maps song frames to screen positions and back by way of an axis value, which is a frame number
 * on the time and frame axes and a fractional row index on the row axis. SetSong and SetPlot
 * supply the state that the conversions read, so both should be current before a frame or an x is
 * converted. The static functions keep no state: they search a map from song frame to machine
 * frame, or work out zoom and scroll.
 */
#include "zevrok/ZevrokTimelineMap.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace vsl::core {

void ZevrokTimelineMap::SetSong(const ZevrokCheck* check, uint32_t endFrame, uint32_t maxFrame, Axis axis)
{
    // Only the pointer is kept, so the check must outlive its use here or be replaced by another
    // SetSong.
    m_check = check;
    m_endFrame = endFrame;
    m_maxFrame = std::max(endFrame, maxFrame);
    m_axis = axis;
}

void ZevrokTimelineMap::SetPlot(double plotLeft, double scroll, double contentWidth)
{
    m_plotLeft = plotLeft;
    m_scroll = scroll;
    m_contentWidth = contentWidth;
}

// On the row axis the value is the row's index plus the part of the row already played: 33 in a
// row with index 5 that starts at frame 30 and lasts 6 frames gives 5.5. FrameAtX undoes this, so
// the two must change together.
double ZevrokTimelineMap::AxisValue(double frame) const
{
    if (m_axis != Axis::Row) return frame;
    const size_t rowCount = m_check != nullptr ? m_check->rows.size() : 0;
    if (rowCount == 0) return 0;
    // Past the end there are no rows, so the axis goes on at the average row length. With 100 rows
    // in 600 frames, frame 612 stands at 102.
    if (frame >= m_endFrame) {
        const double average = double(m_endFrame) / double(rowCount);
        return double(rowCount) + (average > 0 ? (frame - m_endFrame) / average : 0);
    }
    const int found = m_check->RowAtFrame(uint32_t(std::max(0.0, frame)));
    const ZevrokRow& row = m_check->rows[size_t(std::max(0, found))];
    double value = double(std::max(0, found));
    // A row of one frame or none has nothing to divide.
    if (row.frames >= 2) value += (frame - row.frame) / row.frames;
    return value;
}

double ZevrokTimelineMap::XOfFrame(double frame) const
{
    const double total = AxisTotal();
    return m_plotLeft - m_scroll + (total > 0 ? AxisValue(frame) / total * m_contentWidth : 0);
}

double ZevrokTimelineMap::FrameAtX(double x) const
{
    const double v = m_contentWidth > 0 ? (x - m_plotLeft + m_scroll) / m_contentWidth * AxisTotal() : 0;
    if (m_axis != Axis::Row) return v;
    const size_t rowCount = m_check != nullptr ? m_check->rows.size() : 0;
    if (rowCount == 0) return 0;
    // The inverse of the stretch past the end in AxisValue, with the same average row length.
    if (v >= double(rowCount)) return m_endFrame + (v - double(rowCount)) * (double(m_endFrame) / double(rowCount));
    // Only the index is clamped, not v: an x left of the plot's start extends the first row
    // backwards and gives a frame before it.
    const size_t i = size_t(std::clamp(int64_t(v), int64_t(0), int64_t(rowCount) - 1));
    const ZevrokRow& row = m_check->rows[i];
    return row.frame + (v - double(i)) * row.frames;
}

double ZevrokTimelineMap::TickStep(double minSpacing, bool zoomed, int fps) const
{
    static const std::vector<double> kTimeZoomed{1, 2, 5}, kTime{10, 15, 30, 60};
    static const std::vector<double> kFrameZoomed{1, 5, 10, 25, 50},
        kFrame{100, 250, 500, 1000, 2500, 5000, 10000, 25000};
    static const std::vector<double> kRowZoomed{1, 2, 4, 8}, kRow{16, 32, 64, 128, 256, 512, 1024, 2048, 4096};
    const std::vector<double>* lists[2] = {};
    double fallback = 0, unit = 1;
    switch (m_axis) {
    // The time axis counts in frames, so its candidates in seconds are multiplied by the frame
    // rate, 50 when none is given. The other axes need no conversion.
    case Axis::Time: lists[0] = &kTimeZoomed, lists[1] = &kTime, fallback = 120, unit = fps > 0 ? fps : 50; break;
    case Axis::Frame: lists[0] = &kFrameZoomed, lists[1] = &kFrame, fallback = 50000; break;
    case Axis::Row: lists[0] = &kRowZoomed, lists[1] = &kRow, fallback = 8192; break;
    }
    const double total = AxisTotal();
    // Zoomed in, the fine list is tried first and the coarse one after it. With 3000 frames at 50
    // fps on 600 pixels a second is 10 pixels wide, so a spacing of 60 passes over 5 and picks 10.
    // An empty axis gets the fallback.
    for (int l = zoomed ? 0 : 1; l < 2; ++l)
        for (double candidate : *lists[l])
            if (total > 0 && candidate * unit * m_contentWidth / total >= minSpacing) return candidate;
    return fallback;
}

std::vector<ZevrokTimelineMap::Run> ZevrokTimelineMap::HistoryRuns(const std::map<uint32_t, uint64_t>& recorded,
                                                                   uint64_t first, uint64_t last)
{
    std::vector<Run> runs;
    bool open = false;
    for (const auto& [song, machine] : recorded) {
        if (machine < first || machine > last) {
            open = false;
            continue;
        }
        // The map runs in song order, so comparing with the last run's end is enough. Frames 10,
        // 11, 13 and 16, all in the history, give the runs 10..13 and 16..16.
        if (open && song <= runs.back().second + 2) {
            runs.back().second = song;
        } else {
            runs.push_back({song, song});
            open = true;
        }
    }
    return runs;
}

bool ZevrokTimelineMap::AnyInHistory(const std::map<uint32_t, uint64_t>& recorded, uint64_t first, uint64_t last)
{
    return std::any_of(recorded.begin(), recorded.end(),
                       [&](const auto& entry) { return entry.second >= first && entry.second <= last; });
}

std::optional<ZevrokTimelineMap::Recorded> ZevrokTimelineMap::Nearest(const std::map<uint32_t, uint64_t>& recorded,
                                                                      uint64_t first, uint64_t last, double songFrame)
{
    const auto inside = [&](const auto& entry) { return entry.second >= first && entry.second <= last; };
    const double rounded = std::max(0.0, std::round(songFrame));
    // Limited before the cast, because converting a double outside the range of uint32_t is
    // undefined.
    const uint32_t at = rounded >= 4294967295.0 ? UINT32_MAX : uint32_t(rounded);
    std::optional<Recorded> after, before;
    // This search includes the rounded frame itself and the next one starts just below it, so no
    // entry is looked at twice. Both step over entries outside the history.
    for (auto it = recorded.lower_bound(at); it != recorded.end(); ++it)
        if (inside(*it)) {
            after = Recorded{it->first, it->second};
            break;
        }
    for (auto it = std::make_reverse_iterator(recorded.lower_bound(at)); it != recorded.rend(); ++it)
        if (inside(*it)) {
            before = Recorded{it->first, it->second};
            break;
        }
    if (!before) return after;
    if (!after) return before;
    // Distances are measured from the unrounded frame. With 10 and 14 recorded, 12 goes to 10 and
    // 12.5 to 14.
    return std::abs(songFrame - before->songFrame) <= std::abs(after->songFrame - songFrame) ? before : after;
}

std::optional<ZevrokTimelineMap::Recorded> ZevrokTimelineMap::PreviewFrame(const std::map<uint32_t, uint64_t>& recorded,
                                                                           uint64_t first, uint64_t last,
                                                                           double songFrame)
{
    const int64_t rounded = int64_t(std::llround(songFrame));
    // For 20.4 the frames tried are 20, 19, 21, 18 and 22. Unlike Nearest, nothing further away is
    // accepted.
    for (int64_t offset : {0, -1, 1, -2, 2}) {
        // Signed 64-bit arithmetic lets a frame before 0 show as negative instead of wrapping to a
        // huge key.
        const int64_t frame = rounded + offset;
        if (frame < 0 || frame > int64_t(UINT32_MAX)) continue;
        const auto it = recorded.find(uint32_t(frame));
        if (it != recorded.end() && it->second >= first && it->second <= last) return Recorded{it->first, it->second};
    }
    return std::nullopt;
}

float ZevrokTimelineMap::ClampZoom(float zoom)
{
    // NaN would pass through std::clamp unchanged, so any zoom that is not finite becomes 1.
    return std::clamp(std::isfinite(zoom) ? zoom : 1.0f, 1.0f, 256.0f);
}

std::pair<float, float> ZevrokTimelineMap::WheelZoom(float zoom, float scroll, float wheel, float mouseX,
                                                     float plotLeft, float plotWidth)
{
    const float newZoom = ClampZoom(zoom * std::pow(1.25f, wheel));
    const float m = mouseX - plotLeft;
    if (plotWidth <= 0) return {newZoom, scroll};
    // The content point under the mouse is taken as a share of the old width and placed in the new
    // one. From zoom 1, scroll 0, one notch at 100 of 400 pixels gives zoom 1.25 and scroll 25.
    // The scroll is not held to the content: one notch out from zoom 2, scroll 0, at the same
    // place gives -20.
    return {newZoom, (scroll + m) / (zoom * plotWidth) * newZoom * plotWidth - m};
}

int ZevrokTimelineMap::ClampAxis(int axis)
{
    // The range is that of the Axis enumerators, so the result can be cast to Axis.
    return std::clamp(axis, 0, 2);
}

}  // namespace vsl::core
