#include "ui/emulator/EmulatorWindowPlace.h"

#include <algorithm>
#include <cmath>

namespace vsl::ui {

std::optional<FirstWindowPlace::Rect> EmulatorWindowPlace::Beside(const FirstWindowPlace::Rect& area,
                                                                  const FirstWindowPlace::Rect& clear, int frameWidth,
                                                                  int frameHeight, float aspect, WindowSize chrome,
                                                                  float step)
{
    // The same edge as the first place of the cascade of other new windows.
    const float margin = std::floor(std::max(1.0f, step) * 0.5f);
    const float least = static_cast<float>(std::max(frameWidth, 0)) * kLeastShare + chrome.width + 2.0f * margin;
    const std::optional<FirstWindowPlace::Rect> free = FirstWindowPlace::BesideClear(area, clear, least);
    if (!free) return std::nullopt;
    const std::optional<WindowSize> size =
        FittedWindowSize(frameWidth, frameHeight, aspect, chrome,
                         {free->Width() - 2.0f * margin, free->Height() - 2.0f * margin}, kLeastShare);
    if (!size) return std::nullopt;
    const ImVec2 at(free->min.x + margin, free->min.y + margin);
    return FirstWindowPlace::Rect{at, ImVec2(at.x + size->width, at.y + size->height)};
}

}  // namespace vsl::ui
