#pragma once
// When the machine's frame counter last advanced, on the steady clock of the thread that runs it:
// how many frames a caller that arrived at some moment saw pass (a tool call that waited for the
// machine). Only the newest moments are kept; older ones are counted as the most it can tell.

#include <array>
#include <chrono>

namespace vsl {

class FrameCountTimes {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kKept = 256;

    void Record(Clock::time_point at);
    // Advances after `since`: 0 to kKept (kKept also for any more than it keeps).
    int CountedSince(Clock::time_point since) const;

private:
    std::array<Clock::time_point, kKept> m_times{};
    int m_next = 0;
    int m_count = 0;
};

}  // namespace vsl
