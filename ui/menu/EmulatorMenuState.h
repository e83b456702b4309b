#pragma once
// The Emulator menu's view of the emulated machine: its run state, the run and step operations,
// saved states, screenshots and the core's log switch. An empty callback draws its row disabled (and its key does
// nothing).

#include <functional>
#include <string>
#include <vector>

namespace vsl::ui {

struct EmulatorMenuState {
    bool canRun = false;
    std::function<void()> onRun;
    std::function<void()> onTogglePause;  // F5
    std::function<void()> onToggleTurbo;  // Shift+F5
    std::function<void()> onStop;
    std::function<void()> onReset;
    std::function<void()> onEjectDisk;
    // Named states of the running machine: the names to load, newest first.
    std::vector<std::string> savedStates;
    std::function<void()> onSaveState;
    std::function<void(const std::string& name)> onLoadState;
    // Input scenarios: one recorded into the profile's scenarios folder from now on, its recording
    // stopped, or a file of that folder (names newest first) played or blessed.
    bool scenarioRecording = false;
    bool scenarioReplaying = false;
    std::vector<std::string> scenarioFiles;
    std::function<void()> onRecordScenario;
    std::function<void()> onStopScenario;
    std::function<void(const std::string& name, bool bless)> onPlayScenario;
    std::function<void()> onLaunchWhdload;
    std::string whdloadUnavailableReason;  // non-empty: the item is disabled with this tooltip
    std::function<void()> onCopyFileToGuest;
    std::string copyToGuestUnavailableReason;  // non-empty: the item is disabled with this tooltip
    std::function<void()> onStepOver;
    std::function<void()> onStepFrame;           // F6
    std::function<void()> onStepFrameBack;       // Shift+F6
    std::string stepFrameBackUnavailableReason;  // non-empty: the row is disabled with this tooltip
    std::function<void()> onStepInstruction;     // F7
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
