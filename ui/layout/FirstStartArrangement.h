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
    // The settings name of the emulator window (its title's identity part).
    static constexpr const char* kEmulatorWindow = "###Amiga Emulator";

    // The two rectangles for a main area (the viewport's work rectangle): documents on the left,
    // the emulator taking the rest of the width; both the full height.
    static void Split(ImVec2 workPos, ImVec2 workSize, Rect& documents, Rect& emulator);

    // Gives the emulator window, not created yet, its place in the main area as settings of its own,
    // so that it opens there whenever it first opens; the Documents panel's rectangle, which the
    // caller places.
    static Rect Prepare(ImVec2 workPos, ImVec2 workSize);
};

}  // namespace vsl::ui
