#pragma once
// What the frame timeline asks of the program around it; an empty member answers false, null or
// nothing.

#include <functional>

namespace vsl {
class AmigaEmulator;
}

namespace vsl::core {

struct FrameTimelineOps {
    // The emulator view's emulator.
    std::function<AmigaEmulator*()> machine;
    // A machine is powered on and running (paused or not).
    std::function<bool()> isRunning;
    // The emulator view's paused flag.
    std::function<bool()> isPaused;
    // Pauses, or resumes through the view's before-resume hook; nothing when already so.
    std::function<void(bool)> setPaused;
    // One whole frame while paused.
    std::function<void()> stepFrame;
    // A debugger window or the tracker window is open.
    std::function<bool()> debuggerOpen;
    // The MCP server runs.
    std::function<bool()> mcpRunning;
    // A floppy drive is bridged to a live physical drive: nothing may be recorded.
    std::function<bool()> recordingBlocked;
};

}  // namespace vsl::core
