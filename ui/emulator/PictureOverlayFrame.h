#pragma once
// What an overlay painter of the emulator window gets each frame: the draw list to add to, the
// picture's screen rectangle, how the picture maps onto the beam, and whether the mouse is over it.
// Painters draw on top of the picture in the order they were added.

#include "core/debug/RasterFrameMap.h"

#include <imgui.h>

#include <functional>

namespace vsl::ui {

struct PictureOverlayFrame {
    ImDrawList* list = nullptr;
    ImVec2 min, max;              // the picture on screen
    core::RasterFrameMap raster;  // invalid while the core does not say which part of the beam it shows
    bool hovered = false;         // the window is hovered and the mouse is over the picture
};

// Draws one overlay; true when it takes the mouse over the picture this frame (a click on the picture
// is then the overlay's and does not capture the mouse for the machine).
using PictureOverlayPainter = std::function<bool(const PictureOverlayFrame&)>;

}  // namespace vsl::ui
