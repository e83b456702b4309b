// The tracker's reading queries: place addressing and the row window every listing shares, the status
// answer from a snapshot, the grid, the stored keys and the timeline.

#include "zevrok/ZevrokQuery.h"

#include "zevrok/ZevrokKey.h"
#include "zevrok/ZevrokPlace.h"
#include "zevrok/ZevrokText.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace vsl::core {

using json = nlohmann::json;

namespace zevrok_query {

const char* const kNoDocument = "no .zevrok beside the active document";

json Err(const std::string& text)
{
    return json{{"error", text}};
}

std::string RowsUnknown(const ZevrokSession& session)
{
    std::string text = "the song's rows are not known yet";
    if (const std::string reason = session.EditBlockedReason(); !reason.empty()) text += ": " + reason;
    return text;
}

// The width 8 fills the inner braces of the format, so 255 gives "000000FF" and values line up at
// a fixed length.
std::string ToHex(uint32_t value)
{
    return fmt::format("{:0{}X}", value, 8);
}

std::string HashText(uint32_t value)
{
    return "0x" + ToHex(value);
}

// Decides whether labels carry the song number: with one order list it would be the same on each
// row, so PlaceLabel leaves it out.
static bool ZevrokQueryManySongs(const ZevrokCheck& check)
{
    return check.orders.size() > 1;
}

std::string PlaceLabel(const ZevrokCheck& check, int playedRow)
{
    if (playedRow < 0 || size_t(playedRow) >= check.rows.size()) return "?";
    return ZevrokPlaceLabel(check.rows[size_t(playedRow)], ZevrokQueryManySongs(check));
}

// Turns a raw 32-bit track word into the JSON form its declared type calls for. Fix values are
// signed 16.16: 0x00018000 gives 1.5 and 0xFFFF0000 gives -1.0. The cast through int32_t carries
// the sign in the default case too, so 0xFFFFFFFF is reported as -1 and not as 4294967295.
json TypedValue(const std::string& typeName, uint32_t bits)
{
    switch (ZevrokTypeFromName(typeName)) {
    case ZevrokType::Color: return ZevrokColorText(bits);
    case ZevrokType::Fix: return double(int32_t(bits)) / 65536.0;
    default: return int64_t(int32_t(bits));
    }
}

// Picks the rows a listing shows, as a half-open range: first is included, the second number is
// not. An explicit "from" wins, then a place named in the arguments, then the playhead, then the
// top of the song. A refusal fills error and gives {0, 0}; error is not cleared on success, so
// callers pass an empty string and test that.
std::pair<int, int> RowWindow(ZevrokSession& session, const json& args, int defaultCount, int maxCount,
                              std::string* error)
{
    const ZevrokCheck& check = session.Check();
    const int rows = int(check.rows.size());
    int count = std::max(defaultCount, 1);
    if (args.is_object() && args.contains("count"))
        count = int(std::clamp<int64_t>(args.value("count", int64_t(defaultCount)), 1, maxCount));
    int first = 0;
    if (args.is_object() && args.contains("from")) {
        const json& from = args["from"];
        std::string message;
        // The clamp comes before the narrowing to int, so a huge number cannot wrap into a valid
        // row. A negative number leaves message empty and gets the general text below, while a
        // failed place brings its own sentence.
        first = from.is_number_integer() ? int(std::clamp<int64_t>(from.get<int64_t>(), INT32_MIN, INT32_MAX))
                                         : ZevrokResolvePlace(session, json{{"place", from}}, &message, true);
        if (first < 0) {
            *error = message.empty() ? "from: not a played row" : message;
            return {0, 0};
        }
    } else {
        std::string message;
        // Two negative answers must be told apart here: -1 is a named place that could not be
        // resolved and ends the query, -2 means no place was named and lets the playhead decide.
        const int place = ZevrokResolvePlace(session, args, &message, false);
        if (place == -1) {
            *error = message;
            return {0, 0};
        }
        if (place >= 0) {
            first = place;
        } else if (session.ManifestMatches()) {
            // Centres the window on the playhead: row 40 with a count of 16 starts at 32. Near the
            // top the start stays at 0, so row 3 still shows a full window. The block's row is
            // used only when the manifests match.
            first = std::max(0, int(session.Block().row) - count / 2);
        } else {
            return {0, std::min(rows, count)};
        }
    }
    // A start past the end moves to the last row: with 64 rows, "from" 100 gives 63 to 64. With no
    // rows the range is 0 to 0. The end is summed in 64 bits, since first and count added as ints
    // could overflow.
    first = std::min(first, std::max(rows - 1, 0));
    return {first, int(std::min<int64_t>(rows, int64_t(first) + count))};
}

// Reports the session's cut proofs with negative frames as null. A cut without a keyed row also
// gets a null "key", because ZevrokPlaceJson answers null for a row outside the song.
json CutProofsJson(ZevrokSession& session)
{
    json cuts = json::array();
    for (const ZevrokSession::CutProof& proof : session.Cuts()) {
        json cut{{"cut", proof.cut},
                 {"name", proof.name},
                 {"key", ZevrokPlaceJson(session.Check(), proof.keyedRow)},
                 {"readyFrame", proof.readyFrame < 0 ? json(nullptr) : json(proof.readyFrame)},
                 {"cutFrame", proof.cutFrame < 0 ? json(nullptr) : json(proof.cutFrame)}};
        // The margin compares two moments, so it is given only when the cut has both a keyed row
        // and a ready frame; otherwise "margin" and "late" are left out instead of showing a
        // meaningless number.
        if (proof.keyedRow >= 0 && proof.readyFrame >= 0) {
            cut["margin"] = proof.margin;
            cut["late"] = proof.late;
        }
        cuts.push_back(std::move(cut));
    }
    return cuts;
}

}  // namespace zevrok_query

