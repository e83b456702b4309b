#pragma once
// The text and editing state behind the file viewer's text editor: lines of UTF-8, a cursor and a
// selection counted in characters, the editing operations the keyboard and the Edit menu call, and
// undo and redo. No drawing here, so every operation is tested without a frame.
//
// UI thread only.

#include <cstddef>
#include <string>
#include <vector>

namespace vsl::ui {

struct TextPosition {
    size_t line = 0;
    size_t column = 0;  // characters, not bytes

    bool operator==(const TextPosition&) const = default;
    bool operator<(const TextPosition& other) const
    {
        return line < other.line || (line == other.line && column < other.column);
    }
};

class TextEditBuffer {
public:
    TextEditBuffer();

    // Replaces the text (lines split at line feeds), clears undo and the modified state.
    void SetText(const std::string& text);
    // The lines joined with line feeds.
    std::string GetText() const;
    const std::vector<std::string>& Lines() const { return lines; }
    size_t LineLength(size_t line) const;

    void SetReadOnly(bool value) { readOnly = value; }
    bool IsReadOnly() const { return readOnly; }
    // The text differs from what SetText or the last MarkSaved left (undoing back counts as clean).
    bool IsModified() const { return version != savedVersion; }
    void MarkSaved() { savedVersion = version; }

    TextPosition Cursor() const { return cursor; }
    void SetCursor(TextPosition position, bool extendSelection = false);
    bool HasSelection() const { return anchor != cursor; }
    TextPosition SelectionStart() const { return anchor < cursor ? anchor : cursor; }
    TextPosition SelectionEnd() const { return anchor < cursor ? cursor : anchor; }
    std::string SelectedText() const;
    void SelectAll();

    // Editing; each does nothing while read-only. Insert replaces the selection.
    void Insert(const std::string& text);
    void NewLine();
    void Backspace();
    void Delete();
    void DeleteSelection();

    void MoveLeft(bool select);
    void MoveRight(bool select);
    void MoveUp(bool select, size_t lines = 1);
    void MoveDown(bool select, size_t lines = 1);
    void MoveHome(bool select);
    void MoveEnd(bool select);
    void MoveTextStart(bool select);
    void MoveTextEnd(bool select);

    bool CanUndo() const { return !undoStack.empty() && !readOnly; }
    bool CanRedo() const { return !redoStack.empty() && !readOnly; }
    void Undo();
    void Redo();

    // Byte offset of a character column in a line (clamped to the line's end).
    static size_t ByteOffset(const std::string& line, size_t column);
    static size_t CharacterCount(const std::string& line);

private:
    struct Snapshot {
        std::vector<std::string> lines;
        TextPosition cursor;
        TextPosition anchor;
        unsigned long version = 0;
    };
    static constexpr size_t kUndoLimit = 500;

    TextPosition Clamp(TextPosition position) const;
    void PushUndo();
    void Changed();
    void RemoveRange(TextPosition from, TextPosition to);

    std::vector<std::string> lines;
    TextPosition cursor;
    TextPosition anchor;
    bool readOnly = false;
    unsigned long version = 0;
    unsigned long savedVersion = 0;
    unsigned long nextVersion = 1;
    std::vector<Snapshot> undoStack;
    std::vector<Snapshot> redoStack;
};

}  // namespace vsl::ui
