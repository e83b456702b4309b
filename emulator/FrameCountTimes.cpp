#include "emulator/FrameCountTimes.h"

namespace vsl {

void FrameCountTimes::Record(Clock::time_point at)
{
    m_times[static_cast<size_t>(m_next)] = at;
    m_next = (m_next + 1) % kKept;
    if (m_count < kKept) ++m_count;
}

int FrameCountTimes::CountedSince(Clock::time_point since) const
{
    int counted = 0;
    for (int i = 1; i <= m_count; ++i) {
        if (m_times[static_cast<size_t>((m_next - i + kKept) % kKept)] <= since) break;
        ++counted;
    }
    return counted;
}

}  // namespace vsl