using namespace zevrok_query;

namespace {

// Accepts JSON integers only, so 5.0 and "5" are refused and out stays untouched. An unsigned
// value above INT64_MAX is held at that limit; a plain cast would turn it negative, and callers'
// upper range checks would no longer see it as too large.
bool ZevrokQueryWholeInteger(const json& value, int64_t* out)
{
    if (!value.is_number_integer()) return false;
    *out = value.is_number_unsigned() ? int64_t(std::min<uint64_t>(value.get<uint64_t>(), INT64_MAX))
                                      : value.get<int64_t>();
    return true;
}

bool ZevrokQueryRowsKnown(const ZevrokSession& session)
{
    return session.Check().ok && !session.Check().rows.empty();
}

}  // namespace

// Finds the played row that the arguments name. The result is an index into check.rows, or -1 with
// a sentence in error, or -2 when no place is named and none is required. When several forms are
// given, the order of the tests decides: bookmark, playedRow, frame, place, then pos with row.
// Song and pass alone do not name a place.
int ZevrokResolvePlace(const ZevrokSession& session, const json& args, std::string* error, bool required)
{
    const auto fail = [&](const std::string& text) {
        if (error != nullptr) *error = text;
        return -1;
    };
    bool named = false;
    if (args.is_object())
        for (const char* key : {"playedRow", "frame", "place", "pos", "row", "bookmark"})
            named = named || args.contains(key);
    if (!named) return required ? fail("no place: give playedRow, frame, place, pos/row or bookmark") : -2;
    // Checked after the test for a named place, so a caller with an optional place still gets -2
    // while the rows are unknown, and RowWindow can fall back.
    if (!ZevrokQueryRowsKnown(session)) return fail(RowsUnknown(session));
    const ZevrokCheck& check = session.Check();
    const int64_t rows = int64_t(check.rows.size());
    if (args.contains("bookmark")) {
        const json& wanted = args["bookmark"];
        if (const std::shared_ptr<ZevrokPack>& pack = session.Pack()) {
            for (const ZevrokBookmarkInfo& mark : pack->Bookmarks()) {
                int64_t slot = 0;
                // A number is compared with slots and a string with names, so "3" in quotes looks
                // for a bookmark called 3. Slot 0 means no slot, hence asking for 0 matches
                // nothing rather than the first bookmark without one.
                const bool match = ZevrokQueryWholeInteger(wanted, &slot) ? mark.slot != 0 && mark.slot == slot
                                                                          : wanted.is_string() && !mark.name.empty() &&
                                                                                mark.name == wanted.get<std::string>();
                if (!match) continue;
                // The first match settles the answer. If its place is not played the query fails
                // here, without trying a later bookmark of the same name.
                const int row = check.FindRow(mark.song, mark.pos, mark.row, mark.pass);
                return row >= 0 ? row : fail("the bookmark is on a place the song does not play");
            }
        }
        // The replace handler matters because the wanted value comes from outside: the default
        // dump throws on invalid UTF-8, and this message must still be built.
        return fail("no bookmark " + wanted.dump(-1, ' ', false, json::error_handler_t::replace) +
                    ": a slot 1-9 or a bookmark's name");
    }
    if (args.contains("playedRow")) {
        int64_t row = -1;
        if (!ZevrokQueryWholeInteger(args["playedRow"], &row) || row < 0 || row >= rows)
            return fail(fmt::format("playedRow: the song plays rows 0 to {}", rows - 1));
        return int(row);
    }
    if (args.contains("frame")) {
        int64_t frame = -1;
        if (!ZevrokQueryWholeInteger(args["frame"], &frame) || frame < 0) return fail("frame: a song frame, 0 or more");
        // Frames count from 0, so a song of 3000 frames accepts 0 to 2999. The check also keeps
        // the cast to uint32_t below from cutting off high bits.
        if (frame >= int64_t(check.frames)) return fail(fmt::format("frame: the song is {} frames", check.frames));
        return check.RowAtFrame(uint32_t(frame));
    }
    // The song argument is the default for a place text that names none: song 1 with "05:10" stays
    // in song 1, while "2 05:10" overrides it with 2.
    int song = int(args.value("song", int64_t(0))), pos = 0, row = 0, pass = 0;
    if (args.contains("place")) {
        // A value that is not a string becomes empty text, which ZevrokParsePlace refuses, so it
        // ends in the same message as a malformed place.
        const std::string text = args["place"].is_string() ? args["place"].get<std::string>() : std::string();
        if (!ZevrokParsePlace(text, &song, &pos, &row, &pass))
            return fail("place \"" + text + "\": pp:rr, pp:rr.pass, L1:rr or \"song pp:rr\"");
    } else {
        // A place given by parts needs both: a missing one would read as a position nobody plays.
        for (const char* part : {"pos", "row"}) {
            if (!args.contains(part))
                return fail(fmt::format("{} is missing: pos and row name a place together", part));
            int64_t value = 0;
            if (!ZevrokQueryWholeInteger(args[part], &value))
                return fail(fmt::format("{} must be a whole number", part));
        }
        pass = int(args.value("pass", int64_t(0)));
        pos = int(args.value("pos", int64_t(-1000)));
        row = int(args.value("row", int64_t(-1)));
    }
    const int found = check.FindRow(song, pos, row, pass);
    if (found < 0) return fail(fmt::format("song {} does not play position {} row {} pass {}", song, pos, row, pass));
    return found;
}

