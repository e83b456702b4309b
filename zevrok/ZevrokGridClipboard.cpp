// The grid's clipboard text and range edits. One cell copies as its value and interpolation word; a
// range as a first line "zevrok <type> <rows> <from tick> <to tick>" (or "zevrok block <tracks> ..."
// with a "track <type> <name>" line before each track's keys) and one "<row> <tick> <value> <interp>"
// line a key, rows counted from the range's first played row.

#include "zevrok/ZevrokGrid.h"

#include "zevrok/ZevrokGridText.h"
#include "zevrok/ZevrokKey.h"
#include "zevrok/ZevrokPlace.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>

namespace vsl::ui {

using core::ZevrokType;

namespace {

// Turns the selected cell or range of keys into clipboard text, turns such text back into keys,
// and deletes a range's keys. CopyCell hands over to CopyRange when a range is selected and no
// edit is open, and PasteCell to PasteRange when the text's first word is "zevrok". RangeKeys
// picks the keys for both range copy and range delete. Range changes go through the session under
// one label between two EndUndoStep calls, and a range paste checks the whole text before its
// first change. Outcomes land in message; the range commands also copy a success into doneMessage,
// which marks it as news.
const char* Plural(size_t n)
{
    return n == 1 ? "" : "s";
}

// One optional sign and digits, nothing else ("+-5" is not a number).
bool GridWholeNumber(const std::string& word, int64_t* out)
{
    const char* begin = word.data();
    const char* end = word.data() + word.size();
    // from_chars takes a leading minus but no plus, so the plus is skipped here; without the
    // second test "+-5" would then read as -5.
    if (begin != end && *begin == '+') {
        ++begin;
        if (begin != end && *begin == '-') return false;
    }
    const auto [at, error] = std::from_chars(begin, end, *out);
    // The whole word must be used up: "12x" stops at the x and fails, and a number too big for
    // int64_t fails through error.
    return error == std::errc() && at == end && begin != end;
}

// The clipboard text's lines of words, lines without words dropped.
std::vector<std::vector<std::string>> GridClipLines(const std::string& text)
{
    std::vector<std::vector<std::string>> lines;
    size_t start = 0;
    // The test is <= so that text ending in a newline, or empty text, gets a last empty line,
    // which is then dropped for having no words. The loop ends because start moves one past the
    // end found: for "ab", end is 2 and start becomes 3.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::vector<std::string> words = zev::Words(text.substr(start, end - start));
        if (!words.empty()) lines.push_back(std::move(words));
        start = end + 1;
    }
    return lines;
}

}  // namespace

// first and last are indexes into lines and must be in range; the callers check that. A track
// without keys in the range still gets an entry with an empty list, so a block copy writes its
// "track" line and the tracks keep their places when pasted.
std::vector<std::pair<int, std::vector<core::ZevrokKeyInfo>>> ZevrokGrid::RangeKeys(int32_t first, int32_t last) const
{
    std::vector<std::pair<int, std::vector<core::ZevrokKeyInfo>>> found;
    const auto& pack = session->Pack();
    if (!pack || lines.empty()) return found;
    const int32_t firstRow = lines[size_t(first)].row, lastRow = lines[size_t(last)].row;
    for (const int track : RangeTracks()) {
        const core::ZevrokTrackInfo* info = Track(track);
        if (info == nullptr) continue;
        std::vector<core::ZevrokKeyInfo> keys;
        for (const core::ZevrokKeyInfo& key : pack->Keys(info->name)) {
            // A key stores its song, position, row and pass, while the grid counts played rows, so
            // the place is looked up. The row test comes first, and LineOf then settles the ticks
            // at the two ends of the range.
            const int played = session->Check().FindRow(key.song, key.pos, key.row, key.pass);
            if (played < firstRow || played > lastRow) continue;
            const int32_t line = LineOf(played, key.tick);
            if (line >= first && line <= last) keys.push_back(key);
        }
        found.push_back({track, std::move(keys)});
    }
    return found;
}

