#pragma once
// The strip of icon buttons under the menu bar: documents, file-list commands, search, the
// emulator's run control and stepping, and the program logo at its right end. The strip takes its
// height off the main viewport's work area, so everything laid out after it starts below it.
//
// Threading: UI thread, inside an ImGui frame, after the main menu bar.

#include "ui/menu/ToolbarContext.h"

namespace vsl::ui {

class Toolbar {
public:
    // Which buttons can be pressed now. A button also needs its action: a command whose service
    // is not part of the program is drawn disabled.
    struct Enabled {
        bool save = false;
        bool saveAs = false;
        bool newFolder = false;
        bool remove = false;
        bool scrub = false;
        bool rename = false;
        bool permissions = false;
        bool restore = false;
        bool exportFiles = false;
        bool find = false;  // also Find Previous and Find Next
        bool playPause = false;
        bool stop = false;  // also Reset and Eject
        bool stepFrameBack = false;
        bool stepFrame = false;  // also Step Instruction and Step Over
        bool debuggerConsole = false;
    };
    static Enabled EnableRules(const ToolbarContext& context);

    // The strip's height at interface scale s: padding, button, padding.
    static float Height(float scale) { return (8.0f + 32.0f + 8.0f) * scale; }

    // Draws the strip and runs the pressed button's action in this frame.
    static void Draw(const ToolbarContext& context, float scale);

    // The window the play button focuses after starting or resuming the machine.
    static constexpr const char* kEmulatorWindow = "Amiga Emulator";
};

}  // namespace vsl::ui
