#include "ui/emulator/EmulatorWindowPlace.h"

#include <algorithm>
#include <cmath>

namespace vsl::ui {

std::optional<FirstWindowPlace::Rect> EmulatorWindowPlace::Beside(const FirstWindowPlace::Rect& area,
                                                                  const FirstWindowPlace::Rect& clear, int frameWidth,
                                                                  int frameHeight, float aspect, WindowSize chrome,
                                                                  float step, int& index)
{
    // The same edge as the first place of the cascade of other new windows.
    const float margin = std::floor(std::max(1.0f, step) * 0.5f);
    const float leastWidth = static_cast<float>(std::max(frameWidth, 0)) * kLeastShare;
    const float least = leastWidth + chrome.width + 2.0f * margin;
    const std::optional<FirstWindowPlace::Rect> free = FirstWindowPlace::BesideClear(area, clear, least);
    if (!free) return std::nullopt;
    const auto fitFrom = [&](ImVec2 at) -> std::optional<FirstWindowPlace::Rect> {
        const std::optional<WindowSize> size =
            FittedWindowSize(frameWidth, frameHeight, aspect, chrome,
                             {free->max.x - margin - at.x, free->max.y - margin - at.y}, kLeastShare);
        if (!size) return std::nullopt;
        return FirstWindowPlace::Rect{at, ImVec2(at.x + size->width, at.y + size->height)};
    };
    // Where the cascade puts a window of the least size at this index.
    const float leastHeight = leastWidth / (aspect > 0.0f ? aspect : 4.0f / 3.0f);
    const FirstWindowPlace::Rect slot =
        FirstWindowPlace::Cascade(*free, ImVec2(least - 2.0f * margin, leastHeight + chrome.height), step, index);
    if (std::optional<FirstWindowPlace::Rect> place = fitFrom(slot.min)) return place;
    index = 0;
    return fitFrom(ImVec2(free->min.x + margin, free->min.y + margin));
}

}  // namespace vsl::ui
