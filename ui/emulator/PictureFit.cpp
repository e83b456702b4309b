#include "ui/emulator/PictureFit.h"

#include <algorithm>
#include <cmath>

namespace vsl::ui {

PictureBox FitPicture(int frameWidth, int frameHeight, float aspect, float regionWidth, float regionHeight)
{
    PictureBox box;
    if (frameWidth <= 0 || frameHeight <= 0 || !(regionWidth > 0.0f) || !(regionHeight > 0.0f)) return box;
    const float w = static_cast<float>(frameWidth);
    const float h = static_cast<float>(frameHeight);
    const int scale = static_cast<int>(std::min(std::floor(regionWidth / w), std::floor(regionHeight / h)));
    if (scale >= 1) {
        box.scale = std::min(scale, 64);
        box.width = w * static_cast<float>(box.scale);
        box.height = h * static_cast<float>(box.scale);
        box.x = std::floor((regionWidth - box.width) * 0.5f);
        box.y = std::floor((regionHeight - box.height) * 0.5f);
        return box;
    }
    if (!(aspect > 0.0f)) aspect = w / h;
    if (regionWidth / aspect <= regionHeight) {
        box.width = regionWidth;
        box.height = regionWidth / aspect;
        box.y = (regionHeight - box.height) * 0.5f;
    } else {
        box.width = aspect * regionHeight;
        box.height = regionHeight;
        box.x = (regionWidth - box.width) * 0.5f;
    }
    return box;
}

WindowSize FirstWindowSize(int frameWidth, int frameHeight, WindowSize chrome, WindowSize room)
{
    WindowSize size{static_cast<float>(std::max(frameWidth, 0)) + chrome.width,
                    static_cast<float>(std::max(frameHeight, 0)) + chrome.height};
    if (room.width > 0.0f) size.width = std::min(size.width, room.width);
    if (room.height > 0.0f) size.height = std::min(size.height, room.height);
    return size;
}

std::optional<WindowSize> FittedWindowSize(int frameWidth, int frameHeight, float aspect, WindowSize chrome,
                                           WindowSize room, float leastShare)
{
    if (frameWidth <= 0 || frameHeight <= 0) return std::nullopt;
    const float w = static_cast<float>(frameWidth);
    const float h = static_cast<float>(frameHeight);
    const float roomWidth = room.width - chrome.width;
    const float roomHeight = room.height - chrome.height;
    if (roomWidth >= w && roomHeight >= h) return WindowSize{w + chrome.width, h + chrome.height};
    if (!(aspect > 0.0f)) aspect = w / h;
    const float width = std::floor(std::min({w, roomWidth, roomHeight * aspect}));
    if (!(width >= w * leastShare) || width < 1.0f) return std::nullopt;
    return WindowSize{width + chrome.width, std::floor(width / aspect) + chrome.height};
}

}  // namespace vsl::ui
