#include "ui/debugger/BlitBoxOverlay.h"

#include "emulator/BitplaneDecoder.h"
#include "ui/debugger/DisplayGeometry.h"

namespace vsl::ui {

namespace {

constexpr uint32_t kDisplayed = 0x0078FF5Au;   // green 90, 255, 120
constexpr uint32_t kBackBuffer = 0x0046DCFFu;  // amber 255, 220, 70

uint32_t WithAlpha(uint32_t colour, uint32_t alpha)
{
    return colour | (alpha << 24);
}

}  // namespace

core::BitplaneLayout BlitBoxOverlay::LayoutOf(const core::Custom& registers)
{
    core::BitplaneDecodeOptions options;
    options.detectInterleave = false;
    const core::BitplaneDecodeResult r = core::BitplaneDecoder::Decode(registers.regs, options, {}, false);
    core::BitplaneLayout layout;
    if (r.planes < 1 || r.width <= 0 || r.height <= 0) return layout;
    layout.valid = true;
    layout.planes = r.planes;
    layout.pointers = r.planePointers;
    layout.widthPixels = r.fetchWidth > 0 ? r.fetchWidth : r.width;
    layout.height = r.height;
    layout.oddModulo = static_cast<int16_t>(r.oddModulo);
    layout.evenModulo = static_cast<int16_t>(r.evenModulo);
    layout.interleaved = r.interleaved;
    const bool hires = r.resolution == core::BitplaneResolution::Hires;
    const bool superHires = r.resolution == core::BitplaneResolution::SuperHires;
    layout.resolutionScale = superHires ? 0.25f : hires ? 0.5f : 1.0f;
    const DisplayGeometry geometry = DisplayGeometry::FromRegisters(registers);
    layout.xOffset = static_cast<float>(geometry.ddfStart + (hires || superHires ? 9 : 17));
    layout.yOffset = static_cast<float>(geometry.vstart);
    return layout;
}

std::vector<BlitBoxOverlay::PlacedBlit> BlitBoxOverlay::PlaceAll(const std::vector<core::BlitRecord>& records,
                                                                 const core::BitplaneLayout& layout,
                                                                 const core::PictureMapping& picture, int& unplaced)
{
    std::vector<PlacedBlit> placed;
    unplaced = 0;
    for (const core::BlitRecord& record : records) {
        core::BlitGeometry blit;
        blit.destination = record.event.dpt;
        blit.rows = record.rows;
        blit.words = record.words;
        blit.destinationModulo = record.event.dmod;
        blit.descending = (record.event.bltcon1 & 2) != 0;
        blit.usesD = record.useD && !record.lineMode;
        if (const auto box = core::BlitBoxPlacer::Place(blit, layout, picture))
            placed.push_back({record.startLRef, *box});
        else
            ++unplaced;
    }
    return placed;
}

void BlitBoxOverlay::Paint(OverlayShapes& shapes, const std::vector<PlacedBlit>& blits, int64_t activeLRef,
                           OverlayPoint min, OverlayPoint max)
{
    const float w = max.x - min.x, h = max.y - min.y;
    const auto corners = [&](const core::BlitBox& b, OverlayPoint& a, OverlayPoint& c) {
        a = {min.x + b.left * w, min.y + b.top * h};
        c = {min.x + b.right * w, min.y + b.bottom * h};
    };
    const PlacedBlit* active = nullptr;
    for (const PlacedBlit& blit : blits) {
        if (activeLRef != -1 && blit.lref == static_cast<uint32_t>(activeLRef)) {
            active = &blit;
            continue;
        }
        OverlayPoint a, c;
        corners(blit.box, a, c);
        shapes.Rect(a, c, WithAlpha(blit.box.kind == 1 ? kDisplayed : kBackBuffer, 150), 1.0f);
    }
    if (!active) return;
    const uint32_t colour = active->box.kind == 1 ? kDisplayed : kBackBuffer;
    OverlayPoint a, c;
    corners(active->box, a, c);
    shapes.FilledRect(a, c, WithAlpha(colour, 40));
    shapes.Rect(a, c, WithAlpha(colour, 230), 2.0f);
    shapes.Text({a.x, c.y + 2.0f}, WithAlpha(colour, 230),
                active->box.kind == 1 ? "blit dest" : "blit dest (back buffer)");
}

int BlitBoxOverlay::Pick(const std::vector<PlacedBlit>& blits, float u, float v)
{
    int best = -1;
    float bestArea = 0.0f;
    for (size_t i = 0; i < blits.size(); ++i) {
        const core::BlitBox& b = blits[i].box;
        if (u < b.left || u > b.right || v < b.top || v > b.bottom) continue;
        const float area = (b.right - b.left) * (b.bottom - b.top);
        if (best < 0 || area < bestArea) {
            best = static_cast<int>(i);
            bestArea = area;
        }
    }
    return best;
}

}  // namespace vsl::ui