// Copies, in this order of preference, the selected range, the text being edited, the stored key,
// or the value the keys give at an empty cell. An open edit wins over a range.
void ZevrokGrid::CopyCell()
{
    const core::ZevrokTrackInfo* info = Track(cursorTrack);
    if (info == nullptr || cursorRow < 0 || cursorRow >= RowCount()) return;
    std::string text;
    if (HasRange()) {
        if (!editing) {
            CopyRange();
            return;
        }
        text = editText;
    } else if (editing) {
        text = editText;
    } else if (const core::ZevrokKeyInfo* key = StoredKey(cursorTrack, cursorRow, cursorTick)) {
        text = zev::ValueText(*info, key->value) + " " + key->interp;
    } else {
        const ZevrokType type = core::ZevrokTypeFromName(info->type);
        if (type == ZevrokType::Event) {
            message = "nothing to copy: no event here";
            return;
        }
        // No interpolation word is written, as no key is stored here; PasteCell then takes the one
        // of the key it lands on, or step.
        text = zev::ValueText(*info, EvaluatedValue(cursorTrack, cursorRow, cursorTick));
    }
    if (setClipboard) setClipboard(text);
    message.clear();
}

void ZevrokGrid::CopyRange()
{
    if (lines.empty()) return;
    const auto [first, last] = RangeLines();
    if (last < 0 || size_t(last) >= lines.size()) return;
    const Line a = lines[size_t(first)], b = lines[size_t(last)];
    const int32_t rows = b.row - a.row + 1;
    // A row shows its ticks when ticks 0 and 1 fall on different lines. An end row without tick
    // lines stands for the whole row, so it counts from tick 0 or up to 255, the highest tick
    // PasteRange accepts. With such rows 10 to 13 selected, the first line says 4 rows, 0 and 255.
    const bool aTicks = LineOf(a.row, 1) != LineOf(a.row, 0), bTicks = LineOf(b.row, 1) != LineOf(b.row, 0);
    const int32_t fromTick = aTicks ? a.tick : 0, toTick = bTicks ? b.tick : 255;
    const auto tracks = RangeKeys(first, last);
    if (tracks.empty()) return;
    std::string text;
    if (tracks.size() == 1)
        text = fmt::format("zevrok {} {} {} {}\n", Track(tracks[0].first)->type, rows, fromTick, toTick);
    else
        text = fmt::format("zevrok block {} {} {} {}\n", tracks.size(), rows, fromTick, toTick);
    size_t copied = 0;
    for (const auto& [track, keys] : tracks) {
        const core::ZevrokTrackInfo& info = *Track(track);
        if (tracks.size() > 1) text += fmt::format("track {} {}\n", info.type, info.name);
        for (const core::ZevrokKeyInfo& key : keys) {
            const int played = session->Check().FindRow(key.song, key.pos, key.row, key.pass);
            // The row is written relative to the range's first, so a key on played row 12 of a
            // range from row 10 gets 2, and the text can be pasted at another row.
            text += fmt::format("{} {} {} {}\n", played - a.row, key.tick, zev::ValueText(info, key.value), key.interp);
            ++copied;
        }
    }
    if (setClipboard) setClipboard(text);
    if (tracks.size() == 1)
        message =
            fmt::format("Copied {} rows of {}: {} key{}", rows, Track(tracks[0].first)->name, copied, Plural(copied));
    else
        message = fmt::format("Copied {} rows of {} tracks: {} key{}", rows, tracks.size(), copied, Plural(copied));
    doneMessage = message;
}

