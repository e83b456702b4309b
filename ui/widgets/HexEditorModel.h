#pragma once
// The editing state of a hex view, without drawing: the cursor byte, the selection anchor, which
// nibble the next hex digit replaces and which column (hex or text) has the keyboard. The widget
// feeds it clicks, keys and characters and asks it what to store.
//
// UI thread only.

#include <cstdint>
#include <optional>
#include <string>

namespace vsl::ui {

class HexEditorModel {
public:
    int Cursor() const { return m_cursor; }
    bool HasCursor() const { return m_cursor >= 0; }
    bool InTextColumn() const { return m_textColumn; }
    bool OnLowNibble() const { return m_lowNibble; }
    // First and last selected byte, both inclusive; (-1, -1) without a cursor.
    int SelectionFirst() const;
    int SelectionLast() const;
    bool IsSelected(int index) const;

    // A click on a byte; with extend the anchor stays (shift-click), otherwise it moves there.
    void Click(int index, bool textColumn, bool extend);
    // The pointer dragged over a byte while the button is held: the selection follows it.
    void DragTo(int index);
    // Arrow keys and their kin; the cursor stays inside [0, length). Without a cursor it starts at 0.
    void Move(int delta, bool extend, int length);
    void MoveTo(int index, bool extend, int length);
    void SelectAll(int length);
    void ClearSelection();
    // Keeps the cursor inside a buffer that shrank; drops it for an empty one.
    void Clamp(int length);

    // A typed character in the hex column: the byte under the cursor with the digit put into the
    // nibble being edited, or nothing when the character is not a hex digit or there is no
    // cursor. The second digit of a byte moves the cursor on.
    std::optional<uint8_t> TypeHexDigit(char c, uint8_t current, int length);
    // A typed character in the text column: the byte to store (32 to 126 only); the cursor moves on.
    std::optional<uint8_t> TypeText(unsigned int c, int length);

    // The selection as text for the clipboard: "de ad be ef" (upper case when asked) from the hex
    // column, the bytes themselves ('.' for those outside 32..126) from the text column.
    std::string CopyText(const uint8_t* bytes, int length, bool upperCase) const;

    static int HexDigitValue(char c);

private:
    int m_cursor = -1;
    int m_anchor = -1;
    bool m_lowNibble = false;
    bool m_textColumn = false;
};

}  // namespace vsl::ui
