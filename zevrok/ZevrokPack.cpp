/*
 * Loads a .zevrok JSON document, answers queries about its tracks, keys, songs, bookmarks and
 * music settings, and edits it with undo. Queries read the JSON value doc directly, except that
 * groups, tracks and director are copies that Index rebuilds. An edit checks its arguments, copies
 * doc, changes it in place and hands the copy to Changed, which files the undo step and sets dirty
 * and revision; SetSongs files no step. Undo, Redo and Rollback swap in whole documents and finish
 * through Restored.
 */
#include "zevrok/ZevrokPack.h"

#include "app/services/JsonText.h"
#include "app/services/LowerText.h"
#include "app/services/WholeNumber.h"
#include "core/settings/AtomicFile.h"
#include "zevrok/ZevrokDump.h"
#include "zevrok/ZevrokText.h"

#include <fmt/format.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <system_error>
#include <tuple>

namespace vsl::core {

namespace fs = std::filesystem;
using Json = ZevrokJson;

namespace {

// ---- Reading conventions ----------------------------------------------------------------------

const Json* Find(const Json& object, const char* key)
{
    // Null means either not an object or no such member, so a caller has one case to handle. The
    // pointer aims into the document and must not be used after an edit moves or erases that
    // member.
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// A missing member, one of another type and an empty string all come back as the empty string.
std::string StringMember(const Json& object, const char* key)
{
    const Json* value = Find(object, key);
    return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

double NumberMember(const Json& object, const char* key, double fallback = 0)
{
    const Json* value = Find(object, key);
    return value != nullptr && value->is_number() ? value->get<double>() : fallback;
}

// Truncated toward zero; numbers beyond the int range saturate.
int TruncatedInt(double number)
{
    // NaN goes first because it fails both comparisons below, and the limits go before the cast
    // because casting a double outside the int range is undefined. So 2.9 gives 2, -2.9 gives -2
    // and 3e9 gives 2147483647.
    if (std::isnan(number)) return 0;
    if (number >= 2147483647.0) return INT_MAX;
    if (number <= -2147483648.0) return INT_MIN;
    return static_cast<int>(number);
}

// Saturates where IntegerMember falls back: 3000000000 is 2147483647 here and the fallback there.
int NumberAsInt(const Json& object, const char* key, int fallback = 0)
{
    const Json* value = Find(object, key);
    if (value == nullptr || !value->is_number()) return fallback;
    // nlohmann calls an unsigned number an integer as well, and one above the int64_t range would
    // wrap if read as int64_t, so each kind is limited in its own type.
    if (value->is_number_integer() && !value->is_number_unsigned()) {
        const int64_t n = value->get<int64_t>();
        return static_cast<int>(std::clamp<int64_t>(n, INT_MIN, INT_MAX));
    }
    if (value->is_number_unsigned()) return static_cast<int>(std::min<uint64_t>(value->get<uint64_t>(), INT_MAX));
    return TruncatedInt(value->get<double>());
}

// A JSON integer that fits an int, else the default.
int IntegerMember(const Json& object, const char* key, int fallback)
{
    const Json* value = Find(object, key);
    if (value == nullptr) return fallback;
    // The unsigned test comes first, since is_number_integer is true for unsigned numbers too.
    if (value->is_number_unsigned()) {
        const uint64_t n = value->get<uint64_t>();
        return n <= uint64_t(INT_MAX) ? static_cast<int>(n) : fallback;
    }
    if (value->is_number_integer()) {
        const int64_t n = value->get<int64_t>();
        return n >= INT_MIN && n <= INT_MAX ? static_cast<int>(n) : fallback;
    }
    return fallback;
}

using KeyPlace = std::tuple<int, int, int, int, int>;

// Tuples compare field by field, song first and tick last, so position 1 row 0 sorts after
// position 0 row 63. An element that is no object gets the lowest place, which makes SetKey step
// over it.
KeyPlace ElementPlace(const Json& element)
{
    if (!element.is_object()) return {INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN};
    return {IntegerMember(element, "song", 0), IntegerMember(element, "pos", 0), IntegerMember(element, "row", 0),
            IntegerMember(element, "pass", 0), IntegerMember(element, "tick", 0)};
}

const Json* SongAt(const Json& document, int i)
{
    const Json* songs = Find(document, "songs");
    if (songs == nullptr || !songs->is_array() || i < 0 || static_cast<size_t>(i) >= songs->size()) return nullptr;
    const Json& song = (*songs)[static_cast<size_t>(i)];
    return song.is_object() ? &song : nullptr;
}

// ---- Strict parsing ---------------------------------------------------------------------------

// Walks the text once before a value is built of it: finds the first member name that an object
// repeats (a repeated name would lose one of the two values on the next save), and stops at the
// first array or object larger than a document may hold, or at more values in all.
class ShapeChecker : public nlohmann::json_sax<Json> {
public:
    std::string refusal;  // a sentence to follow the file's name, or empty
    bool syntaxError = false;

    // Returning false from a handler stops the parse, so the first breach of a limit ends the
    // walk.
    bool null() override { return Value(); }
    bool boolean(bool) override { return Value(); }
    bool number_integer(number_integer_t) override { return Value(); }
    bool number_unsigned(number_unsigned_t) override { return Value(); }
    bool number_float(number_float_t, const string_t&) override { return Value(); }
    bool string(string_t&) override { return Value(); }
    bool binary(binary_t&) override { return Value(); }
    bool start_object(std::size_t) override
    {
        if (!Value()) return false;
        names.emplace_back();
        items.push_back(0);
        return true;
    }
    bool key(string_t& name) override
    {
        // The parser reports a name only inside an object, after start_object has pushed its set,
        // so back() is there to use.
        if (!names.back().insert(name).second) {
            refusal = ": the member \"" + name + "\" appears twice in one object";
            return false;
        }
        if (names.back().size() > ZevrokPack::kMaxMembers) {
            refusal = fmt::format(" has an object of more than {} members; a document holds at most {} in one",
                                  ZevrokPack::kMaxMembers, ZevrokPack::kMaxMembers);
            return false;
        }
        return true;
    }
    bool end_object() override
    {
        names.pop_back();
        items.pop_back();
        return true;
    }
    bool start_array(std::size_t) override
    {
        // The array itself counts as an item of whatever holds it, so Value runs before the new
        // counter is pushed. The unused name set keeps both stacks at the same depth, which lets
        // end_array reuse end_object.
        if (!Value()) return false;
        names.emplace_back();
        items.push_back(0);
        return true;
    }
    bool end_array() override { return end_object(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override
    {
        // Kept apart from refusal so that Load can answer a syntax error with its own sentence.
        syntaxError = true;
        return false;
    }

private:
    // Counts one value, as an item of the array or object it is in.
    bool Value()
    {
        // For [[1,2],3] the total reaches 5, two arrays and three numbers, while the outer and the
        // inner counter each end at 2. The outermost value has no counter to add to, because items
        // is still empty then.
        if (++values > ZevrokPack::kMaxValues) {
            refusal = fmt::format(" holds more than {} values; a document holds at most {}", ZevrokPack::kMaxValues,
                                  ZevrokPack::kMaxValues);
            return false;
        }
        if (!items.empty() && ++items.back() > ZevrokPack::kMaxItems) {
            refusal = fmt::format(" has an array of more than {} items; a document holds at most {} in one",
                                  ZevrokPack::kMaxItems, ZevrokPack::kMaxItems);
            return false;
        }
        return true;
    }

    // One entry per open array or object, innermost last; names and items grow and shrink
    // together.
    std::vector<std::set<std::string>> names;
    std::vector<size_t> items;
    uint64_t values = 0;
};

// Why the parsed document holds more tracks or keys than a document may; empty when it does not.
std::string CountRefusal(const Json& document)
{
    // Members of an unexpected type are passed over, as Index and KeysIn ignore them as well.
    const Json* manifest = Find(document, "manifest");
    const Json* declared = manifest != nullptr ? Find(*manifest, "tracks") : nullptr;
    if (declared != nullptr && declared->is_array() && declared->size() > ZevrokPack::kMaxTracks)
        return fmt::format(" declares {} tracks; a document holds at most {}", declared->size(),
                           ZevrokPack::kMaxTracks);
    const Json* keys = Find(document, "keys");
    if (keys == nullptr || !keys->is_object()) return {};
    if (keys->size() > ZevrokPack::kMaxTracks)
        return fmt::format(" holds keys of {} tracks; a document holds at most {}", keys->size(),
                           ZevrokPack::kMaxTracks);
    // Counts elements of any type over all tracks, as KeyCount does.
    uint64_t count = 0;
    for (const Json& list : *keys)
        if (list.is_array()) count += list.size();
    if (count > ZevrokPack::kMaxKeys)
        return fmt::format(" holds {} keys; a document holds at most {}", count, ZevrokPack::kMaxKeys);
    return {};
}

// The first place field of a key or a bookmark that is a number but no whole one of 32 signed bits,
// as the sentence after the path (a key at row 2.5 or at row 2^32 + 2 is at no row), else empty. The
// tracker writes some places with a point ("row": 16.0): a whole number so written stands.
std::string PlaceRefusal(const Json& document)
{
    // A missing field or one that is no number passes, because the readers then use their default.
    const auto field = [](const Json& element, const char* name) -> std::string {
        const Json* value = Find(element, name);
        if (value == nullptr || !value->is_number() || WholeNumber::Signed(*value, INT32_MIN, INT32_MAX)) return {};
        // 16.0 equals its truncation and passes, 2.5 truncates to 2 and is refused, and
        // 4294967298.0 is whole but above INT32_MAX, so it is refused too.
        if (value->is_number_float()) {
            const double number = value->get<double>();
            if (std::trunc(number) == number && number >= double(INT32_MIN) && number <= double(INT32_MAX)) return {};
        }
        return WholeNumber::Refusal(name, int64_t(INT32_MIN), int64_t(INT32_MAX), *value);
    };
    if (const Json* keys = Find(document, "keys"); keys != nullptr && keys->is_object()) {
        for (auto track = keys->begin(); track != keys->end(); ++track) {
            if (!track->is_array()) continue;
            // The index counts elements of any type, so the number in the message is the place in
            // the file's own array, from 0.
            for (size_t i = 0; i < track->size(); ++i) {
                if (!(*track)[i].is_object()) continue;
                for (const char* name : {"song", "pos", "row", "pass", "tick"})
                    if (std::string refusal = field((*track)[i], name); !refusal.empty())
                        return fmt::format(": key {} of track \"{}\": {}", i, track.key(), refusal);
            }
        }
    }
    if (const Json* marks = Find(document, "bookmarks"); marks != nullptr && marks->is_array()) {
        for (size_t i = 0; i < marks->size(); ++i) {
            if (!(*marks)[i].is_object()) continue;
            for (const char* name : {"song", "pos", "row", "pass", "slot"})
                if (std::string refusal = field((*marks)[i], name); !refusal.empty())
                    return fmt::format(": bookmark {}: {}", i, refusal);
        }
    }
    return {};
}

// ---- Paths ------------------------------------------------------------------------------------

bool Inside(const fs::path& folder, const fs::path& target)
{
    // Compares whole path components, so /a/bc is not inside /a/b, as a plain prefix test on the
    // text would have it. The folder itself counts as inside.
    auto f = folder.begin();
    auto t = target.begin();
    for (; f != folder.end(); ++f, ++t) {
        if (f->empty()) continue;
        if (t == target.end() || *f != *t) return false;
    }
    return true;
}

// The name joined to the document's folder, or empty with a sentence when it leaves that folder.
std::string Resolve(const std::string& documentPath, const std::string& name, std::string* error)
{
    // An empty name is no error: the result is empty and error stays as the caller left it.
    // ModulePath and KitPath arrive here this way when the document names no file.
    if (name.empty()) return std::string();
    fs::path folder = fs::path(documentPath).parent_path();
    if (folder.empty()) folder = ".";
    // Normalising works out any .. in the text before the comparison: for /p/a.zevrok the name
    // ../x.mod becomes /x.mod, whose second component is not p, so it is refused.
    const fs::path joined = (folder / fs::path(name)).lexically_normal();
    const fs::path base = folder.lexically_normal();
    bool inside = fs::path(name).is_relative() && Inside(base, joined);
    if (inside) {
        // A link inside the folder may still point out of it.
        std::error_code ec;
        // weakly_canonical follows links in the part of the path that exists and accepts a missing
        // tail, so a file that is not there yet can still be resolved. Both sides are made
        // canonical because the folder itself may be reached through a link.
        const fs::path realBase = fs::weakly_canonical(base, ec);
        const fs::path realTarget = ec ? fs::path() : fs::weakly_canonical(joined, ec);
        if (!ec) inside = Inside(realBase, realTarget);
    }
    if (!inside) {
        if (error != nullptr) *error = "The .zevrok names " + name + ", which lies outside its folder.";
        return std::string();
    }
    return joined.string();
}

// SetKey refuses other names, while KeysIn hands out whatever name the document holds.
const std::set<std::string> kInterps = {"step", "linear", "smooth", "ramp"};

}  // namespace

// ---- Loading and the index --------------------------------------------------------------------

bool ZevrokPack::Load(const std::string& file, std::string* error)
{
    std::error_code ec;
    // Tried first so that an oversized file gets a message with its size; a size that cannot be
    // read is left to the read below.
    if (const uintmax_t size = fs::file_size(file, ec); !ec && size > kMaxFileBytes) {
        if (error != nullptr)
            *error = fmt::format("{} is {} bytes; a document holds at most {} MiB", file, size, kMaxFileBytes >> 20);
        return false;
    }
    std::vector<uint8_t> bytes;
    std::string readError;
    if (!ReadRegularFile(file, kMaxFileBytes, bytes, nullptr, readError)) {
        if (error != nullptr) *error = "cannot open " + file;
        return false;
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // The checks work on the text and on a separate parsed value. Up to the assignment of path, a
    // refusal leaves the open document, its undo steps and its revision as they were.
    if (const std::string refusal = JsonTextRefusal(text); !refusal.empty()) {
        if (error != nullptr) *error = file + ": " + refusal;
        return false;
    }
    // The outcome is read from shape's fields, not from the result of sax_parse. A walk stopped by
    // a refusal has not seen the rest of the text, so the refusal is reported before any word on
    // syntax.
    ShapeChecker shape;
    Json::sax_parse(text, &shape);
    if (!shape.refusal.empty()) {
        if (error != nullptr) *error = file + shape.refusal;
        return false;
    }
    std::optional<Json> read = shape.syntaxError ? std::nullopt : ParseJsonText<Json>(text, readError);
    if (!read || !read->is_object()) {
        if (error != nullptr) *error = file + " is not JSON";
        return false;
    }
    Json parsed = std::move(*read);
    if (const std::string refusal = CountRefusal(parsed); !refusal.empty()) {
        if (error != nullptr) *error = file + refusal;
        return false;
    }
    // A missing version reads as 0 and is refused like a wrong one.
    if (IntegerMember(parsed, "zevrok", 0) != 1) {
        if (error != nullptr) *error = file + " is not an .zevrok file this reads (\"zevrok\": 1)";
        return false;
    }
    if (const std::string refusal = PlaceRefusal(parsed); !refusal.empty()) {
        if (error != nullptr) *error = file + refusal;
        return false;
    }
    // The new document replaces the old from here on, and the undo steps go because they are whole
    // copies of earlier documents. The revision goes up rather than restarting, so a value noted
    // before the load does not match, and it equals savedRevision until an edit.
    path = file;
    doc = std::move(parsed);
    saved = doc;
    undo.clear();
    redo.clear();
    lastLabel.clear();
    dirty = false;
    revision = savedRevision = revision + 1;
    try {
        Index();
    } catch (const nlohmann::json::exception& e) {
        // The old document is already gone, so a failure here leaves an empty one without a path,
        // which Save refuses. Index runs again to empty the copies it had partly filled.
        doc = saved = Json::object();
        path.clear();
        Index();
        if (error != nullptr) *error = file + ": " + e.what();
        return false;
    }
    return true;
}

void ZevrokPack::Index()
{
    // Cleared before the manifest is looked up, so a document without one has no groups, tracks or
    // director. Pointers that FindTrack gave out end here.
    groups.clear();
    tracks.clear();
    director.clear();
    const Json* manifest = Find(doc, "manifest");
    if (manifest == nullptr || !manifest->is_object()) return;
    director = StringMember(*manifest, "director");
    if (const Json* list = Find(*manifest, "groups"); list != nullptr && list->is_array()) {
        for (const Json& g : *list)
            if (g.is_object()) groups.push_back({StringMember(g, "name"), StringMember(g, "text")});
    }
    if (const Json* list = Find(*manifest, "tracks"); list != nullptr && list->is_array()) {
        int number = 0;
        for (const Json& t : *list) {
            if (!t.is_object()) continue;
            ZevrokTrackInfo track;
            // Counts objects only: in a list of an object, a number and an object, the two objects
            // get 0 and 1.
            track.number = number++;
            track.name = StringMember(t, "name");
            track.group = StringMember(t, "group");
            track.type = StringMember(t, "type");
            track.text = StringMember(t, "text");
            track.min = NumberMember(t, "min");
            track.max = NumberMember(t, "max");
            track.defaultValue = NumberMember(t, "default");
            // When this list is not empty, SetKey holds the values of an event track to it.
            if (const Json* entries = Find(t, "entries"); entries != nullptr && entries->is_array()) {
                for (const Json& e : *entries)
                    if (e.is_object())
                        track.entries.emplace_back(TruncatedInt(NumberMember(e, "value")), StringMember(e, "name"));
            }
            tracks.push_back(std::move(track));
        }
    }
}

// Comparing with saved makes an undo back to the saved state count as clean. Clearing lastLabel
// gives the next labelled edit a step of its own, and Index runs because the manifest was swapped
// with the rest.
void ZevrokPack::Restored()
{
    lastLabel.clear();
    dirty = doc != saved;
    ++revision;
    Index();
}

// Gives the first track of that name. The pointer aims into tracks, so it lasts until Index runs
// again, as it does in Load and Undo.
const ZevrokTrackInfo* ZevrokPack::FindTrack(const std::string& name) const
{
    for (const ZevrokTrackInfo& track : tracks)
        if (track.name == name) return &track;
    return nullptr;
}

std::vector<ZevrokKeyInfo> ZevrokPack::KeysIn(const Json& document, const std::string& track)
{
    // Keys come in the order of the document. Elements that are no objects are left out, so an
    // index here can differ from the one in the JSON array.
    std::vector<ZevrokKeyInfo> keys;
    const Json* all = Find(document, "keys");
    if (all == nullptr || !all->is_object()) return keys;
    const auto list = all->find(track);
    if (list == all->end() || !list->is_array()) return keys;
    for (const Json& element : *list) {
        if (!element.is_object()) continue;
        ZevrokKeyInfo key;
        key.song = NumberAsInt(element, "song");
        key.pos = NumberAsInt(element, "pos");
        key.row = NumberAsInt(element, "row");
        key.pass = NumberAsInt(element, "pass");
        key.tick = NumberAsInt(element, "tick");
        // A colour is stored as text and handed out as its 32-bit number. Text that does not parse
        // ends as 0, since NumberMember then finds no number.
        uint32_t colour = 0;
        if (const Json* v = Find(element, "value");
            v != nullptr && v->is_string() && ZevrokParseColor(v->get<std::string>(), &colour))
            key.value = colour;
        else
            key.value = NumberMember(element, "value");
        key.interp = StringMember(element, "interp");
        if (key.interp.empty()) key.interp = "step";
        keys.push_back(std::move(key));
    }
    return keys;
}

const ZevrokKeyInfo* ZevrokPack::FindKey(const std::string& track, int song, int pos, int row, int pass, int tick) const
{
    // The result points into foundKeys, which this method overwrites on each call although it is
    // const, so a caller must copy a key before asking for the next.
    foundKeys = Keys(track);
    for (const ZevrokKeyInfo& key : foundKeys)
        if (key.song == song && key.pos == pos && key.row == row && key.pass == pass && key.tick == tick) return &key;
    return nullptr;
}

int ZevrokPack::SongCount() const
{
    const Json* songs = Find(doc, "songs");
    return songs != nullptr && songs->is_array() ? static_cast<int>(songs->size()) : 0;
}

uint64_t ZevrokPack::KeyCount() const
{
    const Json* all = Find(doc, "keys");
    if (all == nullptr || !all->is_object()) return 0;
    uint64_t count = 0;
    for (const Json& list : *all)
        if (list.is_array()) count += list.size();
    return count;
}

std::vector<std::string> ZevrokPack::KeyedTracks() const
{
    // Names each member of keys, even one with an empty list, as DeleteKey leaves behind after a
    // track's last key.
    std::vector<std::string> names;
    const Json* all = Find(doc, "keys");
    if (all == nullptr || !all->is_object()) return names;
    for (auto it = all->begin(); it != all->end(); ++it) names.push_back(it.key());
    return names;
}

// ---- Key editing and undo ---------------------------------------------------------------------

void ZevrokPack::Changed(const Json& before, const std::string& label, bool alwaysDirty)
{
    // Called after doc holds the edit, because the comparison with saved needs the new state. Key
    // edits pass alwaysDirty and count as unsaved even if they bring back the saved document;
    // bookmark and music edits are compared.
    Remember(before, label);
    dirty = alwaysDirty ? true : doc != saved;
    ++revision;
}

bool ZevrokPack::SetKey(const std::string& track, int song, int pos, int row, int pass, double value,
                        const std::string& interp, std::string* error, const std::string& label, int tick)
{
    auto fail = [error](const std::string& text) {
        if (error != nullptr) *error = text;
        return false;
    };
    const ZevrokTrackInfo* info = FindTrack(track);
    if (info == nullptr) return fail(track + " is not a track of this production");
    const int songs = SongCount();
    // Song 0 is accepted even when the document lists no songs; a higher one must exist. Rows run
    // from 0 to 63, ticks from 0 to 255 and positions from -128; pos and pass have no upper limit
    // here.
    if (song < 0 || (song != 0 && song >= songs) || tick < 0 || tick > 255 || pass < 0 || pos < -128 || row < 0 ||
        row > 63)
        return fail("not a place in the song");
    std::string curve = interp.empty() ? "step" : interp;
    if (kInterps.count(curve) == 0) return fail("\"" + curve + "\" is not step, linear, smooth or ramp");
    const std::string& type = info->type;
    // For these types a known curve such as linear is accepted but stored as step; an unknown name
    // has already been refused.
    if (type == "index" || type == "ptr" || type == "event") curve = "step";
    if (type == "color") {
        // Written as the negation of a range test so that NaN, which fails both comparisons, is
        // refused too.
        if (!(value >= 0 && value <= 4294967295.0)) return fail(track + " takes a colour, \"#RRGGBBAA\"");
    } else if (!(value >= info->min && value <= info->max)) {
        return fail(track + " takes " + Json(info->min).dump() + ".." + Json(info->max).dump());
    }
    if (type != "fix" && std::floor(value) != value) return fail(track + " takes whole numbers");
    if (type == "event") {
        if (value == 0) return fail("0 is no event");
        // An event track without entries takes any whole number in its range except 0.
        if (!info->entries.empty() &&
            std::none_of(info->entries.begin(), info->entries.end(),
                         [value](const std::pair<int, std::string>& e) { return e.first == value; }))
            return fail(track + " has no entry " + Json(value).dump());
    }

    Json key = Json::object();
    // Places that equal the readers' default are left out: song when the document has at most one,
    // which the check above holds to 0, and tick when it is 0.
    if (songs > 1) key["song"] = song;
    key["pos"] = pos;
    key["row"] = row;
    key["pass"] = pass;
    // The clamp keeps the cast to int64_t defined: that type ends near 9.22e18, and a track's max
    // may lie beyond it.
    if (type == "fix")
        key["value"] = value;
    else if (type == "color")
        key["value"] = ZevrokColorText(static_cast<uint32_t>(value));
    else
        key["value"] = static_cast<int64_t>(std::clamp(value, -9.0e18, 9.0e18));
    key["interp"] = curve;
    if (tick != 0) key["tick"] = tick;

    // Copied before missing containers are created, so the undo step holds the document exactly as
    // it was. The refusals all lie above, so a refused key changes nothing.
    Json before = doc;
    if (!doc.is_object()) doc = Json::object();
    if (!doc.contains("keys") || !doc["keys"].is_object()) doc["keys"] = Json::object();
    Json& list = doc["keys"][track];
    if (!list.is_array()) list = Json::array();
    const KeyPlace place{song, pos, row, pass, tick};
    // Finds the first element that does not sort before the new place, which keeps a sorted list
    // sorted. With keys at rows 0, 8 and 16 of one position, row 8 replaces index 1, while row 12
    // stops at index 2 and goes in before 16.
    size_t at = 0;
    while (at < list.size() && ElementPlace(list[at]) < place) ++at;
    if (at < list.size() && list[at].is_object() && ElementPlace(list[at]) == place)
        list[at] = std::move(key);
    else
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), std::move(key));
    // Setting a key to what it already is files no undo step and leaves dirty and revision alone.
    if (doc != before) Changed(before, label, true);
    return true;
}

bool ZevrokPack::DeleteKey(const std::string& track, int song, int pos, int row, int pass, int tick,
                           const std::string& label)
{
    const Json* all = Find(doc, "keys");
    if (all == nullptr || !all->is_object()) return false;
    const auto found = all->find(track);
    if (found == all->end() || !found->is_array()) return false;
    for (size_t i = 0; i < found->size(); ++i) {
        const Json& e = (*found)[i];
        if (!e.is_object()) continue;
        // A key that lacks pos or row reads as -1000 or -1, outside what SetKey accepts, so it is
        // not taken for one at 0.
        if (IntegerMember(e, "song", 0) == song && IntegerMember(e, "pos", -1000) == pos &&
            IntegerMember(e, "row", -1) == row && IntegerMember(e, "pass", 0) == pass &&
            IntegerMember(e, "tick", 0) == tick) {
            // The search ends with the erase, which invalidates the reference e and shifts later
            // elements. Of two keys at one place only the first goes.
            Json before = doc;
            Json& list = doc["keys"][track];
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            Changed(before, label, true);
            return true;
        }
    }
    return false;
}

uint64_t ZevrokPack::ClearTrack(const std::string& track)
{
    const Json* all = Find(doc, "keys");
    if (all == nullptr || !all->is_object()) return 0;
    const auto found = all->find(track);
    if (found == all->end() || !found->is_array() || found->empty()) return 0;
    // Read before the erase, after which found no longer refers to a list. The whole member goes
    // here, where DeleteKey leaves an empty list.
    const uint64_t count = found->size();
    Json before = doc;
    doc["keys"].erase(track);
    Changed(before, "", true);
    return count;
}

void ZevrokPack::Remember(Json before, const std::string& label)
{
    // A new edit drops the redo steps even when it joins the previous undo step.
    redo.clear();
    if (!label.empty()) {
        // Edits in a row with the same label share one step. Three calls labelled "drag" push a
        // copy at the first and return here at the next two, so one Undo goes back to before the
        // drag. An empty label ends the run.
        if (label == lastLabel && !undo.empty()) return;
        lastLabel = label;
    } else {
        lastLabel.clear();
    }
    undo.push_back(std::move(before));
    // Counts the steps filed, whereas undo.size() stops growing at kUndoLimit; Rollback compares
    // this count to know how many steps to take back.
    ++edits;
    if (undo.size() > kUndoLimit) undo.pop_front();
}

bool ZevrokPack::Undo()
{
    if (undo.empty()) return false;
    // The document is moved, not copied, and holds nothing of use until the next line refills it.
    redo.push_back(std::move(doc));
    doc = std::move(undo.back());
    undo.pop_back();
    Restored();
    return true;
}

bool ZevrokPack::Redo()
{
    if (redo.empty()) return false;
    // Pushed directly, because Remember would clear the redo steps being walked.
    undo.push_back(std::move(doc));
    doc = std::move(redo.back());
    redo.pop_back();
    Restored();
    return true;
}

ZevrokPack::Checkpoint ZevrokPack::MakeCheckpoint()
{
    // Ends a run of edits with one label, so the first edit after the checkpoint files its own
    // step instead of joining one that Rollback must keep.
    lastLabel.clear();
    Checkpoint checkpoint{doc, edits, undo.size(), std::nullopt};
    // At the limit the next step pushes the oldest one out; this copy lets Rollback put it back.
    if (undo.size() >= kUndoLimit && !undo.empty()) checkpoint.oldest = undo.front();
    return checkpoint;
}

void ZevrokPack::Rollback(const Checkpoint& checkpoint)
{
    while (edits > checkpoint.edits && !undo.empty()) {
        undo.pop_back();
        --edits;
    }
    edits = std::min(edits, checkpoint.edits);
    // With a full history of N steps, one more edit drops the oldest and leaves N. Popping that
    // edit leaves N - 1, below undoDepth, so the kept copy returns to the front.
    if (checkpoint.oldest && undo.size() < checkpoint.undoDepth) undo.push_front(*checkpoint.oldest);
    lastLabel.clear();
    // An unchanged document needs no new revision and no new index.
    if (doc == checkpoint.doc) return;
    doc = checkpoint.doc;
    Restored();
}

// ---- Writing ----------------------------------------------------------------------------------

std::string ZevrokPack::Dump() const
{
    return ZevrokDump(doc);
}

bool ZevrokPack::WriteTo(const std::string& file, std::string* error) const
{
    // Leaves saved and dirty as they are, so a document written to another path still counts as
    // unsaved; Save updates them itself.
    const std::string text = Dump();
    std::string reason;
    const SafeWriteStatus status =
        WriteFileSafely(file, FillWith(text.data(), text.size()), SafeWriteOptions(), reason);
    if (status == SafeWriteStatus::Written) return true;
    if (error != nullptr) *error = "cannot write " + file + ": " + reason;
    return false;
}

bool ZevrokPack::Save(std::string* error)
{
    if (path.empty()) {
        if (error != nullptr) *error = "nothing loaded";
        return false;
    }
    if (!WriteTo(path, error)) return false;
    // Reached only after a successful write, so a failed one leaves the document dirty. The undo
    // steps stay, and stepping back past a save makes the document dirty again.
    saved = doc;
    dirty = false;
    savedRevision = revision;
    return true;
}

// ---- Songs and bookmarks ----------------------------------------------------------------------

std::vector<int> ZevrokPack::SongOrder(int song) const
{
    // Empty for a song that does not exist. Entries not stored as integers are skipped and later
    // ones move up: [0, "x", 3] gives 0, 3.
    std::vector<int> order;
    const Json* s = SongAt(doc, song);
    const Json* list = s != nullptr ? Find(*s, "order") : nullptr;
    if (list == nullptr || !list->is_array()) return order;
    for (const Json& e : *list) {
        if (e.is_number_unsigned())
            order.push_back(static_cast<int>(std::min<uint64_t>(e.get<uint64_t>(), INT_MAX)));
        else if (e.is_number_integer())
            order.push_back(static_cast<int>(std::clamp<int64_t>(e.get<int64_t>(), INT_MIN, INT_MAX)));
    }
    return order;
}

void ZevrokPack::SetSongs(const std::vector<std::vector<int>>& orders, const std::vector<uint32_t>& digests)
{
    const Json* songs = Find(doc, "songs");
    if (songs == nullptr || !songs->is_array()) return;
    Json copy = *songs;
    // Stops at the shortest of the three lists; songs beyond it keep their order and digest.
    const size_t n = std::min({copy.size(), orders.size(), digests.size()});
    for (size_t e = 0; e < n; ++e) {
        if (!copy[e].is_object()) continue;
        copy[e]["order"] = orders[e];
        // Padded to eight digits: 0x1a2b is written as 0x00001a2b.
        copy[e]["digest"] = fmt::format("0x{:08x}", digests[e]);
    }
    // The changes went into a copy so that equal values leave doc, dirty and revision alone.
    if (copy == *songs) return;
    doc["songs"] = std::move(copy);
    dirty = true;
    ++revision;
}

std::vector<ZevrokBookmarkInfo> ZevrokPack::Bookmarks() const
{
    std::vector<ZevrokBookmarkInfo> marks;
    const Json* list = Find(doc, "bookmarks");
    if (list == nullptr || !list->is_array()) return marks;
    for (const Json& e : *list) {
        if (!e.is_object()) continue;
        marks.push_back({NumberAsInt(e, "song"), NumberAsInt(e, "pos"), NumberAsInt(e, "row"), NumberAsInt(e, "pass"),
                         NumberAsInt(e, "slot"), StringMember(e, "name")});
    }
    return marks;
}

namespace {

using MarkPlace = std::tuple<int, int, int, int>;

// The defaults stand in for a missing pos and row: 0 when SetBookmark sorts, and values outside
// the accepted range when DeleteBookmark searches, so that a mark without them is not taken for
// one at 0.
MarkPlace BookmarkPlace(const Json& e, int posDefault = 0, int rowDefault = 0)
{
    return {NumberAsInt(e, "song", 0), NumberAsInt(e, "pos", posDefault), NumberAsInt(e, "row", rowDefault),
            NumberAsInt(e, "pass", 0)};
}

}  // namespace

bool ZevrokPack::SetBookmark(const ZevrokBookmarkInfo& info, std::string* error)
{
    const int songs = SongCount();
    // The same limits on a place as in SetKey, without the tick.
    if (info.song < 0 || (info.song != 0 && info.song >= songs) || info.pos < -128 || info.row < 0 || info.row > 63 ||
        info.pass < 0) {
        if (error != nullptr) *error = "not a place in the song";
        return false;
    }
    if (info.slot < 0 || info.slot > 9) {
        if (error != nullptr) *error = "a bookmark's slot is 1 to 9, or 0 for none";
        return false;
    }
    Json mark = Json::object();
    if (songs > 1) mark["song"] = info.song;
    mark["pos"] = info.pos;
    mark["row"] = info.row;
    mark["pass"] = info.pass;
    if (info.slot != 0) mark["slot"] = info.slot;
    if (!info.name.empty()) mark["name"] = info.name;

    Json before = doc;
    if (!doc.is_object()) doc = Json::object();
    Json& list = doc["bookmarks"];
    if (!list.is_array()) list = Json::array();
    const MarkPlace place{info.song, info.pos, info.row, info.pass};
    // A slot belongs to one bookmark: giving slot 3 to row 8 strips it from a mark at row 0, which
    // itself stays. A mark at the same place is passed over because it is replaced below.
    if (info.slot != 0) {
        for (Json& e : list)
            if (e.is_object() && BookmarkPlace(e) != place && NumberAsInt(e, "slot") == info.slot) e.erase("slot");
    }
    // Elements that are no objects are stepped over, so the loop stops at an object or at the end
    // of the list.
    size_t at = 0;
    while (at < list.size() && (!list[at].is_object() || BookmarkPlace(list[at]) < place)) ++at;
    if (at < list.size() && BookmarkPlace(list[at]) == place)
        list[at] = std::move(mark);
    else
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), std::move(mark));
    if (doc != before) Changed(before, "", false);
    return true;
}

bool ZevrokPack::DeleteBookmark(int song, int pos, int row, int pass)
{
    const Json* list = Find(doc, "bookmarks");
    if (list == nullptr || !list->is_array()) return false;
    const MarkPlace place{song, pos, row, pass};
    for (size_t i = 0; i < list->size(); ++i) {
        const Json& e = (*list)[i];
        if (!e.is_object() || BookmarkPlace(e, -1000, -1) != place) continue;
        Json before = doc;
        Json& marks = doc["bookmarks"];
        marks.erase(marks.begin() + static_cast<std::ptrdiff_t>(i));
        // Leaves no empty list behind. Adding a bookmark to a saved document that had none and
        // deleting it again gives back the saved document, which Changed then finds clean.
        if (marks.empty()) doc.erase("bookmarks");
        Changed(before, "", false);
        return true;
    }
    return false;
}

uint64_t ZevrokPack::ClearBookmarks()
{
    const Json* list = Find(doc, "bookmarks");
    if (list == nullptr || !list->is_array() || list->empty()) return 0;
    const uint64_t count = list->size();
    Json before = doc;
    doc.erase("bookmarks");
    Changed(before, "", false);
    return count;
}

// ---- Music settings, paths and identity -------------------------------------------------------

std::string ZevrokPack::Production() const
{
    return StringMember(doc, "production");
}

uint32_t ZevrokPack::ManifestHash() const
{
    const Json* manifest = Find(doc, "manifest");
    // Without a manifest the answer is 0, which a caller cannot tell from a stored hash of zero.
    return manifest != nullptr && manifest->is_object() ? ZevrokParseHex(StringMember(*manifest, "hash")) : 0;
}

uint32_t ZevrokPack::SongDigest(int song) const
{
    const Json* s = SongAt(doc, song);
    return s != nullptr ? ZevrokParseHex(StringMember(*s, "digest")) : 0;
}

std::string ZevrokPack::ModulePath(int song, std::string* error) const
{
    const Json* s = SongAt(doc, song);
    return s != nullptr ? Resolve(path, StringMember(*s, "module"), error) : std::string();
}

std::vector<std::string> ZevrokPack::ModulePaths() const
{
    std::vector<std::string> paths;
    // A song whose path is missing or refused still adds an empty entry, so the index stays the
    // song number.
    for (int i = 0; i < SongCount(); ++i) paths.push_back(ModulePath(i));
    return paths;
}

std::string ZevrokPack::KitPath(std::string* error) const
{
    return Resolve(path, StringMember(doc, "kit"), error);
}

std::string ZevrokPack::ResolveInFolder(const std::string& name, std::string* error) const
{
    return Resolve(path, name, error);
}

std::string ZevrokPack::MusicText() const
{
    const Json* music = Find(doc, "music");
    // One line of JSON, or empty without a music member. The replace handler matters because dump
    // by default throws on text that is not valid UTF-8.
    return music != nullptr ? music->dump(-1, ' ', false, Json::error_handler_t::replace) : std::string();
}

std::string ZevrokPack::SampleSetting(int sample) const
{
    const Json* music = Find(doc, "music");
    const Json* samples = music != nullptr ? Find(*music, "samples") : nullptr;
    // Samples are keyed by their number as text, "7" for sample 7; one without a string there
    // reads as auto.
    if (samples != nullptr && samples->is_object()) {
        const auto it = samples->find(std::to_string(sample));
        if (it != samples->end() && it->is_string()) return it->get<std::string>();
    }
    return "auto";
}

bool ZevrokPack::SetSampleSetting(int sample, const std::string& setting, std::string* error)
{
    if (sample < 1 || sample > 31) {
        if (error != nullptr) *error = "a module's samples are 1 to 31";
        return false;
    }
    if (setting != "auto" && setting != "8bit" && setting != "4bit") {
        if (error != nullptr) *error = "a sample is auto, 8bit or 4bit";
        return false;
    }
    // Auto is stored as no entry at all, so asking for it on an unset sample ends here without an
    // undo step.
    if (SampleSetting(sample) == setting) return true;
    Json before = doc;
    if (!doc.is_object()) doc = Json::object();
    Json& music = doc["music"];
    if (!music.is_object()) music = Json::object();
    Json& samples = music["samples"];
    if (!samples.is_object()) samples = Json::object();
    const std::string name = std::to_string(sample);
    if (setting == "auto")
        samples.erase(name);
    else
        samples[name] = setting;
    // Puts the entries back in the order of their numbers: as text 10 would come before 2. Entries
    // that are strings are the ones carried over.
    std::vector<std::pair<long, std::string>> pairs;
    for (auto it = samples.begin(); it != samples.end(); ++it)
        if (it.value().is_string())
            pairs.emplace_back(std::strtol(it.key().c_str(), nullptr, 10), it.value().get<std::string>());
    std::sort(pairs.begin(), pairs.end());
    samples = Json::object();
    for (const auto& [number, text] : pairs) samples[std::to_string(number)] = text;
    // Works from the inside out, since music can be empty only once samples is gone. The reference
    // samples must not be used after this erase.
    if (samples.empty()) music.erase("samples");
    if (music.empty()) doc.erase("music");
    Changed(before, "", false);
    return true;
}

double ZevrokPack::AutoDb() const
{
    const Json* music = Find(doc, "music");
    return music != nullptr && music->is_object() ? NumberMember(*music, "auto_db", 30) : 30;
}

bool ZevrokPack::SetAutoDb(double db, const std::string& label)
{
    // Not a number: nothing a slider or a tool means, so nothing changes.
    if (std::isnan(db)) return true;
    // Limited to 0 to 60 in steps of one half: 12.3 doubles to 24.6, rounds to 25 and gives 12.5,
    // while 70 gives 60. Halves are exact in a double, so comparing with == works.
    const double bar = std::round(std::clamp(db, 0.0, 60.0) * 2) / 2;
    if (bar == AutoDb()) return true;
    Json before = doc;
    if (!doc.is_object()) doc = Json::object();
    Json& music = doc["music"];
    if (!music.is_object()) music = Json::object();
    if (bar != 30) {
        // 12.0 is stored as the integer 12, and 12.5 as a double.
        if (std::floor(bar) == bar)
            music["auto_db"] = static_cast<int64_t>(bar);
        else
            music["auto_db"] = bar;
    } else {
        // The default of 30 is stored by leaving the member out, which AutoDb reads as 30 again.
        music.erase("auto_db");
        if (music.empty()) doc.erase("music");
    }
    Changed(before, label, false);
    return true;
}

std::optional<std::string> ZevrokPack::FindSibling(const std::string& diskPath)
{
    std::error_code ec;
    fs::path folder = fs::path(diskPath).parent_path();
    if (folder.empty()) folder = ".";
    if (!fs::is_directory(folder, ec) || ec) return std::nullopt;
    // A file with the disk's own name wins: for disk.img, disk.zevrok is tried before the folder
    // is searched.
    fs::path candidate = diskPath;
    candidate.replace_extension(".zevrok");
    if (fs::is_regular_file(candidate, ec) && !ec) return candidate.string();
    std::optional<std::string> match;
    fs::directory_iterator it(folder, ec);
    if (ec) return std::nullopt;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::error_code typeError;
        const bool regular = it->is_regular_file(typeError);
        if (typeError) break;
        if (!regular || LowerText(it->path().extension().string()) != ".zevrok") continue;
        // Two candidates leave no way to choose, so the answer is none; the first one found would
        // depend on the order in which the file system lists them.
        if (match) return std::nullopt;
        match = (folder / it->path().filename()).string();
    }
    return match;
}

}  // namespace vsl::core
