#include "ui/emulator/PerfOverlayRows.h"

#include <algorithm>
#include <cstdio>

namespace vsl::ui {

uint32_t PerfRateColour(float fps)
{
    if (fps >= 48.0f) return PerfColour(80, 220, 80);
    if (fps >= 40.0f) return PerfColour(240, 200, 60);
    return PerfColour(220, 60, 60);
}

std::vector<PerfOverlayRow> BuildPerfOverlayRows(float emulatorFps, float coreMs)
{
    char text[128];
    std::vector<PerfOverlayRow> rows;
    std::snprintf(text, sizeof text, "Emu %5.1f fps", static_cast<double>(emulatorFps));
    rows.push_back({text, PerfRateColour(emulatorFps)});
    std::snprintf(text, sizeof text, "Core %4.1f ms", static_cast<double>(coreMs));
    rows.push_back({text, PerfColour(200, 200, 200)});
    return rows;
}

float PerfGraphFpsHeight(float fps)
{
    return std::clamp(fps / 60.0f * 100.0f, 0.0f, 100.0f);
}

float PerfGraphCoreHeight(float ms)
{
    return std::clamp(ms / 40.0f * 100.0f, 0.0f, 100.0f);
}

}  // namespace vsl::ui