// Describes one played row for the other queries. A row outside the song gives JSON null, so
// callers can store the result directly without testing the index first.
json ZevrokPlaceJson(const ZevrokCheck& check, int playedRow)
{
    if (playedRow < 0 || size_t(playedRow) >= check.rows.size()) return nullptr;
    const ZevrokRow& row = check.rows[size_t(playedRow)];
    return json{{"frame", row.frame},  {"label", PlaceLabel(check, playedRow)},
                {"pass", row.pass},    {"playedRow", playedRow},
                {"pos", int(row.pos)}, {"row", row.row},
                {"song", row.song}};
}

// ---- Status

json ZevrokStatusJson(const ZevrokSnapshot& snapshot)
{
    // Builds the answer from the snapshot alone, without asking the session. The document and the
    // block are independent: either may be absent, and the comparisons between them appear only
    // when both are there.
    json answer = json::object();
    const ZevrokPack* pack = snapshot.pack.get();
    const ZevrokBlockState& block = snapshot.block;

    json packJson = json::object();
    if (pack != nullptr) {
        packJson["present"] = true;
        packJson["path"] = pack->path;
        packJson["production"] = pack->Production();
        packJson["manifest"] = HashText(pack->ManifestHash());
        json songs = json::array();
        for (int song = 0; song < pack->SongCount(); ++song) {
            json order = json::array();
            // The pack's order, module and kit paths are reported as resolved. A path that leaves
            // the document's folder comes back empty, and no error string is passed here, so the
            // answer shows an empty string without the reason.
            for (int entry : pack->SongOrder(song)) order.push_back(entry);
            songs.push_back(json{{"module", pack->ModulePath(song)},
                                 {"digest", HashText(pack->SongDigest(song))},
                                 {"order", std::move(order)}});
        }
        packJson["songs"] = std::move(songs);
        packJson["kit"] = pack->KitPath();
        packJson["keys"] = pack->KeyCount();
    } else {
        packJson["present"] = false;
        // A stored pack error takes precedence over the plain statement that no document lies
        // beside the disk, so the two cases arrive under different members, "error" and "reason".
        if (!snapshot.packError.empty())
            packJson["error"] = snapshot.packError;
        else
            packJson["reason"] = "no .zevrok beside " +
                                 (snapshot.diskPath.empty() ? std::string("the active document") : snapshot.diskPath);
    }
    // The document opened last may still be read on a worker; until then the one before answers.
    if (!snapshot.reading.empty()) packJson["reading"] = snapshot.reading;
    answer["pack"] = std::move(packJson);

    json blockJson = json::object();
    if (!block.found) {
        blockJson = json{{"present", false}, {"reason", "no valid Zevrok block in the running program's memory"}};
    } else {
        blockJson["present"] = true;
        blockJson["blockAddress"] = ToHex(block.address);
        blockJson["version"] = block.version;
        blockJson["manifest"] = HashText(block.manifest);
        blockJson["tracks"] = block.tracks;
        blockJson["row"] = block.row;
        blockJson["frac"] = block.frac;
        blockJson["frame"] = block.frame;
        blockJson["clock"] = block.clock == 0 ? "music" : "frames";
        blockJson["enabledGroups"] = block.enabledGroups;
        blockJson["generation"] = block.generation;
        blockJson["seen"] = block.seen;
        blockJson["settled"] = block.generation == block.seen;
        blockJson["firedCount"] = block.firedCount;
        json arena{{"address", ToHex(block.arenaAddress)}, {"bytes", block.arenaBytes}, {"valid", block.arenaValid}};
        // The arena's contents are reported only when it is marked valid; address and size are
        // given either way, so a reader can still see where it was looked for.
        if (block.arenaValid) {
            arena["manifest"] = HashText(block.arenaManifest);
            arena["songDigest"] = HashText(block.arenaSongDigest);
            if (block.arenaMainDigest != 0) arena["mainDigest"] = HashText(block.arenaMainDigest);
            arena["tracks"] = block.arenaTracks;
            arena["rows"] = block.arenaRows;
            arena["keys"] = block.arenaKeys;
            arena["spans"] = block.arenaSpans;
            arena["frames"] = block.arenaFrames;
        }
        blockJson["arena"] = std::move(arena);
        if (block.memmapAddress != 0) blockJson["memmapAddress"] = ToHex(block.memmapAddress);
        // The music member appears once an address or one of the two reseat counters is set. While
        // all three are zero it is left out entirely, so readers must allow for its absence.
        if (block.musicAddress != 0 || block.reseat != 0 || block.reseatSeen != 0)
            blockJson["music"] = json{{"address", ToHex(block.musicAddress)},
                                      {"bytes", block.musicBytes},
                                      {"reseat", block.reseat},
                                      {"reseatSeen", block.reseatSeen},
                                      {"reseatRow", block.reseatRow},
                                      {"reseatError", block.reseatError}};
    }
    answer["block"] = std::move(blockJson);

    // Tells whether track numbers may be read through the document. With no block there is nothing
    // to conflict with, so it holds for the document alone. With a block the hashes must agree,
    // since otherwise track 3 of the program could be given the name of an unrelated declared
    // track.
    const bool sameBuild = pack != nullptr && (!block.found || pack->ManifestHash() == block.manifest);
    if (pack != nullptr && block.found) {
        answer["manifestMatch"] = pack->ManifestHash() == block.manifest;
        // Song 0 is compared with the arena's song digest. The main digest is compared with song
        // 1, and only when the document has at least two songs; with one song it has no influence
        // on the result.
        if (block.arenaValid)
            answer["songMatch"] = block.arenaSongDigest == pack->SongDigest(0) &&
                                  (pack->SongCount() < 2 || block.arenaMainDigest == pack->SongDigest(1));
    }
    // Shared by the track list and the fired events. The bound is needed because both pass indexes
    // read from the block, which need not fit the document's list. Null leaves the index in the
    // answer without a name.
    const auto trackName = [&](size_t index) -> const ZevrokTrackInfo* {
        if (!sameBuild || index >= pack->tracks.size() || pack->tracks[index].name.empty()) return nullptr;
        return &pack->tracks[index];
    };

    json tracks = json::array();
    // The running program's count wins when a block is found, so its tracks are listed even if the
    // document is absent or differs. Without a block the declared tracks are listed, with no
    // values.
    const size_t count = block.found ? block.tracks : pack != nullptr ? pack->tracks.size() : 0;
    for (size_t i = 0; i < count; ++i) {
        json track{{"index", int64_t(i)}};
        const ZevrokTrackInfo* named = trackName(i);
        if (named != nullptr) {
            track["name"] = named->name;
            track["type"] = named->type;
            track["keys"] = pack->Keys(named->name).size();
        }
        // The value list can be shorter than the track count, so tracks beyond it keep their index
        // and lose only the value. The raw signed word is always given; a fix track adds its
        // fraction, where 32768 becomes 0.5.
        if (block.found && i < block.values.size()) {
            const int32_t value = int32_t(block.values[i]);
            track["value"] = value;
            if (named != nullptr && named->type == "fix") track["fix"] = double(value) / 65536.0;
            if (named != nullptr && named->type == "color") track["color"] = ZevrokColorText(uint32_t(value));
        }
        tracks.push_back(std::move(track));
    }
    answer["tracks"] = std::move(tracks);
    if (!snapshot.activity.is_null()) answer["activity"] = snapshot.activity;
    if (block.found) {
        json fired = json::array();
        for (const ZevrokFire& fire : block.fired) {
            json event{{"track", fire.track}, {"row", fire.row}, {"frame", fire.frame}};
            if (const ZevrokTrackInfo* named = trackName(fire.track)) event["name"] = named->name;
            fired.push_back(std::move(event));
        }
        answer["fired"] = std::move(fired);
        // The word 0xFFFF is turned into null, so a reader does not take it for row or frame
        // 65535.
        const auto word = [](uint16_t value) { return value == 0xFFFF ? json(nullptr) : json(value); };
        json cuts = json::array();
        for (const ZevrokBlockCut& cut : block.cuts)
            cuts.push_back(json{{"cut", cut.cut},
                                {"readyRow", word(cut.readyRow)},
                                {"readyFrame", word(cut.readyFrame)},
                                {"cutRow", word(cut.cutRow)},
                                {"cutFrame", word(cut.cutFrame)}});
        answer["cuts"] = std::move(cuts);
    }
    return answer;
}

