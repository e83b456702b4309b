/*
 * Holds the state and rules of a grid of tracks against played rows, without drawing it.
 * BuildLines turns rows and their opened ticks into lines, and the cursor, range and part lookups
 * go through that index, so it has to be rebuilt after rows are opened or closed. Columns come
 * from the pack's groups, first ordered, then hidden, folded or opened by mode and activity.
 * Cursor moves share one order: write the typed edit, set or drop the range anchor, then move.
 * Changes to keys go through the session, which also supplies the checked rows and the evaluated
 * values.
 */
#include "zevrok/ZevrokGrid.h"

#include "zevrok/ZevrokGridText.h"
#include "zevrok/ZevrokKey.h"
#include "zevrok/ZevrokPlace.h"
#include "zevrok/ZevrokText.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>

namespace vsl::ui {

using core::ZevrokType;

ZevrokGrid::ZevrokGrid(core::ZevrokSession* s) : session(s)
{}

// A failed check counts as no rows, so the row < RowCount() tests elsewhere also guard the
// indexing of Check().rows.
int32_t ZevrokGrid::RowCount() const
{
    return session->Check().ok ? int32_t(session->Check().rows.size()) : 0;
}

// The row that decides which groups count as enabled: the played one while following or paused,
// provided a block was found and the manifest matches, otherwise middleRow.
int32_t ZevrokGrid::FocusRow() const
{
    // The hook may be unset, and calling an empty std::function throws.
    const bool paused = session->hooks.isPaused && session->hooks.isPaused();
    if ((follow || paused) && session->Block().found && session->ManifestMatches()) return session->Block().row;
    return middleRow;
}

// Rows on which some track has a key between row starts; Expanded opens these by default so that
// such keys can be seen.
std::set<int32_t> ZevrokGrid::TickedRows() const
{
    std::set<int32_t> ticked;
    const auto& pack = session->Pack();
    if (!pack) return ticked;
    for (size_t t = 0; t < pack->tracks.size(); ++t)
        for (const core::ZevrokKey& key : session->HostKeys(int(t)))
            if (key.frac != 0) ticked.insert(key.row);
    return ticked;
}

// A row of fewer than two ticks has nothing to open. Otherwise the user's choice goes before the
// default, which opens rows in ticked unless they were collapsed by hand.
bool ZevrokGrid::Expanded(int32_t row, const std::set<int32_t>& ticked) const
{
    if (session->RowTicks(row) < 2) return false;
    if (expandedRows.count(row) != 0) return true;
    return ticked.count(row) != 0 && collapsedRows.count(row) == 0;
}

// Moves the row between the two sets, so it is in one of them at most. Closing also records the
// row in collapsedRows, or a row with tick keys would open again by default.
void ZevrokGrid::ToggleExpand(int32_t row)
{
    if (Expanded(row, TickedRows())) {
        expandedRows.erase(row);
        collapsedRows.insert(row);
        // The tick lines are going away, so the cursor returns to the row's own line.
        if (row == cursorRow) cursorTick = 0;
    } else {
        collapsedRows.erase(row);
        expandedRows.insert(row);
    }
}

// Lays out the lines. With three rows and row 1 opened to 3 ticks, lines holds (0,0) (1,0) (1,1)
// (1,2) (2,0) and firstLine holds 0, 1, 4.
void ZevrokGrid::BuildLines()
{
    const int32_t rows = RowCount();
    tickedRows = TickedRows();
    const std::set<int32_t>& ticked = tickedRows;
    lines.clear();
    firstLine.assign(size_t(rows), 0);
    for (int32_t r = 0; r < rows; ++r) {
        firstLine[size_t(r)] = int32_t(lines.size());
        const int32_t ticks = Expanded(r, ticked) ? session->RowTicks(r) : 1;
        for (int32_t t = 0; t < ticks; ++t) lines.push_back({r, t});
    }
}

int32_t ZevrokGrid::LineOf(int32_t row, int32_t tick) const
{
    if (row < 0 || size_t(row) >= firstLine.size()) return 0;
    const int32_t first = firstLine[size_t(row)];
    const int32_t last = (size_t(row) + 1 < firstLine.size() ? firstLine[size_t(row) + 1] : int32_t(lines.size())) - 1;
    return std::clamp(first + tick, first, std::max(first, last));
}

// The director track's keys as the starts of the parts, labelled with their formatted values;
// empty without a pack or a director.
std::vector<ZevrokGrid::Part> ZevrokGrid::Parts() const
{
    std::vector<Part> parts;
    const auto& pack = session->Pack();
    const int director = session->DirectorIndex();
    if (!pack || director < 0) return parts;
    const core::ZevrokTrackInfo& track = pack->tracks[size_t(director)];
    for (const core::ZevrokKey& key : session->HostKeys(director))
        parts.push_back({key.row, key.frac, zev::FormatValue(track, int32_t(key.value))});
    return parts;
}

// Finds the last part that starts at or before a place, or -1 when the first starts later. It
// stops at the first later part, so parts must be in ascending order.
int32_t ZevrokGrid::PartOf(const std::vector<Part>& parts, int32_t row, int32_t tick) const
{
    // A closed row stands for all its ticks, so 255 lets a part starting anywhere within it count.
    // An open row, recognised by ticks 0 and 1 having different lines, uses the tick's own place:
    // tick 3 of 6 gives 128.
    int32_t fraction = 255;
    if (row >= 0 && size_t(row) < firstLine.size() && LineOf(row, 1) != LineOf(row, 0)) {
        const int32_t ticks = session->RowTicks(row);
        fraction = ticks > 0 ? int32_t(uint8_t((tick * 256) / ticks)) : 0;
    }
    for (size_t i = 0; i < parts.size(); ++i)
        if (parts[i].row > row || (parts[i].row == row && parts[i].fraction > fraction)) return int32_t(i) - 1;
    return int32_t(parts.size()) - 1;
}

int32_t ZevrokGrid::TickOfFrac(uint32_t fraction, int32_t ticks)
{
    if (ticks <= 0) return 0;
    // Rounds up, to undo the rounding down of tick * 65536 / ticks. Tick 1 of 6 is stored as
    // 10922; 10922 * 6 = 65532, which a plain shift would turn into 0, while adding 65535 gives 1.
    // Fractions near the end can reach ticks itself, hence the clamp.
    const int32_t tick = int32_t((fraction * uint32_t(ticks) + 65535u) >> 16);
    return std::clamp(tick, 0, ticks - 1);
}

int32_t ZevrokGrid::PlayTick() const
{
    const core::ZevrokBlockState& block = session->Block();
    return TickOfFrac(block.frac, session->RowTicks(block.row));
}

// Brings cursor, anchor and edit back within the current pack. Another path resets them and the
// opened rows altogether; the same path with fewer rows or tracks just has its places clamped or
// dropped.
void ZevrokGrid::ClampSelection()
{
    const auto& pack = session->Pack();
    const std::string path = pack ? pack->path : std::string();
    if (path != packPath) {
        packPath = path;
        editing = false;
        cursorRow = -1, cursorTick = 0, cursorTrack = -1;
        anchorRow = -1, anchorTick = 0, anchorTrack = -1;
        expandedRows.clear();
        collapsedRows.clear();
    }
    const int32_t tracks = pack ? int32_t(pack->tracks.size()) : 0;
    if (cursorTrack >= tracks) {
        cursorTrack = -1;
        anchorRow = -1;
        editing = false;
    }
    const int32_t rows = RowCount();
    if (cursorRow >= rows) {
        editing = false;
        // With no rows left this becomes -1, the value for no cursor row.
        cursorRow = rows - 1;
        cursorTick = 0;
    }
    if (anchorRow >= rows) anchorRow = -1;
    if (anchorTrack >= tracks) anchorTrack = -1;
}

// True when the anchor is on another line or another track than the cursor. Lines are compared
// instead of ticks, so two ticks of a closed row make no range.
bool ZevrokGrid::HasRange() const
{
    if (cursorTrack < 0 || anchorRow < 0 || cursorRow < 0) return false;
    const int32_t a = LineOf(anchorRow, anchorTick), c = LineOf(cursorRow, cursorTick);
    return a != c || (anchorTrack >= 0 && anchorTrack != cursorTrack);
}

// First and last line, both included, with the smaller first whichever way the range was drawn.
std::pair<int32_t, int32_t> ZevrokGrid::RangeLines() const
{
    const int32_t c = LineOf(cursorRow, cursorTick);
    if (!HasRange()) return {c, c};
    const int32_t a = LineOf(anchorRow, anchorTick);
    return {std::min(a, c), std::max(a, c)};
}

// An edit still marked fresh was opened but not typed into; it is closed without writing a key.
void ZevrokGrid::CommitIfTyped()
{
    if (editing && !editFresh) CommitEdit();
    editing = false;
}

// Has to run before the cursor moves, since a new anchor takes the cursor's old place. An anchor
// already set stays, so repeated shifted moves stretch the range from the same end.
void ZevrokGrid::ApplyShift(bool shift)
{
    if (!shift) {
        anchorRow = -1;
    } else if (anchorRow < 0) {
        anchorRow = cursorRow, anchorTick = cursorTick, anchorTrack = cursorTrack;
    }
}

void ZevrokGrid::ShowRow(int32_t row)
{
    if (row < 0) return;
    // Written first, because CommitEdit stores the text at the cursor's present place.
    CommitIfTyped();
    cursorRow = row, cursorTick = 0;
    anchorRow = -1;
    follow = false;
    scrollRow = row, scrollTick = 0;
}

int32_t ZevrokGrid::MoveRows(int32_t delta, bool shift)
{
    CommitIfTyped();
    ApplyShift(shift);
    follow = false;
    cursorTick = 0;
    // The inner max keeps the upper bound from dropping below 0 when there are no rows, which
    // std::clamp does not allow.
    cursorRow = std::clamp(cursorRow + delta, 0, std::max(RowCount() - 1, 0));
    scrollRow = cursorRow, scrollTick = 0;
    return cursorRow;
}

// Steps through lines, so opened ticks are visited one by one and the step after a row's last tick
// reaches the next row. Without lines it falls back to whole rows.
void ZevrokGrid::MoveLines(int32_t delta, bool shift)
{
    if (lines.empty()) {
        MoveRows(delta, shift);
        return;
    }
    CommitIfTyped();
    ApplyShift(shift);
    const int32_t target = std::clamp(LineOf(cursorRow, cursorTick) + delta, 0, int32_t(lines.size()) - 1);
    cursorRow = lines[size_t(target)].row, cursorTick = lines[size_t(target)].tick;
    scrollRow = cursorRow, scrollTick = cursorTick;
    follow = false;
}

void ZevrokGrid::MoveTrack(int32_t delta, bool shift)
{
    CommitIfTyped();
    ApplyShift(shift);
    const std::vector<int> visible = VisibleTracks();
    if (visible.empty()) return;
    const auto at = std::find(visible.begin(), visible.end(), cursorTrack);
    if (at != visible.end()) {
        // Stops at the first and last visible track instead of wrapping around.
        const int32_t i = std::clamp(int32_t(at - visible.begin()) + delta, 0, int32_t(visible.size()) - 1);
        cursorTrack = visible[size_t(i)];
        return;
    }
    // The cursor's track is folded away: its place among all tracks in display order decides.
    std::vector<int> all;
    for (const auto& [group, tracks] : GroupedTracks()) all.insert(all.end(), tracks.begin(), tracks.end());
    const auto place = std::find(all.begin(), all.end(), cursorTrack);
    const size_t index = size_t(place - all.begin());
    int before = -1, after = -1;
    // Finds the nearest visible neighbours on both sides. With tracks 4, 5, 6, 7 in display order,
    // 4 and 7 visible and the cursor on 5, a move left gives 4 and a move right gives 7. The
    // before value is overwritten until the cursor's place is reached; after keeps its first hit.
    for (size_t i = 0; i < all.size(); ++i) {
        if (std::find(visible.begin(), visible.end(), all[i]) == visible.end()) continue;
        if (i < index) before = all[i];
        if (i > index && after < 0) after = all[i];
    }
    if (delta < 0)
        cursorTrack = before >= 0 ? before : visible.front();
    else
        cursorTrack = after >= 0 ? after : visible.back();
}

// Sorts groups by the start of their first active span. The director's group gets -1 and so leads,
// groups without a span get INT32_MAX and come last, and the stable sort leaves ties in the pack's
// order.
std::vector<int> ZevrokGrid::GroupsByFirstRun(const core::ZevrokPack& pack, const core::ZevrokActivity& activity)
{
    std::string directorGroup;
    if (const core::ZevrokTrackInfo* director = pack.FindTrack(pack.director)) directorGroup = director->group;
    std::vector<std::pair<int, int>> keyed;
    for (size_t g = 0; g < pack.groups.size(); ++g) {
        int key = INT32_MAX;
        if (!directorGroup.empty() && pack.groups[g].name == directorGroup) {
            key = -1;
        } else {
            const auto spans = activity.ActiveSpans(pack.groups[g].name);
            if (!spans.empty()) key = spans.front().first;
        }
        keyed.push_back({key, int(g)});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<int> order;
    for (const auto& entry : keyed) order.push_back(entry.second);
    return order;
}

// The user's order comes first, and groups it does not mention follow by first run. With B, X
// saved and a first-run order of A, B, C the result is B, A, C: X is not in the pack and is
// skipped. Names saved twice count once.
std::vector<int> ZevrokGrid::GroupOrder() const
{
    const auto& pack = session->Pack();
    if (!pack) return {};
    const std::vector<int> firstRun = GroupsByFirstRun(*pack, session->Activity());
    if (groupOrder.empty()) return firstRun;
    std::vector<int> order;
    for (const std::string& name : groupOrder)
        for (size_t g = 0; g < pack->groups.size(); ++g)
            if (pack->groups[g].name == name && std::find(order.begin(), order.end(), int(g)) == order.end())
                order.push_back(int(g));
    for (const int g : firstRun)
        if (std::find(order.begin(), order.end(), g) == order.end()) order.push_back(g);
    return order;
}

// Puts a group at the index its target had before the removal. In A, B, C, D, moving A to C gives
// B, C, A, D, and moving D to B gives A, D, B, C. The whole current order is stored, so it no
// longer follows the first runs.
void ZevrokGrid::MoveGroup(const std::string& from, const std::string& to)
{
    const auto& pack = session->Pack();
    if (!pack) return;
    std::vector<std::string> names;
    for (const int g : GroupOrder()) names.push_back(pack->groups[size_t(g)].name);
    const auto f = std::find(names.begin(), names.end(), from), t = std::find(names.begin(), names.end(), to);
    if (f == names.end() || t == names.end() || f == t) return;
    const size_t fi = size_t(f - names.begin()), ti = size_t(t - names.begin());
    // A copy, because erase shifts other names into this slot.
    const std::string moved = names[fi];
    names.erase(names.begin() + long(fi));
    names.insert(names.begin() + long(ti), moved);
    groupOrder = names;
}

bool ZevrokGrid::GroupEnabled(const std::string& group) const
{
    return session->Activity().At(group, FocusRow()) == core::ZevrokActivity::Enabled;
}

ZevrokGrid::GroupMode ZevrokGrid::ModeOf(const std::string& group) const
{
    const auto found = groupModes.find(group);
    return found == groupModes.end() ? GroupMode::Auto : found->second;
}

// Auto is kept as the absence of an entry, which is how ModeOf reads a missing group.
void ZevrokGrid::SetMode(const std::string& group, GroupMode mode)
{
    if (mode == GroupMode::Auto)
        groupModes.erase(group);
    else
        groupModes[group] = mode;
}

// A mode set by hand decides by itself. An Auto group is open unless autoGroups is on and the
// group is not enabled at the focus row, so it may fold and open as that row moves.
bool ZevrokGrid::GroupOpen(const std::string& group) const
{
    switch (ModeOf(group)) {
    case GroupMode::Open: return true;
    case GroupMode::Folded:
    case GroupMode::Hidden: return false;
    case GroupMode::Auto: break;
    }
    return !autoGroups || GroupEnabled(group);
}

void ZevrokGrid::ToggleGroup(const std::string& group)
{
    switch (ModeOf(group)) {
    case GroupMode::Open: SetMode(group, GroupMode::Folded); return;
    case GroupMode::Folded:
    case GroupMode::Hidden: SetMode(group, GroupMode::Open); return;
    case GroupMode::Auto: break;
    }
    // Flips what the user sees now, using the same test as GroupOpen. The result is a fixed mode,
    // so the group stops following the focus row.
    SetMode(group, !autoGroups || GroupEnabled(group) ? GroupMode::Folded : GroupMode::Open);
}

// Pairs a group's index with the indices of its tracks, in display order and regardless of folding
// or hiding. Groups without tracks are left out.
std::vector<std::pair<int, std::vector<int>>> ZevrokGrid::GroupedTracks() const
{
    std::vector<std::pair<int, std::vector<int>>> grouped;
    const auto& pack = session->Pack();
    if (!pack) return grouped;
    for (const int g : GroupOrder()) {
        std::vector<int> tracks;
        for (size_t t = 0; t < pack->tracks.size(); ++t)
            if (pack->tracks[t].group == pack->groups[size_t(g)].name) tracks.push_back(int(t));
        if (!tracks.empty()) grouped.push_back({g, std::move(tracks)});
    }
    return grouped;
}

std::vector<ZevrokGrid::Column> ZevrokGrid::Columns() const
{
    std::vector<Column> columns;
    const auto& pack = session->Pack();
    for (const auto& [group, tracks] : GroupedTracks()) {
        // The pack is not tested here because GroupedTracks is empty without one, so the loop body
        // does not run.
        const std::string& name = pack->groups[size_t(group)].name;
        if (ModeOf(name) == GroupMode::Hidden) continue;
        // Comes before the open test, so with activeGroups on even a group opened by hand
        // disappears while it is not enabled.
        if (activeGroups && !GroupEnabled(name)) continue;
        if (GroupOpen(name)) {
            for (const int t : tracks) columns.push_back({group, t});
        } else {
            // Track -1 marks the single column of a folded group; VisibleTracks skips it.
            columns.push_back({group, -1});
        }
    }
    return columns;
}

std::vector<int> ZevrokGrid::VisibleTracks() const
{
    std::vector<int> tracks;
    for (const Column& column : Columns())
        if (column.track >= 0) tracks.push_back(column.track);
    return tracks;
}

// The tracks from anchor to cursor as displayed, both included. If either end is not visible or
// there is no range, the cursor's track stands alone, and that may be -1.
std::vector<int> ZevrokGrid::RangeTracks() const
{
    const std::vector<int> visible = VisibleTracks();
    if (visible.empty()) return {cursorTrack};
    const auto a = std::find(visible.begin(), visible.end(), anchorTrack);
    const auto c = std::find(visible.begin(), visible.end(), cursorTrack);
    if (a != visible.end() && c != visible.end() && HasRange())
        return std::vector<int>(std::min(a, c), std::max(a, c) + 1);
    return {cursorTrack};
}

uint32_t ZevrokGrid::GroupColourAt(int index, int alpha)
{
    static constexpr std::array<std::array<uint8_t, 3>, 8> kPalette = {{{222, 170, 92},
                                                                        {106, 182, 222},
                                                                        {190, 142, 222},
                                                                        {122, 200, 132},
                                                                        {228, 132, 146},
                                                                        {206, 204, 108},
                                                                        {112, 204, 192},
                                                                        {160, 162, 232}}};
    // The double remainder also brings negative indices into range: -1 gives 7.
    const auto& c = kPalette[size_t(((index % 8) + 8) % 8)];
    // Red goes into the lowest byte and alpha into the highest: index 0 with alpha 255 gives
    // 0xFF5CAADE.
    return uint32_t(c[0]) | uint32_t(c[1]) << 8 | uint32_t(c[2]) << 16 | uint32_t(std::clamp(alpha, 0, 255)) << 24;
}

uint32_t ZevrokGrid::GroupColour(const std::string& group, int alpha) const
{
    const auto& pack = session->Pack();
    int index = 0;
    if (pack) {
        // A name not in the pack takes the colour after the last group's.
        index = int(pack->groups.size());
        for (size_t g = 0; g < pack->groups.size(); ++g)
            if (pack->groups[g].name == group) {
                index = int(g);
                break;
            }
    }
    return GroupColourAt(index, alpha);
}

// Null for -1 and other indices outside the pack. The pointer leads into the pack's own track
// list.
const core::ZevrokTrackInfo* ZevrokGrid::Track(int32_t track) const
{
    const auto& pack = session->Pack();
    if (!pack || track < 0 || size_t(track) >= pack->tracks.size()) return nullptr;
    return &pack->tracks[size_t(track)];
}

// Translates the played row into song, pos, row and pass, by which the pack's keys are looked up.
const core::ZevrokKeyInfo* ZevrokGrid::StoredKey(int32_t track, int32_t row, int32_t tick) const
{
    const core::ZevrokTrackInfo* info = Track(track);
    if (info == nullptr || row < 0 || row >= RowCount()) return nullptr;
    const core::ZevrokRow& r = session->Check().rows[size_t(row)];
    return session->Pack()->FindKey(info->name, r.song, r.pos, r.row, r.pass, tick);
}

// Moves the cursor to the cell, then takes one of three ways. A stored key opens for editing with
// its value, an event track without a key opens empty, and on other tracks a step key is set at
// once with the value the track already has there.
void ZevrokGrid::KeyCell(int32_t row, int32_t tick, int32_t track)
{
    const core::ZevrokTrackInfo* info = Track(track);
    if (info == nullptr || row < 0 || row >= RowCount()) return;
    cursorTrack = track, cursorRow = row, cursorTick = tick;
    message.clear();
    const ZevrokType type = core::ZevrokTypeFromName(info->type);
    if (const core::ZevrokKeyInfo* key = StoredKey(track, row, tick)) {
        editText = zev::ValueText(*info, key->value);
        editing = editFresh = true;
        return;
    }
    if (type == ZevrokType::Event) {
        editText.clear();
        editing = editFresh = true;
        return;
    }
    editing = false;
    session->SetKey(info->name, row, EvaluatedValue(track, row, tick), "step", &message, "", tick);
}

// Binary search for a key at exactly this place; the host keys must be sorted by ZevrokKeyPlace.
// Row 2 with frac8 128 gives place 0x00028000.
const core::ZevrokKey* ZevrokGrid::HostKeyAt(int32_t track, int32_t row, int32_t frac8) const
{
    const std::vector<core::ZevrokKey>& keys = session->HostKeys(track);
    const uint32_t place = uint32_t(row) << 16 | uint32_t(frac8) << 8;
    const auto found = std::lower_bound(keys.begin(), keys.end(), place, [](const core::ZevrokKey& key, uint32_t at) {
        return core::ZevrokKeyPlace(key) < at;
    });
    return found != keys.end() && core::ZevrokKeyPlace(*found) == place ? &*found : nullptr;
}

// The track must exist, as Track's result is used untested; the callers here check it first.
double ZevrokGrid::EvaluatedValue(int32_t track, int32_t row, int32_t tick) const
{
    const ZevrokType type = core::ZevrokTypeFromName(Track(track)->type);
    const int32_t ticks = session->RowTicks(row);
    // The tick as a 16-bit part of the row: tick 3 of 6 gives 32768. The tick has to be below
    // ticks, or the value wraps.
    const uint16_t f = uint16_t(ticks > 0 ? uint32_t(tick) * 65536u / uint32_t(ticks) : 0u);
    const int32_t v = session->HostValue(track, row, f);
    // Signed tracks keep their sign: -5 on an int track is -5, so a copy of it pastes back as -5.
    if (type == ZevrokType::Fix) return double(v) / 65536.0;
    // A colour is read as unsigned, since red fills its top byte: 0xFF0000FF has to become
    // 4278190335 and not a negative number.
    return type == ZevrokType::Color ? double(uint32_t(v)) : double(v);
}

// Text that does not parse leaves a message and the keys as they were; the edit is closed either
// way.
void ZevrokGrid::CommitEdit()
{
    editing = false;
    const core::ZevrokTrackInfo* info = Track(cursorTrack);
    if (info == nullptr || cursorRow < 0) return;
    double value = 0;
    if (core::ZevrokTypeFromName(info->type) == ZevrokType::Color) {
        uint32_t colour = 0;
        if (!zev::ParseTypedColour(editText.c_str(), &colour)) {
            message = "not a colour: #RRGGBBAA or #RRGGBB";
            return;
        }
        value = double(colour);
    } else {
        char* end = nullptr;
        value = std::strtod(editText.c_str(), &end);
        if (end == editText.c_str()) {
            message = "not a number";
            return;
        }
    }
    const core::ZevrokKeyInfo* key = StoredKey(cursorTrack, cursorRow, cursorTick);
    // Changing a value keeps the stored key's interpolation; a new key starts as a step.
    const std::string interp = key != nullptr ? key->interp : std::string("step");
    message.clear();
    session->SetKey(info->name, cursorRow, value, interp, &message, "", cursorTick);
}

void ZevrokGrid::LeaveCell()
{
    CommitIfTyped();
}

// An open edit is dropped, not written. The view returns to the cursor when the session reports
// that it undid or redid something.
void ZevrokGrid::Undo(bool redo)
{
    editing = false;
    message.clear();
    if (redo ? session->Redo() : session->Undo()) scrollRow = cursorRow, scrollTick = cursorTick;
}

void ZevrokGrid::KeyPickedColour(const std::string& trackName, int32_t row, int32_t tick, uint32_t colour)
{
    const auto& pack = session->Pack();
    const int track = session->FindTrackIndex(trackName);
    if (!pack || track < 0 || row < 0 || row >= RowCount()) return;
    std::string interp = "step";
    uint32_t alphaSource = 0;
    if (const core::ZevrokKeyInfo* key = StoredKey(track, row, tick)) {
        interp = key->interp;
        // By way of int64 a negative stored value still yields its low byte: -1 gives FF.
        alphaSource = uint32_t(int64_t(key->value));
    } else {
        alphaSource = uint32_t(EvaluatedValue(track, row, tick));
    }
    // The picked red, green and blue go with the alpha already there: 0x11223344 over an alpha of
    // FF becomes 0x112233FF.
    const uint32_t value = (colour & 0xFFFFFF00u) | (alphaSource & 0xFFu);
    message.clear();
    editing = false;
    pack->EndUndoStep();
    session->SetKey(trackName, row, double(value), interp, &message, "", tick);
}

void ZevrokGrid::GoToBookmark(int32_t row, bool shift)
{
    CommitIfTyped();
    ApplyShift(shift);
    follow = false;
    cursorRow = row, cursorTick = 0;
    scrollRow = row, scrollTick = 0;
    if (const core::ZevrokBookmarkInfo* bookmark = session->BookmarkAt(row)) {
        const bool songs = session->Check().orders.size() > 1;
        // Slot 0 stands for no number and an empty name is left out, so slot 3 named intro reads:
        // Bookmark 3 "intro" at, followed by the place.
        message = fmt::format("Bookmark{}{} at {}", bookmark->slot != 0 ? fmt::format(" {}", bookmark->slot) : "",
                              bookmark->name.empty() ? "" : " \"" + bookmark->name + "\"",
                              core::ZevrokPlaceLabel(session->Check().rows[size_t(row)], songs));
        doneMessage = message;
    }
}

std::string ZevrokGrid::Time(uint32_t songFrame) const
{
    return zev::SongTime(songFrame, session->Fps());
}

// The samples recorded from row from up to, but without, row to, found by the rows' frames. With
// rows starting at frames 0, 6 and 12, rows 1 to 2 cover frames 6 to 11. A to beyond the last row
// takes in all later samples, and an empty or invalid span gives two end iterators.
std::pair<ZevrokGrid::Samples::const_iterator, ZevrokGrid::Samples::const_iterator>
ZevrokGrid::RecordedRows(const Samples& samples, const core::ZevrokCheck& check, int from, int to)
{
    const int rows = int(check.rows.size());
    if (from < 0 || from >= to || from >= rows) return {samples.end(), samples.end()};
    const auto first = samples.lower_bound(check.rows[size_t(from)].frame);
    const auto last = to >= rows ? samples.end() : samples.lower_bound(check.rows[size_t(to)].frame);
    return {first, last};
}

// The first track among the session's key breaks with a key anywhere on the row, ticks included,
// or -1.
int ZevrokGrid::KeyBreakTrack(int32_t row) const
{
    for (const int track : session->KeyBreaks())
        for (const core::ZevrokKey& key : session->HostKeys(track))
            if (key.row == row) return track;
    return -1;
}

namespace {

// An integer member of an issue's place; left alone unless it is a whole number that fits 32 bits.
void IssueInteger(const nlohmann::json& object, const char* name, int* out)
{
    const auto found = object.find(name);
    if (found == object.end()) return;
    // The JSON library counts unsigned numbers as integers too, so they are kept out here and
    // compared as unsigned below; a huge one would otherwise wrap when read as int64.
    if (found->is_number_integer() && !found->is_number_unsigned()) {
        const int64_t v = found->get<int64_t>();
        if (v >= INT32_MIN && v <= INT32_MAX) *out = int(v);
    } else if (found->is_number_unsigned()) {
        const uint64_t v = found->get<uint64_t>();
        if (v <= uint64_t(INT32_MAX)) *out = int(v);
    }
}

}  // namespace

// Moves the cursor to what an issue is about. Row and track are handled separately, so the track
// is still chosen when the place names no played row.
void ZevrokGrid::ShowIssue(const core::ZevrokIssue& issue)
{
    // The program's own proof issues keep their place in "at" and name only the track in the subject;
    // a kit's issue may give the place in either.
    const nlohmann::json* place = issue.at.is_object()        ? &issue.at
                                  : issue.subject.is_object() ? &issue.subject
                                                              : nullptr;
    if (place != nullptr) {
        // Members that are missing or unusable count as 0, so a place may give just those that
        // differ from it.
        int song = 0, pos = 0, row = 0, pass = 0;
        IssueInteger(*place, "song", &song);
        IssueInteger(*place, "pos", &pos);
        IssueInteger(*place, "row", &row);
        IssueInteger(*place, "pass", &pass);
        const int played = session->Check().FindRow(song, pos, row, pass);
        if (played >= 0) {
            follow = false;
            cursorRow = played, cursorTick = 0;
            scrollRow = played, scrollTick = 0;
        }
    }
    if (!issue.subject.is_object()) return;
    if (const auto track = issue.subject.find("track"); track != issue.subject.end()) {
        // A track that is not a string becomes an empty name instead of making get throw.
        const std::string name = track->is_string() ? track->get<std::string>() : std::string();
        const int index = session->Pack() ? session->FindTrackIndex(name) : -1;
        if (index >= 0) cursorTrack = index;
    }
    if (issue.subject.contains("sample")) {
        int sample = 0;
        IssueInteger(issue.subject, "sample", &sample);
        hitSample = sample;
    }
}

}  // namespace vsl::ui
