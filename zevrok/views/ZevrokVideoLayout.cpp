#include "zevrok/views/ZevrokVideoLayout.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace vsl::ui {

namespace {

// The right-hand column of panels ends one margin before the frame's right edge.
constexpr float kRightEdge = ZevrokVideoLayout::kWidth - ZevrokVideoLayout::kMargin;
// The room the emulator picture may take inside the Amiga panel.
constexpr float kPictureRoomWidth = 1440;
constexpr float kPictureRoomHeight = 1148;

}  // namespace

float ZevrokVideoLayout::TopRowHeight(const Metrics& m)
{
    return std::max(1080.0f, kPictureRoomHeight + 2 * m.padY + m.frameHeight);
}

std::vector<ZevrokVideoLayout::Panel> ZevrokVideoLayout::Place(const Metrics& m, const ZevrokVideoLayers& layers,
                                                               int memoryRegions)
{
    const float gap = kMargin;
    const float top = TopRowHeight(m);
    const float x = kPictureRoomWidth + 2 * gap + 2 * m.padX;
    const float gridX = layers.bitplanes ? x + 260 + gap : x;
    const float scrubberHeight = 2 * m.padY + m.frameHeight + 156 + m.lineWithSpacing;
    const float gridHeight = layers.scrubber ? top - scrubberHeight - gap : top;
    const float bottomY = top + 2 * gap;
    const float bottomHeight = kHeight - bottomY - gap;
    const float n = static_cast<float>(memoryRegions);
    const float memoryHeight =
        std::min(2 * m.padY + m.frameHeight + (n + 2) * (m.lineHeight + m.spacingY) + n * (m.frameHeight + m.spacingY),
                 bottomHeight / 2);
    const float paulaHeight = std::floor((bottomHeight - gap) * 0.42f);

    std::vector<Panel> panels;
    panels.push_back({"Amiga", gap, gap, kPictureRoomWidth + 2 * m.padX, top});
    if (layers.bitplanes) panels.push_back({"Bitplanes", x, gap, 260, top});
    panels.push_back({"Zevrok Grid", gridX, gap, kRightEdge - gridX, gridHeight});
    if (layers.scrubber)
        panels.push_back({"Scrubber", gridX, gridHeight + 2 * gap, kRightEdge - gridX, scrubberHeight});
    panels.push_back({"Timeline", gap, bottomY, 1497, bottomHeight});
    panels.push_back({"Zevrok Memory", 1545, bottomY, 1123, memoryHeight});
    panels.push_back({"Drives", 1545, bottomY + memoryHeight + gap, 1123, bottomHeight - memoryHeight - gap});
    panels.push_back({"Paula", 2692, bottomY, 1124, paulaHeight});
    panels.push_back({"DMA", 2692, bottomY + paulaHeight + gap, 1124, bottomHeight - paulaHeight - gap});
    return panels;
}

ZevrokVideoLayout::Picture ZevrokVideoLayout::PlacePicture(const Metrics& m, int width, int height, int scaleX,
                                                           int scaleY)
{
    Picture p;
    if (width <= 0 || height <= 0) return p;
    scaleX = std::max(scaleX, 1);
    scaleY = std::max(scaleY, 1);
    const float sourceWidth = static_cast<float>(width) * static_cast<float>(scaleX);
    const float sourceHeight = static_cast<float>(height) * static_cast<float>(scaleY);
    float s = std::min(kPictureRoomHeight / sourceHeight, kPictureRoomWidth / sourceWidth);
    // Whole blocks of screen pixels for each source pixel whenever the picture fits at least once.
    if (s >= 1) s = std::floor(s);
    p.scale = s;
    p.width = s * sourceWidth;
    p.height = s * sourceHeight;
    const float top = TopRowHeight(m);
    p.x = 2 * std::floor(((kPictureRoomWidth - p.width) / 2 + m.padX + kMargin) / 2);
    p.y = 2 * std::floor(((top - m.frameHeight - p.height) / 2 + m.frameHeight + kMargin) / 2);
    return p;
}

std::string ZevrokVideoLayout::SongTime(uint32_t frame, int fps)
{
    const uint32_t rate = fps < 1 ? 50u : static_cast<uint32_t>(fps);
    return fmt::format("{:02}:{:02}.{:02}", frame / (rate * 60), (frame / rate) % 60, (frame % rate) * 100 / rate);
}

std::string ZevrokVideoLayout::GridTitle(bool found, uint32_t row, uint32_t frame, int fps)
{
    if (!found) return "Zevrok Grid";
    return fmt::format("Zevrok Grid   row {}   frame {}   {}", row, frame, SongTime(frame, fps));
}

float ZevrokVideoLayout::TimelineFontSize(float availableHeight, int lanes)
{
    return std::clamp(availableHeight / static_cast<float>(std::max(lanes, 0) + 4) - 6.0f, 14.0f, 26.0f);
}

float ZevrokVideoLayout::PixelAspect(const Picture& picture, bool mapValid, float mapWidth, float mapHeight)
{
    if (!mapValid || mapWidth <= 0 || mapHeight <= 0 || picture.height <= 0) return 1.0f;
    return (picture.width / mapWidth) / (picture.height / mapHeight);
}

}  // namespace vsl::ui
