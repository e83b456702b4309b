#pragma once
// Fills the console host record's removable-media members from the emulator window: the CD drive (CD),
// WHDLoad launches and their settings (WHD; ending a launch restarts with the saved drives of `drives`)
// and the live floppy slots through the core's floppy bridge (LIVE). Without a window the CD report
// answers its defaults and nothing changes.
//
// UI thread only.

#include "console/ArHost.h"

namespace vsl::ui {

class EmulatorView;
class HardDriveSetup;

void WireConsoleMediaHooks(core::ArHost& host, EmulatorView* view, HardDriveSetup* drives);

}  // namespace vsl::ui
