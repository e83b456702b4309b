// The session's key edits, undo and bookmarks: played rows turned into the places the document keeps,
// each change refused while editing is not allowed, with the sentence that says why.

#include "zevrok/ZevrokSession.h"

#include "app/services/Logger.h"

#include <algorithm>

namespace vsl::core {

// Turns played row numbers into the song, position, row and pass that the document stores, and
// hands key and bookmark changes to pack. EditBlockedReason is the gate for setting, deleting and
// clearing keys, for undo and redo, and for setting bookmarks: an empty sentence lets the change
// go on. The way back, from a stored place to a played row, is check.FindRow, which BookmarkRows
// and Changes use to fill their caches. Those caches are stamped with the document's revision and
// checkGeneration, so a change to the keys or the check shows only once a counter moves.
std::string ZevrokSession::EditBlockedReason() const
{
    if (!pack) return packError.empty() ? std::string("No .zevrok beside the disk.") : packError;
    // Only a write blocks edits at this point; other busy work lets them through as long as the
    // check is ok.
    if (busy.load() && busyWhat == "write") return "The disk is being written: edits wait until it is done.";
    if (check.ok) {
        for (int song = 0; song < pack->SongCount() && size_t(song) < check.orders.size(); ++song) {
            // An empty recorded order is not compared, so a song without one does not block
            // editing. One differing song blocks the whole document.
            const std::vector<int> recorded = pack->SongOrder(song);
            if (!recorded.empty() && recorded != check.orders[size_t(song)])
                return "A module's order list is not the one the keys were placed against; the kit has moved them "
                       "(see its issues), but the file still holds the old places.";
        }
        return {};
    }
    // Reached only when the check is not ok, so there are no rows to place keys on; the kit's
    // state picks which sentence explains that.
    switch (kitState) {
    case KitState::None: return "The .zevrok names no kit, and the rows come from the kit's check.";
    case KitState::Error: return "The kit is missing: " + kitError;
    case KitState::Untrusted: return "Trust the kit to see the song's rows.";
    case KitState::Ready: return busy.load() ? "Checking..." : "The kit's check has not given the rows yet.";
    }
    return {};
}

// Looks the row up in the check and stores the key under that row's place, so the document itself
// holds no played row numbers. On failure error holds the reason, either from here or from
// pack->SetKey.
bool ZevrokSession::SetKey(const std::string& track, int row, double value, const std::string& interp,
                           std::string* error, const std::string& label, int tick)
{
    auto fail = [error](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    // An empty reason also proves that pack is set, which is why it is used below without a null
    // test.
    if (const std::string reason = EditBlockedReason(); !reason.empty()) return fail(reason);
    if (row < 0 || size_t(row) >= check.rows.size()) return fail("not a played row");
    const int ticks = RowTicks(row);
    // Ticks count from 0: a row of 6 ticks takes 0 to 5.
    if (tick < 0 || tick >= ticks) return fail("the row has " + std::to_string(ticks) + " ticks");
    const ZevrokRow& place = check.rows[size_t(row)];
    if (!pack->SetKey(track, place.song, place.pos, place.row, place.pass, value, interp, error, label, tick))
        return false;
    // Done only after the key is accepted, so a refused key leaves the document's orders and
    // digests as they were.
    pack->SetSongs(check.orders, check.songDigests);
    return true;
}

// Writes to error only when editing is blocked. A row outside the check, or a refusal by
// pack->DeleteKey, gives a plain false.
bool ZevrokSession::DeleteKey(const std::string& track, int row, int tick, const std::string& label, std::string* error)
{
    if (const std::string reason = EditBlockedReason(); !reason.empty()) {
        if (error) *error = reason;
        return false;
    }
    if (!pack || row < 0 || size_t(row) >= check.rows.size()) return false;
    const ZevrokRow& place = check.rows[size_t(row)];
    return pack->DeleteKey(track, place.song, place.pos, place.row, place.pass, tick, label);
}

// Returns -1 for a refusal, so that 0 stays free as a result of pack->ClearTrack.
int ZevrokSession::ClearTrack(const std::string& track, std::string* error)
{
    if (const std::string reason = EditBlockedReason(); !reason.empty()) {
        if (error) *error = reason;
        return -1;
    }
    if (pack->FindTrack(track) == nullptr) {
        if (error) *error = "no track \"" + track + "\" in the manifest";
        return -1;
    }
    return int(pack->ClearTrack(track));
}

// The blocked reason is asked last because it may compare the order lists of all songs.
bool ZevrokSession::CanUndo() const
{
    return pack && !pack->undo.empty() && EditBlockedReason().empty();
}

bool ZevrokSession::CanRedo() const
{
    return pack && !pack->redo.empty() && EditBlockedReason().empty();
}

bool ZevrokSession::Undo()
{
    return CanUndo() && pack->Undo();
}

bool ZevrokSession::Redo()
{
    return CanRedo() && pack->Redo();
}

// Copies the keys between the selected hit and the next one onto the other hits of the same
// sample, and returns how many were set. It needs a key on the selected hit itself. With hits on
// rows 0, 16 and 24 and row 0 selected, the pattern is the keys on rows 0 to 15.
int ZevrokSession::KeyEveryHit(const std::string& track, int sample, int row, std::string* error)
{
    auto fail = [error](const std::string& why) {
        if (error) *error = why;
        return 0;
    };
    if (const std::string reason = EditBlockedReason(); !reason.empty()) return fail(reason);
    if (pack->FindTrack(track) == nullptr) return fail(track + " is not a track");
    const std::vector<int> hits = HitRows(sample);
    const auto selected = std::find(hits.begin(), hits.end(), row);
    if (selected == hits.end()) return fail("Select a key on a row that triggers the sample: it is the pattern.");
    const int spanEnd = selected + 1 != hits.end() ? *(selected + 1) : int(check.rows.size());
    struct Entry {
        int distance;
        double value;
        std::string interp;
        int tick;
    };
    // Collected in full before the first SetKey, so keys written below cannot become part of the
    // pattern.
    std::vector<Entry> pattern;
    for (const ZevrokKeyInfo& key : pack->Keys(track)) {
        const int at = check.FindRow(key.song, key.pos, key.row, key.pass);
        if (at >= row && at < spanEnd) pattern.push_back({at - row, key.value, key.interp, key.tick});
    }
    // This test and the break in the loop below both count on the pattern running in ascending row
    // order.
    if (pattern.empty() || pattern.front().distance != 0) return fail("There is no key on the selected hit to copy.");
    int count = 0;
    for (size_t h = 0; h < hits.size(); ++h) {
        if (hits[h] == row) continue;
        const int end = h + 1 < hits.size() ? hits[h + 1] : int(check.rows.size());
        for (const Entry& entry : pattern) {
            const int target = hits[h] + entry.distance;
            // A copy stops at the next hit. With hits on 16 and 24, an entry at distance 12 would
            // land on row 28 and is left out.
            if (target >= end) break;
            std::string scratch;
            // The tick is cut down to the target row's last one: tick 5 on a row of 3 ticks
            // becomes 2. A key that SetKey refuses adds 0, and its reason is dropped.
            count += SetKey(track, target, entry.value, entry.interp, &scratch, std::string(),
                            std::min(entry.tick, RowTicks(target) - 1));
        }
    }
    Logger::Log(LogLevel::Info, "Zevrok: {} keys on {}, on every hit of sample {}", count, track, sample);
    return count;
}

// Maps played rows to bookmarks, rebuilt when the revision, the check generation or the pack
// pointer differs. The reference and the pointers BookmarkAt takes from it hold only until the
// next rebuild.
const std::map<int, ZevrokBookmarkInfo>& ZevrokSession::BookmarkRows()
{
    const uint64_t edits = pack ? pack->revision : ~uint64_t(0);
    // A different document of the same edit count is another set of bookmarks all the same.
    if (edits == bookmarkEdits && checkGeneration == bookmarkGeneration && pack.get() == bookmarkPack)
        return bookmarkCache;
    bookmarkCache.clear();
    bookmarkEdits = edits;
    bookmarkGeneration = checkGeneration;
    bookmarkPack = pack.get();
    // The stamps are already set, so this empty map is cached too, and a check that turns ok must
    // come with a new checkGeneration.
    if (!pack || !check.ok) return bookmarkCache;
    for (const ZevrokBookmarkInfo& bookmark : pack->Bookmarks()) {
        const int row = check.FindRow(bookmark.song, bookmark.pos, bookmark.row, bookmark.pass);
        // A bookmark whose place is not played is left out here but stays in the document. If two
        // land on one row, the later one wins.
        if (row >= 0) bookmarkCache[row] = bookmark;
    }
    return bookmarkCache;
}

const ZevrokBookmarkInfo* ZevrokSession::BookmarkAt(int row)
{
    const auto& rows = BookmarkRows();
    const auto it = rows.find(row);
    return it == rows.end() ? nullptr : &it->second;
}

int ZevrokSession::BookmarkSlotRow(int slot)
{
    // Keeps bookmarks with no numbered slot, such as slot 0, from being found as if they had one.
    if (slot < 1 || slot > 9) return -1;
    for (const auto& [row, bookmark] : BookmarkRows())
        if (bookmark.slot == slot) return row;
    return -1;
}

// Reads the document and not BookmarkRows, so a bookmark off the played rows still holds its slot.
// Slots 1, 2 and 4 in use give 3; all nine in use give 0.
int ZevrokSession::FreeBookmarkSlot() const
{
    if (!pack) return 1;
    bool used[10] = {};
    for (const ZevrokBookmarkInfo& bookmark : pack->Bookmarks())
        if (bookmark.slot >= 1 && bookmark.slot <= 9) used[bookmark.slot] = true;
    for (int slot = 1; slot <= 9; ++slot)
        if (!used[slot]) return slot;
    return 0;
}

bool ZevrokSession::SetBookmark(int row, int slot, const std::string& name, std::string* error)
{
    if (const std::string reason = EditBlockedReason(); !reason.empty()) {
        if (error) *error = reason;
        return false;
    }
    if (row < 0 || size_t(row) >= check.rows.size()) {
        if (error) *error = "not a played row";
        return false;
    }
    const ZevrokRow& place = check.rows[size_t(row)];
    ZevrokBookmarkInfo info;
    info.song = place.song;
    info.pos = place.pos;
    info.row = place.row;
    info.pass = place.pass;
    info.slot = slot;
    info.name = name;
    return pack->SetBookmark(info, error);
}

bool ZevrokSession::RemoveBookmark(int row)
{
    if (!pack || row < 0 || size_t(row) >= check.rows.size()) return false;
    const ZevrokRow& place = check.rows[size_t(row)];
    return pack->DeleteBookmark(place.song, place.pos, place.row, place.pass);
}

// With all nine slots taken the new bookmark is set with slot 0. The error is passed on only when
// setting.
bool ZevrokSession::ToggleBookmark(int row, std::string* error)
{
    if (BookmarkAt(row) != nullptr) return RemoveBookmark(row);
    return SetBookmark(row, FreeBookmarkSlot(), std::string(), error);
}

bool ZevrokSession::Save(std::string* error)
{
    // saveError outlives the call, so it is cleared first and after a good save no old message
    // remains.
    saveError.clear();
    if (!pack) {
        saveError = "no .zevrok";
        if (error) *error = saveError;
        return false;
    }
    if (!pack->Save(&saveError)) {
        if (error) *error = saveError;
        return false;
    }
    Logger::Log(LogLevel::Info, "Zevrok: saved {}", pack->path);
    return true;
}

// Compares a track's keys with the saved ones and maps row and fraction to a change: kind 0 is
// new, 1 is altered with the old value and interp, 2 is removed. The reference points into the
// cache, which is cleared when a stamp moves.
const ZevrokSession::ChangeMap& ZevrokSession::Changes(int track)
{
    const std::array<uint64_t, 3> stamps = {pack ? pack->revision : ~uint64_t(0),
                                            pack ? pack->savedRevision : ~uint64_t(0), checkGeneration};
    if (!pack || stamps != changeStamps) {
        changeCache.clear();
        changeStamps = stamps;
    }
    if (const auto cached = changeCache.find(track); pack && cached != changeCache.end()) return cached->second;
    // Creates the entry before the tests, so a bad track or a failed check returns a reference to
    // a real, empty map.
    ChangeMap& changes = changeCache[track];
    if (!pack || !check.ok || track < 0 || size_t(track) >= pack->tracks.size()) return changes;
    const std::string& name = pack->tracks[size_t(track)].name;
    const std::vector<ZevrokKeyInfo> current = pack->Keys(name);
    const std::vector<ZevrokKeyInfo> saved = pack->SavedKeys(name);
    // Keys are matched by stored place and tick. A key moved to another place therefore shows as
    // one removed and one new.
    auto samePlace = [](const ZevrokKeyInfo& a, const ZevrokKeyInfo& b) {
        return a.song == b.song && a.pos == b.pos && a.row == b.row && a.pass == b.pass && a.tick == b.tick;
    };
    auto placeOf = [this](const ZevrokKeyInfo& key, int row) {
        // Scales the tick to 256ths of the row, as HostKeys does: tick 3 of 6 gives 768 / 6 = 128.
        return std::make_pair(row, int(uint8_t(unsigned(std::max(key.tick, 0) * 256) / unsigned(RowTicks(row)))));
    };
    for (const ZevrokKeyInfo& key : current) {
        const auto old =
            std::find_if(saved.begin(), saved.end(), [&](const ZevrokKeyInfo& s) { return samePlace(s, key); });
        if (old != saved.end() && old->value == key.value && old->interp == key.interp) continue;
        const int row = check.FindRow(key.song, key.pos, key.row, key.pass);
        if (row < 0) continue;
        changes[placeOf(key, row)] =
            old != saved.end() ? KeyChange{1, old->value, old->interp} : KeyChange{0, 0, std::string()};
    }
    for (const ZevrokKeyInfo& key : saved) {
        if (std::any_of(current.begin(), current.end(), [&](const ZevrokKeyInfo& c) { return samePlace(c, key); }))
            continue;
        const int row = check.FindRow(key.song, key.pos, key.row, key.pass);
        if (row < 0) continue;
        // emplace does not overwrite, so a change already entered from the current keys wins over
        // a removed key at the same spot.
        changes.emplace(placeOf(key, row), KeyChange{2, key.value, key.interp});
    }
    return changes;
}

std::array<int, 3> ZevrokSession::ChangeCounts()
{
    std::array<int, 3> counts{0, 0, 0};
    if (!pack) return counts;
    // The kind is the index: new, altered, removed.
    for (size_t t = 0; t < pack->tracks.size(); ++t)
        for (const auto& entry : Changes(int(t))) ++counts[entry.second.kind];
    return counts;
}

bool ZevrokSession::ManifestMatches() const
{
    return pack && block.found && block.manifest == pack->ManifestHash();
}

}  // namespace vsl::core
