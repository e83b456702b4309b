#pragma once
// What the Display window switches on over the emulator picture, and how: the frame counter, the
// display geometry with its crosshair, sprite boxes, the blit overlay and the copper raster. Plain
// values; the window edits them and the overlays read them every frame.

#include <cstdint>

namespace vsl::ui {

struct BlitOverlaySettings {
    bool enabled = false;
    bool useProvenance = true;  // the core's pixel tagging, where the core has it
    bool outlineAll = false;    // also box blits whose pixels are tagged
    float opacity = 0.65f;
    int32_t decayFrames = 5;
};

struct RasterSettings {
    bool enabled = false;
    bool showCopper = true;
    bool showWaitSpans = false;
    bool showCopperWanted = true;
    bool showBlanking = true;
    bool showGeometryEvents = true;
    uint16_t channelMask = 0;  // bit n paints DMA channel n (1-9)
    float opacity = 0.6f;
};

struct PictureOverlaySettings {
    bool frameCounter = false;
    bool geometry = false;
    uint8_t spriteBoxes = 0;  // bit n: boxes of sprite channel n
    BlitOverlaySettings blit;
    RasterSettings raster;
};

}  // namespace vsl::ui
