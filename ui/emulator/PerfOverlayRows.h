#pragma once
// The rows of the performance overlay over the emulator picture (text and colour), and the graph's
// scales, without drawing, so the choices are testable.

#include "core/debug/DroskProfileStats.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vsl::ui {

struct PerfOverlayRow {
    std::string text;
    uint32_t colour = 0;  // packed as ImGui's IM_COL32 (alpha in the high byte, red in the low)
};

constexpr uint32_t PerfColour(unsigned r, unsigned g, unsigned b, unsigned a = 255)
{
    return (a << 24) | (b << 16) | (g << 8) | r;
}

// Green at 48 fps or more, amber at 40 or more, else red.
uint32_t PerfRateColour(float fps);
// The figures the rows show: the emulation's speed, the running program's own frame rate and idle
// share when they are known, and the demo engine's profile when one was read.
struct PerfOverlayFigures {
    float emulatorFps = 0.0f;
    float coreMs = 0.0f;
    bool demoValid = false;
    float demoFps = 0.0f;
    float demoIdlePercent = 0.0f;
};
std::vector<PerfOverlayRow> BuildPerfOverlayRows(const PerfOverlayFigures& figures,
                                                 const core::DroskProfileStats& profile);
// The graph's y of a value on a plot 100 pixels tall, measured up from its bottom: frame rate on a
// 0..60 scale, core time on 0..40 ms; clamped to the plot.
float PerfGraphFpsHeight(float fps);
float PerfGraphCoreHeight(float ms);

}  // namespace vsl::ui
