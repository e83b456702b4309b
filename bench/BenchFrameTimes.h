#pragma once
// What the benches that time interface frames share: the calling thread's CPU time, and the median
// and 95th percentile of a sample of frame times (both 0 for an empty sample).

#include <algorithm>
#include <ctime>
#include <vector>

namespace vsl::bench {

inline double ThreadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

struct FrameFigures {
    double median = 0.0;
    double p95 = 0.0;
};

inline FrameFigures SummariseFrames(std::vector<double> values)
{
    if (values.empty()) return {};
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2], values[std::min(values.size() - 1, values.size() * 95 / 100)]};
}

}  // namespace vsl::bench
