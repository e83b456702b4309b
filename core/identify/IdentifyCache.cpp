/*
 * Stores a result as a group of files sharing the key as prefix, and rebuilds it from them. The
 * game's texts are not saved field by field: the raw answer is kept and goes through
 * GameDatabaseClient's parser again on loading, while pictures and the production have files of
 * their own. Save and Load use the same two tables of names and members, so the tables define the
 * file format. The MD5 route adds one small file that leads to the key and then joins the normal
 * load. Each entry point that takes a key checks it before building a path from it.
 */
#include "core/identify/IdentifyCache.h"

#include "app/services/JsonText.h"
#include "app/services/Logger.h"
#include "core/identify/GameDatabaseClient.h"
#include "core/identify/IdentifyResultFields.h"
#include "core/settings/AtomicFile.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace vsl::core {

namespace {

using Json = nlohmann::json;

// Equal to GameDatabaseClient's kMaxAnswerBytes, so an answer that could be downloaded can also be
// read back; raise the two together.
constexpr size_t kMaxTextBytes = 4 * 1024 * 1024;

// The production's fields in the order the file lists them.
constexpr std::pair<const char*, std::string IdentifyResult::*> kProductionFields[] = {
    {"pouetName", &IdentifyResult::pouetName},
    {"pouetProdId", &IdentifyResult::pouetProdId},
    {"pouetGroupId", &IdentifyResult::pouetGroupId},
    {"pouetDownloadUrl", &IdentifyResult::pouetDownloadUrl},
    {"pouetDate", &IdentifyResult::pouetDate},
    {"pouetGroups", &IdentifyResult::pouetGroups},
    {"pouetTypes", &IdentifyResult::pouetTypes},
    {"pouetVoteUp", &IdentifyResult::pouetVoteUp},
    {"pouetVotePig", &IdentifyResult::pouetVotePig},
    {"pouetVoteDown", &IdentifyResult::pouetVoteDown},
    {"pouetVoteAvg", &IdentifyResult::pouetVoteAvg},
    {"pouetPartyName", &IdentifyResult::pouetPartyName},
    {"pouetPartyYear", &IdentifyResult::pouetPartyYear},
    {"pouetPartyCompo", &IdentifyResult::pouetPartyCompo},
    {"pouetPartyPlace", &IdentifyResult::pouetPartyPlace},
};

// The suffix is part of the file name on disk, so changing one here leaves pictures already stored
// under the old name unread.
constexpr std::pair<const char*, std::vector<uint8_t> IdentifyResult::*> kPictures[] = {
    {"_ss.bin", &IdentifyResult::screenshotImage},     {"_box.bin", &IdentifyResult::boxArtImage},
    {"_whl.bin", &IdentifyResult::wheelImage},         {"_dev.bin", &IdentifyResult::developerLogoImage},
    {"_pub.bin", &IdentifyResult::publisherLogoImage},
};

// A missing, unreadable or oversized file looks the same as an empty one, and callers treat it as
// nothing stored.
std::string ReadText(const std::string& path)
{
    const FileReadResult read = ReadWholeFile(path, kMaxTextBytes);
    return read.status == FileReadStatus::Ok ? read.bytes : std::string();
}

void WriteText(const std::string& path, const std::string& text)
{
    std::string error;
    WriteFileAtomically(path, text, 0644, error);
}

bool IsRegularFile(const std::string& path)
{
    // The error_code overload makes a failed lookup count as "no such file" instead of throwing,
    // which matters in Has, where nothing catches.
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

bool CheckKey(const std::string& key)
{
    if (IdentifyCache::IsSafeKey(key)) return true;
    Logger::Log(LogLevel::Error, "DiskIdentifier: Refused cache key '{}'", key);
    return false;
}

}  // namespace

std::string IdentifyCache::Folder(bool create)
{
    // HOME takes precedence, and USERPROFILE is read only when HOME is unset.
    const char* home = std::getenv("HOME");
    if (home == nullptr) home = std::getenv("USERPROFILE");
    if (home == nullptr) return "";
    const std::filesystem::path folder = std::filesystem::path(home) / ".vislanto" / "cache";
    std::error_code ec;
    if (create) std::filesystem::create_directories(folder, ec);
    return folder.string();
}

bool IdentifyCache::IsSafeKey(const std::string& key)
{
    // The size cap leaves room for suffixes such as "_response.json" within common file name
    // limits. "abc.def" passes, while "a..b" and ".abc" do not.
    if (key.empty() || key.size() > 200 || key.front() == '.' || key.find("..") != std::string::npos) return false;
    // Neither slash nor backslash is in the allowed set, so a key cannot name a subfolder.
    for (const unsigned char c : key)
        if (!(std::isalnum(c) || c == '-' || c == '_' || c == '.')) return false;
    return true;
}

// Looks only at whether the files exist, not at what they hold, so Load can still return false
// after this returned true, for instance when the stored answer names no game.
bool IdentifyCache::Has(const std::string& key)
{
    const std::string folder = Folder(false);
    if (folder.empty() || !CheckKey(key)) return false;
    const std::string base = (std::filesystem::path(folder) / key).string();
    return IsRegularFile(base + "_response.json") || IsRegularFile(base + "_pouet.json");
}

void IdentifyCache::Save(const std::string& key, const IdentifyResult& result, const std::string& responseText)
{
    const std::string folder = Folder(true);
    if (folder.empty() || !CheckKey(key)) return;
    const std::string base = (std::filesystem::path(folder) / key).string();
    try {
        // Each part is written only when there is something to write, so saving a result with no
        // answer text or missing pictures leaves those files from an earlier save in place.
        if (!responseText.empty()) WriteText(base + "_response.json", responseText);
        for (const auto& [suffix, field] : kPictures) GameDatabaseClient::WriteBinaryFile(base + suffix, result.*field);
        if (result.pouetFound) {
            Json production = Json::object();
            for (const auto& [name, field] : kProductionFields) production[name] = result.*field;
            WriteText(base + "_pouet.json", production.dump(4));
        }
        // The MD5 becomes a file name as well and so passes the same check as the key. The mapping
        // is written last, after the files it leads to. Despite the "_sha1" in its name, the file
        // holds whatever key was used.
        if (!result.md5.empty() && CheckKey(result.md5))
            WriteText((std::filesystem::path(folder) / (result.md5 + "_sha1.dat")).string(), key);
        Logger::Log(LogLevel::Info, "DiskIdentifier: Cached result for {}", key);
    } catch (const std::exception& error) {
        Logger::Log(LogLevel::Error, "DiskIdentifier: Cache save error: {}", error.what());
    }
}

bool IdentifyCache::Load(const std::string& key, IdentifyResult& result)
{
    const std::string folder = Folder(false);
    if (folder.empty() || !CheckKey(key)) return false;
    const std::string base = (std::filesystem::path(folder) / key).string();
    const std::string responsePath = base + "_response.json";
    const std::string productionPath = base + "_pouet.json";
    try {
        // Leaves before result is touched when nothing is stored under the key.
        if (!IsRegularFile(responsePath) && !IsRegularFile(productionPath)) return false;
        bool loaded = false;
        if (IsRegularFile(responsePath)) {
            const std::string text = ReadText(responsePath);
            if (!text.empty()) {
                // A throwaway client with blank settings is enough: with downloadMedia false the
                // parser makes no request and uses neither the settings, the flag nor the sink.
                IdentifyResult answer = GameDatabaseClient({}, nullptr, {}).ParseResponse(text, false);
                // Set even if the answer names no game, so a stored miss still counts as a search
                // already made.
                result.gameSearched = true;
                if (answer.identified) {
                    IdentifyResultFields::MoveScreenScraperFields(result, answer);
                    // Set again so that it holds whatever the move did to it.
                    result.gameSearched = true;
                    // The parse above fetched no pictures, so they come from their own files; one
                    // that is absent gives an empty field.
                    for (const auto& [suffix, field] : kPictures)
                        result.*field = GameDatabaseClient::ReadBinaryFile(base + suffix);
                    loaded = true;
                }
            }
        }
        if (!IsRegularFile(productionPath)) return loaded;
        // Has its own handler so that a damaged production file does not discard a game already
        // loaded: loaded is returned, not false.
        try {
            const Json production = ParseJsonOrThrow(ReadText(productionPath));
            if (!production.is_object()) throw std::runtime_error("the production is not a JSON object");
            result.pouetFound = true;
            // A name absent from the file sets its field to empty, replacing any value result held
            // before.
            for (const auto& [name, field] : kProductionFields)
                result.*field = production.contains(name) ? production[name].get<std::string>() : std::string();
            result.pouetSearched = true;
            return true;
        } catch (const std::exception& error) {
            Logger::Log(LogLevel::Error, "DiskIdentifier: Failed to load Pouet cache: {}", error.what());
            return loaded;
        }
    } catch (const std::exception& error) {
        Logger::Log(LogLevel::Error, "DiskIdentifier: Cache load error: {}", error.what());
        return false;
    }
}

bool IdentifyCache::LoadByMD5(const std::string& md5, IdentifyResult& result)
{
    if (md5.empty()) return false;
    const std::string folder = Folder(false);
    if (folder.empty() || !CheckKey(md5)) return false;
    std::istringstream text(ReadText((std::filesystem::path(folder) / (md5 + "_sha1.dat")).string()));
    std::string key;
    // Extraction skips white space and stops at the next, so a trailing newline does not become
    // part of the key. A missing file gives empty text and thus an empty key.
    text >> key;
    // The key read from the file is checked again inside Load before it forms a path.
    return !key.empty() && Load(key, result);
}

}  // namespace vsl::core
