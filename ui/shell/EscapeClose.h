#pragma once
// Escape closes a tool window as it closes an error box: only while that window has the focus, no
// popup or box is open, nor was in the frame before (that Escape was the popup's), and no field is
// being edited (Escape gives the field its old text back).
//
// UI thread only, between the window's Begin and End.

namespace vsl::ui {

bool EscapeClosesWindow();

}  // namespace vsl::ui
