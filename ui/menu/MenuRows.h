#pragma once
// Row helpers shared by the main menu's menus.
//
// Threading: UI thread, inside an ImGui frame.

#include "ui/shell/WindowState.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace vsl::ui {

// The toggle of the first row named name: its icon, its name (or label when given), a check bound
// to its open flag; disabled when the row has no flag (its view is not part of the program). Nothing
// is drawn when no row has that name.
void WindowToggle(const std::vector<WindowState>& windowStates, const char* name, const char* shortcut = nullptr,
                  const char* label = nullptr, const char* icon = nullptr);

// A window's row, its check showing the open flag: a click on the row of an open window that is
// hidden brings that window forward (the row's bringForward), on any other it flips the flag. A plain
// row without an icon when icon is null. True when clicked.
bool WindowRow(const WindowState& row, const char* icon, const char* label, const char* shortcut = nullptr);

// A row that calls action when clicked. It is disabled while enabled is false or action is empty.
// Whether the first row named name has an open flag (its view is part of the program).
bool WindowListed(const std::vector<WindowState>& windowStates, const char* name);

// A pending shortcut flag (may be null) counts as a click and is cleared. True when action ran.
bool ActionRow(const char* icon, const char* label, const char* shortcut, bool enabled,
               const std::function<void()>& action, bool* pendingKey = nullptr);

// ImGui::BeginMenu that also reports a left click on the submenu's own label (ImGui opens the
// submenu on hover, so the click would otherwise only keep it open).
bool BeginMenuReportingClick(const char* label, bool& labelClicked);

// One plain row per entry (ids kept apart by position), or emptyText disabled when there is none.
// Rows are disabled while enabled is false; choosing one calls onChoose with its text.
void TextListRows(const std::vector<std::string>& entries, const char* emptyText, bool enabled,
                  const std::function<void(const std::string&)>& onChoose);

// Copies text into a fixed buffer, cut to fit, always terminated.
void CopyToBuffer(char* buffer, size_t size, const std::string& text);

// The tooltip of the last item while it is hovered, also when it is disabled.
void HoverTooltip(const char* text);
// A tooltip holding text, its lines wrapped at about 32 characters' width, or narrower where the
// program's window is narrower, so that it fits inside the window. Call while the item is hovered.
void WrappedTooltip(const std::string& text);

}  // namespace vsl::ui
