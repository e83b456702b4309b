#pragma once
// What the tracker's key grid is, apart from its drawing: the lines (one per played row, or one per
// tick of a row whose ticks show), the track groups and the columns they give, the selection (a
// cursor cell and an anchor), the in-cell edit, the clipboard text and range edits, the keyboard
// commands, and the jump to an issue's place. The window (ZevrokView) draws from this state and
// hands it the keys and characters of each frame; the tests drive it the same way without a window.
//
// Every key and bookmark change goes through the session, which refuses what may not change and
// keeps undo; a multi-key command is one undo step and leaves the document as it was when it fails.
// Outcomes of user actions land in `message`.
//
// UI thread only. Nothing is cached across frames but the grid's own state.

#include "zevrok/ZevrokIssue.h"
#include "zevrok/ZevrokSession.h"

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vsl::ui {

class ZevrokGrid {
public:
    enum class GroupMode : int32_t { Auto = 0, Open = 1, Folded = 2, Hidden = 3 };

    struct Line {
        int32_t row = 0, tick = 0;
        bool operator==(const Line&) const = default;
    };
    // A part of the demo as the director track cuts it.
    struct Part {
        int32_t row = 0, fraction = 0;
        std::string name;
    };
    // A grid column: a group and one of its tracks, or track -1 for a folded group's one column.
    struct Column {
        int32_t group = 0, track = -1;
        bool operator==(const Column&) const = default;
    };

    // The keyboard of one frame, as the window reads it.
    enum class Key {
        Up,
        Down,
        PageUp,
        PageDown,
        Left,
        Right,
        Enter,
        Escape,
        Backspace,
        Delete,
        Space,
        F9,
        C,
        V,
        S,
        Z,
        Y,
        M,
        T,
        I,
        Digit1,
        Digit2,
        Digit3,
        Digit4,
        Digit5,
        Digit6,
        Digit7,
        Digit8,
        Digit9
    };
    struct Input {
        bool ctrl = false, shift = false;
        std::set<Key> pressed;  // pressed this frame (repeats included for the keys that repeat)
        std::u32string typed;   // characters queued this frame
    };

    explicit ZevrokGrid(core::ZevrokSession* session);

    // Services of the application; an unset one is a service that is not there.
    std::function<void()> togglePause;
    std::function<std::string()> getClipboard;
    std::function<void(const std::string&)> setClipboard;

    core::ZevrokSession* session;

    int32_t cursorRow = -1, cursorTick = 0, cursorTrack = -1;
    int32_t anchorRow = -1, anchorTick = 0, anchorTrack = -1;
    std::string editText;  // at most 31 characters
    bool editing = false, editFresh = false;
    std::string message;
    // The message that reports what an action did, set beside it; a message that is not this one is
    // a refusal.
    std::string doneMessage;
    bool MessageIsNews() const { return !message.empty() && message == doneMessage; }
    int32_t editSerial = 0;
    bool follow = true;
    int32_t followedRow = -1;
    int32_t scrollRow = -1, scrollTick = 0;
    std::set<int32_t> expandedRows, collapsedRows;
    std::string packPath;
    std::vector<Line> lines;
    std::vector<int32_t> firstLine;
    std::set<int32_t> tickedRows;  // as BuildLines found them
    int32_t hitSample = 0;
    bool showChannels = true, musicFolded = false, freezeMusic = false;
    std::map<std::string, GroupMode> groupModes;
    bool autoGroups = true, activeGroups = false;
    int32_t middleRow = -1;
    std::vector<std::string> groupOrder;

    // Lines and parts.
    int32_t RowCount() const;
    int32_t FocusRow() const;
    std::set<int32_t> TickedRows() const;
    bool Expanded(int32_t row, const std::set<int32_t>& ticked) const;
    void ToggleExpand(int32_t row);
    void BuildLines();
    int32_t LineOf(int32_t row, int32_t tick) const;
    std::vector<Part> Parts() const;
    int32_t PartOf(const std::vector<Part>& parts, int32_t row, int32_t tick) const;
    static int32_t TickOfFrac(uint32_t fraction, int32_t ticks);
    // The tick the block's play position stands on in its row.
    int32_t PlayTick() const;

    // Selection.
    void ClampSelection();
    bool HasRange() const;
    std::pair<int32_t, int32_t> RangeLines() const;
    void ShowRow(int32_t row);
    int32_t MoveRows(int32_t delta, bool shift);
    void MoveLines(int32_t delta, bool shift);
    void MoveTrack(int32_t delta, bool shift);

    // Groups and columns.
    static std::vector<int> GroupsByFirstRun(const core::ZevrokPack& pack, const core::ZevrokActivity& activity);
    std::vector<int> GroupOrder() const;
    void MoveGroup(const std::string& from, const std::string& to);
    bool GroupEnabled(const std::string& group) const;
    bool GroupOpen(const std::string& group) const;
    GroupMode ModeOf(const std::string& group) const;
    void SetMode(const std::string& group, GroupMode mode);
    void ToggleGroup(const std::string& group);
    std::vector<std::pair<int, std::vector<int>>> GroupedTracks() const;
    std::vector<Column> Columns() const;
    std::vector<int> VisibleTracks() const;
    std::vector<int> RangeTracks() const;
    // Packed for drawing: red in the lowest byte, alpha (clamped to 0..255) in the highest.
    static uint32_t GroupColourAt(int index, int alpha);
    uint32_t GroupColour(const std::string& group, int alpha) const;

    // Cells and editing.
    const core::ZevrokTrackInfo* Track(int32_t track) const;
    const core::ZevrokKeyInfo* StoredKey(int32_t track, int32_t row, int32_t tick) const;
    // The track's key as the song plays it at a row and place in 256ths of the row; null when none.
    const core::ZevrokKey* HostKeyAt(int32_t track, int32_t row, int32_t frac8) const;
    // The value the keys give at a cell, in the document's form for the track's type.
    double EvaluatedValue(int32_t track, int32_t row, int32_t tick) const;
    void KeyCell(int32_t row, int32_t tick, int32_t track);
    void CommitEdit();
    void LeaveCell();
    void Undo(bool redo);
    // Keys a colour picked off the emulator's picture (0xRRGGBBAA), keeping the alpha of the cell.
    void KeyPickedColour(const std::string& trackName, int32_t row, int32_t tick, uint32_t colour);
    void GoToBookmark(int32_t row, bool shift);
    std::string Time(uint32_t songFrame) const;
    // The recorded song frames from the start of played row `from` up to, not including, the start of
    // row `to` (to the end when `to` is past the last row); empty for rows out of order or range.
    using Samples = std::map<uint32_t, core::ZevrokSession::Sample>;
    static std::pair<Samples::const_iterator, Samples::const_iterator>
    RecordedRows(const Samples& samples, const core::ZevrokCheck& check, int from, int to);
    // The lowest track with a key breakpoint that has a key on the row; -1 when none.
    int KeyBreakTrack(int32_t row) const;
    // Jumps to an issue's place, track and sample.
    void ShowIssue(const core::ZevrokIssue& issue);

    // Clipboard and range edits.
    void CopyCell();
    void CopyRange();
    void DeleteRange();
    void PasteCell();
    void PasteRange(const std::string& text);

    // One frame of the keyboard.
    void HandleKeys(const Input& input);

private:
    void ApplyShift(bool shift);
    void CommitIfTyped();
    bool PasteFail(const std::string& reason);
    // The stored keys of the range, by track: (played row, tick, key).
    std::vector<std::pair<int, std::vector<core::ZevrokKeyInfo>>> RangeKeys(int32_t firstLine, int32_t lastLine) const;
    void TypeCharacters(const std::u32string& typed);
    void CycleInterpolation();
};

}  // namespace vsl::ui
