#pragma once
// The Emulator menu's view of the emulated machine: its run state, the run and step operations,
// screenshots and the core's log switch. An empty callback draws its row disabled (and its key does
// nothing).

#include <functional>
#include <string>

namespace vsl::ui {

struct EmulatorMenuState {
    bool canRun = false;
    std::function<void()> onRun;
    std::function<void()> onTogglePause;  // F5
    std::function<void()> onToggleTurbo;  // Shift+F5
    std::function<void()> onStop;
    std::function<void()> onReset;
    std::function<void()> onEjectDisk;
    std::function<void()> onLaunchWhdload;
    std::function<void()> onCopyFileToGuest;
    std::string copyToGuestUnavailableReason;  // non-empty: the item is disabled with this tooltip
    std::function<void()> onStepOver;
    std::function<void()> onStepFrame;        // F6
    std::function<void()> onStepFrameBack;    // Shift+F6
    std::function<void()> onStepInstruction;  // F7
    bool logCoreOutput = false;
    std::function<void(bool on)> onSetLogCoreOutput;
    std::function<void()> onScreenshotToClipboard;
    std::function<void()> onSaveScreenshot;
    std::function<void()> onShowPreferences;
    bool emulatorPaused = false;
    bool emulatorTurbo = false;
    bool emulatorRunning = false;
};

}  // namespace vsl::ui
