#include "core/debug/EmulatorStateStore.h"

#include "app/services/JsonText.h"
#include "app/services/Logger.h"
#include "core/settings/AtomicFile.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>

namespace vsl::core {

namespace {

constexpr char kMagic[4] = {'V', 'L', 'S', 'T'};
constexpr uint32_t kFormatVersion = 1;

void PutLittle32(std::string& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i) out.push_back(char(uint8_t(value >> (8 * i))));
}

bool ReadLittle32(std::istream& in, uint32_t& value)
{
    uint8_t bytes[4];
    if (!in.read(reinterpret_cast<char*>(bytes), 4)) return false;
    value = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    return true;
}

std::string LocalTimeNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

template <typename T>
T HeaderValue(const nlohmann::json& header, const char* key, T fallback)
{
    const auto it = header.find(key);
    if (it == header.end()) return fallback;
    // A key of the wrong type reads as its default rather than spoiling the whole file.
    if constexpr (std::is_same_v<T, std::string>) {
        return it->is_string() ? it->template get<std::string>() : fallback;
    } else {
        return it->is_number_unsigned() ? it->template get<T>() : fallback;
    }
}

}  // namespace

bool EmulatorStateStore::IsValidName(const std::string& name)
{
    if (name.empty() || name.size() > 64) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
               c == '_';
    });
}

std::filesystem::path EmulatorStateStore::FilePath(const std::string& name) const
{
    return m_directory / (name + ".vlst");
}

bool EmulatorStateStore::Save(const std::string& name, std::vector<uint8_t> bytes, uint64_t frame,
                              const std::string& coreVersion, const std::string& document, bool persist,
                              std::string& error)
{
    const auto existing = m_entries.find(name);
    const bool wasPersisted = existing != m_entries.end() && existing->second.info.persisted;
    Entry& entry = m_entries[name];
    entry.info = {name, bytes.size(), frame, persist, coreVersion, document, LocalTimeNow()};
    entry.data = std::move(bytes);
    entry.loaded = true;
    if (!persist) {
        if (wasPersisted) {
            std::error_code ignored;
            std::filesystem::remove(FilePath(name), ignored);
        }
        return true;
    }
    std::error_code code;
    std::filesystem::create_directories(m_directory, code);
    if (code) {
        error = "cannot create state directory: " + code.message();
        entry.info.persisted = false;
        return false;
    }
    const nlohmann::json header = {{"bytes", entry.info.bytes},
                                   {"coreVersion", coreVersion},
                                   {"created", entry.info.created},
                                   {"document", document},
                                   {"frame", frame},
                                   {"name", name}};
    const std::string headerText = header.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::string file(kMagic, 4);
    PutLittle32(file, kFormatVersion);
    PutLittle32(file, uint32_t(headerText.size()));
    file += headerText;
    file.append(reinterpret_cast<const char*>(entry.data.data()), entry.data.size());
    std::string reason;
    if (!WriteFileAtomically(FilePath(name), file, 0644, reason)) {
        error = "write failed for " + FilePath(name).string() + ": " + reason;
        entry.info.persisted = false;
        return false;
    }
    return true;
}

bool EmulatorStateStore::ReadFile(const std::string& name, Entry& out) const
{
    std::ifstream in(FilePath(name), std::ios::binary);
    if (!in) return false;
    char magic[4];
    if (!in.read(magic, 4) || std::memcmp(magic, kMagic, 4) != 0) return false;
    uint32_t version = 0, length = 0;
    if (!ReadLittle32(in, version) || version != kFormatVersion) return false;
    if (!ReadLittle32(in, length) || length > kMaxHeaderLength) return false;
    std::string headerText(length, '\0');
    if (!in.read(headerText.data(), length)) return false;
    const nlohmann::json header = ParseJsonOrDiscarded(headerText);
    if (!header.is_object()) return false;
    out.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    out.info.name = name;
    out.info.bytes = out.data.size();
    out.info.frame = HeaderValue<uint64_t>(header, "frame", 0);
    out.info.persisted = true;
    out.info.coreVersion = HeaderValue<std::string>(header, "coreVersion", "");
    out.info.document = HeaderValue<std::string>(header, "document", "");
    out.info.created = HeaderValue<std::string>(header, "created", "");
    out.loaded = true;
    return true;
}

void EmulatorStateStore::ScanDirectory()
{
    m_scanned = true;
    std::error_code code;
    if (!std::filesystem::is_directory(m_directory, code)) return;
    std::filesystem::directory_iterator it(m_directory, code);
    if (code) return;
    for (; it != std::filesystem::directory_iterator(); it.increment(code)) {
        if (code) break;
        const std::filesystem::path path = it->path();
        std::error_code statCode;
        if (!std::filesystem::is_regular_file(path, statCode) || path.extension() != ".vlst") continue;
        const std::string name = path.stem().string();
        if (m_entries.count(name) != 0) continue;
        Entry entry;
        if (!ReadFile(name, entry)) {
            Logger::Log(LogLevel::Warning, "State store: ignoring malformed snapshot '{}'", path.string());
            continue;
        }
        entry.data.clear();
        entry.data.shrink_to_fit();
        entry.loaded = false;
        m_entries.emplace(name, std::move(entry));
    }
}

void EmulatorStateStore::ScanOnce()
{
    if (!m_scanned) ScanDirectory();
}

std::optional<EmulatorStateStore::StateInfo> EmulatorStateStore::Info(const std::string& name)
{
    ScanOnce();
    const auto it = m_entries.find(name);
    if (it == m_entries.end()) return std::nullopt;
    return it->second.info;
}

std::vector<EmulatorStateStore::StateInfo> EmulatorStateStore::List()
{
    ScanOnce();
    std::vector<StateInfo> states;
    for (const auto& [name, entry] : m_entries) states.push_back(entry.info);
    std::stable_sort(states.begin(), states.end(),
                     [](const StateInfo& a, const StateInfo& b) { return a.created > b.created; });
    return states;
}

bool EmulatorStateStore::Remove(const std::string& name)
{
    ScanOnce();
    if (m_entries.erase(name) == 0) return false;
    std::error_code ignored;
    std::filesystem::remove(FilePath(name), ignored);
    return true;
}

std::optional<std::vector<uint8_t>> EmulatorStateStore::Load(const std::string& name, StateInfo& info)
{
    ScanOnce();
    const auto it = m_entries.find(name);
    if (it == m_entries.end()) return std::nullopt;
    Entry& entry = it->second;
    if (!entry.loaded) {
        Entry fresh;
        if (!ReadFile(name, fresh)) return std::nullopt;
        entry.data = std::move(fresh.data);
        entry.loaded = true;
    }
    info = entry.info;
    return entry.data;
}

}  // namespace vsl::core
