#pragma once
// The sprite boxes over the emulator picture: each instance of a chosen channel (or of the channel a
// table row is hovered over) outlined where the sprite sits, 16 low-resolution pixels wide from its
// horizontal start and from its first line to its stop line, in the channel's colour; a channel's
// first instance solid and labelled "SPRn", a re-use dashed and labelled "SPRn ×k", with a small cross
// on the box's top-left corner. Pure; no ImGui.

#include "ui/debugger/AmigaScreenMap.h"
#include "ui/debugger/OverlayShapes.h"
#include "ui/debugger/SpriteAnalysis.h"

#include <array>
#include <cstdint>
#include <vector>

namespace vsl::ui {

class SpriteBoxOverlay {
public:
    struct Box {
        int sprite = 0, instance = 0;
        OverlayPoint min, max;
    };
    // mask: bit n draws every instance of channel n. hoveredSprite (-1 none) draws that channel too, or
    // only hoveredInstance of it (when not -1 and its bit is clear). Answers the boxes drawn.
    static std::vector<Box> Paint(OverlayShapes& shapes,
                                  const std::array<SpriteAnalysis::SpriteState, SpriteAnalysis::kChannels>& sprites,
                                  uint8_t mask, int hoveredSprite, int hoveredInstance, const AmigaScreenMap& map);
};

}  // namespace vsl::ui
