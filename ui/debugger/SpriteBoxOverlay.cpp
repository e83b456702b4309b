/*
 * Draws outlines of the chosen sprite instances on the emulator picture and answers the rectangles
 * drawn, each tagged with its channel and instance index. An instance passes the channel choice, a
 * height test, the mapping to screen and a test against the picture's edges; what survives is both
 * recorded and drawn, so the answer matches the picture. Nothing is kept between calls.
 */
#include "ui/debugger/SpriteBoxOverlay.h"

#include <string>

namespace vsl::ui {

std::vector<SpriteBoxOverlay::Box>
SpriteBoxOverlay::Paint(OverlayShapes& shapes,
                        const std::array<SpriteAnalysis::SpriteState, SpriteAnalysis::kChannels>& sprites, uint8_t mask,
                        int hoveredSprite, int hoveredInstance, const AmigaScreenMap& map)
{
    std::vector<Box> boxes;
    if (!map.valid || (mask == 0 && hoveredSprite < 0)) return boxes;
    for (int n = 0; n < SpriteAnalysis::kChannels; ++n) {
        const SpriteAnalysis::SpriteState& s = sprites[static_cast<size_t>(n)];
        if (s.attached || s.instances.empty()) continue;
        const bool all = (mask >> n) & 1;
        if (!all && n != hoveredSprite) continue;
        const uint32_t colour = SpriteAnalysis::kSpriteColors[static_cast<size_t>(n)];
        for (size_t k = 0; k < s.instances.size(); ++k) {
            // A set mask bit wins over the hovered instance: with hoveredSprite 2 and
            // hoveredInstance 1, mask 0x04 draws all of channel 2, mask 0 only its instance 1.
            if (!all && hoveredInstance >= 0 && static_cast<int>(k) != hoveredInstance) continue;
            const SpriteAnalysis::SpriteInstance& i = s.instances[k];
            if (i.vstart >= i.vstop) continue;
            const OverlayPoint topLeft = map.ToScreen(static_cast<float>(i.hstart), static_cast<float>(i.vstart));
            const OverlayPoint bottomRight =
                map.ToScreen(static_cast<float>(i.hstart + 16), static_cast<float>(i.vstop));
            // Drops only boxes wholly outside the picture; one that straddles an edge keeps its
            // unclipped corners.
            if (bottomRight.x < map.min.x || topLeft.x > map.max.x || bottomRight.y < map.min.y ||
                topLeft.y > map.max.y)
                continue;
            boxes.push_back({n, static_cast<int>(k), topLeft, bottomRight});
            std::string label = "SPR" + std::to_string(n);
            if (k == 0) {
                shapes.Rect(topLeft, bottomRight, colour, 1.5f);
            } else {
                shapes.DashedRect(topLeft, bottomRight, colour, 1.0f, 4.0f);
                // k counts from 0, so the second instance (k = 1) reads ×2.
                label += " \xc3\x97" + std::to_string(k + 1);
            }
            shapes.Text({topLeft.x + 2.0f, topLeft.y + 1.0f}, colour, label);
            shapes.Line({topLeft.x - 6.0f, topLeft.y}, {topLeft.x + 6.0f, topLeft.y}, colour, 1.0f);
            shapes.Line({topLeft.x, topLeft.y - 6.0f}, {topLeft.x, topLeft.y + 6.0f}, colour, 1.0f);
        }
    }
    return boxes;
}

}  // namespace vsl::ui
