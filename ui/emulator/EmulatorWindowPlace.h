#pragma once
// Where the emulator window first opens when it has no place of its own: beside the rectangle the
// program keeps clear (the Documents panel), never over it, at the top of the free part, as large as
// the free part lets the picture be up to its own size, keeping its aspect; a picture smaller than a
// lores one at its own size (half the frame's width) is not offered.
//
// Pure; the window asks it with the main area and the rectangle kept clear of the frame it opens in.

#include "ui/emulator/PictureFit.h"
#include "ui/shell/FirstWindowPlace.h"

#include <optional>

namespace vsl::ui {

class EmulatorWindowPlace {
public:
    // The least picture width offered, as a share of the frame's width.
    static constexpr float kLeastShare = 0.5f;

    // The window's place and size in `area` beside `clear`, for a frameWidth x frameHeight picture of
    // display aspect `aspect` and the window's own parts around it (`chrome`); `step`: the height of
    // a title bar, whose half is kept free at the free part's edges. None when even the least picture
    // does not fit beside `clear`.
    static std::optional<FirstWindowPlace::Rect> Beside(const FirstWindowPlace::Rect& area,
                                                        const FirstWindowPlace::Rect& clear, int frameWidth,
                                                        int frameHeight, float aspect, WindowSize chrome, float step);
};

}  // namespace vsl::ui
