#pragma once
// What a debugger window draws instead of its content while the machine runs in turbo: the
// fast-forward glyph at three times the font scale over "Turbo Enabled", both in the disabled colour,
// centred in the free area. UI thread, inside a window.

namespace vsl::ui {

void DrawTurboSuppressedPlaceholder();

}  // namespace vsl::ui
