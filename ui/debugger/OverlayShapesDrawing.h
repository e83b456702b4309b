#pragma once
// Hands an overlay's shapes to an ImGui draw list, in order and unchanged.

#include "ui/debugger/OverlayShapes.h"

struct ImDrawList;

namespace vsl::ui {

void DrawOverlayShapes(ImDrawList* list, const OverlayShapes& shapes);

}  // namespace vsl::ui
