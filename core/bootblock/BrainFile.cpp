/*
 * Keeps a database of known boot blocks and matches given blocks against it by CRC or by byte
 * pattern. LoadDatabase turns JSON into entries, tolerating several value types per key; AddEntry
 * changes the list in memory, and SaveDatabase writes it back. IdentifyBootBlock computes a CRC
 * and walks the entries in order, so the first match wins and the order of the list matters. CRCs
 * are stored as text and compared as numbers through ParseCrcText, which makes different spellings
 * equal. The class and Kickstart helpers at the end are plain lookups that do not touch the
 * entries.
 */
#include "core/bootblock/BrainFile.h"

#include "app/services/JsonText.h"
#include "app/services/Logger.h"
#include "core/bootblock/Crc32.h"
#include "core/settings/AtomicFile.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cctype>
#include <climits>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

namespace vsl::core {
namespace {

using nlohmann::json;

// A database is a few hundred entries; anything far larger is not one.
constexpr size_t kMaxDatabaseBytes = size_t{64} << 20;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Returns a field as text whatever scalar type it has in the JSON; a missing key, null, array or
// object gives an empty string. A float is written with six decimals, so a KS of 1.3 becomes
// "1.300000", which GetMachineType still reads by its first digit.
std::string TextRule(const json& entry, const char* key)
{
    if (!entry.is_object()) return {};
    const auto it = entry.find(key);
    if (it == entry.end()) return {};
    const json& v = *it;
    if (v.is_string()) return v.get<std::string>();
    if (v.is_boolean()) return v.get<bool>() ? "True" : "False";
    // The unsigned test must come first, because nlohmann::json also reports unsigned values as
    // integers and one above the int64_t range would be converted wrongly.
    if (v.is_number_unsigned()) return std::to_string(v.get<uint64_t>());
    if (v.is_number_integer()) return std::to_string(v.get<int64_t>());
    if (v.is_number_float()) return fmt::format("{:f}", v.get<double>());
    return {};
}

std::string CrcRule(const json& entry)
{
    if (!entry.is_object()) return {};
    const auto it = entry.find("CRC");
    if (it == entry.end()) return {};
    const json& v = *it;
    // Text is kept as it stands and later read as hexadecimal, while a JSON number is taken by
    // value: the number 255 becomes "FF", but the string "255" means 0x255.
    if (v.is_string()) return v.get<std::string>();
    uint32_t low = 0;
    if (v.is_number_unsigned()) {
        low = static_cast<uint32_t>(v.get<uint64_t>());
    } else if (v.is_number_integer()) {
        low = static_cast<uint32_t>(static_cast<uint64_t>(v.get<int64_t>()));
    } else if (v.is_number_float()) {
        const double d = v.get<double>();
        if (!std::isfinite(d)) return {};
        // Reduces the value modulo 2^32 before the cast, since converting an out-of-range double
        // to uint32_t is undefined. For example 4294967297.5 gives 1, and -1.0 gives 4294967295,
        // the same "FFFFFFFF" as the integer -1.
        double m = std::fmod(std::trunc(d), 4294967296.0);
        if (m < 0) m += 4294967296.0;
        low = static_cast<uint32_t>(m);
    } else {
        return {};
    }
    return fmt::format("{:X}", low);
}

bool BootableRule(const json& entry)
{
    if (!entry.is_object()) return false;
    const auto it = entry.find("Bootable");
    if (it == entry.end()) return false;
    if (it->is_boolean()) return it->get<bool>();
    // Exactly "True" counts, which is the spelling SaveDatabase writes; any other text is false.
    if (it->is_string()) return it->get<std::string>() == "True";
    return false;
}

// One decimal number the way a base-10 stoi reads it: leading blanks, a sign, digits up to the first
// other character. False for no digit or a value outside the 32-bit signed range.
bool ReadPatternNumber(const std::string& text, int32_t& out)
{
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int64_t value = 0;
    bool digits = false;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        value = value * 10 + (text[i] - '0');
        // Stopping at the first excess keeps the int64_t from overflowing on long digit runs. The
        // limit is one above INT32_MAX so that -2147483648 can pass; the check after the sign is
        // applied rejects the positive 2147483648.
        if (value > int64_t{INT32_MAX} + 1) return false;
        digits = true;
        ++i;
    }
    if (!digits) return false;
    if (negative) value = -value;
    if (value > INT32_MAX || value < INT32_MIN) return false;
    out = static_cast<int32_t>(value);
    return true;
}

BootBlockInfo RecordFrom(const BrainFile::BrainEntry& e)
{
    // The crc32 field is left for the caller to fill: IdentifyBootBlock puts in the computed CRC,
    // FindByName the stored text.
    BootBlockInfo info;
    info.name = e.name;
    info.classCode = e.classCode;
    info.className = BrainFile::GetClassName(e.classCode);
    info.notes = e.notes;
    info.kickstart = e.kickstart;
    info.bootable = e.bootable;
    info.file = e.file;
    info.identified = true;
    info.isVirus = e.classCode == "v";
    return info;
}

}  // namespace

