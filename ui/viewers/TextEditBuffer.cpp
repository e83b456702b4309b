/*
 * Keeps text as a list of lines and applies cursor moves, edits and undo to it. Each edit follows
 * one order: PushUndo saves the old state, the lines change, then Changed assigns a new version
 * number; IsModified compares that number with the saved one. Positions count characters, and
 * ByteOffset turns them into byte offsets wherever a line is cut. There is always at least one
 * line, which is why lines.size() - 1 can be used without a check.
 */
#include "ui/viewers/TextEditBuffer.h"

#include <algorithm>

namespace vsl::ui {

namespace {

// UTF-8 bytes after the first of a character have the form 10xxxxxx, so masking the top two bits
// finds them.
bool IsContinuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

TextEditBuffer::TextEditBuffer() : lines(1)
{}

// Steps over one lead byte and its continuation bytes per column. In "aéb", where é takes two
// bytes, column 2 is byte 3. A column past the end gives the line's size.
size_t TextEditBuffer::ByteOffset(const std::string& line, size_t column)
{
    size_t offset = 0;
    for (size_t c = 0; c < column && offset < line.size(); ++c) {
        ++offset;
        while (offset < line.size() && IsContinuation(line[offset])) ++offset;
    }
    return offset;
}

size_t TextEditBuffer::CharacterCount(const std::string& line)
{
    size_t count = 0;
    for (char c : line) {
        if (!IsContinuation(c)) ++count;
    }
    return count;
}

void TextEditBuffer::SetText(const std::string& text)
{
    lines.clear();
    size_t start = 0;
    while (true) {
        const size_t end = text.find('\n', start);
        // The piece after the last line feed is stored even when empty, so "a\n" becomes two
        // lines, "a" and "", and empty text becomes one empty line. GetText can then restore the
        // text exactly.
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    cursor = anchor = {};
    undoStack.clear();
    redoStack.clear();
    version = savedVersion = 0;
    nextVersion = 1;
}

std::string TextEditBuffer::GetText() const
{
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) text += '\n';
        text += lines[i];
    }
    return text;
}

size_t TextEditBuffer::LineLength(size_t line) const
{
    return line < lines.size() ? CharacterCount(lines[line]) : 0;
}

// The line is limited first, because the column limit depends on which line is finally used.
TextPosition TextEditBuffer::Clamp(TextPosition position) const
{
    position.line = std::min(position.line, lines.size() - 1);
    position.column = std::min(position.column, LineLength(position.line));
    return position;
}

// The selection lies between anchor and cursor. Moving both together clears it; leaving the anchor
// in place extends it from where it began.
void TextEditBuffer::SetCursor(TextPosition position, bool extendSelection)
{
    cursor = Clamp(position);
    if (!extendSelection) anchor = cursor;
}

std::string TextEditBuffer::SelectedText() const
{
    if (!HasSelection()) return {};
    const TextPosition from = SelectionStart();
    const TextPosition to = SelectionEnd();
    if (from.line == to.line) {
        const std::string& line = lines[from.line];
        const size_t a = ByteOffset(line, from.column);
        return line.substr(a, ByteOffset(line, to.column) - a);
    }
    std::string text = lines[from.line].substr(ByteOffset(lines[from.line], from.column));
    for (size_t l = from.line + 1; l < to.line; ++l) text += "\n" + lines[l];
    text += "\n" + lines[to.line].substr(0, ByteOffset(lines[to.line], to.column));
    return text;
}

void TextEditBuffer::SelectAll()
{
    anchor = {};
    cursor = {lines.size() - 1, LineLength(lines.size() - 1)};
}

// Call this before changing anything, since it stores the whole text along with the cursor and
// version. The oldest snapshot goes once there are more than kUndoLimit, and a new edit discards
// whatever could have been redone.
void TextEditBuffer::PushUndo()
{
    undoStack.push_back({lines, cursor, anchor, version});
    if (undoStack.size() > kUndoLimit) undoStack.erase(undoStack.begin());
    redoStack.clear();
}

void TextEditBuffer::Changed()
{
    // nextVersion does not go back on undo, so a number is not reused for different text. After
    // saving at version 2, undoing to 1 and typing gives 3, which still counts as modified.
    version = nextVersion++;
}

void TextEditBuffer::RemoveRange(TextPosition from, TextPosition to)
{
    std::string& first = lines[from.line];
    // The tail is copied before the first line is cut, because both positions may be on the same
    // line. Removing from (0,1) to (1,2) in "abc", "def" keeps "a" and "f", leaving the single
    // line "af". Expects from to be no later than to, and leaves undo to the caller.
    const std::string tail = lines[to.line].substr(ByteOffset(lines[to.line], to.column));
    first.erase(ByteOffset(first, from.column));
    first += tail;
    lines.erase(lines.begin() + std::ptrdiff_t(from.line + 1), lines.begin() + std::ptrdiff_t(to.line + 1));
    cursor = anchor = from;
}

void TextEditBuffer::DeleteSelection()
{
    if (readOnly || !HasSelection()) return;
    PushUndo();
    RemoveRange(SelectionStart(), SelectionEnd());
    Changed();
}

void TextEditBuffer::Insert(const std::string& text)
{
    if (readOnly || (text.empty() && !HasSelection())) return;
    // One snapshot covers both removing the selection and inserting, so a single undo brings back
    // the replaced text.
    PushUndo();
    if (HasSelection()) RemoveRange(SelectionStart(), SelectionEnd());
    std::string& line = lines[cursor.line];
    const size_t at = ByteOffset(line, cursor.column);
    const std::string tail = line.substr(at);
    line.erase(at);
    size_t start = 0;
    size_t lineIndex = cursor.line;
    while (true) {
        const size_t end = text.find('\n', start);
        const std::string piece = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Lines are addressed by index from here on, because inserting into the vector can move
        // its elements and leave the reference above dangling.
        lines[lineIndex] += piece;
        if (end == std::string::npos) {
            cursor = {lineIndex, CharacterCount(lines[lineIndex])};
            lines[lineIndex] += tail;
            break;
        }
        lines.insert(lines.begin() + std::ptrdiff_t(lineIndex + 1), std::string());
        ++lineIndex;
        start = end + 1;
    }
    anchor = cursor;
    Changed();
}

void TextEditBuffer::NewLine()
{
    Insert("\n");
}

void TextEditBuffer::Backspace()
{
    if (readOnly) return;
    if (HasSelection()) {
        DeleteSelection();
        return;
    }
    if (cursor.column == 0 && cursor.line == 0) return;
    PushUndo();
    // The range to remove is the character before the cursor or, at column 0, the line break,
    // which joins this line to the end of the previous one.
    TextPosition from = cursor;
    if (from.column > 0) {
        --from.column;
    } else {
        --from.line;
        from.column = LineLength(from.line);
    }
    RemoveRange(from, cursor);
    Changed();
}

void TextEditBuffer::Delete()
{
    if (readOnly) return;
    if (HasSelection()) {
        DeleteSelection();
        return;
    }
    TextPosition to = cursor;
    if (to.column < LineLength(to.line)) {
        ++to.column;
    } else if (to.line + 1 < lines.size()) {
        ++to.line;
        to.column = 0;
    } else {
        return;
    }
    PushUndo();
    RemoveRange(cursor, to);
    Changed();
}

void TextEditBuffer::MoveLeft(bool select)
{
    // Without select, an existing selection collapses to its start and the cursor moves no
    // further. MoveRight does the same with the end.
    if (!select && HasSelection()) {
        SetCursor(SelectionStart());
        return;
    }
    TextPosition p = cursor;
    if (p.column > 0) {
        --p.column;
    } else if (p.line > 0) {
        --p.line;
        p.column = LineLength(p.line);
    }
    SetCursor(p, select);
}

void TextEditBuffer::MoveRight(bool select)
{
    if (!select && HasSelection()) {
        SetCursor(SelectionEnd());
        return;
    }
    TextPosition p = cursor;
    if (p.column < LineLength(p.line)) {
        ++p.column;
    } else if (p.line + 1 < lines.size()) {
        ++p.line;
        p.column = 0;
    }
    SetCursor(p, select);
}

void TextEditBuffer::MoveUp(bool select, size_t count)
{
    TextPosition p = cursor;
    p.line = p.line > count ? p.line - count : 0;
    SetCursor(p, select);
}

void TextEditBuffer::MoveDown(bool select, size_t count)
{
    TextPosition p = cursor;
    p.line = std::min(p.line + count, lines.size() - 1);
    SetCursor(p, select);
}

void TextEditBuffer::MoveHome(bool select)
{
    SetCursor({cursor.line, 0}, select);
}

void TextEditBuffer::MoveEnd(bool select)
{
    SetCursor({cursor.line, LineLength(cursor.line)}, select);
}

void TextEditBuffer::MoveTextStart(bool select)
{
    SetCursor({}, select);
}

void TextEditBuffer::MoveTextEnd(bool select)
{
    SetCursor({lines.size() - 1, LineLength(lines.size() - 1)}, select);
}

void TextEditBuffer::Undo()
{
    if (!CanUndo()) return;
    // The current state goes straight to the redo stack, since PushUndo would clear that stack.
    // Restoring the version along with the text is what lets an undo back to the saved state count
    // as unmodified.
    redoStack.push_back({lines, cursor, anchor, version});
    Snapshot& s = undoStack.back();
    lines = std::move(s.lines);
    cursor = s.cursor;
    anchor = s.anchor;
    version = s.version;
    undoStack.pop_back();
}

void TextEditBuffer::Redo()
{
    if (!CanRedo()) return;
    // No limit check is needed here: undo and redo only pass snapshots between the two stacks, so
    // their total does not grow.
    undoStack.push_back({lines, cursor, anchor, version});
    Snapshot& s = redoStack.back();
    lines = std::move(s.lines);
    cursor = s.cursor;
    anchor = s.anchor;
    version = s.version;
    redoStack.pop_back();
}

}  // namespace vsl::ui
