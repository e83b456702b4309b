#pragma once
// The pieces the menu's dialogs are made of, so they look and answer alike: fixed-width buttons,
// a name field that takes the keyboard when its dialog appears, a red error line and a name combo.
//
// UI thread, inside a dialog's body.

#include <cstddef>
#include <string>
#include <vector>

namespace vsl::ui {

// A button of the dialogs' common width; never pressed while disabled.
bool DialogButton(const char* label, bool enabled = true);
// "Cancel", on the same line as the button before it.
bool CancelButton();
// A full-width text field that takes the focus when its dialog appears; true on Enter.
bool NameField(const char* id, char* buffer, std::size_t size);
// The sentence in red, or nothing when it is empty.
void ErrorLine(const std::string& error);
// A combo over names; index is kept inside the list.
void NameCombo(const char* id, const std::vector<std::string>& names, int& index, const char* emptyText);
// An index past the end of the list (or negative) becomes 0.
void ClampIndex(int& index, std::size_t size);

}  // namespace vsl::ui
