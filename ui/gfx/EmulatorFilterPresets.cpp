#include "ui/gfx/EmulatorFilterPresets.h"

namespace vsl::ui {
namespace {

std::vector<EmulatorFilterPreset> BuildPresets()
{
    std::vector<EmulatorFilterPreset> presets;
    presets.push_back({"Off", EmulatorFilterParams{}});

    EmulatorFilterParams crt;
    crt.scanlinesOn = crt.crtOn = crt.curveOn = crt.gradeOn = true;
    presets.push_back({"CRT Monitor", crt});

    EmulatorFilterParams arcade;
    arcade.scanlinesOn = arcade.crtOn = arcade.gradeOn = true;
    arcade.scanline = 0.45f;
    arcade.mask = 0.4f;
    arcade.glow = 0.2f;
    arcade.gamma = 1.1f;
    arcade.contrast = 1.15f;
    arcade.saturation = 1.25f;
    arcade.warmth = 0.0f;
    presets.push_back({"Arcade", arcade});

    EmulatorFilterParams composite;
    composite.scanlinesOn = composite.crtOn = composite.gradeOn = true;
    composite.scanline = 0.15f;
    composite.mask = 0.0f;
    composite.glow = 0.3f;
    composite.gamma = 1.15f;
    composite.contrast = 1.05f;
    composite.saturation = 0.95f;
    composite.warmth = 0.07f;
    presets.push_back({"Composite", composite});
    return presets;
}

}  // namespace

const std::vector<EmulatorFilterPreset>& EmulatorFilterPresets()
{
    static const std::vector<EmulatorFilterPreset> presets = BuildPresets();
    return presets;
}

}  // namespace vsl::ui
