/*
 * Converts the mouse position to a frame pixel, snaps it to the Amiga pixel containing it and lays
 * the enlarged window around that.
 */
#include "ui/debugger/PictureMagnifier.h"

#include <algorithm>

namespace vsl::ui {

bool PictureMagnifier::Compute(int frameWidth, int frameHeight, int scaleX, int scaleY, int resolution, bool interlaced,
                               float dx, float dy, float pictureWidth, float pictureHeight, PictureMagnifier& out)
{
    if (frameWidth < 1 || frameHeight < 1 || pictureWidth <= 0.0f || pictureHeight <= 0.0f || scaleX < 1 || scaleY < 1)
        return false;
    const int hs = scaleX, vs = scaleY;
    // The inset shows 20 x 10 cells in 320 x 160, so 16 inset pixels for each lores pixel and
    // line.
    const float zx = 16.0f / static_cast<float>(hs), zy = 16.0f / static_cast<float>(vs);
    // Frame pixels of one Amiga pixel.
    const int cw = std::max(hs / std::max(resolution, 1), 1);
    const int ch = std::max(interlaced ? vs / 2 : vs, 1);
    const int fx = static_cast<int>(dx / (pictureWidth / static_cast<float>(frameWidth)));
    const int fy = static_cast<int>(dy / (pictureHeight / static_cast<float>(frameHeight)));
    // Rounds down to the cell's first pixel: with cw 4, fx 11 gives 8.
    const int px = cw * (fx / cw), py = ch * (fy / ch);
    // The inner max keeps the upper bound from falling below the lower one, which clamp does not
    // allow.
    const int x0 = std::clamp(px - 10 * hs, 0, std::max(0, frameWidth - 20 * hs));
    const int y0 = std::clamp(py - 5 * vs, 0, std::max(0, frameHeight - 10 * vs));
    const auto w = static_cast<float>(frameWidth), h = static_cast<float>(frameHeight);
    out.uv0 = {static_cast<float>(x0) / w, static_cast<float>(y0) / h};
    out.uv1 = {static_cast<float>(x0 + 20 * hs) / w, static_cast<float>(y0 + 10 * vs) / h};
    // At a frame edge the window stops and the cell moves off centre instead: with hs 2 and px 6,
    // x0 is 0 and the cell starts at 48.
    out.cellMin = {static_cast<float>(px - x0) * zx, static_cast<float>(py - y0) * zy};
    out.cellMax = {out.cellMin.x + static_cast<float>(cw) * zx, out.cellMin.y + static_cast<float>(ch) * zy};
    return true;
}

}  // namespace vsl::ui
