#pragma once
// Moving windows by name between frames. This ImGui applies a window's saved rectangle only when
// the window is created, so loading a layout into a running interface moves the existing windows
// here, and a window that does not exist yet gets settings it picks up when first drawn.
//
// UI thread only, between frames or before the windows are drawn.

#include <imgui.h>

#include <string>
#include <string_view>
#include <vector>

namespace vsl::ui {

// A live window moves (and resizes) now; one that does not exist yet is prepared. Null leaves
// that part alone.
void PlaceWindow(const std::string& imguiName, const ImVec2* pos, const ImVec2* size);

// The window names of a settings text's "[Window][…]" sections, in order.
std::vector<std::string> IniWindowNames(std::string_view iniText);

// After ImGui has loaded a settings text: every existing window named by a "[Window][…]" section
// of the text takes the position, size and collapsed state just loaded.
void ApplyLoadedWindowSettings(std::string_view iniText);

}  // namespace vsl::ui