// Works from RangeKeys' own copies of the keys, so deleting does not disturb the list being
// walked. An empty range is reported before the session is asked whether edits are blocked.
void ZevrokGrid::DeleteRange()
{
    const auto& pack = session->Pack();
    if (!pack || lines.empty()) return;
    const auto [first, last] = RangeLines();
    if (last < 0 || size_t(last) >= lines.size()) return;
    const auto tracks = RangeKeys(first, last);
    size_t total = 0;
    for (const auto& entry : tracks) total += entry.second.size();
    if (total == 0) {
        message = "nothing to delete: no keys in the range";
        return;
    }
    if (const std::string reason = session->EditBlockedReason(); !reason.empty()) {
        message = reason;
        return;
    }
    // The serial gives each command its own label, shared by all its deletes; the EndUndoStep
    // calls around the loop keep them apart from the edits before and after.
    const std::string label = fmt::format("delete {}", ++editSerial);
    pack->EndUndoStep();
    size_t deleted = 0;
    for (const auto& [track, keys] : tracks)
        for (const core::ZevrokKeyInfo& key : keys) {
            const int played = session->Check().FindRow(key.song, key.pos, key.row, key.pass);
            if (session->DeleteKey(Track(track)->name, played, key.tick, label, nullptr)) ++deleted;
        }
    pack->EndUndoStep();
    if (tracks.size() == 1)
        message = fmt::format("Deleted {} key{} from {}", deleted, Plural(deleted), Track(tracks[0].first)->name);
    else
        message = fmt::format("Deleted {} key{} from {} tracks", deleted, Plural(deleted), tracks.size());
    doneMessage = message;
}

// Closes an open edit without keying its text, then pastes one value at the cursor or passes range
// text on. The anchor is dropped for text that is not a range; PasteRange sets its own once it
// succeeds, so a refused range paste leaves the selection as it was.
void ZevrokGrid::PasteCell()
{
    const core::ZevrokTrackInfo* info = Track(cursorTrack);
    if (info == nullptr || cursorRow < 0 || cursorRow >= RowCount()) return;
    editing = false;
    const std::string text = getClipboard ? getClipboard() : std::string();
    const std::vector<std::string> words = zev::Words(text);
    const char* notAValue = "can't paste: the clipboard is not a value, or a value and an interpolation";
    if (words.empty()) {
        anchorRow = -1;
        message = notAValue;
        return;
    }
    if (words[0] == "zevrok") {
        PasteRange(text);
        return;
    }
    anchorRow = -1;
    if (words.size() > 2) {
        message = notAValue;
        return;
    }
    double value = 0;
    std::string error;
    if (!zev::ParseValue(*info, words[0], &value, &error)) {
        message = "can't paste: " + error;
        return;
    }
    // A second word wins, then the interpolation of the key already on the cell, then step: "0.5"
    // pasted over a linear key stays linear, "0.5 ramp" makes it ramp.
    std::string interp = "step";
    if (words.size() == 2)
        interp = words[1];
    else if (const core::ZevrokKeyInfo* key = StoredKey(cursorTrack, cursorRow, cursorTick))
        interp = key->interp;
    if (core::ZevrokInterpFromName(interp) < 0) {
        message = "can't paste: \"" + interp + "\" is not step, linear, smooth or ramp";
        return;
    }
    message.clear();
    // SetKey writes its reason into message, so a refusal only needs the prefix put before it.
    if (!session->SetKey(info->name, cursorRow, value, interp, &message, "", cursorTick))
        message = "can't paste: " + message;
}

// Leaves doneMessage alone, so that the text counts as a refusal and not as news.
bool ZevrokGrid::PasteFail(const std::string& reason)
{
    message = "can't paste: " + reason;
    return false;
}

