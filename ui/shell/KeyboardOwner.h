#pragma once
// Who has the keyboard: while a text field is being typed into, a modal dialog is open, or a window
// that takes every key as its own command (the tracker's key grid) had the focus last frame, the keys
// belong to it, and no shortcut of a list, a window or the menu may act on them.
//
// Threading: UI thread, inside an ImGui frame (it reads what the last frame left).

namespace vsl::ui {

// True while a text field has the keyboard, a modal dialog is open or a window claimed the keys.
bool KeyboardTakenByTextOrModal();
// Called by a focused window whose keys are all its own, every frame it has the focus; the claim
// holds for the next frame, whose menu shortcuts run before the window is drawn.
void ClaimKeyboard();

}  // namespace vsl::ui
