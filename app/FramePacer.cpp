#include "app/FramePacer.h"

namespace vsl::core {

double FramePacer::WaitSeconds(const Activity& activity)
{
    m_refreshOnly = false;
    if (activity.continuous) {
        m_settleFrames = kSettleFrames;
        return 0.0;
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
