/*
 * Turns a kit.json into a record and compares the tool versions it asks for with those found here.
 * Load insists on the "kit" number; past that, members of a wrong type are skipped without an
 * error. ZevrokCheckRequires then walks the kept requirements and makes a blocking issue of each
 * mismatch it finds.
 */
#include "zevrok/ZevrokKitInfo.h"

#include "app/services/JsonText.h"
#include "core/settings/AtomicFile.h"
#include "zevrok/ZevrokJson.h"

#include <filesystem>

namespace vsl::core {
namespace {

namespace fs = std::filesystem;

// A kit's description, a report or a script: none is anywhere near this size.
constexpr size_t kKitFileLimit = 64u << 20;

const std::vector<std::string> kBlocksAll = {"push", "inject", "write"};

}  // namespace

// Every failure gives the same empty string, so a caller cannot tell a missing file from an empty
// one.
std::string ZevrokReadText(const std::string& path)
{
    FileReadResult read = ReadWholeFile(fs::path(path), kKitFileLimit);
    return read.status == FileReadStatus::Ok ? std::move(read.bytes) : std::string();
}

std::string ZevrokStr(const nlohmann::json& value, const char* key)
{
    std::string out;
    zevjson::ReadText(value, key, out);
    return out;
}

std::vector<int32_t> ZevrokVersion(const std::string& text)
{
    std::vector<int32_t> out;
    int64_t current = 0;
    bool digit = false;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            // Capping at INT32_MAX on every digit keeps the product within 64 bits, however long
            // the number is.
            current = std::min<int64_t>(current * 10 + (c - '0'), INT32_MAX);
            digit = true;
        } else if (c == '.') {
            // A dot always closes a number, so "3..1" gives 3, 0, 1; "3." gives just 3, since the
            // end adds a number only after a digit.
            out.push_back(int32_t(current));
            current = 0;
            digit = false;
        } else {
            break;
        }
    }
    if (digit) out.push_back(int32_t(current));
    return out;
}

bool ZevrokKitInfo::Load(const std::string& file, std::string* error)
{
    *this = ZevrokKitInfo();
    const nlohmann::json root = ParseJsonOrDiscarded(ZevrokReadText(file));
    int64_t version = 0;
    // Text that does not parse is no object either, so a missing or broken file fails here, with
    // the record already emptied.
    if (!root.is_object() || !zevjson::ReadInteger(root, "kit", INT32_MIN, INT32_MAX, version) || version != 1) {
        if (error) *error = file + " is not a kit.json this reads (\"kit\": 1)";
        return false;
    }
    path = file;
    dir = fs::path(file).parent_path().string();
    production = ZevrokStr(root, "production");
    // A relative name is taken from the kit's folder, so "../p.json" in /a/kit becomes /a/p.json;
    // an absolute one replaces the folder.
    if (const std::string p = ZevrokStr(root, "params"); !p.empty())
        params = (fs::path(dir) / fs::path(p)).lexically_normal().string();
    if (const auto* listed = zevjson::Member(root, "requires"); listed && listed->is_object())
        for (const auto& [name, value] : listed->items())
            if (value.is_string()) requirements[name] = value.get<std::string>();
    if (const auto* list = zevjson::Member(root, "commands"); list && list->is_object())
        for (const auto& [name, value] : list->items()) {
            if (!value.is_array()) continue;
            std::vector<std::string> words;
            for (const auto& element : value)
                if (element.is_string()) words.push_back(element.get<std::string>());
            // A stored command has at least one word, which ZevrokRunKit relies on when it takes
            // the first as the script.
            if (!words.empty()) commands[name] = std::move(words);
        }
    return true;
}

std::vector<ZevrokIssue> ZevrokCheckRequires(const ZevrokKitInfo& kit, const ZevrokToolVersions& versions)
{
    std::vector<ZevrokIssue> issues;
    if (!versions.ok) {
        issues.push_back(ZevrokMakeIssue(
            "block", "tool.python", "Python could not be run",
            "The kit is Python; " + versions.error + ". Set Zevrok's Python in Preferences.", kBlocksAll));
        return issues;
    }
    for (const auto& [name, value] : kit.requirements) {
        if (name == "python") {
            if (value.size() <= 1 || value.compare(0, 2, ">=") != 0) continue;
            // Compared number by number: 3.9.7 is below 3.10 because 9 is below 10, where text
            // order would say the opposite.
            if (ZevrokVersion(versions.python) < ZevrokVersion(value.substr(2)))
                issues.push_back(ZevrokMakeIssue(
                    "block", "tool.python", "The kit needs a newer Python",
                    "The kit needs Python " + value + "; Vislanto runs " + versions.python + ".", kBlocksAll));
            continue;
        }
        // A tool name not known here gets "?", so a requirement such as "1.2" for it blocks.
        const std::string have = name == "python-lz4" ? versions.lz4 : name == "salvador" ? versions.salvador : "?";
        if (have == value) continue;
        issues.push_back(ZevrokMakeIssue(
            "block", name == "python-lz4" ? "tool.lz4" : "tool." + name,
            "The kit's " + name + " is not the one Vislanto has",
            "The kit packs with " + name + " " + value + "; Vislanto has " + (have.empty() ? "none" : have) +
                ". A disk packed with another version would not be the one the build writes.",
            kBlocksAll));
    }
    return issues;
}

}  // namespace vsl::core
