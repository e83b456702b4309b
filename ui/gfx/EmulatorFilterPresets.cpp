/*
 * Builds the preset list on the first call and returns a reference to that one list from then on,
 * so callers can hold it until the program exits.
 */
#include "ui/gfx/EmulatorFilterPresets.h"

namespace vsl::ui {
namespace {

std::vector<EmulatorFilterPreset> BuildPresets()
{
    EmulatorFilterParams crt;
    // The strengths stay at the struct's defaults, so changing those defaults changes this preset
    // too.
    crt.scanlinesOn = crt.crtOn = crt.curveOn = crt.gradeOn = true;
    // A group an entry does not name stays off, so the last two keep a flat picture. Composite's
    // zero mask leaves only the glow of its group.
    return {
        {"Off", EmulatorFilterParams{}},
        {"CRT Monitor", crt},
        {"Arcade",
         {.scanlinesOn = true,
          .scanline = 0.45f,
          .crtOn = true,
          .mask = 0.4f,
          .glow = 0.2f,
          .gradeOn = true,
          .gamma = 1.1f,
          .contrast = 1.15f,
          .saturation = 1.25f,
          .warmth = 0.0f}},
        {"Composite",
         {.scanlinesOn = true,
          .scanline = 0.15f,
          .crtOn = true,
          .mask = 0.0f,
          .glow = 0.3f,
          .gradeOn = true,
          .gamma = 1.15f,
          .contrast = 1.05f,
          .saturation = 0.95f,
          .warmth = 0.07f}},
    };
}

}  // namespace

const std::vector<EmulatorFilterPreset>& EmulatorFilterPresets()
{
    static const std::vector<EmulatorFilterPreset> presets = BuildPresets();
    return presets;
}

}  // namespace vsl::ui
