#pragma once
// Turns a console colour role into the colour to draw it with, at drawing time: the style's text
// colour for plain text, fixed colours for the console's own roles, and theme colours (with fixed
// fallbacks) for the disassembly and source roles.

#include "console/ArLine.h"

#include <cstdint>

namespace vsl::ui {

// Packed as ImGui packs colours (red in the lowest byte). Needs a current ImGui context.
uint32_t ResolveArColor(core::ArColor color);

}  // namespace vsl::ui
