#pragma once
// The named settings the "Display Filters" window offers; choosing one copies its parameters whole.

#include "ui/gfx/EmulatorFilterParams.h"

#include <string>
#include <vector>

namespace vsl::ui {

struct EmulatorFilterPreset {
    std::string name;
    EmulatorFilterParams params;
};

// "Off", "CRT Monitor", "Arcade", "Composite", in that order. Built once, never changed.
const std::vector<EmulatorFilterPreset>& EmulatorFilterPresets();

}  // namespace vsl::ui
