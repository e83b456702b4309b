#pragma once
// The magnifier under the mouse on the emulator picture: which part of the machine's frame it enlarges
// (20 x 10 low-resolution pixels and lines around the Amiga pixel under the mouse, kept inside the
// frame) and where that pixel lies in the enlarged inset. Pure; no ImGui.

#include "ui/debugger/OverlayShapes.h"

namespace vsl::ui {

struct PictureMagnifier {
    static constexpr float kInsetWidth = 320.0f, kInsetHeight = 160.0f;

    OverlayPoint uv0, uv1;          // the part of the frame shown, as fractions of the frame
    OverlayPoint cellMin, cellMax;  // the Amiga pixel under the mouse, relative to the inset's corner

    // frameWidth x frameHeight: the machine's frame in pixels; scaleX/scaleY: frame pixels a lores pixel
    // and a line; resolution: pixels of the screen's mode a lores pixel; dx, dy: the mouse in the
    // picture of screen size pictureWidth x pictureHeight. False without a frame or a picture.
    static bool Compute(int frameWidth, int frameHeight, int scaleX, int scaleY, int resolution, bool interlaced,
                        float dx, float dy, float pictureWidth, float pictureHeight, PictureMagnifier& out);
};

}  // namespace vsl::ui