// Reads hexadecimal text with optional leading blanks, sign and "0x", and stops at the first other
// character, so "1Fzz" gives 0x1F. It returns false without touching value when there is no digit
// or the number exceeds 32 bits.
bool BrainFile::ParseCrcText(const std::string& text, uint32_t& value)
{
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // The prefix is skipped only when a hex digit follows it. In a bare "0x" the zero is then read
    // as the number and the 'x' ends it, giving 0 instead of a failure.
    if (i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2])))
        i += 2;
    uint64_t v = 0;
    bool digits = false;
    while (i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i]))) {
        const char c = text[i];
        const int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::tolower(c) - 'a' + 10);
        v = v * 16 + static_cast<uint64_t>(d);
        // Tested after each digit, so v never exceeds 36 bits and cannot overflow. Leading zeros
        // do no harm: "000000001" is 1, while "100000000" is rejected.
        if (v > 0xFFFFFFFFull) return false;
        digits = true;
        ++i;
    }
    if (!digits) return false;
    // A minus sign wraps modulo 2^32, so "-1" gives 0xFFFFFFFF.
    value = negative ? static_cast<uint32_t>(0u - static_cast<uint32_t>(v)) : static_cast<uint32_t>(v);
    return true;
}

bool BrainFile::LoadDatabase(const std::string& path)
{
    const FileReadResult file = ReadWholeFile(path, kMaxDatabaseBytes);
    if (file.status != FileReadStatus::Ok) {
        Logger::Log(LogLevel::Error, "BrainFile: Failed to open {}", path);
        return false;
    }
    // Entries are collected in a local list and moved in at the end, so a load that fails at any
    // point leaves the previous entries, loaded flag and path as they were.
    std::vector<BrainEntry> read;
    try {
        const json root = ParseJsonOrThrow(file.bytes);
        const auto it = root.is_object() ? root.find("Bootblocks") : root.end();
        if (!root.is_object() || it == root.end() || !it->is_array()) {
            Logger::Log(LogLevel::Error, "BrainFile: Invalid format - missing Bootblocks array");
            return false;
        }
        read.reserve(it->size());
        for (const json& element : *it) {
            // An element that is not an object still adds an entry, with empty fields and not
            // bootable. Having neither CRC nor pattern, it cannot match in IdentifyBootBlock.
            BrainEntry e;
            e.name = TextRule(element, "Name");
            e.recog = TextRule(element, "Recog");
            e.classCode = TextRule(element, "Class");
            e.notes = TextRule(element, "Notes");
            e.kickstart = TextRule(element, "KS");
            e.crc = CrcRule(element);
            e.file = TextRule(element, "File");
            e.bootable = BootableRule(element);
            read.push_back(std::move(e));
        }
    } catch (const std::exception& ex) {
        Logger::Log(LogLevel::Error, "BrainFile: JSON parse error: {}", ex.what());
        return false;
    }
    entries = std::move(read);
    loaded = true;
    // Remembered so that SaveDatabase can be called with an empty path; saving to another path
    // does not change it.
    databasePath = path;
    Logger::Log(LogLevel::Info, "BrainFile: Loaded {} bootblock entries from {}", entries.size(), path);
    Logger::Log(LogLevel::Info, "BrainFile: Successfully loaded {} entries", entries.size());
    return true;
}

