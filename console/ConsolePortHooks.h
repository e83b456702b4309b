#pragma once
// Fills the console host record's host-port members (SERIAL, PARALLEL) from the emulator window: the
// serial target and the parallel port's file are the emulator's, kept across machines; each change is
// handed to `saved` or `parallelSaved` so the program keeps it in the user preferences.
//
// UI thread only.

#include "console/ArHost.h"

#include <functional>

namespace vsl::ui {

class EmulatorView;

void WireConsolePortHooks(core::ArHost& host, EmulatorView* view,
                          std::function<void(const core::SerialPortTarget&)> saved,
                          std::function<void(const std::string& path)> parallelSaved);
// The MIDI members: the emulator's device pair; `saved` keeps each new pair in the preferences.
void WireConsoleMidiHooks(core::ArHost& host, EmulatorView* view, std::function<void(int out, int in)> saved);

}  // namespace vsl::ui