// Runs in two phases: first the text is read into records and checked against the grid, with
// nothing changed on a refusal; then the target area is cleared and the records are keyed, with a
// rollback if one is refused. The first word of the text is not checked here, as PasteCell has
// done so.
void ZevrokGrid::PasteRange(const std::string& text)
{
    const auto& pack = session->Pack();
    if (!pack || cursorRow < 0 || cursorTrack < 0) return;
    if (const std::string reason = session->EditBlockedReason(); !reason.empty()) {
        PasteFail(reason);
        return;
    }
    const std::vector<std::vector<std::string>> clip = GridClipLines(text);
    const std::vector<std::string>& head = clip.empty() ? std::vector<std::string>() : clip[0];
    int64_t trackCount = 1, rows = 0, fromTick = 0, toTick = 0;
    bool headOk = false;
    // Six words with "block" second is the form for several tracks: "zevrok block 3 8 0 255" is 3
    // tracks of 8 rows. Five words is the form for one track, whose type is the second word.
    const bool block = head.size() == 6 && head[1] == "block";
    if (block) {
        headOk = GridWholeNumber(head[2], &trackCount) && trackCount > 0 && GridWholeNumber(head[3], &rows) &&
                 GridWholeNumber(head[4], &fromTick) && GridWholeNumber(head[5], &toTick);
    } else if (head.size() == 5) {
        headOk =
            GridWholeNumber(head[2], &rows) && GridWholeNumber(head[3], &fromTick) && GridWholeNumber(head[4], &toTick);
    }
    if (!headOk || rows < 1 || fromTick < 0 || toTick > 255) {
        PasteFail("the clipboard's first line is not \"zevrok <type> <rows> <from tick> <to tick>\" or "
                  "\"zevrok block <tracks> <rows> <from tick> <to tick>\"");
        return;
    }
    // Counted in 64 bits, as rows is whatever number the text holds. With 100 rows and the cursor
    // on row 96, 4 rows fit and 5 are refused. Past this test rows fits an int, which the casts
    // below rely on.
    if (int64_t(RowCount()) - cursorRow < rows) {
        PasteFail(fmt::format("the {} rows copied run past the song's end", rows));
        return;
    }
    const std::vector<int> visible = VisibleTracks();
    const auto at = std::find(visible.begin(), visible.end(), cursorTrack);
    if (at == visible.end()) {
        PasteFail("the cursor's track is in a folded group");
        return;
    }
    // Must come before targets is built, since at + trackCount would otherwise run past the end of
    // visible. The copied tracks go onto consecutive visible tracks from the cursor's on, matched
    // by order and type, not by name.
    if (int64_t(visible.end() - at) < trackCount) {
        PasteFail(fmt::format("the {} tracks copied run past the grid's last open track", trackCount));
        return;
    }
    const std::vector<int> targets(at, at + trackCount);

    struct Paste {
        int track = 0, row = 0, tick = 0;
        double value = 0;
        std::string interp;
    };
    std::vector<Paste> records;
    // Index into targets of the track that the key lines belong to. A block starts at -1 until its
    // first "track" line; a single track has no such line and starts at 0.
    int current = block ? -1 : 0;
    if (!block && head[1] != Track(targets[0])->type) {
        PasteFail(fmt::format("the keys are a {} track's, {} is a {} track", head[1], Track(targets[0])->name,
                              Track(targets[0])->type));
        return;
    }
    int trackLines = 0;
    for (size_t i = 1; i < clip.size(); ++i) {
        const std::vector<std::string>& words = clip[i];
        // Counts the lines that have words, with the first line as 1.
        const size_t number = i + 1;
        if (block && words.size() == 3 && words[0] == "track") {
            // Checked before current is used as an index into targets.
            if (++current >= trackCount) {
                PasteFail(fmt::format("line {}: more tracks than the {} the first line says", number, trackCount));
                return;
            }
            ++trackLines;
            const core::ZevrokTrackInfo& target = *Track(targets[size_t(current)]);
            if (words[1] != target.type) {
                PasteFail(
                    fmt::format("{} is a {} track, {} is a {} track", words[2], words[1], target.name, target.type));
                return;
            }
            continue;
        }
        if (current < 0) {
            PasteFail(fmt::format("line {} is a key before the first \"track\" line", number));
            return;
        }
        int64_t row = 0, tick = 0;
        if (words.size() != 4 || !GridWholeNumber(words[0], &row) || row < 0 || row >= rows ||
            !GridWholeNumber(words[1], &tick) || tick < 0 || tick > 255) {
            PasteFail(fmt::format("line {} is not \"<row> <tick> <value> <interp>\"", number));
            return;
        }
        const core::ZevrokTrackInfo& target = *Track(targets[size_t(current)]);
        double value = 0;
        std::string error;
        if (!zev::ParseValue(target, words[2], &value, &error)) {
            PasteFail(fmt::format("line {}: {}", number, error));
            return;
        }
        if (core::ZevrokInterpFromName(words[3]) < 0) {
            PasteFail(fmt::format("line {}: \"{}\" is not step, linear, smooth or ramp", number, words[3]));
            return;
        }
        // A tick past the end of the target row moves to the row's last one: tick 7 on a row of 6
        // ticks becomes 5.
        const int played = cursorRow + int(row);
        records.push_back(
            {targets[size_t(current)], played, std::min(int(tick), session->RowTicks(played) - 1), value, words[3]});
    }
    // Too many "track" lines were refused in the loop, so this catches too few, which would leave
    // target tracks cleared with nothing to put there.
    if (block && trackLines != trackCount) {
        PasteFail(fmt::format("the first line says {} tracks, {} follow", trackCount, trackLines));
        return;
    }

    const std::string label = fmt::format("paste {}", ++editSerial);
    editing = false;
    // Ends the step before, so that the checkpoint marks the document just ahead of this paste's
    // first change.
    pack->EndUndoStep();
    const core::ZevrokPack::Checkpoint checkpoint = pack->MakeCheckpoint();
    const int lastRow = cursorRow + int(rows) - 1;
    for (const int track : targets) {
        const std::string name = Track(track)->name;
        for (const core::ZevrokKeyInfo& key : pack->Keys(name)) {
            const int played = session->Check().FindRow(key.song, key.pos, key.row, key.pass);
            // Clears the pasted area even where the clipboard has no key. The tick limits hold for
            // the end rows alone: 3 rows from tick 4 to tick 2, pasted at row 20, keep row 20
            // below tick 4 and row 22 above tick 2, and clear all of row 21.
            if (played < cursorRow || played > lastRow) continue;
            if (played == cursorRow && key.tick < fromTick) continue;
            if (played == lastRow && key.tick > toTick) continue;
            session->DeleteKey(name, played, key.tick, label, nullptr);
        }
    }
    for (const Paste& record : records) {
        std::string error;
        const std::string name = Track(record.track)->name;
        if (!session->SetKey(name, record.row, record.value, record.interp, &error, label, record.tick)) {
            // Brings back the cleared keys as well as undoing the ones set so far, so a refused
            // record leaves no partial paste.
            pack->Rollback(checkpoint);
            const bool songs = session->Check().orders.size() > 1;
            PasteFail(fmt::format("{} on {} at {}", error, name,
                                  core::ZevrokPlaceLabel(session->Check().rows[size_t(record.row)], songs)));
            return;
        }
    }
    pack->EndUndoStep();
    // Selects what was pasted: the cursor keeps its row and track as one corner, and the anchor
    // takes the last row and last target track. Ticks are held to the rows' lengths, so 255 on a
    // row of 6 ticks gives 5.
    anchorRow = lastRow;
    anchorTick = std::min(int(toTick), session->RowTicks(lastRow) - 1);
    anchorTrack = targets.back();
    cursorTick = std::min(int(fromTick), session->RowTicks(cursorRow) - 1);
    if (targets.size() == 1)
        message = fmt::format("Pasted {} rows onto {}: {} key{}", rows, Track(targets[0])->name, records.size(),
                              Plural(records.size()));
    else
        message = fmt::format("Pasted {} rows onto {} tracks from {}: {} key{}", rows, targets.size(),
                              Track(targets[0])->name, records.size(), Plural(records.size()));
    doneMessage = message;
}

}  // namespace vsl::ui
