#pragma once
// The frame timeline of a GDB bench, on the emulator window's machine as the program sets it up: its
// frames recorded while the preference is on, stepped and paused through the window.

#include "core/debug/FrameTimeline.h"
#include "core/settings/UserPreferences.h"
#include "ui/emulator/EmulatorView.h"

#include <utility>

namespace vsl::bench {

inline void InitBenchTimeline(ui::EmulatorView& view, core::FrameTimeline& timeline, core::UserPreferences& prefs)
{
    core::FrameTimelineOps ops;
    ops.machine = [&view] { return &view.GetEmulator(); };
    ops.isRunning = [&view] { return view.IsRunning(); };
    ops.isPaused = [&view] { return view.IsPaused(); };
    ops.setPaused = [&view](bool paused) {
        if (paused != view.IsPaused()) view.TogglePause();
    };
    ops.stepFrame = [&view] { view.StepFrame(); };
    ops.debuggerOpen = [] { return true; };
    timeline.Init(std::move(ops), &prefs);
}

}  // namespace vsl::bench
