#pragma once
// Where the machine's picture goes in the emulator window, and how large the window first opens.
//
// A picture drawn at a whole multiple of its size keeps every Amiga pixel the same width, so text
// stays even; only a region too small for the picture at its own size gets the aspect fit, which
// has to shrink it.

#include <optional>

namespace vsl::ui {

struct PictureBox {
    // Offset from the region's top left corner and size, in whole pixels when scale > 0.
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    // The whole multiple the picture is drawn at; 0 when it is fitted to the display aspect.
    int scale = 0;
};

// frameWidth x frameHeight: the picture's pixels; aspect: its display aspect (width / height), used
// only when the region cannot hold the picture at its own size. An empty box for a missing picture
// or region.
PictureBox FitPicture(int frameWidth, int frameHeight, float aspect, float regionWidth, float regionHeight);

struct WindowSize {
    float width = 0.0f;
    float height = 0.0f;
};

// The window's first size: the picture at its own size plus the window's own parts around it
// (chrome), kept within the room there is (room <= 0: no limit).
WindowSize FirstWindowSize(int frameWidth, int frameHeight, WindowSize chrome, WindowSize room);

// The window's first size within `room` with the whole picture showing: the picture at its own size
// where that fits; else the largest picture at its display aspect (as FitPicture draws one smaller
// than its own size) that fits, down to `leastShare` of its own width; none when even that does
// not fit.
std::optional<WindowSize> FittedWindowSize(int frameWidth, int frameHeight, float aspect, WindowSize chrome,
                                           WindowSize room, float leastShare);

}  // namespace vsl::ui
