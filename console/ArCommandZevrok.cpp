// ZEV (ZEVROK): the in-house tracker in the console. Every subcommand turns its words into the JSON
// arguments of one tracker query, calls it on the live session and prints the answer as fixed-width
// lines; what the queries refuse is printed as one "Error: " line and nothing else.

#include "console/ArCommandInterpreter.h"
#include "zevrok/ZevrokKey.h"
#include "zevrok/ZevrokPlace.h"
#include "zevrok/ZevrokQuery.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace vsl::core {

using json = nlohmann::json;

namespace {

// Uppercases a copy of the word, so callers can compare keywords without regard to case while the
// typed word keeps its own spelling for names and messages.
std::string ZevUpper(std::string text)
{
    // The cast to unsigned char matters for bytes above 127: toupper is undefined for a negative
    // value other than EOF, and plain char may be signed.
    for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// True when the text from index `from` to its end is one to nine decimal digits: "T12" passes with
// from = 1, a lone "T" does not. The limit of nine keeps the largest value, 999999999, inside a
// 32-bit int, and the std::stoi calls in this code rely on that to never throw.
bool ZevDigits(const std::string& text, size_t from = 0)
{
    // The length is compared with `from` first because the subtraction is unsigned and would wrap
    // for a shorter text.
    if (text.size() <= from || text.size() - from > 9) return false;
    for (size_t i = from; i < text.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    return true;
}

// Turns one JSON value into the text of a table cell. Null becomes "-", and strings lose their
// quotes, so a printer can pass in a member without knowing its type.
std::string ZevText(const json& value)
{
    if (value.is_null()) return "-";
    if (value.is_string()) return value.get<std::string>();
    if (value.is_number_float()) {
        // Four decimals are printed and then trimmed: 0.25 goes from "0.2500" to "0.25", and 100
        // from "100.0000" to "100." to "100". The loop stops at the point, so zeros of the whole
        // part survive.
        std::string text = fmt::format("{:.4f}", value.get<double>());
        while (text.size() > 1 && text.back() == '0') text.pop_back();
        if (!text.empty() && text.back() == '.') text.pop_back();
        return text;
    }
    // Integers, booleans, arrays and objects come out as compact JSON on one line. The replace
    // handler puts the Unicode replacement character where a string is not valid UTF-8, where the
    // default handler would throw.
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Prints a resolved place by its label. An object without a label gives "?", and anything that is
// not an object, such as null, gives "-".
std::string ZevPlaceText(const json& place)
{
    return place.is_object() ? place.value("label", std::string("?")) : std::string("-");
}

// Reads a key value: a word that is a finite number from its first to its last character becomes a
// double, and other words stay text for the caller or the query to interpret. "1.5" becomes 1.5,
// "12abc" stays "12abc".
json ZevValueArg(const std::string& word)
{
    if (!word.empty() && word[0] == '#') return word;
    if (word.empty()) return word;
    // strtod sets errno on a range error but does not clear it on success, so a stale ERANGE from
    // earlier code would turn a good number into text.
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(word.c_str(), &end);
    // The end pointer rejects trailing characters, and the isfinite test keeps words such as "inf"
    // and "nan", which strtod accepts, as text.
    if (end != word.c_str() + word.size() || errno == ERANGE || !std::isfinite(value)) return word;
    return value;
}

// Takes T<digits> in either case and stores the number: "T3" gives tick 3. On false args is
// untouched, so callers can go on to try the word as something else.
bool ZevTickArg(const std::string& word, json& args)
{
    if (word.size() < 2 || (word[0] != 'T' && word[0] != 't') || !ZevDigits(word, 1)) return false;
    args["tick"] = std::stoi(word.substr(1));
    return true;
}

// Sorts a place word by its shape and stores it under the key for that shape: bookmark, playedRow,
// frame or place. True only means the word looks like a place; whether it names a played row is
// for ZevPlaceRefusal and the query to find out. On false args is untouched.
bool ZevPlaceArg(const std::string& word, json& args)
{
    if (word.size() >= 2 && word[0] == '@') {
        // "@3" is sent as the integer 3 and "@intro" as the text "intro", so the type tells a
        // bookmark's number from its name. A run of ten or more digits goes as text.
        if (ZevDigits(word, 1))
            args["bookmark"] = std::stoi(word.substr(1));
        else
            args["bookmark"] = word.substr(1);
        return true;
    }
    if (word.size() >= 2 && word[0] == '#' && ZevDigits(word, 1)) {
        args["playedRow"] = std::stoi(word.substr(1));
        return true;
    }
    // Digits must follow the letter right to the end, so "F120" is frame 120 while a name such as
    // "Fade" falls through and is left to the caller.
    if (word.size() >= 2 && (word[0] == 'F' || word[0] == 'f') && ZevDigits(word, 1)) {
        args["frame"] = std::stoi(word.substr(1));
        return true;
    }
    // A word with a colon is passed on whole and unparsed. A malformed one such as "x:y" therefore
    // counts as a place here and is turned down later, when ZevrokParsePlace fails on it.
    if (word.find(':') != std::string::npos) {
        args["place"] = word;
        return true;
    }
    return false;
}

// A digit word as an integer, any other word as text.
json ZevNumberOrText(const std::string& word)
{
    // A digit run longer than nine stays text, which keeps stoi within its range.
    return ZevDigits(word) ? json(std::stoi(word)) : json(word);
}

// Treats null, [] and {} alike as nothing to list. Numbers, strings and booleans are never empty
// here.
bool ZevEmptyList(const json& value)
{
    return value.is_null() || ((value.is_array() || value.is_object()) && value.empty());
}

// The place forms in the user's notation, shared by the messages that explain what a place may be,
// so they cannot drift apart. A form added to ZevPlaceArg belongs here too.
const char* const kZevPlaces = "pp:rr, pp:rr.pass, L1:rr, s:pp:rr, #row, F<frame> or @<bookmark>";

// Why the place word names no played row, in the words the user typed; empty when it names one. Until
// the kit's check has laid the song out, the reason is the query's (no row can be named yet).
std::string ZevPlaceRefusal(const ZevrokSession& session, const std::string& word, const json& args)
{
    // The place is resolved first, and a result of zero or more is a played row, which needs no
    // message. Only after a failure does the code look at which key ZevPlaceArg filled, to word
    // the reason for that kind of place.
    std::string message;
    if (ZevrokResolvePlace(session, args, &message, true) >= 0) return {};
    const ZevrokCheck& check = session.Check();
    // This return also guards the messages below: they print the last row as rows.size() - 1,
    // which would wrap to a huge number on an empty list.
    if (!check.ok || check.rows.empty()) return message;
    // Only the message that starts with "no bookmark" is replaced by one that quotes the typed
    // word. Other reasons, for a bookmark that exists but cannot be resolved, pass through as the
    // query gave them.
    if (args.contains("bookmark"))
        return message.rfind("no bookmark", 0) == 0 ? fmt::format("no bookmark {} (ZEV BM lists them)", word) : message;
    // Played rows count from zero, so a song of 640 rows is reported as playing #0 to #639.
    if (args.contains("playedRow"))
        return fmt::format("{} is past the song's last played row: it plays #0 to #{}", word, check.rows.size() - 1);
    // Frames count from zero as well, so the last one is one less than the total.
    if (args.contains("frame"))
        return fmt::format("{} is past the song's end: it plays F0 to F{}", word, check.frames - 1);
    // What remains is a word with a colon, which can fail in two ways: it does not parse, or it
    // parses but the song never reaches it. The four integers exist only to satisfy the parser;
    // just its result is used.
    int song = 0, pos = 0, row = 0, pass = 0;
    if (!ZevrokParsePlace(word, &song, &pos, &row, &pass))
        return fmt::format("{} is no place: a place is {}", word, kZevPlaces);
    return fmt::format("the song never plays {} (ZEV TL lists the rows it plays)", word);
}

// A sign and digits: a word that asks to move the grid by rows, which its words cannot.
bool ZevSignedNumber(const std::string& word)
{
    // Matches "+8" and "-16", but not a sign alone or a sign before letters, which may still be
    // read as a name.
    return word.size() >= 2 && (word[0] == '+' || word[0] == '-') && ZevDigits(word, 1);
}

}  // namespace

// Prints the value indented by two spaces, one Emit call for each line of the dump. Invalid UTF-8
// is replaced rather than allowed to throw.
void ArCommandInterpreter::EmitZevrokJson(const json& value)
{
    const std::string text = value.dump(2, ' ', false, json::error_handler_t::replace);
    size_t start = 0;
    // The break leaves the loop once no newline is left, after the last piece has been emitted.
    // Stepping to end + 1 drops the newline itself, so no emitted line contains one.
    while (start <= text.size()) {
        const size_t end = text.find('\n', start);
        Emit(text.substr(start, end == std::string::npos ? std::string::npos : end - start), ArColor::Default);
        if (end == std::string::npos) break;
        start = end + 1;
    }
}

// The console's commands never throw at the line runner: an answer the tracker could not read is one
// error line.
void ArCommandInterpreter::CmdZevrok(const std::string& argText)
{
    // get, value and [] raise json::exception when a member has a type the printer did not expect.
    // Lines emitted before the throw stay on the console, followed by the error line.
    try {
        CmdZevrokWords(argText);
    } catch (const json::exception& error) {
        Error(std::string("Error: ") + error.what());
    }
}

// Splits the line into words, uppercases the first and runs the one block that matches it. A block
// usually fills args from the words, checks the place, runs the query, lets `refused` look at the
// answer and then prints. Each block returns, so the last line of the method is reached only by an
// unknown subcommand. Words after the first keep their case, because track names are compared
// exactly.
void ArCommandInterpreter::CmdZevrokWords(const std::string& argText)
{
    // The hook may be unset and may also return null; both end in the same error. The pointer is
    // fetched anew for each command and not kept.
    ZevrokSession* session = m_host.getZevrokSession ? m_host.getZevrokSession() : nullptr;
    if (session == nullptr) {
        Error("Error: Zevrok unavailable");
        return;
    }
    const std::vector<std::string> words = Tokenize(argText);
    const std::string sub = words.empty() ? std::string() : ZevUpper(words[0]);
    // Gives an empty string for a word that was not typed, so optional words can be compared
    // without a bounds check.
    const auto word = [&](size_t i) { return i < words.size() ? words[i] : std::string(); };
    const auto usage = [&](const std::string& text) { Error("Error: usage " + text); };
    // A place word that names no played row is told so before any query runs.
    const auto badPlace = [&](const std::string& placeWord, const json& args) {
        // The caller must have filled args from this same word with ZevPlaceArg, since the refusal
        // resolves args and quotes the word. When the lambda returns true the error is already
        // printed and the caller only has to return.
        const std::string why = ZevPlaceRefusal(*session, placeWord, args);
        if (!why.empty()) Error("Error: " + why);
        return !why.empty();
    };
    // The answer check: a query's error object is the one line printed.
    const auto refused = [&](const json& answer) {
        // Call this before reading other members, since a refusal need not carry them. True means
        // the error line is out and the command should stop.
        if (!answer.is_object() || !answer.contains("error")) return false;
        Error("Error: " + answer["error"].get<std::string>());
        return true;
    };
    // The director cuts' table of the timeline and of the proofs.
    const auto emitCuts = [&](const json& cuts) {
        // Without cuts not even the heading is printed. The margin is read with a null default, so
        // a cut that has none shows "-" in that column.
        if (ZevEmptyList(cuts)) return;
        EmitTableHead("Cut  Name             Key         Ready   Made   Margin");
        for (const json& cut : cuts)
            Emit(fmt::format("{:>3}  {:<16} {:<11} {:>6} {:>6} {:>6}{}", ZevText(cut["cut"]), ZevText(cut["name"]),
                             ZevPlaceText(cut["key"]), ZevText(cut["readyFrame"]), ZevText(cut["cutFrame"]),
                             ZevText(cut.value("margin", json())), cut.value("late", 0) > 0 ? "  LATE" : ""),
                 ArColor::Default);
    };
    // A suffix for the result lines of edits. An answer without the dirty member counts as saved
    // and adds nothing.
    const auto unsaved = [](const json& answer) {
        return answer.value("dirty", false) ? std::string(", unsaved") : std::string();
    };

    // A bare ZEV is the same as ZEV STATUS. The state is gathered into a snapshot first, and the
    // status query works from that snapshot, not from the session.
    if (sub.empty() || sub == "STATUS") {
        ZevrokSnapshot snapshot;
        // The block state is copied by value. With no hook, or a hook that returns null, the
        // snapshot keeps its default block.
        if (session->hooks.getBlock)
            if (const ZevrokBlockState* block = session->hooks.getBlock()) snapshot.block = *block;
        // The empty deleter makes this a borrowed pointer: the snapshot takes no share in the
        // pack's ownership and must not outlive the session's own pointer. That holds because the
        // snapshot is local to this branch. Storing it elsewhere would need a real shared copy.
        if (session->Pack()) snapshot.pack = std::shared_ptr<const ZevrokPack>(session->Pack().get(), [](auto*) {});
        snapshot.packError = session->PackError();
        snapshot.diskPath = session->DiskPath();
        const json answer = ZevrokStatusJson(snapshot);
        const json& pack = answer["pack"];
        const json& block = answer["block"];
        // Without a pack the line gives the most specific explanation there is: the error, else
        // the reason, else "none".
        if (pack.value("present", false))
            Emit(fmt::format("Pack    {}  manifest {}  {} keys", pack.value("path", std::string()),
                             pack.value("manifest", std::string()), ZevText(pack["keys"])),
                 ArColor::Default);
        else
            Info("Pack    " + (pack.contains("error")    ? pack["error"].get<std::string>()
                               : pack.contains("reason") ? pack["reason"].get<std::string>()
                                                         : std::string("none")));
        if (block.value("present", false))
            Emit(fmt::format("Block   ${}  row {} frac {} frame {}  clock {}  groups ${:X}  {}",
                             block.value("blockAddress", std::string()), ZevText(block["row"]), ZevText(block["frac"]),
                             ZevText(block["frame"]), block.value("clock", std::string()),
                             block.value("enabledGroups", uint32_t(0)),
                             block.value("settled", false) ? "settled" : "push pending"),
                 ArColor::Default);
        else
            Info("Block   " + block.value("reason", std::string()));
        // The builds are compared only when the answer carries manifestMatch. Without it nothing
        // is printed, so a missing line means no verdict rather than a match.
        if (answer.contains("manifestMatch")) {
            if (answer["manifestMatch"].get<bool>())
                Emit("Same build: the block's manifest is the pack's", ArColor::Info);
            else
                Emit("DIFFERENT builds: the disk and the .zevrok disagree", ArColor::Error);
        }
        // These figures come straight from the session, not from the status answer. The pack is
        // tested for null before its dirty flag is read.
        Emit(fmt::format("Rows    {}  breakpoints {}  {}", session->Check().rows.size(), session->BreakpointCount(),
                         session->Pack() && session->Pack()->dirty ? "unsaved edits" : "saved"),
             ArColor::Default);
        return;
    }

    if (sub == "TL" || sub == "TIMELINE") {
        json args = json::object();
        std::string placeWord;
        // Place and count may come in either order, because a place has a prefix or a colon and a
        // count is bare digits: "ZEV TL 05:00 16" and "ZEV TL 16 05:00" ask for the same. A
        // repeated count replaces the earlier one, and a word that is neither ends in the usage
        // line.
        for (size_t i = 1; i < words.size(); ++i) {
            if (ZevPlaceArg(words[i], args)) {
                placeWord = words[i];
                continue;
            }
            if (ZevDigits(words[i])) {
                args["count"] = std::stoi(words[i]);
                continue;
            }
            usage("ZEV TL (<place>) (<count>)");
            return;
        }
        // The place is optional here, so it is checked only when one was typed; otherwise the
        // query chooses where to start.
        if (!placeWord.empty() && badPlace(placeWord, args)) return;
        const json answer = ZevrokTimelineJson(*session, args);
        if (refused(answer)) return;
        Emit(fmt::format("{} rows, {} frames, {:.1f} s at {} fps", ZevText(answer["rows"]), ZevText(answer["frames"]),
                         answer.value("seconds", 0.0), ZevText(answer["fps"])),
             ArColor::Default);
        for (const json& song : answer["songs"]) {
            // Row and frame bounds may be absent from a song's entry, and each absent one prints
            // as "-".
            const auto member = [&](const char* key) { return song.contains(key) ? ZevText(song[key]) : "-"; };
            Emit(fmt::format("  song {}  rows {}-{}  frames {}-{}  {}", ZevText(song["song"]), member("firstRow"),
                             member("lastRow"), member("firstFrame"), member("endFrame"),
                             song.value("module", std::string())),
                 ArColor::Default);
        }
        // A null playhead drops the line altogether instead of printing a row of dashes.
        if (!answer["playhead"].is_null()) {
            const json& head = answer["playhead"];
            Emit(fmt::format("Playhead {} tick {}  song frame {}  ({} clock)", ZevPlaceText(head),
                             ZevText(head["tick"]), ZevText(head["songFrame"]), ZevText(head["clock"])),
                 ArColor::Heading);
        }
        EmitTableHead("  Row  Place      Pat Ticks  Frame   Time   Cut");
        for (const json& row : answer["rowsShown"])
            Emit(fmt::format("{}{:>4}  {:<10} {:>3} {:>5} {:>6} {:>6.2f}  {}", row.value("break", false) ? "*" : " ",
                             ZevText(row["playedRow"]), ZevText(row["label"]), ZevText(row["pattern"]),
                             ZevText(row["ticks"]), ZevText(row["frame"]), row.value("seconds", 0.0),
                             row.contains("cut") ? ZevText(row["cut"]) : std::string()),
                 ArColor::Default);
        emitCuts(answer["cuts"]);
        // Both part lists have the same members, so one loop prints them under different headings,
        // and an empty list is skipped with its heading.
        for (const char* list : {"partsShown", "partsLoaded"}) {
            if (ZevEmptyList(answer[list])) continue;
            EmitTableHead(std::string(list == std::string("partsShown") ? "Shown" : "Loaded") +
                          "  frames         part / phase");
            // A part is shown by name when it has one and by its number otherwise.
            for (const json& part : answer[list])
                Emit(fmt::format("  {:>6}-{:<6}  {} {}", ZevText(part["from"]), ZevText(part["to"]),
                                 part.contains("name") ? part["name"].get<std::string>() : ZevText(part["part"]),
                                 ZevText(part["phase"])),
                     ArColor::Default);
        }
        return;
    }

    if (sub == "GRID" || sub == "G") {
        json args = json::object(), names = json::array();
        std::string placeWord;
        for (size_t i = 1; i < words.size(); ++i) {
            // The order of these tests decides what a word means: place, signed number, count, CH,
            // and only then a name. A track whose name has the shape of an earlier kind, such as
            // F12 or CH, is therefore read as that kind and cannot be picked by name here.
            if (ZevPlaceArg(words[i], args)) {
                placeWord = words[i];
                continue;
            }
            // Caught ahead of the name case, where "+8" would be collected and reported as an
            // unknown track.
            if (ZevSignedNumber(words[i])) {
                Error(fmt::format("Error: {} is no place: ZEV GRID shows <n> rows from a place ({}), as ZEV "
                                  "GRID #8 16",
                                  words[i], kZevPlaces));
                return;
            }
            if (ZevDigits(words[i]))
                args["count"] = std::stoi(words[i]);
            else if (ZevUpper(words[i]) == "CH")
                args["channels"] = true;
            else
                names.push_back(words[i]);
        }
        if (!placeWord.empty() && badPlace(placeWord, args)) return;
        // Every name is a track or a group of the document's, or the line says which are not.
        if (const std::shared_ptr<ZevrokPack>& pack = session->Pack(); pack && !names.empty()) {
            std::string unknown;
            for (const json& name : names) {
                const std::string text = name.get<std::string>();
                const bool known =
                    std::any_of(pack->tracks.begin(), pack->tracks.end(), [&](const ZevrokTrackInfo& track) {
                        return track.name == text || track.group == text;
                    });
                // Collects the unknown names before refusing, so one error line reports them
                // together, as "abc, def".
                if (!known) unknown += (unknown.empty() ? "" : ", ") + text;
            }
            if (!unknown.empty()) {
                Error("Error: no track or group named " + unknown + " (ZEV GRID alone shows every track)");
                return;
            }
        }
        // The same list goes under both keys, because a typed word may be a track's name or a
        // group's and the command does not tell the query which.
        if (!names.empty()) {
            args["tracks"] = names;
            args["groups"] = names;
        }
        const json answer = ZevrokGridJson(*session, args);
        if (refused(answer)) return;
        std::vector<std::string> columns;
        // The heading's first part is 17 characters wide, as is the start of each row below:
        // marker 1, row number 4, gap 2, label 10. A track column is one space plus 12 characters,
        // and the precision in the format cuts longer names. Change one width and the others have
        // to follow.
        std::string head = "  Row  Place     ";
        for (const json& track : answer["tracks"]) {
            columns.push_back(track["name"].get<std::string>());
            head += fmt::format(" {:>12.12}", columns.back());
        }
        // Only a hint: the wide table is still printed in full below it.
        if (columns.size() > 8)
            Info(fmt::format("{} tracks: name tracks or groups to narrow it (ZEV GRID 05:00 lst)", columns.size()));
        EmitTableHead(head);
        // -1 stands for a playhead that is absent or on no played row, since real row numbers
        // start at zero.
        const int playhead = answer.contains("playhead") && answer["playhead"].is_object()
                                 ? answer["playhead"].value("playedRow", -1)
                                 : -1;
        for (const json& row : answer["rows"]) {
            std::string line = fmt::format("{}{:>4}  {:<10}", row.value("break", false) ? "*" : " ",
                                           row.value("playedRow", -1), ZevText(row["label"]));
            // A cell is built in steps: the row's value, replaced by its name if it has one, then
            // marked with ">" if a key sits on the row. Value 3 named "fade" with a key prints
            // ">fade". The marker has to go on last, or the name would overwrite it, and it counts
            // towards the 12 characters.
            for (const std::string& name : columns) {
                std::string cell = ZevText(row["values"].value(name, json()));
                if (row.contains("names") && row["names"].contains(name)) cell = ZevText(row["names"][name]);
                if (row.contains("keys") && row["keys"].contains(name)) cell = ">" + cell;
                line += fmt::format(" {:>12.12}", cell);
            }
            // Channel cells follow the track columns and have no heading of their own.
            if (row.contains("channels"))
                for (const json& cell : row["channels"])
                    line += fmt::format("  {} {:02} {}", ZevText(cell["note"]), cell.value("sample", 0),
                                        ZevText(cell["effect"]));
            Emit(line, row.value("playedRow", -1) == playhead ? ArColor::Heading : ArColor::Default);
        }
        // The live values use the same columns in the same order, so each can be read against the
        // rows above it. A track with no live value shows "-".
        if (answer.contains("live")) {
            std::string line = "  live           ";
            for (const std::string& name : columns)
                line += fmt::format(" {:>12.12}", answer["live"].contains(name) ? ZevText(answer["live"][name]) : "-");
            Info(line);
        }
        Info("'>' a key on the row, '*' a row breakpoint; values are each row's first tick");
        return;
    }

    if (sub == "KEYS") {
        json args = json::object();
        // The track is optional. Without it args stays empty and the query decides which tracks to
        // return.
        if (words.size() > 1) args["track"] = words[1];
        const json answer = ZevrokKeysJson(*session, args);
        if (refused(answer)) return;
        // The keys arrive as an object from track name to array, and each track gets its own
        // heading with its count.
        for (const auto& [name, keys] : answer["keys"].items()) {
            EmitTableHead(fmt::format("{} - {} key(s)", name, keys.size()));
            for (const json& key : keys) {
                // A key with no label is shown by its stored position, row and pass instead, so it
                // stays visible even when no label can be given for it.
                const std::string place =
                    key.contains("label")
                        ? key["label"].get<std::string>()
                        : fmt::format("{}:{}.{}", ZevText(key["pos"]), ZevText(key["row"]), ZevText(key["pass"]));
                // The value's name takes precedence. "(not played)" appears only when there is no
                // name and the answer says outright that played is false; a missing member adds
                // nothing.
                const std::string note = key.contains("name") ? key["name"].get<std::string>()
                                         : key.contains("played") && !key["played"].get<bool>() ? "(not played)"
                                                                                                : "";
                Emit(fmt::format("  {:<10} T{:<3} {:>12} {:<7} {}", place, ZevText(key["tick"]), ZevText(key["value"]),
                                 ZevText(key["interp"]), note),
                     ArColor::Default);
            }
        }
        Info(fmt::format("{} key(s){}", ZevText(answer["total"]),
                         answer.value("dirty", false) ? ", unsaved edits" : ""));
        return;
    }

    if (sub == "KEY" || sub == "DELKEY") {
        // Both commands share one path. DELKEY has no value word, which moves the optional words
        // one place to the left.
        const bool remove = sub == "DELKEY";
        const char* text =
            remove ? "ZEV DELKEY <track> <place> (T<tick>)" : "ZEV KEY <track> <place> <value> (<interp>) (T<tick>)";
        json args = json::object();
        // The count is tested first, so words[2], and for KEY also words[3], exist from here on.
        // These words are positional, unlike those of TL and GRID.
        if (words.size() < (remove ? 3u : 4u) || !ZevPlaceArg(words[2], args)) {
            usage(text);
            return;
        }
        // The place is judged only once the track is known to exist. With a wrong track name the
        // query runs and answers for that, and the user is not sent to correct the place first.
        if (session->Pack() && session->Pack()->FindTrack(words[1]) != nullptr && badPlace(words[2], args)) return;
        args["track"] = words[1];
        if (!remove) args["value"] = ZevValueArg(words[3]);
        // A word that is no number names one of the track's values, or is told what it may be.
        const ZevrokTrackInfo* track = session->Pack() ? session->Pack()->FindTrack(words[1]) : nullptr;
        // Applies only to words that did not parse as numbers. Words that start with "#" and words
        // for colour tracks skip the lookup and reach the query as typed.
        if (!remove && track != nullptr && args["value"].is_string() && words[3][0] != '#' &&
            ZevrokTypeFromName(track->type) != ZevrokType::Color) {
            std::string names;
            bool found = false;
            // Looks for the word among the track's named values and gathers the names for the
            // error message in the same pass. With entries 0 "off" and 1 "on", the word "on" is
            // sent as 1, while "maybe" is refused with "off, on" as the choices. If a name occurs
            // twice, the first entry wins.
            for (const auto& [number, name] : track->entries) {
                if (!found && name == words[3]) {
                    args["value"] = number;
                    found = true;
                }
                names += (names.empty() ? "" : ", ") + name;
            }
            if (!found) {
                // A track without named values gets the shorter message, as there are no names to
                // offer.
                Error(names.empty()
                          ? fmt::format("Error: \"{}\" is not a value of {}: give a number", words[3], words[1])
                          : fmt::format("Error: \"{}\" is not a value of {}: give a number or one of {}", words[3],
                                        words[1], names));
                return;
            }
        }
        // T<digits> sets the tick and other words set the interpolation, in either order. A second
        // word of the same kind replaces the first.
        for (size_t i = remove ? 3 : 4; i < words.size(); ++i)
            if (!ZevTickArg(words[i], args)) args["interp"] = words[i];
        const json answer = ZevrokSetKeyJson(*session, args, remove);
        if (refused(answer)) return;
        // Deleting where there is no key is reported as a plain result, not as an error.
        const std::string verb = !remove ? "Keyed" : answer.value("deleted", false) ? "Deleted" : "No key to delete";
        Info(fmt::format("{} {} at played row {} tick {} - {} key(s) on the track{}", verb, words[1],
                         ZevText(answer["playedRow"]), ZevText(answer["tick"]), ZevText(answer["keys"]),
                         unsaved(answer)));
        return;
    }

    if (sub == "EVERYHIT") {
        json args = json::object();
        // The size test comes first and guards the two index reads after it. The sample must be
        // digits, because it goes through stoi below.
        if (words.size() < 4 || !ZevDigits(words[2]) || !ZevPlaceArg(words[3], args)) {
            usage("ZEV EVERYHIT <track> <sample> <place>");
            return;
        }
        args["track"] = words[1];
        args["sample"] = std::stoi(words[2]);
        // What the line names is checked in its own words: the track, the sample's hits, the place
        // among them and a key there to copy.
        if (const std::shared_ptr<ZevrokPack>& pack = session->Pack(); pack && session->Check().ok) {
            // The tests build on each other: the track must exist, the place must resolve, the
            // sample must have hits, the place must be one of them and a key must sit there. They
            // run only with a pack and a completed check, because they need the laid-out rows;
            // otherwise the query gives the reason.
            if (pack->FindTrack(words[1]) == nullptr) {
                Error("Error: no track \"" + words[1] + "\" in the manifest");
                return;
            }
            if (badPlace(words[3], args)) return;
            const int sample = std::stoi(words[2]);
            // The hits are indices of played rows, the same numbering that ZevrokResolvePlace
            // returns, which is why the two can be compared directly below.
            const std::vector<int> hits = session->HitRows(sample);
            if (hits.empty()) {
                Error(fmt::format("Error: the song never hits sample {} (ZEV MUSIC lists the samples and their hits)",
                                  sample));
                return;
            }
            const ZevrokCheck& check = session->Check();
            // badPlace has already shown that these args resolve to a row, so no message is asked
            // for here.
            const int row = ZevrokResolvePlace(*session, args, nullptr, true);
            // The place must be the row of a hit exactly; a neighbouring row does not count. The
            // error lists the hits as places, so one can be typed back in.
            if (std::find(hits.begin(), hits.end(), row) == hits.end()) {
                std::string places;
                for (const int hit : hits)
                    places += (places.empty() ? "" : ", ") + ZevPlaceText(ZevrokPlaceJson(check, hit));
                Error(fmt::format("Error: {} is no hit of sample {}: its hits are at {}", words[3], sample, places));
                return;
            }
            // Keys are stored by song, position, row and pass, so each is converted to a played
            // row before the comparison. The key's tick plays no part: a key on a later tick of
            // that row is enough.
            const std::vector<ZevrokKeyInfo> keys = pack->Keys(words[1]);
            if (std::none_of(keys.begin(), keys.end(), [&](const ZevrokKeyInfo& key) {
                    return check.FindRow(key.song, key.pos, key.row, key.pass) == row;
                })) {
                Error(fmt::format("Error: {} has no key at {} to copy onto the other hits", words[1], words[3]));
                return;
            }
        }
        const json answer = ZevrokEveryHitJson(*session, args);
        if (refused(answer)) return;
        Info(fmt::format("Set {} key(s) over {} hit(s); {} on the track now, not saved", ZevText(answer["set"]),
                         ZevText(answer["hits"]), ZevText(answer["keys"])));
        return;
    }

    if (sub == "CLEAR") {
        // The track must be typed; the clearing query is not called without one.
        if (words.size() < 2) {
            usage("ZEV CLEAR <track>");
            return;
        }
        const json answer = ZevrokClearTrackJson(*session, json{{"track", words[1]}});
        if (refused(answer)) return;
        Info(fmt::format("Cleared {} key(s) from {}{}", ZevText(answer["cleared"]), words[1], unsaved(answer)));
        return;
    }

    if (sub == "UNDO" || sub == "REDO" || sub == "SAVE") {
        std::string action = sub;
        // The edit query takes the action in lower case, while `sub` keeps its upper case for the
        // wording of the result.
        for (char& c : action) c = char(std::tolower(static_cast<unsigned char>(c)));
        const json answer = ZevrokEditJson(*session, action);
        if (refused(answer)) return;
        // The saved member marks the answer to a save and holds the text to show. Undo and redo
        // answer with the number of keys instead.
        if (answer.contains("saved"))
            Info("Saved " + answer["saved"].get<std::string>());
        else
            Info(fmt::format("{} - {} key(s){}", sub == "UNDO" ? "Undone" : "Redone", ZevText(answer["keys"]),
                             unsaved(answer)));
        return;
    }

    if (sub == "CHECK") {
        // word(1) is empty when nothing follows CHECK, so trust is true only if the user typed
        // TRUST.
        const json answer = ZevrokCheckJson(*session, json{{"trust", ZevUpper(word(1)) == "TRUST"}});
        if (refused(answer)) return;
        if (answer.contains("trusted") && answer["trusted"].is_string())
            Info("Trusted the kit " + answer["trusted"].get<std::string>());
        // The check has only been asked for at this point; its outcome has to be looked up later
        // with ZEV ISSUES.
        Info("Check requested - ZEV ISSUES shows when it is done");
        return;
    }

    if (sub == "SEEK") {
        json args = json::object();
        bool placed = false;
        std::string placeWord;
        for (size_t i = 1; i < words.size(); ++i) {
            // Place and tick may come in either order. The last place word is remembered so that a
            // refusal can quote it.
            if (ZevPlaceArg(words[i], args)) {
                placed = true;
                placeWord = words[i];
                continue;
            }
            if (ZevTickArg(words[i], args)) continue;
            usage("ZEV SEEK <place> (T<tick>)");
            return;
        }
        // Unlike TL and GRID, seeking has no default place, so a tick alone is not enough.
        if (!placed) {
            usage("ZEV SEEK <place> (T<tick>)");
            return;
        }
        if (badPlace(placeWord, args)) return;
        // The host's seek function is handed to the query, which works out the frame from the
        // place. StateChanged is called only after a seek that was not refused, so a failed one
        // announces nothing.
        const json answer = ZevrokSeekJson(*session, args, m_host.seekToFrame);
        if (refused(answer)) return;
        Info(fmt::format("At {} - song frame {}, machine frame {}", ZevPlaceText(answer["place"]),
                         ZevText(answer["songFrame"]), ZevText(answer["machineFrame"])));
        StateChanged();
        return;
    }

    if (sub == "BR" || sub == "BD") {
        const char* text =
            "ZEV BR|BD ROW <place> | KEY <track> | EVENT <track> (<value>) | CUT (<cut>) (READY) | ZEV BR CLEAR";
        // The default action is to list, so a bare ZEV BR or ZEV BD changes nothing. The branches
        // below overwrite the action once they recognise a kind.
        json args{{"action", "list"}};
        const std::string key = ZevUpper(word(1));
        // BR and BD take the same words and differ only in this action. CLEAR ignores it and
        // clears from either command.
        const std::string action = sub == "BR" ? "add" : "remove";
        if (key == "CLEAR" || key == "CLR") {
            args["action"] = "clear";
        } else if (key == "ROW") {
            if (words.size() < 3 || !ZevPlaceArg(words[2], args)) {
                usage(text);
                return;
            }
            if (badPlace(words[2], args)) return;
            args["action"] = action;
            args["kind"] = "row";
        } else if (key == "KEY" || key == "EVENT") {
            if (words.size() < 3) {
                usage(text);
                return;
            }
            args["action"] = action;
            args["kind"] = key == "KEY" ? "key" : "event";
            args["track"] = words[2];
            // An event breakpoint without a value leaves the member out, and the list below then
            // shows it as "(any value)". A number such as 3 is sent as an integer, a name as text.
            if (key == "EVENT" && words.size() > 3) args["value"] = ZevNumberOrText(words[3]);
        } else if (key == "CUT") {
            args["action"] = action;
            args["kind"] = "cut";
            // READY may stand before or after the cut, and the other word is the cut's number or
            // name. Without a cut word the member is left out.
            for (size_t i = 2; i < words.size(); ++i) {
                if (ZevUpper(words[i]) == "READY")
                    args["ready"] = true;
                else
                    args["cut"] = ZevNumberOrText(words[i]);
            }
        } else if (!key.empty()) {
            usage(text);
            return;
        }
        // A row breakpoint removed that is not there: the line names the place the user typed.
        const size_t rowsBefore =
            key == "ROW" && action == "remove"
                ? ZevrokBreakpointsJson(*session, json{{"action", "list"}}).value("rows", json::array()).size()
                : 0;
        const json answer = ZevrokBreakpointsJson(*session, args);
        if (refused(answer)) return;
        if (key == "ROW" && action == "remove" && answer.value("rows", json::array()).size() == rowsBefore) {
            Error("Error: no row breakpoint at " + words[2] + " (ZEV BR lists them)");
            return;
        }
        // Each form of the command that succeeds ends by printing the remaining breakpoints, so
        // the user sees the effect of an add, a removal or a clear at once.
        if (answer.value("count", 0) == 0) Info("No Zevrok breakpoints");
        for (const json& row : answer["rows"])
            Emit("  row    " + (row.contains("label")
                                    ? row["label"].get<std::string>()
                                    : fmt::format("song {} {}:{}.{} (not played)", ZevText(row["song"]),
                                                  ZevText(row["pos"]), ZevText(row["row"]), ZevText(row["pass"]))),
                 ArColor::Default);
        for (const json& track : answer["keys"]) Emit("  key    " + track.get<std::string>(), ArColor::Default);
        // An event shows its value's name if it has one, else the value, else that it stops on
        // any.
        for (const json& event : answer["events"])
            Emit(fmt::format("  event  {} {}", ZevText(event["track"]),
                             event.contains("name")      ? ZevText(event["name"])
                             : !event["value"].is_null() ? ZevText(event["value"])
                                                         : std::string("(any value)")),
                 ArColor::Default);
        for (const json& cut : answer["cuts"])
            Emit(fmt::format("  cut    {} {}", cut.contains("name") ? ZevText(cut["name"]) : ZevText(cut["cut"]),
                             cut.value("ready", false) ? "ready" : "made"),
                 ArColor::Default);
        // lastBreak is null until there is a break to report, and the line is then left out.
        if (!answer["lastBreak"].is_null()) {
            const json& last = answer["lastBreak"];
            Info(fmt::format("Last: {} {} at {} (song frame {}), {} hit(s)", ZevText(last["kind"]),
                             ZevText(last["what"]), ZevPlaceText(last["place"]), ZevText(last["songFrame"]),
                             ZevText(last["hits"])));
        }
        return;
    }

    if (sub == "BM" || sub == "BMD") {
        json args{{"action", "list"}};
        if (words.size() > 1) {
            // Only BM understands CLEAR. After BMD the word is tried as a place, fails for lack of
            // a prefix or colon, and ends in the usage line, so that nothing is cleared.
            if (sub == "BM" && ZevUpper(words[1]) == "CLEAR") {
                args["action"] = "clear";
            } else if (!ZevPlaceArg(words[1], args)) {
                usage("ZEV BM (<place>|@<n>) (S<slot>) (<name>) | ZEV BMD <place>|@<n|name> | ZEV BM CLEAR");
                return;
            } else {
                args["action"] = sub == "BM" ? "add" : "remove";
                std::string name;
                for (size_t i = 2; i < words.size(); ++i) {
                    // S<digits> is a slot only before the name begins: "ZEV BM 05:00 S2 Big drop"
                    // gives slot 2 and the name "Big drop", while "Big S2" after the place is a
                    // name as a whole.
                    if (name.empty() && words[i].size() >= 2 && (words[i][0] == 'S' || words[i][0] == 's') &&
                        ZevDigits(words[i], 1)) {
                        args["slot"] = std::stoi(words[i].substr(1));
                        continue;
                    }
                    name += (name.empty() ? "" : " ") + words[i];
                }
                if (!name.empty()) args["name"] = name;
            }
        }
        const json answer = ZevrokBookmarksJson(*session, args);
        if (refused(answer)) return;
        if (ZevEmptyList(answer["bookmarks"])) Info("No bookmarks");
        // A bookmark without a label is shown by its stored position, row and pass. One with no
        // slot shows "-".
        for (const json& mark : answer["bookmarks"])
            Emit(fmt::format("  {}  {:<12} {}", mark["slot"].is_null() ? std::string("-") : ZevText(mark["slot"]),
                             mark.contains("label") ? mark["label"].get<std::string>()
                                                    : fmt::format("{}:{}.{} (not played)", ZevText(mark["pos"]),
                                                                  ZevText(mark["row"]), ZevText(mark["pass"])),
                             mark.value("name", std::string())),
                 ArColor::Default);
        // Listing changes nothing, so only an add, a removal or a clear that was not refused is
        // announced.
        if (args["action"] != "list") StateChanged();
        return;
    }

    if (sub == "MUSIC") {
        json args = json::object();
        // A digit word narrows the list to one sample. Another word is ignored, and the query runs
        // as if it had not been typed.
        if (ZevDigits(word(1))) args["sample"] = std::stoi(word(1));
        const json answer = ZevrokMusicJson(*session, args);
        if (refused(answer)) return;
        Emit(fmt::format("Song {}  auto 4-bit above {} dB", ZevText(answer["musicSong"]), ZevText(answer["autoDb"])),
             ArColor::Default);
        EmitTableHead(" #  Name                    Bytes  8-bit  4-bit     dB  Setting Codec Hits");
        // Members that a sample may lack are read with a null default and print as "-", which
        // keeps the columns in line.
        for (const json& sample : answer["samples"])
            Emit(fmt::format("{:>2}  {:<22.22} {:>6} {:>6} {:>6} {:>6}  {:<7} {:<5} {:>4}{}", ZevText(sample["index"]),
                             ZevText(sample["name"]), ZevText(sample["bytes"]),
                             ZevText(sample.value("packed8", json())), ZevText(sample.value("packed4", json())),
                             ZevText(sample.value("db", json())), ZevText(sample["setting"]),
                             ZevText(sample.value("codec", json())), ZevText(sample["hits"]),
                             sample.value("used", false) ? "" : "  unused"),
                 ArColor::Default);
        // The places of the hits are listed only when a single sample is shown and its answer
        // carries them; a longer table shows just the counts.
        if (answer["samples"].size() == 1 && answer["samples"][0].contains("hitRows")) {
            std::string line = "Hits:";
            for (const json& place : answer["samples"][0]["hitRows"]) line += " " + ZevPlaceText(place);
            Emit(line, ArColor::Default);
        }
        return;
    }

    if (sub == "DISK") {
        json args{{"entries", false}};
        // ENTRIES asks for the table of single entries; another word picks a kind by number or
        // name. The two may come in either order, and the last kind typed wins.
        for (size_t i = 1; i < words.size(); ++i) {
            if (ZevUpper(words[i]) == "ENTRIES")
                args["entries"] = true;
            else
                args["kind"] = ZevNumberOrText(words[i]);
        }
        const json answer = ZevrokDiskMapJson(*session, args);
        if (refused(answer)) return;
        // The status is printed before the ok test, so a map that cannot be shown still tells the
        // user why.
        if (answer.contains("status")) Info(answer["status"].get<std::string>());
        if (!answer.value("ok", false)) return;
        Emit(fmt::format("{}  {} sectors of {}, used to {}, {} free", ZevText(answer["name"]),
                         ZevText(answer["sectors"]), ZevText(answer["sectorBytes"]), ZevText(answer["usedEnd"]),
                         ZevText(answer["freeSectors"])),
             ArColor::Default);
        for (const json& warning : answer["warnings"]) Error("  " + warning.get<std::string>());
        EmitTableHead("Region            First  Count  Cyl.Hd");
        for (const json& region : answer["regions"])
            Emit(fmt::format("{:<16} {:>6} {:>6}  {}", ZevText(region["name"]), ZevText(region["first"]),
                             ZevText(region["count"]), ZevText(region["cylHead"])),
                 ArColor::Default);
        EmitTableHead("Kind              Packer Found  Blocks Sectors   Packed  Unpacked");
        for (const json& kind : answer["kinds"])
            Emit(fmt::format("{:<16} {:<6} {:<6} {:>6} {:>7} {:>8} {:>9}", ZevText(kind["name"]),
                             ZevText(kind["packer"]), ZevText(kind["found"]), ZevText(kind["blocks"]),
                             ZevText(kind["sectors"]), ZevText(kind["packed"]), ZevText(kind["unpacked"])),
                 ArColor::Default);
        EmitTableHead("Run kind          Entries   Sectors      Cyl.Hd  Packed  Packer");
        // A run counts as packed with the expected packer unless the answer says otherwise, so a
        // missing packerOk adds no remark.
        for (const json& run : answer["runs"])
            Emit(fmt::format("{:<16} {:>3}-{:<4} {:>5}-{:<5}  {:<6} {:>7}  {}{}", ZevText(run["kind"]),
                             ZevText(run["firstEntry"]), ZevText(run["lastEntry"]), ZevText(run["firstSector"]),
                             ZevText(run["endSector"]), ZevText(run["cylHead"]), ZevText(run["packed"]),
                             ZevText(run["packer"]), run.value("packerOk", true) ? "" : " (not the map's)"),
                 ArColor::Default);
        if (answer.contains("entries")) {
            EmitTableHead("  #  Kind            Sector Sectors Cyl.Hd  Packed Unpacked Packer");
            for (const json& entry : answer["entries"]) {
                // A missing fits member counts as fitting. An entry that does not fit is marked in
                // both text and colour.
                const bool fits = entry.value("fits", true);
                Emit(fmt::format("{:>3}  {:<15} {:>6} {:>7} {:<6} {:>7} {:>8} {}{}", ZevText(entry["index"]),
                                 ZevText(entry["kind"]), ZevText(entry["sector"]), ZevText(entry["sectors"]),
                                 ZevText(entry["cylHead"]), ZevText(entry["packed"]), ZevText(entry["unpacked"]),
                                 ZevText(entry["packer"]), fits ? "" : "  DOES NOT FIT"),
                     fits ? ArColor::Default : ArColor::Error);
            }
        }
        return;
    }

    if (sub == "MEM") {
        json args = json::object();
        if (words.size() > 1) {
            const std::string region = ZevUpper(words[1]);
            // Stricter than most of the subcommands: a second extra word or an unknown region is
            // refused, not ignored.
            if (words.size() > 2 || (region != "CHIP" && region != "FAST")) {
                usage("ZEV MEM (CHIP|FAST)");
                return;
            }
            args["region"] = region == "CHIP" ? "chip" : "fast";
        }
        // The memory state is copied from the hook before the query runs. With no hook, or a null
        // result, the query gets a default state instead.
        ZevrokMemoryState state;
        if (session->hooks.getMemory)
            if (const ZevrokMemoryState* current = session->hooks.getMemory()) state = *current;
        const json answer = ZevrokMemoryJson(state, args);
        // This answer is judged by its present member instead of by an error object. A missing map
        // is therefore an ordinary information line.
        if (!answer.value("present", false)) {
            Info(answer.value("reason", std::string("no memory map")));
            return;
        }
        const json& table = answer["table"];
        Emit(fmt::format("Table ${}  {}/{} entries, peak {}, dropped {}, {} changes{}", ZevText(table["address"]),
                         ZevText(table["count"]), ZevText(table["capacity"]), ZevText(table["peak"]),
                         ZevText(table["dropped"]), ZevText(table["changes"]),
                         table.value("changing", false) ? "  (mid-change)" : ""),
             ArColor::Default);
        EmitTableHead("Region  Range               Free  Largest  Allocated  Untracked");
        // A region with overlaps is marked as stale, which tells the reader to distrust its
        // figures.
        for (const json& region : answer["regions"])
            Emit(fmt::format("{:<6}  ${}-${} {:>7} {:>8} {:>10} {:>10}{}", ZevText(region["kind"]),
                             ZevText(region["lower"]), ZevText(region["upper"]), ZevText(region["free"]),
                             ZevText(region["largestFree"]), ZevText(region["allocated"]), ZevText(region["untracked"]),
                             region.value("overlaps", 0) != 0 ? "  STALE (overlaps)" : ""),
                 ArColor::Default);
        EmitTableHead("Program       Name                         Address      Size");
        for (const json& entry : answer["allocations"])
            Emit(fmt::format("{:<12}  {:<28.28} ${}  {:>8}{}", ZevText(entry["program"]), ZevText(entry["name"]),
                             ZevText(entry["address"]), ZevText(entry["size"]),
                             entry.value("chip", false) ? "  chip" : ""),
                 ArColor::Default);
        return;
    }

    if (sub == "PROOF") {
        const json answer = ZevrokProofJson(*session);
        Emit(fmt::format("{} recorded frames, {} push(es)  {}", ZevText(answer["recordedFrames"]),
                         ZevText(answer["pushes"]), ZevText(answer["lastPush"])),
             ArColor::Default);
        emitCuts(answer["cuts"]);
        if (!ZevEmptyList(answer["events"])) {
            EmitTableHead("Event track         Value  Key         State");
            for (const json& event : answer["events"]) {
                // The lateness counts as 0 when the answer omits it, and the suffix appears from
                // one frame on: 3 late frames add " by 3 frames" after the state.
                const int late = event.contains("lateFrames") ? event["lateFrames"].get<int>() : 0;
                Emit(fmt::format("{:<18} {:>6}  {:<11} {}{}", ZevText(event["track"]), ZevText(event["value"]),
                                 ZevPlaceText(event["key"]), ZevText(event["state"]),
                                 late >= 1 ? fmt::format(" by {} frames", late) : std::string()),
                     ArColor::Default);
            }
        }
        // The divergence is an object from track name to frame count, so each entry makes one
        // error line, and an empty object prints nothing.
        for (const auto& [name, count] : answer["divergence"].items())
            Error(fmt::format("  {} read other than its keys on {} frame(s)", name, ZevText(count)));
        return;
    }

    if (sub == "ISSUES") {
        const json answer = ZevrokIssuesJson(*session);
        const std::string busy = answer.value("busy", std::string());
        Emit(fmt::format("Kit {}  {} rows{}", ZevText(answer["kit"]), ZevText(answer["rows"]),
                         busy.empty() ? std::string() : "  busy: " + busy),
             ArColor::Default);
        // These reasons are member names of the answer and are printed as they are. An empty or
        // missing text means there is nothing to report for that operation, and its line is
        // skipped.
        for (const char* reason : {"editBlocked", "pushBlocked", "writeBlocked", "injectBlocked"}) {
            const std::string text = answer.value(reason, std::string());
            if (!text.empty()) Emit(fmt::format("  {}: {}", reason, text), ArColor::Default);
        }
        if (ZevEmptyList(answer["issues"])) Info("No issues");
        // Only the level "block" is shown in the error colour. Missing members print as "-".
        for (const json& issue : answer["issues"])
            Emit(fmt::format("  [{}] {} - {}", ZevText(issue.value("level", json())),
                             ZevText(issue.value("title", json())), ZevText(issue.value("text", json()))),
                 issue.value("level", std::string()) == "block" ? ArColor::Error : ArColor::Default);
        return;
    }

    if (sub == "PUSH" || sub == "INJECT" || sub == "WRITE") {
        json args = json::object();
        // The optional word means a module for INJECT and a path for WRITE. PUSH takes no argument
        // and ignores one.
        if (words.size() > 1 && sub != "PUSH") args[sub == "INJECT" ? "module" : "path"] = words[1];
        // The conditional evaluates only the branch it selects, so just one of the three
        // operations is started.
        const json answer = sub == "PUSH"     ? ZevrokPushJson(*session)
                            : sub == "INJECT" ? ZevrokInjectJson(*session, args)
                                              : ZevrokWriteJson(*session, args);
        if (refused(answer)) return;
        // The answer only confirms the start; how a push went is read later from ZEV PROOF.
        if (sub == "PUSH")
            Info("Push started - ZEV PROOF shows how it went");
        else
            Info(answer.value("note", std::string("started")));
        return;
    }

    if (sub == "JSON" && words.size() > 1) {
        const std::string what = ZevUpper(words[1]);
        // The queries run with empty arguments, so the JSON shows their defaults and extra words
        // are ignored.
        const json none = json::object();
        // An unknown name is answered with an error object built here, so `refused` prints the
        // accepted names the way it prints a query's own refusal.
        const json answer = what == "TL"      ? ZevrokTimelineJson(*session, none)
                            : what == "GRID"  ? ZevrokGridJson(*session, none)
                            : what == "MUSIC" ? ZevrokMusicJson(*session, none)
                            : what == "DISK"  ? ZevrokDiskMapJson(*session, none)
                                              : json{{"error", "ZEV JSON TL|GRID|MUSIC|DISK"}};
        if (refused(answer)) return;
        EmitZevrokJson(answer);
        return;
    }
    // Catches JSON without a second word, which the branch above does not take and which would
    // otherwise be reported as an unknown subcommand.
    if (sub == "JSON") {
        usage("ZEV JSON TL|GRID|MUSIC|DISK");
        return;
    }
    Error("Error: unknown ZEV subcommand (HELP lists them under ZEVROK)");
}

}  // namespace vsl::core
