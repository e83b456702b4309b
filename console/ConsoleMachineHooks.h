#pragma once
// Fills the console host record's machine members (MODEL, MACHINE) from the emulator window: the
// presets with the window's reason why one cannot start, the selection (which restarts a running
// machine), the chipset variables and the in-place power cycle. `settingsChanged` is called after a
// chipset variable was stored, so the program keeps the user variables in its preferences. Without
// a window the reports (MODEL, MACHINE, NETWORK, SOUNDCARD) answer their defaults and nothing changes.
//
// UI thread only.

#include "console/ArHost.h"

#include <functional>

namespace vsl::ui {

class EmulatorView;

void WireConsoleMachineHooks(core::ArHost& host, EmulatorView* view, std::function<void()> settingsChanged);

}  // namespace vsl::ui
