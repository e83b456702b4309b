#pragma once
// What the benches that time interface frames share: an ImGui context that builds draw lists without
// a window or GL, the calling thread's CPU time, and the median and 95th percentile of a sample of
// frame times (both 0 for an empty sample).

#include <imgui.h>

#include <algorithm>
#include <ctime>
#include <vector>

namespace vsl::bench {

// A context of that display size at 50 frames a second, no settings file, its font atlas built;
// the caller destroys it (ImGui::DestroyContext).
inline ImGuiIO& StartHeadlessImGui(float width, float height)
{
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(width, height);
    io.DeltaTime = 1.0f / 50.0f;
    io.IniFilename = nullptr;
    unsigned char* pixels = nullptr;
    int atlasWidth = 0, atlasHeight = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &atlasWidth, &atlasHeight);
    return io;
}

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