// ---- Grid

namespace {

// Whether value lists name: the string itself, or an array (an object by its member values) holding it.
bool ZevrokGridListed(const json& args, const char* key, const std::string& name)
{
    if (!args.contains(key)) return false;
    const json& value = args[key];
    if (value.is_string()) return value.get<std::string>() == name;
    if (!value.is_array() && !value.is_object()) return false;
    for (const json& element : value)
        if (element.is_string() && element.get<std::string>() == name) return true;
    return false;
}

// The first entry whose value is the track's value; a found entry without a name names nothing.
const std::string* ZevrokEntryName(const ZevrokTrackInfo& info, int32_t value)
{
    for (const auto& [entryValue, name] : info.entries)
        if (entryValue == value) return name.empty() ? nullptr : &name;
    return nullptr;
}

}  // namespace

// Answers the grid for a window of rows: chosen tracks first, then each row with its values, keys,
// bookmark and group activity, then the live values if the program matches. The arguments must be
// a JSON object, as value() throws on other types.
json ZevrokGridJson(ZevrokSession& session, const json& args)
{
    const std::shared_ptr<ZevrokPack>& pack = session.Pack();
    if (!pack) return Err(session.PackError().empty() ? kNoDocument : session.PackError());
    if (!session.Check().ok) return Err(RowsUnknown(session));
    std::string error;
    const auto [first, end] = RowWindow(session, args, 16, 256, &error);
    // The error text is the sign of failure, not the range: 0 to 0 is also what an empty song
    // gives.
    if (!error.empty()) return Err(error);
    const bool filtered = args.contains("tracks") || args.contains("groups");
    const bool keyedOnly = args.value("keyedOnly", false);
    std::vector<size_t> chosen;
    for (size_t i = 0; i < pack->tracks.size(); ++i) {
        const ZevrokTrackInfo& info = pack->tracks[i];
        const bool keyed = !session.HostKeys(int(i)).empty();
        // Track and group names add up: a track is taken if either list holds it, and keyedOnly
        // then narrows that choice. Without a filter the choice may end up empty, which gives an
        // answer with no tracks instead of an error.
        if (filtered) {
            if (!ZevrokGridListed(args, "tracks", info.name) && !ZevrokGridListed(args, "groups", info.group)) continue;
            if (keyedOnly && !keyed) continue;
        } else if (keyedOnly && !keyed) {
            continue;
        }
        chosen.push_back(i);
    }
    if (filtered && chosen.empty()) return Err("no track or group by those names (get_zevrok lists them)");
    const std::vector<int> keyBreaks = session.KeyBreaks();
    json tracks = json::array();
    std::vector<std::string> groups;
    for (size_t i : chosen) {
        const ZevrokTrackInfo& info = pack->tracks[i];
        json track{{"def", info.defaultValue},
                   {"group", info.group},
                   {"index", info.number},
                   {"keyBreak", std::count(keyBreaks.begin(), keyBreaks.end(), info.number) > 0},
                   {"keys", session.HostKeys(int(i)).size()},
                   {"max", info.max},
                   {"min", info.min},
                   {"name", info.name},
                   {"text", info.text},
                   {"type", info.type}};
        if (!info.entries.empty()) {
            json entries = json::array();
            for (const auto& [value, name] : info.entries) entries.push_back(json{{"name", name}, {"value", value}});
            track["entries"] = std::move(entries);
        }
        tracks.push_back(std::move(track));
        // Collects each group once, in the order of the chosen tracks. The rows below report
        // activity for these groups only.
        if (std::find(groups.begin(), groups.end(), info.group) == groups.end()) groups.push_back(info.group);
    }
    const bool channels = args.value("channels", false);
    const ZevrokCheck& check = session.Check();
    json rows = json::array();
    for (int r = first; r < end; ++r) {
        const ZevrokRow& checkRow = check.rows[size_t(r)];
        json row = ZevrokPlaceJson(check, r);
        row["ticks"] = checkRow.frames;
        if (session.RowBreak(r)) row["break"] = true;
        if (const ZevrokBookmarkInfo* mark = session.BookmarkAt(r)) {
            json bookmark = json::object();
            if (!mark->name.empty()) bookmark["name"] = mark->name;
            if (mark->slot != 0) bookmark["slot"] = mark->slot;
            row["bookmark"] = std::move(bookmark);
        }
        json values = json::object(), names = json::object(), keys = json::object();
        for (size_t i : chosen) {
            const ZevrokTrackInfo& info = pack->tracks[i];
            // The track is addressed by its place in pack->tracks, here and in HostKeys. The
            // block's live values further down use the declared number instead, so the two indexes
            // must not be swapped.
            const int32_t value = session.HostValue(int(i), r, 0);
            values[info.name] = TypedValue(info.type, uint32_t(value));
            // Names are looked up by the signed raw value, not the converted one, and go in a
            // member of their own, so "values" keeps one form per track type.
            if (const std::string* name = ZevrokEntryName(info, value)) names[info.name] = *name;
            json onRow = json::array();
            // A row can hold several keys of one track at different ticks, hence the array. The
            // track's whole key list is walked for each row shown, so the work grows with the
            // window, which RowWindow holds to 256 rows here.
            for (const ZevrokKey& key : session.HostKeys(int(i))) {
                if (key.row != r) continue;
                onRow.push_back(json{{"interp", ZevrokInterpName(key.interp)},
                                     {"tick", session.KeyTick(key)},
                                     {"value", TypedValue(info.type, key.value)}});
            }
            if (!onRow.empty()) keys[info.name] = std::move(onRow);
        }
        row["values"] = std::move(values);
        if (!names.empty()) row["names"] = std::move(names);
        if (!keys.empty()) row["keys"] = std::move(keys);
        // Three states reach the reader: "active", "inactive", and no "groups" member at all for a
        // row whose activity has not been seen. An unseen row must not be read as inactive.
        if (session.Activity().Seen(r)) {
            json active = json::object();
            for (const std::string& group : groups)
                active[group] = session.Activity().At(group, r) == ZevrokActivity::Enabled ? "active" : "inactive";
            row["groups"] = std::move(active);
        }
        if (channels) {
            json cells = json::array();
            // A cell holds sample, period, effect and parameter in that order. Effect 12 with
            // parameter 64 is written "C40", and period 428 becomes "C-2".
            for (const auto& cell : checkRow.cells)
                cells.push_back(json{{"effect", fmt::format("{:X}{:02X}", cell[2], cell[3])},
                                     {"note", ZevrokNoteName(cell[1])},
                                     {"sample", cell[0]}});
            row["channels"] = std::move(cells);
        }
        rows.push_back(std::move(row));
    }
    json answer{{"rows", std::move(rows)}, {"tracks", std::move(tracks)}, {"window", {{"from", first}, {"to", end}}}};
    // Live words are matched to tracks by number, which is only meaningful when the program was
    // built from the same manifest. Without a match both "live" and "playhead" are missing.
    if (session.ManifestMatches()) {
        const ZevrokBlockState& block = session.Block();
        json live = json::object();
        for (size_t i : chosen) {
            const ZevrokTrackInfo& info = pack->tracks[i];
            if (info.number >= 0 && size_t(info.number) < block.values.size())
                live[info.name] = TypedValue(info.type, block.values[size_t(info.number)]);
        }
        answer["live"] = std::move(live);
        answer["playhead"] = ZevrokPlaceJson(check, block.row);
    }
    return answer;
}