bool BrainFile::SaveDatabase(const std::string& path)
{
    std::string error;
    return SaveDatabase(path, error);
}

bool BrainFile::SaveDatabase(const std::string& path, std::string& error)
{
    const std::string target = path.empty() ? databasePath : path;
    if (target.empty()) {
        Logger::Log(LogLevel::Error, "BrainFile: No path specified for saving");
        error = "The boot-block database has no file to be saved to.";
        return false;
    }
    json list = json::array();
    for (const BrainEntry& e : entries) {
        json o = json::object();
        o["Name"] = e.name;
        o["Class"] = e.classCode;
        o["Bootable"] = e.bootable ? "True" : "False";
        // Optional keys are left out when empty, and TextRule and CrcRule read a missing key back
        // as empty. Keys with no field in BrainEntry are not written.
        if (!e.recog.empty()) o["Recog"] = e.recog;
        if (!e.notes.empty()) o["Notes"] = e.notes;
        if (!e.kickstart.empty()) o["KS"] = e.kickstart;
        if (!e.crc.empty()) o["CRC"] = e.crc;
        if (!e.file.empty()) o["File"] = e.file;
        list.push_back(std::move(o));
    }
    json root = json::object();
    root["Bootblocks"] = std::move(list);
    std::string text;
    try {
        // Invalid UTF-8 in a name typed elsewhere is replaced rather than failing the whole save.
        text = root.dump(4, ' ', false, json::error_handler_t::replace);
    } catch (const std::exception& ex) {
        Logger::Log(LogLevel::Error, "BrainFile: Failed to open {} for writing", target);
        error = fmt::format("The boot-block database could not be written: {}.", ex.what());
        return false;
    }
    std::string why;
    if (!WriteFileAtomically(target, text, 0644, why)) {
        Logger::Log(LogLevel::Error, "BrainFile: Failed to open {} for writing", target);
        error = fmt::format("The boot-block database could not be saved ({}).", why);
        return false;
    }
    Logger::Log(LogLevel::Info, "BrainFile: Saved {} entries to {}", entries.size(), target);
    return true;
}

bool BrainFile::AddEntry(const BootBlockInfo& info)
{
    // An info without a CRC skips the duplicate check and is added. Zero is not compared as a
    // number, because IdentifyBootBlock treats it as "no CRC"; identical text is still refused.
    if (!info.crc32.empty()) {
        uint32_t wanted = 0;
        const bool wantedIsNumber = ParseCrcText(info.crc32, wanted) && wanted != 0;
        for (const BrainEntry& e : entries) {
            bool same = e.crc == info.crc32;
            uint32_t stored = 0;
            // The same boot block under another spelling of its CRC ("0x", letter case, leading
            // zeros) is the same entry.
            if (!same && wantedIsNumber && ParseCrcText(e.crc, stored)) same = stored == wanted;
            if (same) {
                Logger::Log(LogLevel::Warning, "BrainFile: Entry with CRC {} already exists ({})", info.crc32, e.name);
                return false;
            }
        }
    }
    // The recog field stays empty, so an entry added here can be identified by its CRC alone. The
    // change lives in memory until SaveDatabase is called.
    BrainEntry e;
    e.name = info.name;
    e.classCode = info.classCode;
    e.notes = info.notes;
    e.kickstart = info.kickstart;
    e.bootable = info.bootable;
    e.crc = info.crc32;
    e.file = info.file;
    entries.push_back(std::move(e));
    Logger::Log(LogLevel::Info, "BrainFile: Added new entry '{}'", info.name);
    return true;
}

