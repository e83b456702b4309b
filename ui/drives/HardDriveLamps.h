#pragma once
// The DH0/DH1 lamps of the emulator window's activity strip: one lamp per drive of the running
// machine, red for a write, green for a read since the last frame, dark when idle, with the drive's
// backing and byte counts in its tooltip. Draws nothing when the machine runs without hard drives.
//
// UI thread only; inside an ImGui window.

#include "core/launch/HostMountService.h"

namespace vsl::ui {

void DrawHardDriveLamps(core::HostMountService& service);

}  // namespace vsl::ui