// ---- Keys

json ZevrokKeysJson(ZevrokSession& session, const json& args)
{
    // Lists the keys as the document stores them, so it works before the song's rows are known.
    // Played row, frame and label are added when the check is ok; otherwise a note tells why they
    // are missing.
    const std::shared_ptr<ZevrokPack>& pack = session.Pack();
    if (!pack) return Err(kNoDocument);
    const std::string track = args.value("track", std::string());
    if (!track.empty() && pack->FindTrack(track) == nullptr) return Err("no track " + track + " in the manifest");
    const ZevrokCheck& check = session.Check();
    json keys = json::object();
    uint64_t total = 0;
    for (const std::string& name : pack->KeyedTracks()) {
        if (!track.empty() && name != track) continue;
        // May be null for a keyed track the manifest does not declare. Its keys are still listed,
        // with plain numbers and no entry names.
        const ZevrokTrackInfo* info = pack->FindTrack(name);
        json list = json::array();
        for (const ZevrokKeyInfo& key : pack->Keys(name)) {
            json entry{{"song", key.song}, {"pos", key.pos},       {"row", key.row},    {"pass", key.pass},
                       {"tick", key.tick}, {"interp", key.interp}, {"value", key.value}};
            // The stored value is a double, cut toward zero and passed through int64_t: converting
            // a negative double straight to uint32_t is undefined, while this way -1.0 becomes
            // 0xFFFFFFFF.
            if (info != nullptr && ZevrokTypeFromName(info->type) == ZevrokType::Color)
                entry["value"] = ZevrokColorText(uint32_t(int64_t(std::trunc(key.value))));
            if (info != nullptr)
                if (const std::string* entryName = ZevrokEntryName(*info, int32_t(int64_t(std::trunc(key.value)))))
                    entry["name"] = *entryName;
            if (check.ok) {
                // Links a stored place to the played song. A key at tick 3 of a row starting at
                // frame 480 gets frame 483. A key on a place the song does not play stays in the
                // list with "played" false; that member is absent when the rows are unknown, which
                // is a different case.
                const int row = check.FindRow(key.song, key.pos, key.row, key.pass);
                if (row >= 0) {
                    entry["playedRow"] = row;
                    entry["frame"] = uint32_t(check.rows[size_t(row)].frame + uint32_t(key.tick));
                    entry["label"] = PlaceLabel(check, row);
                } else {
                    entry["played"] = false;
                }
            }
            list.push_back(std::move(entry));
        }
        total += list.size();
        keys[name] = std::move(list);
    }
    // A declared track without keys is not among the keyed tracks, so the loop skips it; the empty
    // list lets a caller who asked for it find its member.
    if (!track.empty() && !keys.contains(track)) keys[track] = json::array();
    json answer{{"dirty", pack->dirty}, {"keys", std::move(keys)}, {"total", total}};
    if (!check.ok) answer["note"] = "no played rows or frames until the kit's check: " + RowsUnknown(session);
    return answer;
}

