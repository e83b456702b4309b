#pragma once
// Windows kept over one they are watched beside: whenever that window comes forward (raised by a
// click into it, or by its own request for the front), each of the companions it covers again is
// moved to just above it, in the order the companions had among themselves. Windows already over it,
// those in front of both and the keyboard focus stay as they are, so the raised window keeps the keys.
//
// UI thread only, after the frame's windows have been drawn and before the frame ends.

#include <vector>

struct ImGuiWindow;

namespace vsl::ui {

class WindowStacking {
public:
    // Companions that are not drawn this frame, or that already stand over the base, are left alone.
    static void KeepOver(ImGuiWindow* base, std::vector<ImGuiWindow*> companions);
};

}  // namespace vsl::ui
