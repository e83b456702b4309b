#pragma once
// What the toolbar shows and does, filled by the application each frame. An empty callback draws
// its button disabled.

#include "ui/menu/EditMenuState.h"

#include <imgui.h>

#include <functional>
#include <string>

namespace vsl::ui {

struct ToolbarContext {
    bool hasDocument = false;                // a document is active
    bool documentIsDiskImage = false;        // the active document is a disk image (not a host folder)
    bool documentHasUnsavedChanges = false;  // changed, or in memory and never saved
    // The active file list's commands (all disabled without a document).
    EditMenuState fileList;
    bool emulatorRunning = false;
    bool emulatorPaused = false;
    bool frameHistoryCanStepBack = false;        // the frame history holds a frame to go back to
    std::string stepFrameBackUnavailableReason;  // why not, when it does not

    std::function<void()> onChooseFile;  // "Open Disk": asks for a file to open
    std::function<void()> onSave;
    std::function<void()> onSaveAs;
    std::function<void()> onFind;  // in the block editor or the emulator's memory, as the find target says
    std::function<void()> onFindPrevious;
    std::function<void()> onFindNext;
    std::function<void()> onRun;     // run the active document in the emulator
    std::function<void()> onResume;  // release the frame timeline's hold and un-pause
    std::function<void()> onTogglePause;
    std::function<void()> onStop;
    std::function<void()> onReset;
    std::function<void()> onEject;
    std::function<void()> onStepFrameBack;
    std::function<void()> onStepFrame;
    std::function<void()> onStepInstruction;
    std::function<void()> onStepOver;
    std::function<void()> onToggleDebuggerConsole;

    ImTextureID logoTexture = nullptr;  // null: no logo
    float logoAspect = 1.0f;            // width / height
};

}  // namespace vsl::ui