// ---- Timeline

namespace {

// Phases 0 and above 5 both give "-". The bound must follow the table's last index when a name is
// added.
const char* ZevrokPhaseName(uint8_t phase)
{
    static const char* const kNames[] = {"-", "load", "unpack", "prep", "run", "hold"};
    return phase <= 5 ? kNames[phase] : "-";
}

json ZevrokPartRuns(const std::vector<ZevrokSession::PartRun>& runs, const std::vector<std::string>& names)
{
    json list = json::array();
    for (const ZevrokSession::PartRun& run : runs) {
        json entry{{"from", run.from}, {"to", run.to}, {"part", run.part}, {"phase", ZevrokPhaseName(run.phase)}};
        // Part numbers start at 1, so part 1 takes names[0]. Part 0 and numbers beyond the list
        // stay without a name.
        if (run.part != 0 && run.part <= names.size()) entry["name"] = names[run.part - 1u];
        list.push_back(std::move(entry));
    }
    return list;
}

}  // namespace

// Gives the song's overall length, its songs, cuts and part runs in full; only "rowsShown" is
// limited to the requested window.
json ZevrokTimelineJson(ZevrokSession& session, const json& args)
{
    const std::shared_ptr<ZevrokPack>& pack = session.Pack();
    if (!pack) return Err(session.PackError().empty() ? kNoDocument : session.PackError());
    if (!session.Check().ok) return Err(RowsUnknown(session));
    std::string error;
    const auto [first, end] = RowWindow(session, args, 33, 2000, &error);
    if (!error.empty()) return Err(error);
    const ZevrokCheck& check = session.Check();
    // Kept at 1 or more because the times below divide by it; at 50, a song of 3000 frames lasts
    // 60 seconds.
    const int fps = std::max(session.Fps(), 1);
    json answer{{"fps", fps},
                {"rows", check.rows.size()},
                {"frames", check.frames},
                {"seconds", double(check.frames) / fps},
                {"window", {{"from", first}, {"to", end}}}};
    json songs = json::array();
    for (size_t song = 0; song < check.orders.size(); ++song) {
        json entry{{"song", song}, {"order", check.orders[song]}};
        if (song < check.songDigests.size()) entry["digest"] = HashText(check.songDigests[song]);
        // Finds the first and last played row of this song by walking all rows; -1 remains when
        // the song has none, and then no range is written.
        int firstRow = -1, lastRow = -1;
        for (size_t r = 0; r < check.rows.size(); ++r) {
            if (check.rows[r].song != song) continue;
            if (firstRow < 0) firstRow = int(r);
            lastRow = int(r);
        }
        if (firstRow >= 0) {
            entry["firstRow"] = firstRow;
            entry["lastRow"] = lastRow;
            entry["firstFrame"] = check.rows[size_t(firstRow)].frame;
            // The end is exclusive: it is the start of the row after the song's last one, or the
            // total frame count when no row follows.
            entry["endFrame"] =
                size_t(lastRow) + 1 < check.rows.size() ? check.rows[size_t(lastRow) + 1].frame : check.frames;
        }
        // The check can hold more order lists than the document has songs, so a module is named
        // only for those the document knows.
        if (int(song) < pack->SongCount()) entry["module"] = pack->ModulePath(int(song));
        songs.push_back(std::move(entry));
    }
    answer["songs"] = std::move(songs);
    const ZevrokBlockState& block = session.Block();
    // The row bound must hold before check.rows is indexed directly below; the manifest match
    // alone says nothing about the row's range.
    if (block.found && session.ManifestMatches() && block.row < check.rows.size()) {
        json playhead = ZevrokPlaceJson(check, block.row);
        // Frames since the row began, signed so that a frame before the row gives a negative
        // number and is held at 0. With a row of 6 ticks starting at 480, frame 485 gives tick 5,
        // and 487 is held at 5 as well.
        const int64_t offset = int64_t(block.frame) - int64_t(check.rows[block.row].frame);
        playhead["frac"] = block.frac;
        playhead["tick"] = std::min<int64_t>(std::max<int64_t>(0, offset), session.RowTicks(block.row) - 1);
        playhead["songFrame"] = block.frame;
        playhead["clock"] = block.clock == 0 ? "music" : "frames";
        answer["playhead"] = std::move(playhead);
    } else {
        answer["playhead"] = nullptr;
    }
    const int director = session.DirectorIndex();
    json rowsShown = json::array();
    for (int r = first; r < end; ++r) {
        const ZevrokRow& checkRow = check.rows[size_t(r)];
        json row = ZevrokPlaceJson(check, r);
        row["pattern"] = checkRow.pattern;
        row["ticks"] = checkRow.frames;
        row["seconds"] = double(checkRow.frame) / fps;
        if (session.RowBreak(r)) row["break"] = true;
        if (const ZevrokBookmarkInfo* mark = session.BookmarkAt(r)) {
            json bookmark = json::object();
            if (mark->slot != 0) bookmark["slot"] = mark->slot;
            if (!mark->name.empty()) bookmark["name"] = mark->name;
            row["bookmark"] = std::move(bookmark);
        }
        // A negative index means there is no director track, and the rows then carry no "cut"
        // member.
        if (director >= 0) {
            const ZevrokTrackInfo& info = pack->tracks[size_t(director)];
            for (const ZevrokKey& key : session.HostKeys(director)) {
                if (key.row != r) continue;
                const int32_t value = int32_t(key.value);
                const auto entry = std::find_if(info.entries.begin(), info.entries.end(),
                                                [&](const auto& e) { return e.first == value; });
                // Shows the entry's name, or the raw number when the value has no entry or an
                // unnamed one. With several director keys on one row the last in the list replaces
                // the earlier ones.
                row["cut"] = entry != info.entries.end() && !entry->second.empty() ? json(entry->second) : json(value);
            }
        }
        rowsShown.push_back(std::move(row));
    }
    answer["rowsShown"] = std::move(rowsShown);
    answer["cuts"] = CutProofsJson(session);
    answer["partsShown"] = ZevrokPartRuns(session.ShownRuns(), session.PartNames());
    answer["partsLoaded"] = ZevrokPartRuns(session.LoadedRuns(), session.PartNames());
    return answer;
}

}  // namespace vsl::core
