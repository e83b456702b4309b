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

std::vector<PerfOverlayRow> BuildPerfOverlayRows(const PerfOverlayFigures& figures,
                                                 const core::DroskProfileStats& profile)
{
    char text[128];
    std::vector<PerfOverlayRow> rows;
    std::snprintf(text, sizeof text, "Emu %5.1f fps", static_cast<double>(figures.emulatorFps));
    rows.push_back({text, PerfRateColour(figures.emulatorFps)});
    std::snprintf(text, sizeof text, "Core %4.1f ms", static_cast<double>(figures.coreMs));
    rows.push_back({text, PerfColour(200, 200, 200)});
    if (figures.demoValid) {
        std::snprintf(text, sizeof text, "Demo %5.1f fps", static_cast<double>(figures.demoFps));
        rows.push_back({text, PerfRateColour(figures.demoFps)});
        std::snprintf(text, sizeof text, "Idle %5.1f%%", static_cast<double>(figures.demoIdlePercent));
        rows.push_back({text, PerfColour(100, 210, 120)});
    }
    if (!profile.present) return rows;
    const uint32_t dim = PerfColour(140, 140, 140);
    if (!profile.timingOk) {
        rows.push_back({"Profile: line counter not running", dim});
        return rows;
    }
    if (profile.lastFields != 0) {
        std::snprintf(text, sizeof text, "Frames %u/%u  %u drop  gap %u", unsigned(profile.lastRendered),
                      unsigned(profile.lastFields), unsigned(profile.lastDropped), unsigned(profile.lastWorstGap));
        const uint32_t colour = profile.lastDropped == 0   ? PerfColour(80, 220, 80)
                                : profile.lastDropped <= 2 ? PerfColour(240, 200, 60)
                                                           : PerfColour(220, 60, 60);
        rows.push_back({text, colour});
    } else {
        std::snprintf(text, sizeof text, "Frames  --  (%u rendered)", unsigned(profile.rendered));
        rows.push_back({text, dim});
    }
    for (const core::DroskProfileSection& section : profile.sections) {
        if (profile.lastFields != 0 && section.lastCount != 0) {
            std::snprintf(text, sizeof text, "%s  %u  (%u-%u-%u)", section.name.c_str(), unsigned(section.lastLines),
                          unsigned(section.lastMin), unsigned(section.lastAvg), unsigned(section.lastMax));
            // More than one field's worth of raster lines.
            const bool over = section.lastMax > profile.linesPer2Fields / 2;
            rows.push_back({text, over ? PerfColour(240, 200, 60) : PerfColour(200, 200, 200)});
        } else if (profile.lastFields != 0) {
            std::snprintf(text, sizeof text, "%s  not called", section.name.c_str());
            rows.push_back({text, dim});
        } else {
            std::snprintf(text, sizeof text, "%s  %u", section.name.c_str(), unsigned(section.lastLines));
            rows.push_back({text, dim});
        }
    }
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
