#pragma once
// Who has the keyboard: while a text field is being typed into or a modal dialog is open, the keys
// belong to it, and no shortcut of a list, a window or the menu may act on them.
//
// Threading: UI thread, inside an ImGui frame (it reads what the last frame left).

namespace vsl::ui {

// True while a text field has the keyboard or a modal dialog is open.
bool KeyboardTakenByTextOrModal();

}  // namespace vsl::ui
