#pragma once
// Where the emulator window first opens when it has no place of its own: beside the rectangle the
// program keeps clear (the Documents panel), never over it, at its place in the cascade of new windows
// (so the title bars of those opened before it show above it), as large as the room from there lets
// the picture be up to its own size, keeping its aspect; at the top of the free part, with all of its
// room, when that place leaves too little. A picture smaller than a lores one at its own size (half
// the frame's width) is not offered.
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
    // a title bar, whose half is kept free at the free part's edges; `index`: its place in the cascade
    // (FirstWindowPlace::Cascade), set to 0 when the top of the free part is taken instead. None when
    // even the least picture does not fit beside `clear`.
    static std::optional<FirstWindowPlace::Rect> Beside(const FirstWindowPlace::Rect& area,
                                                        const FirstWindowPlace::Rect& clear, int frameWidth,
                                                        int frameHeight, float aspect, WindowSize chrome, float step,
                                                        int& index);
};

}  // namespace vsl::ui
