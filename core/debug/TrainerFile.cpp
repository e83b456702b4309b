/*
 * Turns trainer files and .cht cheat lists into TrainerDoc values and writes such values back as
 * JSON. Load and ImportCht each return a document, or nothing with a message, while Save builds
 * its whole text before the target is touched. FindForMedia walks a folder and leans on Load and
 * MatchesMd5 for each candidate, so a trainer that Load refuses cannot be found by its contents.
 * Digests are compared in lower case: Load lowers those of the document, MatchesMd5 only the one
 * it is asked for.
 */
#include "core/debug/TrainerFile.h"

#include "app/services/JsonText.h"
#include "app/services/WholeNumber.h"
#include "core/settings/AtomicFile.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

namespace vsl::core {

namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

constexpr const char* kFormat = "vislanto-trainer";
// The read limit handed to ReadWholeFile for trainers and .cht files alike: 64 << 20 is 67,108,864
// bytes.
constexpr size_t kMaxTrainerBytes = 64u << 20;
// Counts locks after repeats are unrolled, so a short file with a huge repeat_count cannot fill
// memory.
constexpr size_t kMaxImportedLocks = 100000;

std::string Lower(std::string text)
{
    // std::tolower is defined only for unsigned char values and EOF, so a byte above 0x7F has to
    // be cast before the call.
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Leaves out as it was when the key is missing or holds anything but a string, so an optional text
// of the wrong type does not refuse the file.
void ReadText(const Json& object, const char* key, std::string& out)
{
    const auto it = object.find(key);
    if (it != object.end() && it->is_string()) out = it->get<std::string>();
}

std::string Trim(const std::string& text)
{
    // The carriage return is among the blanks, so a line with a CRLF ending loses it before
    // ImportCht looks for the closing quote.
    const char* blanks = " \t\n\r\v\f";
    const size_t first = text.find_first_not_of(blanks);
    // A text of blanks alone has no first character; without this return substr would get npos and
    // throw.
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// The integer of a key in C notation ("0x" hex, leading "0" octal, decimal, an optional "-"), the
// default when the key is missing. It is a 32-bit number read either way, from -2^31 to 2^32 - 1, so
// an address or value of 0xFFFFFFFF reads too; none, with the sentence in error, when the key holds
// anything else (a cheat at "0x1234junk" or at a 12-digit address is no cheat at some other address).
std::optional<int64_t> ChtInt(const std::map<std::string, std::string>& pairs, const std::string& key, int64_t fallback,
                              std::string& error)
{
    const auto it = pairs.find(key);
    if (it == pairs.end()) return fallback;
    std::string_view digits = it->second;
    const bool negative = !digits.empty() && digits[0] == '-';
    if (negative) digits.remove_prefix(1);
    // The sign is already off, so this limits the magnitude: 2^31 after a minus, 2^32 - 1 without
    // one. "-1" has magnitude 1 and returns -1, which ImportCht's casts to uint32_t turn into
    // 0xFFFFFFFF.
    const uint64_t most = negative ? uint64_t(INT32_MAX) + 1 : uint64_t(UINT32_MAX);
    const std::optional<uint64_t> magnitude = WholeNumber::CNotationText(digits, 0, most);
    if (!magnitude) {
        error = fmt::format("{} must be a whole number from {} to {}, not \"{}\"", key, INT32_MIN, UINT32_MAX,
                            it->second.substr(0, 40));
        return std::nullopt;
    }
    return negative ? -int64_t(*magnitude) : int64_t(*magnitude);
}

}  // namespace

const char* ToString(TrainerMatch match)
{
    switch (match) {
    case TrainerMatch::ExactMd5: return "exact md5";
    case TrainerMatch::TitleGroup: return "title group";
    default: return "none";
    }
}

std::optional<TrainerDoc> TrainerFile::Load(const std::string& path, std::string& error)
{
    const FileReadResult file = ReadWholeFile(path, kMaxTrainerBytes);
    if (file.status != FileReadStatus::Ok) {
        error = fmt::format("cannot open {}", path);
        return std::nullopt;
    }
    Json json;
    try {
        json = ParseJsonOrThrow(file.bytes);
    } catch (const Json::exception& failure) {
        error = fmt::format("{} is not valid JSON ({})", path, failure.what());
        return std::nullopt;
    }
    if (!json.is_object()) {
        error = "trainer file is not a JSON object";
        return std::nullopt;
    }
    if (const auto format = json.find("format"); format != json.end() && format->is_string() && *format != kFormat) {
        error = fmt::format("unexpected format '{}' (expected '{}')", format->get<std::string>(), kFormat);
        return std::nullopt;
    }
    TrainerDoc doc;
    // The numbers of the file are whole and in range, or the file is refused: a version of 1.9 or of
    // 2^32 + 1 is no version 1.
    if (const auto version = json.find("version"); version != json.end() && version->is_number()) {
        const std::optional<int64_t> number = WholeNumber::Signed(*version, INT32_MIN, INT32_MAX);
        if (!number) {
            error = WholeNumber::Refusal("version", int64_t(INT32_MIN), int64_t(INT32_MAX), *version);
            return std::nullopt;
        }
        doc.version = int32_t(*number);
    }
    // A file without a numeric version keeps the default of 1 and passes.
    if (doc.version > 1) {
        error = fmt::format("trainer file is version {}, this build understands version 1", doc.version);
        return std::nullopt;
    }
    ReadText(json, "title", doc.title);
    ReadText(json, "author", doc.author);
    ReadText(json, "notes", doc.notes);
    if (const auto identity = json.find("identity"); identity != json.end() && identity->is_object()) {
        // The digest may be one string or an array of strings. Both go into the same list, and
        // array members of other types are skipped.
        if (const auto md5 = identity->find("md5"); md5 != identity->end()) {
            if (md5->is_string()) doc.md5.push_back(Lower(md5->get<std::string>()));
            if (md5->is_array())
                for (const Json& digest : *md5)
                    if (digest.is_string()) doc.md5.push_back(Lower(digest.get<std::string>()));
        }
        ReadText(*identity, "tosecTitleGroupId", doc.tosecTitleGroupId);
        if (const auto authored = identity->find("authoredOn"); authored != identity->end() && authored->is_object()) {
            ReadText(*authored, "kickstart", doc.kickstart);
            // Each pair ties a key to the field it fills, so both sizes share one range test: a
            // size that is missing or no number stays 0, one outside 0 to 2^32 - 1 refuses the
            // file.
            for (const auto& [key, out] :
                 {std::pair<const char*, uint32_t*>{"chipRam", &doc.chipRam}, {"fastRam", &doc.fastRam}}) {
                const auto member = authored->find(key);
                if (member == authored->end() || !member->is_number()) continue;
                const std::optional<uint64_t> bytes = WholeNumber::Unsigned(*member, 0, UINT32_MAX);
                if (!bytes) {
                    error = WholeNumber::Refusal(key, uint64_t(0), uint64_t(UINT32_MAX), *member);
                    return std::nullopt;
                }
                *out = uint32_t(*bytes);
            }
        }
    }
    const auto entries = json.find("entries");
    if (entries == json.end() || !entries->is_array()) {
        error = "trainer file has no entries array";
        return std::nullopt;
    }
    // From here on error no longer means failure: it gathers the messages of refused entries,
    // joined by "; ", while the others load. Ten entries with one refused give nine entries and
    // one message, so callers must test the returned optional and not the text.
    error.clear();
    for (const Json& element : *entries) {
        std::string refused;
        if (std::optional<LockEntry> entry = MemoryLocks::EntryFromJson(element, refused)) {
            doc.entries.push_back(std::move(*entry));
            continue;
        }
        if (!error.empty()) error += "; ";
        error += refused;
    }
    return doc;
}

// Empty texts are left out, and Load gives the same empty fields for the missing keys. The version
// written is 1 whatever doc.version holds.
bool TrainerFile::Save(const std::string& path, const TrainerDoc& doc, std::string& error)
{
    Json json = Json::object();
    json["format"] = kFormat;
    json["version"] = 1;
    if (!doc.title.empty()) json["title"] = doc.title;
    if (!doc.author.empty()) json["author"] = doc.author;
    if (!doc.notes.empty()) json["notes"] = doc.notes;
    if (!doc.md5.empty() || !doc.tosecTitleGroupId.empty() || !doc.kickstart.empty()) {
        Json identity = Json::object();
        if (!doc.md5.empty()) identity["md5"] = doc.md5;
        if (!doc.tosecTitleGroupId.empty()) identity["tosecTitleGroupId"] = doc.tosecTitleGroupId;
        if (!doc.kickstart.empty() || doc.chipRam != 0 || doc.fastRam != 0) {
            Json authored = {{"chipRam", doc.chipRam}, {"fastRam", doc.fastRam}};
            if (!doc.kickstart.empty()) authored["kickstart"] = doc.kickstart;
            identity["authoredOn"] = authored;
        }
        json["identity"] = identity;
    }
    Json entries = Json::array();
    for (const LockEntry& entry : doc.entries) entries.push_back(MemoryLocks::EntryToJson(entry));
    json["entries"] = entries;
    // The text is made before the file is touched, so a text that cannot be written keeps the old file.
    std::string text;
    // dump throws on a string that is not valid UTF-8.
    try {
        text = json.dump(2);
    } catch (const Json::exception& failure) {
        error = failure.what();
        return false;
    }
    std::string why;
    if (WriteFileSafely(path, FillWith(text.data(), text.size()), SafeWriteOptions{}, why) !=
        SafeWriteStatus::Written) {
        error = fmt::format("cannot write {}", path);
        return false;
    }
    return true;
}

bool TrainerFile::MatchesMd5(const TrainerDoc& doc, const std::string& md5)
{
    // An empty digest matches nothing, so FindForMedia can pass one on and still find a trainer by
    // its title group.
    if (md5.empty()) return false;
    // The digests in doc.md5 are taken to be lower case already, as Load makes them; a document
    // filled in elsewhere has to keep to that.
    const std::string wanted = Lower(md5);
    for (const std::string& digest : doc.md5)
        if (digest == wanted) return true;
    return false;
}

std::string TrainerFile::FindForMedia(const std::string& folder, const std::string& md5,
                                      const std::string& titleGroupId, TrainerMatch& match)
{
    match = TrainerMatch::None;
    std::error_code failed;
    if (folder.empty() || !fs::is_directory(folder, failed)) return {};
    if (!md5.empty()) {
        const fs::path named = fs::path(folder) / (Lower(md5) + ".json");
        // The name alone decides here, without loading the file. symlink_status looks at the entry
        // itself, so a link counts even when its target is missing.
        if (fs::exists(fs::symlink_status(named, failed))) {
            match = TrainerMatch::ExactMd5;
            return named.string();
        }
    }
    std::string candidate;
    fs::directory_iterator it(folder, failed);
    // With an error code, increment ends the loop on failure instead of throwing. On success it
    // clears the code, so an error is_regular_file left for one entry does not stop the scan.
    for (; !failed && it != fs::directory_iterator(); it.increment(failed)) {
        const fs::path file = it->path();
        if (!fs::is_regular_file(file, failed) || file.extension() != ".json") continue;
        std::string error;
        const std::optional<TrainerDoc> doc = Load(file.string(), error);
        if (!doc) continue;
        if (MatchesMd5(*doc, md5)) {
            match = TrainerMatch::ExactMd5;
            return file.string();
        }
        // A title match is only remembered, because a later file may still name the digest, and
        // that wins. The first one met is kept, in the order the directory gives, which the
        // standard library does not specify.
        if (candidate.empty() && !titleGroupId.empty() && doc->tosecTitleGroupId == titleGroupId)
            candidate = file.string();
    }
    if (!candidate.empty()) match = TrainerMatch::TitleGroup;
    return candidate;
}

// Reads the file into a map of keys, then walks cheat0_, cheat1_ and so on, making one lock per
// repeat of each usable cheat. A malformed number refuses the whole file, whereas a cheat of
// another type or width is only counted in skipped.
std::optional<TrainerDoc> TrainerFile::ImportCht(const std::string& path, std::string& error, int* skipped)
{
    const FileReadResult file = ReadWholeFile(path, kMaxTrainerBytes);
    if (file.status != FileReadStatus::Ok) {
        error = fmt::format("cannot open {}", path);
        return std::nullopt;
    }
    std::istringstream in(file.bytes);
    std::map<std::string, std::string> pairs;
    for (std::string line; std::getline(in, line);) {
        // The first equals sign splits the line, so a value may hold more of them. When a key
        // comes twice, the later line wins.
        const size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        std::string value = Trim(line.substr(equals + 1));
        // Quotes come off after trimming, so blanks inside them stay. The length test keeps a lone
        // quote mark from counting as both ends.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        pairs[Trim(line.substr(0, equals))] = value;
    }
    if (pairs.empty()) {
        error = "no key = value pairs found - is this a .cht file?";
        return std::nullopt;
    }
    TrainerDoc doc;
    doc.title = fs::path(path).stem().string();
    doc.notes = fmt::format("Imported from {}", fs::path(path).filename().string());
    int notImported = 0;
    const std::optional<int64_t> counted = ChtInt(pairs, "cheats", 0, error);
    if (!counted) return std::nullopt;
    const int64_t count = *counted;
    if (count < 0) {
        if (skipped) *skipped = 0;
        error = "no usable cheats found";
        return std::nullopt;
    }
    // No index above the highest one the file names can hold a cheat, so that bounds the scan.
    int64_t highest = -1;
    for (const auto& [key, value] : pairs) {
        // Takes the digits after "cheat": "cheat12_desc" gives 12, while "cheats" is passed over.
        // Larger numbers are cut to INT32_MAX, which keeps highest + 1 in range.
        if (key.rfind("cheat", 0) != 0 || key.size() < 6 || !std::isdigit(static_cast<unsigned char>(key[5]))) continue;
        highest =
            std::max<int64_t>(highest, std::min<long long>(std::strtoll(key.c_str() + 5, nullptr, 10), INT32_MAX));
    }
    // With cheats = 1000000 but cheat2 as the highest key, last is 3. A count of 0, also the
    // default for a missing key, leaves the keys to bound the scan, and the first gap then ends
    // it; with a positive count gaps are stepped over.
    const int64_t last = std::min<int64_t>(count > 0 ? count : INT64_MAX, highest + 1);
    for (int64_t n = 0; n < last; ++n) {
        const std::string prefix = fmt::format("cheat{}_", n);
        if (!pairs.count(prefix + "address") && !pairs.count(prefix + "desc")) {
            if (count == 0) break;
            continue;
        }
        const std::optional<int64_t> type = ChtInt(pairs, prefix + "cheat_type", 1, error);
        // The width is read only when the type could be, so the message of the first bad number
        // stays in error and one test covers both.
        const std::optional<int64_t> width = type ? ChtInt(pairs, prefix + "memory_search_size", 3, error) : type;
        if (!width) return std::nullopt;
        if (*width < 3 || *width > 5 || *type != 1) {
            ++notImported;
            continue;
        }
        const uint8_t size = *width == 3 ? 1 : *width == 4 ? 2 : 4;
        const auto desc = pairs.find(prefix + "desc");
        const std::string description =
            desc != pairs.end() && !desc->second.empty() ? desc->second : fmt::format("cheat {}", n);
        std::optional<int64_t> numbers[5];
        const std::pair<const char*, int64_t> keys[5] = {{"value", 0},
                                                         {"address", 0},
                                                         {"repeat_count", 1},
                                                         {"repeat_add_to_address", 1},
                                                         {"repeat_add_to_value", 0}};
        for (size_t k = 0; k < 5; ++k)
            if (!(numbers[k] = ChtInt(pairs, prefix + keys[k].first, keys[k].second, error))) return std::nullopt;
        // The casts wrap to 32 bits, so a step of -2 becomes 0xFFFFFFFE and adding it moves an
        // address down by 2.
        const uint32_t value = uint32_t(*numbers[0]);
        const uint32_t address = uint32_t(*numbers[1]);
        // A repeat count of 0 or below still makes one lock.
        const int64_t repeat = std::max<int64_t>(1, *numbers[2]);
        const uint32_t addressStep = uint32_t(*numbers[3]);
        const uint32_t valueStep = uint32_t(*numbers[4]);
        // Tested before the loop, so no part of an oversized repeat is added and the int32_t
        // counter stays within the limit.
        if (doc.entries.size() + size_t(repeat) > kMaxImportedLocks) {
            error = fmt::format("the file asks for more than {} locks", kMaxImportedLocks);
            return std::nullopt;
        }
        for (int32_t k = 1; k <= repeat; ++k) {
            LockEntry entry;
            entry.mode = LockMode::Set;
            entry.anchor.kind = AnchorKind::Absolute;
            // With address 0x1000, address step 2, value 5, value step 1 and three repeats, the
            // locks are 0x1000 = 5, 0x1002 = 6 and 0x1004 = 7, their descriptions ending in [1/3],
            // [2/3] and [3/3].
            entry.anchor.addr = address + uint32_t(k - 1) * addressStep;
            entry.size = size;
            entry.value = value + uint32_t(k - 1) * valueStep;
            entry.desc = repeat > 1 ? fmt::format("{} [{}/{}]", description, k, repeat) : description;
            doc.entries.push_back(std::move(entry));
        }
    }
    // Set before the empty test, so the caller gets the count even when no cheat was usable.
    if (skipped) *skipped = notImported;
    if (doc.entries.empty()) {
        error = notImported > 0 ? fmt::format("all {} cheat(s) use features with no Amiga equivalent", notImported)
                                : "no usable cheats found";
        return std::nullopt;
    }
    return doc;
}

}  // namespace vsl::core
