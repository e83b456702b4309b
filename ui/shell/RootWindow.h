#pragma once
// The one Begin every top-level window of the program goes through.
//
// This ImGui aborts when a window that would take the focus appears while a modal box that has
// not been drawn in the previous frame is open (a box opened earlier in the same frame, as an
// error raised by the click that also opened the window). A window appearing under any open modal
// therefore opens behind the box without taking the focus; the box keeps the keyboard, and once no
// box covers it the window comes to the front with the focus it would have taken. Windows begun
// inside a modal's own stack are left alone.
//
// UI thread only, inside a frame; the caller ends the window with ImGui::End as after ImGui::Begin.

#include <imgui.h>

namespace vsl::ui {

bool BeginRootWindow(const char* name, bool* open = nullptr, ImGuiWindowFlags flags = ImGuiWindowFlags_None);

}  // namespace vsl::ui
