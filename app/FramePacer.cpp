#include "app/FramePacer.h"

#include <algorithm>

namespace vsl::core {

void FramePacer::AddPlayback(Activity& activity, double playbackDue)
{
    if (playbackDue < 0.0) return;
    activity.continuous = true;
    activity.pictureDue = activity.pictureDue < 0.0 ? playbackDue : std::min(activity.pictureDue, playbackDue);
}

double FramePacer::WaitSeconds(const Activity& activity)
{
    m_refreshOnly = false;
    if (activity.continuous) {
        m_settleFrames = kSettleFrames;
        // Nothing changed last time: the next change is the machine's next picture (or input).
        if (!m_lastDrawn && activity.pictureDue >= 0.0) return std::min(activity.pictureDue, kRunningFrameSeconds);
        const double displayFrame = std::max(0.0, kRunningFrameSeconds - activity.sinceFrame);
        // Only the machine changes by itself: nothing is new before its next picture.
        if (activity.pictureDue >= 0.0 && !activity.playing)
            return std::max(displayFrame, std::min(activity.pictureDue, kRunningFrameSeconds));
        return displayFrame;
    }
    if (m_settleFrames > 0) {
        --m_settleFrames;
        return 0.0;
    }
    if (activity.backgroundWork) return kBackgroundRefreshSeconds;
    if (activity.textInput) return kTextInputRefreshSeconds;
    return kIdleRefreshSeconds;
}

void FramePacer::Waited(double asked, double seconds)
{
    // A wait cut short by more than the clock's slack was ended by an event.
    if (asked > 0.0 && seconds < asked * 0.9) m_settleFrames = kSettleFrames;
    m_refreshOnly = asked > 0.0 && m_settleFrames == 0;
}

}  // namespace vsl::core
