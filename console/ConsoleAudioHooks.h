#pragma once
// Fills the console host record's sound members (PAULA, AUDIO, AUDREC) from the emulator window:
// each call reaches the window's current machine and answers "unavailable" without a running one.
//
// UI thread only.

#include "console/ArHost.h"

namespace vsl::ui {

class EmulatorView;

void WireConsoleAudioHooks(core::ArHost& host, EmulatorView* view);

}  // namespace vsl::ui
