#pragma once
// Menu rows and submenus with an icon glyph in a column of its own left of the label (the gully).
// ImGui draws the entry without an icon; the glyph is then drawn centred in the gully, whose width
// is the widest icon any entry of the menu declared (at least 1.3 font sizes), so labels line up.
// In a menu bar (horizontal layout) the entries are plain ImGui entries.
//
// Threading: UI thread, inside an ImGui frame.

namespace vsl::ui {

// Returns true when the entry was activated this frame. icon and shortcut may be null or empty;
// the shortcut text is shown only.
bool MenuItemIcon(const char* icon, const char* label, const char* shortcut, bool selected, bool enabled);
// As above, with the check mark from *selected (unchecked when null); an activation flips *selected.
bool MenuItemIcon(const char* icon, const char* label, const char* shortcut, bool* selected, bool enabled);
// Returns true when the submenu is open; the caller then draws it and calls ImGui::EndMenu.
bool BeginMenuIcon(const char* icon, const char* label, bool enabled);

// The smallest gully: 1.3 times the current font size, in whole pixels.
float MenuIconGullyWidth();

}  // namespace vsl::ui
