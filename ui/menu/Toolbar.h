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
    // The strip's height at interface scale s: padding, button, padding.
    static float Height(float scale) { return (8.0f + 32.0f + 8.0f) * scale; }

    // Draws the strip and runs the pressed button's action in this frame.
    static void Draw(const ToolbarContext& context, float scale);

    // The window the play button focuses after starting or resuming the machine.
    static constexpr const char* kEmulatorWindow = "Amiga Emulator";
};

}  // namespace vsl::ui
