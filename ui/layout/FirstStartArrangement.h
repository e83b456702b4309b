#pragma once
// The arrangement a fresh profile starts with: the Documents panel on the left of the main area and
// the emulator window beside it on the right, side by side, neither covering the other. The block
// windows and maps stay closed until the user opens them.
//
// UI thread only.

#include <imgui.h>

namespace vsl::ui {

class FirstStartArrangement {
public:
    struct Rect {
        ImVec2 pos;
        ImVec2 size;
    };

    // The Documents panel's share of the main area's width.
    static constexpr float kDocumentsShare = 0.4f;

    // The two rectangles for a main area (the viewport's work rectangle): documents on the left,
    // the emulator taking the rest of the width; both the full height.
    static void Split(ImVec2 workPos, ImVec2 workSize, Rect& documents, Rect& emulator);

    // Places the two windows, by their names, in the current viewport's main area. Windows not yet
    // created are left out; true when both were placed.
    static bool Apply(const char* documentsWindow, const char* emulatorWindow);
};

}  // namespace vsl::ui
