#pragma once
// The console's screen editor: a grid of 160 columns over at most 5000 rows, like the screen of a
// cartridge monitor. Output is written row by row at a write position, over whatever stood there; the
// user moves a free cursor over the whole grid with the keys, edits any row in place (overwrite by
// default, insert with the Insert key) and presses Return on it, and the owner runs that row's text.
// The mouse selects and follows links; a click places the cursor only within the row it stands on, so
// what is typed after a click into older output still goes where the cursor was.
//
// The grid and its editing operations need no frame (tests drive them directly); Draw and
// HandleKeyboard (ARConsoleTerminalDraw.cpp) lay the grid out, take the keyboard and the mouse.
//
// UI thread only.

#include "console/ArLine.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vsl::ui {

class ARConsoleTerminal {
public:
    static constexpr int kColumns = 160;
    static constexpr int kMaxLines = 5000;
    static constexpr int kTabWidth = 8;

    struct TermLine {
        std::string text;
        std::vector<core::ArSpan> spans;
        bool spansSorted = false;
    };

    // Return pressed on a row: its index and its raw text.
    std::function<void(int row, const std::string& text)> onReturn;
    // Escape with no selection.
    std::function<void()> onEscape;
    // Click on an address token.
    std::function<void(uint32_t address)> onAddressClick;
    // Alt-click or right-click on an address token.
    std::function<void(uint32_t address)> onAddressMenu;
    // Click on a register name: the register's offset from $DFF000.
    std::function<void(uint32_t value)> onLinkClick;

    // Overwrite (false) or insert (true); the window shows and toggles it.
    bool insertMode = false;

    ARConsoleTerminal();

    void Clear();
    void PutLine(const core::ArLine& line);
    void PutLine(const std::string& text);
    void WriteLineAt(int row, const core::ArLine& line);
    void SetWritePos(int row);
    void SetWritePosToEnd() { m_writePos = -1; }
    int WritePos() const;
    int MoveCursorToNewLine(bool force);
    // Down: the next row, or on the last row a new empty one (none when the last row is empty).
    void CursorDown();
    int CursorToClearedLine(int row);
    void SetCursor(int row, int col);
    void SetCursorToLastLine(int col);
    // A plain click on a cell: on the cursor's row the cursor moves to its column; a click on any
    // other row, or below the last, leaves the cursor where it is.
    void ClickCell(int row, int col);
    void ClampCursor();
    void EnsureCursorLine();
    void TrimScrollback();

    std::string GetLineTextRaw(int row) const;
    std::string GetLineText(int row) const;
    int LineCount() const { return int(m_lines.size()); }
    // How many columns the console shows without scrolling sideways, as the last frame drew it
    // (all of them before the first).
    int VisibleColumns() const { return m_visibleColumns; }
    const TermLine& Line(int row) const { return m_lines[size_t(row)]; }
    int CursorRow() const { return m_cursorRow; }
    int CursorCol() const { return m_cursorCol; }

    void TypeChar(char ch);
    static void EraseSpanAt(TermLine& line, int col);
    void DeleteForwardChar();
    void KillToLineEnd();
    void KillToLineStart();
    void DeleteWordBack();
    void DeleteWordForward();
    // Backspace: the character left of the cursor is removed (insert) or blanked (overwrite).
    void Backspace();
    int PrevWordCol() const;
    int NextWordCol() const;

    void SelectAll();
    void SetSelection(int anchorRow, int anchorCol, int endRow, int endCol);
    void ClearSelection() { m_selectionActive = false; }
    bool SelectionActive() const { return m_selectionActive; }
    bool SelectionRange(int row, int& first, int& last) const;
    std::string GetSelectedText() const;
    void CopySelectionToClipboard() const;
    void PasteFromClipboard();
    // Applies pasted text: tabs move, line feeds start the next row, printable characters are typed.
    void PasteText(const std::string& text);

    // Once a frame, inside the console window.
    void Draw(bool windowFocused);
    // Where the last Draw put the grid: its top-left corner on the screen, the cell size and the
    // vertical scroll, as "x y cellWidth lineHeight scroll".
    std::string DescribeGrid() const;
    // The rows the last Draw showed whole, as "first last" (last below first when none fits).
    std::string DescribeShownRows() const;

private:
    void HandleKeyboard(int visibleRows);
    void ScrollRequest() { m_scrollToCursorFrames = 2; }
    TermLine& CursorLine() { return m_lines[size_t(m_cursorRow)]; }

    std::vector<TermLine> m_lines;
    int m_cursorRow = 0;
    int m_cursorCol = 0;
    bool m_focused = false;
    bool m_swallowClick = false;
    int m_writePos = -1;
    int m_visibleColumns = kColumns;
    bool m_selectionActive = false;
    bool m_selectionDragged = false;
    int m_selAnchorRow = 0, m_selAnchorCol = 0, m_selEndRow = 0, m_selEndCol = 0;
    int m_scrollToCursorFrames = 0;
    float m_shownHeight = 0.0f;  // the grid's visible height at the last Draw
    float m_gridX = 0, m_gridY = 0, m_cellW = 0, m_lineH = 0, m_scrollY = 0;
};

}  // namespace vsl::ui