std::string BrainFile::CalculateCRC32(const std::vector<uint8_t>& block0, const std::vector<uint8_t>& block1)
{
    // One running register is seeded with ones, fed block 0 and then block 1, and inverted once at
    // the end, so the order of the blocks matters. The whole of both vectors is used, and the text
    // has eight digits with leading zeros.
    uint32_t crc = 0xFFFFFFFFu;
    crc = Crc32Update(crc, block0.data(), block0.size());
    crc = Crc32Update(crc, block1.data(), block1.size());
    return fmt::format("{:08X}", ~crc);
}

bool BrainFile::MatchRecognitionPattern(const std::string& pattern, const std::vector<uint8_t>& block0,
                                        const std::vector<uint8_t>& block1)
{
    if (pattern.empty()) return false;
    // The pattern is a list of decimal offset,value pairs that must all match. In "0,68,513,256"
    // byte 0 of block 0 must be 68, and offset 513 is index 1 of block 1, which must be 0 because
    // just the low eight bits of 256 count. A trailing comma is accepted.
    std::string rest = pattern;
    // Every pass consumes at least one comma, so the loop ends.
    while (true) {
        if (rest.empty()) return true;
        const size_t comma = rest.find(',');
        if (comma == std::string::npos) return true;
        int32_t offset = 0;
        if (!ReadPatternNumber(rest.substr(0, comma), offset)) return false;
        rest = rest.substr(comma + 1);
        const size_t next = rest.find(',');
        int32_t value = 0;
        if (!ReadPatternNumber(next == std::string::npos ? rest : rest.substr(0, next), value)) return false;
        if (offset < 0) return false;
        const bool inBlock1 = offset > 511;
        const std::vector<uint8_t>& block = inBlock1 ? block1 : block0;
        const auto index = static_cast<size_t>(inBlock1 ? offset - 512 : offset);
        // An offset beyond the supplied data is a mismatch, so short or empty blocks are never
        // read past their end.
        if (index >= block.size()) return false;
        if (block[index] != static_cast<uint8_t>(value & 0xFF)) return false;
        if (next == std::string::npos) return true;
        rest = rest.substr(next + 1);
    }
}

BootBlockInfo BrainFile::IdentifyBootBlock(const std::vector<uint8_t>& block0, const std::vector<uint8_t>& block1) const
{
    BootBlockInfo info;
    info.crc32 = CalculateCRC32(block0, block1);
    Logger::Log(LogLevel::Info, "BrainFile: Bootblock CRC32 = {}", info.crc32);
    if (!loaded || entries.empty()) {
        Logger::Log(LogLevel::Warning, "BrainFile: Database not loaded or empty");
        return info;
    }
    uint32_t computed = 0;
    // The result needs no check, since CalculateCRC32 produces eight hex digits, which
    // ParseCrcText accepts.
    ParseCrcText(info.crc32, computed);
    for (const BrainEntry& e : entries) {
        uint32_t value = 0;
        // A usable CRC decides alone: when it differs, the entry's pattern is not tried. An empty,
        // zero or unreadable CRC makes the entry fall back to its pattern.
        const bool hasCrc = !e.crc.empty() && e.crc != "0" && ParseCrcText(e.crc, value) && value != 0;
        const bool match =
            hasCrc ? value == computed : !e.recog.empty() && MatchRecognitionPattern(e.recog, block0, block1);
        if (!match) continue;
        // RecordFrom builds a new record without a CRC, so the computed one is carried across the
        // assignment.
        const std::string crc = info.crc32;
        info = RecordFrom(e);
        info.crc32 = crc;
        Logger::Log(LogLevel::Info, "BrainFile: Identified bootblock as '{}'", info.name);
        return info;
    }
    Logger::Log(LogLevel::Info, "BrainFile: Bootblock not identified in database");
    return info;
}

