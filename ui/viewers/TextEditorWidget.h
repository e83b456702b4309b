#pragma once
// A small text editor drawn with ImGui over a TextEditBuffer: monospaced lines with tabs at every
// eighth column, control characters shown as a middle dot (and kept), a selection, the keyboard's
// editing and movement keys, the clipboard shortcuts, and mouse placing and selecting. Only the
// lines in view are drawn.
//
// UI thread only.

#include "ui/viewers/TextEditBuffer.h"

#include <imgui.h>

namespace vsl::ui {

class TextEditorWidget {
public:
    TextEditBuffer& Buffer() { return buffer; }
    const TextEditBuffer& Buffer() const { return buffer; }

    // Draws into a child region of `size` (0 fills the space left); keys act while it has focus.
    void Draw(const char* id, ImVec2 size);

    void Copy() const;
    void Cut();
    void Paste();

    static constexpr size_t kTabWidth = 8;
    // Cell of a character column on screen, and back, with tabs expanded.
    static size_t VisualColumn(const std::string& line, size_t column);
    static size_t ColumnAtVisual(const std::string& line, size_t visual);

private:
    void HandleKeyboard();
    void HandleMouse(ImVec2 origin, float charWidth, float lineHeight);

    TextEditBuffer buffer;
    bool scrollToCursor = false;
    bool dragging = false;
};

}  // namespace vsl::ui
