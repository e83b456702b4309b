// The grid's keyboard: one frame of keys and typed characters turned into the grid's commands. The
// first command that applies ends the frame, in the order below, so Ctrl+S, Ctrl+Z and Space act
// even with every group folded, and nothing acts before the kit's check has given the rows.

#include "zevrok/ZevrokGrid.h"

#include "zevrok/ZevrokKey.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

namespace vsl::ui {

using Key = ZevrokGrid::Key;

void ZevrokGrid::TypeCharacters(const std::u32string& typed)
{
    const core::ZevrokTrackInfo* info = Track(cursorTrack);
    if (info == nullptr) return;
    const bool colour = core::ZevrokTypeFromName(info->type) == core::ZevrokType::Color;
    for (const char32_t c : typed) {
        if (c > 0x7f) continue;
        char ch = char(c);
        const bool digit = ch >= '0' && ch <= '9';
        bool accepted = false;
        if (colour) {
            if (ch >= 'a' && ch <= 'f') ch = char(ch - 'a' + 'A');
            accepted = digit || (ch >= 'A' && ch <= 'F') || ch == '#';
        } else {
            accepted = digit || ch == '-' || ch == '.';
        }
        if (!accepted) continue;
        if (!editing || editFresh) {
            editText.clear();
            editing = true;
            editFresh = false;
            message.clear();
        }
        if (editText.size() <= 30) editText += ch;
    }
}

void ZevrokGrid::CycleInterpolation()
{
    const core::ZevrokTrackInfo* info = Track(cursorTrack);
    const core::ZevrokKeyInfo* key = StoredKey(cursorTrack, cursorRow, cursorTick);
    if (info == nullptr || key == nullptr) return;
    const int v = core::ZevrokInterpFromName(key->interp);
    const std::string next = v < 0 ? std::string("linear") : core::ZevrokInterpName(uint8_t((v + 1) % 4));
    const double value = key->value;
    session->SetKey(info->name, cursorRow, value, next, &message, "", cursorTick);
}

void ZevrokGrid::HandleKeys(const Input& input)
{
    const auto pressed = [&input](Key key) { return input.pressed.count(key) != 0; };
    const auto& pack = session->Pack();
    if (!pack || !session->Check().ok) return;
    if (input.ctrl) {
        if (pressed(Key::S)) {
            session->Save(nullptr);
            return;
        }
        if (pressed(Key::Z) || pressed(Key::Y)) {
            Undo(pressed(Key::Y) || input.shift);
            return;
        }
    }
    if (pressed(Key::Space) && !editing) {
        if (togglePause) togglePause();
        return;
    }
    const int32_t rows = RowCount();
    const std::vector<int> visible = VisibleTracks();
    if (rows == 0 || visible.empty()) return;

    if (cursorTrack < 0) cursorTrack = visible.front();
    if (cursorRow < 0)
        cursorRow = session->Block().found && session->ManifestMatches()
                        ? std::min(int32_t(session->Block().row), rows - 1)
                        : 0;
    if (cursorTick >= session->RowTicks(cursorRow) ||
        LineOf(cursorRow, cursorTick) - LineOf(cursorRow, 0) != cursorTick)
        cursorTick = 0;

    if (input.ctrl) {
        const std::map<int, core::ZevrokBookmarkInfo>& marks = session->BookmarkRows();
        if (pressed(Key::Up) || pressed(Key::Down)) {
            int found = -1;
            if (pressed(Key::Up)) {
                for (const auto& [row, info] : marks)
                    if (row < cursorRow) found = row;
            } else {
                for (const auto& [row, info] : marks)
                    if (row > cursorRow) {
                        found = row;
                        break;
                    }
            }
            if (found >= 0)
                GoToBookmark(found, input.shift);
            else if (marks.empty())
                message = "No bookmarks: M bookmarks the selected row";
            else
                message = pressed(Key::Up) ? "No bookmark above" : "No bookmark below";
            return;
        }
        for (int slot = 1; slot <= 9; ++slot) {
            if (!pressed(Key(int(Key::Digit1) + slot - 1))) continue;
            const int row = session->BookmarkSlotRow(slot);
            if (row >= 0)
                GoToBookmark(row, input.shift);
            else
                message = fmt::format("No bookmark {}", slot);
            return;
        }
    }
    if (pressed(Key::M) && !input.ctrl && !editing) {
        std::string error;
        if (!session->ToggleBookmark(cursorRow, &error)) {
            message = error;
        } else if (const core::ZevrokBookmarkInfo* mark = session->BookmarkAt(cursorRow)) {
            message = mark->slot != 0 ? fmt::format("Bookmark {} set: Ctrl+{} comes back here", mark->slot, mark->slot)
                                      : std::string("Bookmark set (slots 1-9 are all taken)");
        } else {
            message = "Bookmark removed";
        }
        return;
    }

    if (pressed(Key::Up)) MoveLines(-1, input.shift);
    if (pressed(Key::Down)) MoveLines(1, input.shift);
    if (pressed(Key::T) && !input.ctrl && !editing) {
        ToggleExpand(cursorRow);
        BuildLines();
    }
    if (pressed(Key::PageUp)) MoveRows(-64, input.shift);
    if (pressed(Key::PageDown)) MoveRows(64, input.shift);
    if (pressed(Key::Left)) MoveTrack(-1, input.shift);
    if (pressed(Key::Right)) MoveTrack(1, input.shift);

    if (pressed(Key::F9)) {
        session->SetRowBreak(cursorRow, !session->RowBreak(cursorRow));
        return;
    }
    if (pressed(Key::Delete) && !editing) {
        message.clear();
        if (HasRange()) {
            DeleteRange();
        } else if (const core::ZevrokTrackInfo* info = Track(cursorTrack)) {
            session->DeleteKey(info->name, cursorRow, cursorTick, "", &message);
        }
        return;
    }
    if (input.ctrl && pressed(Key::C)) {
        CopyCell();
        return;
    }
    if (input.ctrl && pressed(Key::V)) {
        PasteCell();
        return;
    }
    if (pressed(Key::Escape)) {
        if (!editing) anchorRow = -1;
        editing = false;
        return;
    }
    if (pressed(Key::Enter)) {
        if (editing) CommitEdit();
        return;
    }
    if (pressed(Key::Backspace)) {
        if (editing) {
            editFresh = false;
            if (!editText.empty()) editText.pop_back();
        }
        return;
    }
    if (pressed(Key::I) && !input.ctrl && !editing) CycleInterpolation();
    if (!input.ctrl) TypeCharacters(input.typed);
}

}  // namespace vsl::ui