BootBlockInfo BrainFile::FindByName(const std::string& name) const
{
    // Strips folders and a ".bin" ending in any letter case, so "x/Foo.BIN" gives "Foo". The size
    // test guards the subtraction of 4; the remaining stem is compared with its case intact.
    auto fileStem = [](const std::string& file) {
        const size_t slash = file.find_last_of("/\\");
        std::string part = slash == std::string::npos ? file : file.substr(slash + 1);
        if (part.size() > 3) {
            std::string tail = part.substr(part.size() - 4);
            for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (tail == ".bin") part.resize(part.size() - 4);
        }
        return part;
    };
    const BrainEntry* found = nullptr;
    for (const BrainEntry& e : entries) {
        if (!e.file.empty() && fileStem(e.file) == name) {
            found = &e;
            break;
        }
    }
    // Display names are tried after every file name has been checked, so a file match late in the
    // list beats a display name match near its start.
    if (!found) {
        for (const BrainEntry& e : entries) {
            if (e.name == name) {
                found = &e;
                break;
            }
        }
    }
    if (!found) return {};
    BootBlockInfo info = RecordFrom(*found);
    info.crc32 = found->crc;
    return info;
}

namespace {

struct ClassRow {
    const char* code;
    const char* name;
    uint8_t r, g, b;
};

// Codes are compared whole and with case, so "g" and "ga" stay distinct and the order of rows is
// free. The virus flag in RecordFrom tests "v" itself and does not follow changes made here.
constexpr ClassRow kClasses[] = {
    {"s", "Standard", 128, 255, 128},
    {"u", "Utility", 128, 255, 128},
    {"v", "Virus", 255, 80, 80},
    {"g", "Boot Game", 255, 255, 80},
    {"bl", "Loader", 255, 255, 80},
    {"l", "Logo", 255, 128, 255},
    {"i", "Intro", 255, 255, 80},
    {"p", "Copy Protection", 128, 255, 128},
    {"xc", "XCopy", 128, 255, 128},
    {"sc", "Scroller", 255, 255, 80},
    {"bm", "Bootmenu", 128, 255, 128},
    {"rs", "Ram Switch", 128, 255, 128},
    {"vfm", "Virus Free Memory", 128, 255, 128},
    {"ds", "Demoscene", 128, 255, 128},
    {"ga", "Game", 128, 255, 128},
    {"bom", "Boot Message", 255, 255, 80},
};

constexpr uint32_t Pack(uint8_t r, uint8_t g, uint8_t b)
{
    // Red sits in the lowest byte and an opaque alpha in the highest: 255, 80, 80 packs to
    // 0xFF5050FF.
    return uint32_t{r} | (uint32_t{g} << 8) | (uint32_t{b} << 16) | (uint32_t{255} << 24);
}

}  // namespace

std::string BrainFile::GetClassName(const std::string& classCode)
{
    for (const ClassRow& row : kClasses)
        if (classCode == row.code) return row.name;
    return "Unknown";
}

uint32_t BrainFile::GetClassColor(const std::string& classCode)
{
    for (const ClassRow& row : kClasses)
        if (classCode == row.code) return Pack(row.r, row.g, row.b);
    return Pack(170, 170, 170);
}

std::string BrainFile::GetMachineType(const std::string& kickstart)
{
    if (kickstart.empty()) return "Any";
    size_t i = 0;
    if (kickstart.size() >= 2 && (kickstart[0] == 'K' || kickstart[0] == 'k') &&
        (kickstart[1] == 'S' || kickstart[1] == 's'))
        i = 2;
    // After an optional "KS" and blanks, the first character alone decides: "KS 2.04" reaches the
    // '2' and gives "A600". A text with nothing after the prefix gives "Any".
    while (i < kickstart.size() && (kickstart[i] == ' ' || kickstart[i] == '\t' || kickstart[i] == '\n' ||
                                    kickstart[i] == '\v' || kickstart[i] == '\f' || kickstart[i] == '\r'))
        ++i;
    if (i >= kickstart.size()) return "Any";
    switch (kickstart[i]) {
    case '1': return "A500";
    case '2': return "A600";
    case '3': return "A1200";
    default: return "Any";
    }
}

}  // namespace vsl::core
