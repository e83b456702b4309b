#pragma once
// What the Display window switches on over the emulator picture, and how: the frame counter, the
// display geometry with its crosshair, sprite boxes, the blit overlay and the copper raster. The blit
// overlay's and the raster's settings are the ones the preferences keep ("blitOverlay", "raster").

#include "core/settings/UserPreferences.h"

#include <cstdint>

namespace vsl::ui {

using BlitOverlaySettings = core::UserPreferences::Preferences::BlitOverlayPrefs;
using RasterSettings = core::UserPreferences::Preferences::RasterPrefs;

struct PictureOverlaySettings {
    bool frameCounter = false;
    bool geometry = false;
    uint8_t spriteBoxes = 0;  // bit n: boxes of sprite channel n
    BlitOverlaySettings blit;
    RasterSettings raster;
};

}  // namespace vsl::ui
