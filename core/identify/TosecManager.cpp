#include "core/identify/TosecManager.h"

#include "app/services/JsonText.h"
#include "app/services/Logger.h"
#include "app/services/LowerText.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cctype>
#include <fstream>
#include <iterator>
#include <regex>
#include <unordered_set>

namespace vsl::core {

namespace {

using Json = nlohmann::json;

std::string Trim(const std::string& text)
{
    static constexpr const char* kBlanks = " \t\n\r";
    const size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string::npos) return text;
    const size_t last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

std::string ReadString(const Json& object, const char* key)
{
    if (!object.is_object()) return {};
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool ReadBool(const Json& object, const char* key)
{
    if (!object.is_object()) return false;
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

int32_t ReadCount(const Json& object, const char* key)
{
    if (!object.is_object()) return 0;
    const auto it = object.find(key);
    if (it == object.end()) return 0;
    if (it->is_number_integer() && !it->is_number_unsigned()) return static_cast<int32_t>(it->get<int64_t>());
    if (it->is_number_unsigned()) return static_cast<int32_t>(it->get<uint64_t>());
    return 0;
}

std::vector<std::string> ReadTexts(const Json& object, const char* key)
{
    std::vector<std::string> texts;
    if (!object.is_object()) return texts;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_array()) return texts;
    for (const Json& element : *it)
        if (element.is_string()) texts.push_back(element.get<std::string>());
    return texts;
}

// The game-level members every ROM of one game shares.
TosecEntry ReadGame(const Json& game)
{
    TosecEntry e;
    e.title = ReadString(game, "Title");
    if (e.title.empty()) e.title = ReadString(game, "name");
    e.description = ReadString(game, "description");
    e.category = ReadString(game, "Category");
    e.downloadUrl = ReadString(game, "Download URL");
    e.version = ReadString(game, "Version");
    e.demo = ReadString(game, "Demo");
    e.year = ReadString(game, "Year");
    e.publisher = ReadString(game, "Publisher");
    e.releaseGroup = ReadString(game, "ReleaseGroup");
    e.language = ReadString(game, "Language");
    e.system = ReadString(game, "System");
    e.video = ReadString(game, "Video");
    e.region = ReadString(game, "Region");
    e.media = ReadTexts(game, "Media");
    e.verified = ReadBool(game, "Verified");
    e.alternateDump = ReadBool(game, "AlternateDump");
    e.badDump = ReadBool(game, "BadDump");
    e.overdump = ReadBool(game, "Overdump");
    e.virusInfected = ReadBool(game, "VirusInfected");
    e.virusName = ReadString(game, "VirusName");
    e.fixed = ReadBool(game, "Fixed");
    e.cracked = ReadBool(game, "Cracked");
    e.crackGroup = ReadString(game, "CrackGroup");
    e.trained = ReadBool(game, "Trained");
    e.trainerCount = ReadCount(game, "TrainerCount");
    e.trainerLanguage = ReadString(game, "TrainerLanguage");
    e.trainerGroup = ReadString(game, "TrainerGroup");
    e.hacked = ReadBool(game, "Hacked");
    e.hackType = ReadString(game, "HackType");
    e.hackGroup = ReadString(game, "HackGroup");
    e.modified = ReadBool(game, "Modified");
    e.modType = ReadString(game, "ModType");
    e.modGroup = ReadString(game, "ModGroup");
    e.titleGroupId = ReadString(game, "TitleGroupId");
    return e;
}

bool Exists(const std::filesystem::path& path)
{
    std::error_code ec;
    return std::filesystem::exists(path, ec) && !ec;
}

}  // namespace

TosecManager::~TosecManager()
{
    if (m_loaderThread.joinable()) m_loaderThread.join();
}

TosecManager& TosecManager::Instance()
{
    static TosecManager instance;
    return instance;
}

void TosecManager::Initialize()
{
    std::error_code ec;
    InitializeFrom(std::filesystem::current_path(ec));
}

void TosecManager::InitializeFrom(const std::filesystem::path& baseFolder)
{
    if (m_loaderThread.joinable()) return;
    m_loaderThread = std::thread([this, baseFolder] { LoadTosecJson(baseFolder); });
}

void TosecManager::Shutdown()
{
    if (m_loaderThread.joinable()) m_loaderThread.join();
}

TosecManager::LoadOutcome TosecManager::Outcome() const
{
    if (!m_loaded.load()) return LoadOutcome::NotLoaded;
    std::lock_guard lock(m_mutex);
    return m_outcome;
}

std::string TosecManager::LoadStatus() const
{
    if (!m_loaded.load()) return "";
    std::lock_guard lock(m_mutex);
    return m_status;
}

void TosecManager::Finish(LoadOutcome outcome, std::string status)
{
    m_outcome = outcome;
    m_status = std::move(status);
    ++m_generation;
    m_loaded = true;
}

void TosecManager::LoadTosecJson(std::filesystem::path baseFolder)
{
    std::lock_guard lock(m_mutex);
    if (m_loaded.load()) return;

    std::filesystem::path path = baseFolder / "tosec" / "tosec.json";
    if (!Exists(path)) path = baseFolder / ".." / "tosec" / "tosec.json";
    if (!Exists(path)) {
        Logger::Log(LogLevel::Warning, "TosecManager: 'tosec/tosec.json' not found.");
        Finish(LoadOutcome::Missing,
               "No TOSEC catalogue: put one at 'tosec/tosec.json' in the program's working folder.");
        return;
    }
    Logger::Log(LogLevel::Info, "TosecManager: Loading tosec.json from {}", path.string());

    std::error_code ec;
    std::ifstream file;
    if (std::filesystem::is_regular_file(path, ec)) file.open(path, std::ios::binary);
    if (!file.is_open()) {
        Logger::Log(LogLevel::Error, "TosecManager: Could not open tosec.json");
        Finish(LoadOutcome::Unreadable, "The TOSEC catalogue could not be opened.");
        return;
    }

    Parsed parsed = Parse(std::string(std::istreambuf_iterator<char>(file), {}));
    const size_t first = m_entries.size();
    for (TosecEntry& entry : parsed.entries) m_entries.push_back(std::move(entry));
    Index(first);
    Finish(parsed.outcome, std::move(parsed.status));
}

TosecManager::Parsed TosecManager::Parse(std::string_view text)
{
    Parsed parsed;
    try {
        const Json document = ParseJsonOrThrow(text);
        if (!document.is_array()) {
            Logger::Log(LogLevel::Error, "TosecManager: tosec.json is not an array");
            parsed.outcome = LoadOutcome::NotArray;
            parsed.status = "The TOSEC catalogue is not an array of games and was not loaded.";
            return parsed;
        }
        int32_t games = 0;
        int32_t romsMapped = 0;
        std::unordered_set<std::string> md5s;
        for (const Json& game : document) {
            try {
                const TosecEntry shared = ReadGame(game);
                if (game.is_object() && game.contains("roms") && game["roms"].is_array()) {
                    for (const Json& rom : game["roms"]) {
                        const std::string md5 = ReadString(rom, "md5");
                        if (md5.empty()) continue;
                        TosecEntry entry = shared;
                        entry.romName = ReadString(rom, "name");
                        entry.size = ReadString(rom, "size");
                        entry.crc = ReadString(rom, "crc");
                        entry.md5 = Trim(md5);
                        entry.sha1 = Trim(ReadString(rom, "sha1"));
                        md5s.insert(LowerText(entry.md5));
                        parsed.entries.push_back(std::move(entry));
                        ++romsMapped;
                    }
                }
            } catch (const std::exception& error) {
                Logger::Log(LogLevel::Error, "TosecManager: Exception processing entry: {}", error.what());
            }
            ++games;
        }
        Logger::Log(LogLevel::Info, "TosecManager: Finished loading. Games: {}, ROMs mapped: {}", games, romsMapped);
        parsed.outcome = LoadOutcome::Loaded;
        parsed.status = fmt::format("TOSEC catalogue: {} games, {} disk images.", games, md5s.size());
    } catch (const std::exception& error) {
        Logger::Log(LogLevel::Error, "TosecManager: Exception while loading JSON: {}", error.what());
        parsed.entries.clear();
        parsed.outcome = LoadOutcome::Malformed;
        parsed.parseError = error.what();
        parsed.status = fmt::format("The TOSEC catalogue is damaged and was not loaded: {}", error.what());
    }
    return parsed;
}

bool TosecManager::Replace(Parsed parsed)
{
    if (parsed.outcome != LoadOutcome::Loaded) return false;
    // A load still running finishes first; it then finds the catalogue loaded and stops.
    Shutdown();
    std::lock_guard lock(m_mutex);
    m_md5Index.clear();
    m_sha1Index.clear();
    const size_t first = m_entries.size();
    for (TosecEntry& entry : parsed.entries) m_entries.push_back(std::move(entry));
    Index(first);
    Finish(LoadOutcome::Loaded, std::move(parsed.status));
    Logger::Log(LogLevel::Info, "TosecManager: {}", m_status);
    return true;
}

void TosecManager::Index(size_t first)
{
    for (size_t i = first; i < m_entries.size(); ++i) {
        const TosecEntry* stored = &m_entries[i];
        m_md5Index[LowerText(stored->md5)] = stored;
        if (!stored->sha1.empty()) m_sha1Index[LowerText(stored->sha1)] = stored;
    }
}

const TosecEntry* TosecManager::FindByMD5(const std::string& md5) const
{
    std::lock_guard lock(m_mutex);
    if (!m_loaded.load()) return nullptr;
    const std::string key = LowerText(Trim(md5));
    const auto it = m_md5Index.find(key);
    if (it == m_md5Index.end()) return nullptr;
    Logger::Log(LogLevel::Info, "TosecManager: Match found for MD5 '{}'", key);
    return it->second;
}

const TosecEntry* TosecManager::FindBySHA1(const std::string& sha1) const
{
    std::lock_guard lock(m_mutex);
    if (!m_loaded.load()) return nullptr;
    const auto it = m_sha1Index.find(LowerText(Trim(sha1)));
    return it == m_sha1Index.end() ? nullptr : it->second;
}

std::vector<const TosecEntry*> TosecManager::GetAllEntries() const
{
    std::lock_guard lock(m_mutex);
    std::vector<const TosecEntry*> all;
    all.reserve(m_md5Index.size());
    for (const auto& [key, entry] : m_md5Index) all.push_back(entry);
    return all;
}

size_t TosecManager::GetEntryCount() const
{
    std::lock_guard lock(m_mutex);
    return m_md5Index.size();
}

TosecFilenameInfo TosecManager::ParseFilename(const std::string& fileName)
{
    TosecFilenameInfo info;
    if (fileName.empty()) return info;
    std::string stem = fileName;
    const size_t dot = fileName.rfind('.');
    if (dot != std::string::npos) {
        stem = fileName.substr(0, dot);
        if (stem.empty()) return info;
    }
    const size_t open = stem.find('(');
    if (open == std::string::npos) {
        info.title = stem;
        return info;
    }
    size_t titleEnd = open;
    while (titleEnd > 0 && std::isspace(static_cast<unsigned char>(stem[titleEnd - 1]))) --titleEnd;
    info.title = stem.substr(0, titleEnd);

    static const std::regex kPart(R"([\(\[][^\)\]]+[\)\]])");
    static const std::regex kYear(R"(\d{4}|19xx|20xx)");
    const std::string rest = stem.substr(open);
    int index = 0;
    for (auto it = std::sregex_iterator(rest.begin(), rest.end(), kPart); it != std::sregex_iterator(); ++it, ++index) {
        const std::string part = it->str();
        const std::string inner = part.substr(1, part.size() - 2);
        if (index == 0 && std::regex_match(inner, kYear))
            info.year = inner;
        else if (index == 1 && !info.year.empty())
            info.publisher = inner;
        else
            info.tags.push_back(part);
    }
    info.isTosecNamed = true;
    return info;
}

}  // namespace vsl::core
