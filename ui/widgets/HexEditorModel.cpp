/*
 * Holds a selection as two byte indices, an anchor that stays and a cursor that moves, and changes
 * them for clicks, keys and typed characters. A cursor of -1 means there is none, and then nothing
 * is selected. The typing methods return the byte to store and advance the cursor themselves
 * without touching the buffer, so a caller must note the cursor before calling them.
 */
#include "ui/widgets/HexEditorModel.h"

#include <algorithm>

namespace vsl::ui {

int HexEditorModel::SelectionFirst() const
{
    // The cursor may lie before the anchor: dragging from byte 9 back to 4 selects 4 to 9.
    return m_cursor < 0 ? -1 : std::min(m_cursor, m_anchor);
}

int HexEditorModel::SelectionLast() const
{
    return m_cursor < 0 ? -1 : std::max(m_cursor, m_anchor);
}

bool HexEditorModel::IsSelected(int index) const
{
    return m_cursor >= 0 && index >= SelectionFirst() && index <= SelectionLast();
}

void HexEditorModel::Click(int index, bool textColumn, bool extend)
{
    if (index < 0) return;
    if (!extend || m_anchor < 0) m_anchor = index;
    m_cursor = index;
    m_textColumn = textColumn;
    m_lowNibble = false;
}

// Keeps the anchor and the column of the click that began the drag.
void HexEditorModel::DragTo(int index)
{
    if (index < 0 || m_cursor < 0) return;
    m_cursor = index;
    m_lowNibble = false;
}

void HexEditorModel::Move(int delta, bool extend, int length)
{
    if (length <= 0) return;
    const int from = m_cursor < 0 ? 0 : m_cursor;
    MoveTo(m_cursor < 0 ? 0 : from + delta, extend, length);
}

void HexEditorModel::MoveTo(int index, bool extend, int length)
{
    if (length <= 0) return;
    // A move past either end stops there: 16 down from byte 38 of 40 gives 39.
    const int target = std::clamp(index, 0, length - 1);
    if (!extend || m_anchor < 0) m_anchor = target;
    m_cursor = target;
    m_lowNibble = false;
}

void HexEditorModel::SelectAll(int length)
{
    if (length <= 0) return;
    m_anchor = 0;
    m_cursor = length - 1;
    m_lowNibble = false;
}

void HexEditorModel::ClearSelection()
{
    // The cursor's own byte stays selected.
    m_anchor = m_cursor;
    m_lowNibble = false;
}

void HexEditorModel::Clamp(int length)
{
    if (length <= 0) {
        m_cursor = m_anchor = -1;
        m_lowNibble = false;
        return;
    }
    if (m_cursor >= length) m_cursor = length - 1;
    if (m_anchor >= length) m_anchor = length - 1;
}

int HexEditorModel::HexDigitValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<uint8_t> HexEditorModel::TypeHexDigit(char c, uint8_t current, int length)
{
    const int digit = HexDigitValue(c);
    if (digit < 0 || m_cursor < 0 || m_cursor >= length) return std::nullopt;
    uint8_t result = 0;
    if (m_lowNibble) {
        // Typing "a" then "5" over 0x3C gives 0xAC, then 0xA5. On the last byte the cursor stays,
        // and the next digit replaces the high nibble again.
        result = static_cast<uint8_t>((current & 0xF0) | digit);
        m_lowNibble = false;
        if (m_cursor + 1 < length) ++m_cursor;
    } else {
        result = static_cast<uint8_t>((current & 0x0F) | (digit << 4));
        m_lowNibble = true;
    }
    m_anchor = m_cursor;
    return result;
}

std::optional<uint8_t> HexEditorModel::TypeText(unsigned int c, int length)
{
    if (c < 32 || c > 126 || m_cursor < 0 || m_cursor >= length) return std::nullopt;
    if (m_cursor + 1 < length) ++m_cursor;
    m_anchor = m_cursor;
    m_lowNibble = false;
    return static_cast<uint8_t>(c);
}

std::string HexEditorModel::CopyText(const uint8_t* bytes, int length, bool upperCase) const
{
    std::string text;
    if (m_cursor < 0 || bytes == nullptr) return text;
    const int first = SelectionFirst();
    // Limits the end to the given length, in case the buffer shrank since the last Clamp.
    const int last = std::min(SelectionLast(), length - 1);
    const char* digits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
    for (int i = first; i <= last; ++i) {
        const uint8_t b = bytes[i];
        if (m_textColumn) {
            text += (b >= 32 && b <= 126) ? static_cast<char>(b) : '.';
        } else {
            if (i != first) text += ' ';
            text += digits[b >> 4];
            text += digits[b & 15];
        }
    }
    return text;
}

}  // namespace vsl::ui
