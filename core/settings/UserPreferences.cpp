#include "core/settings/UserPreferences.h"

#include "app/services/Logger.h"
#include "core/settings/AtomicFile.h"
#include "core/settings/SettingsJson.h"
#include "core/settings/ProfilePath.h"

#include <utility>

namespace vsl::core {
namespace {

using nlohmann::json;

constexpr const char* kFileName = "user_prefs.json";
constexpr size_t kMaxFileBytes = size_t{64} << 20;

}  // namespace

UserPreferences::UserPreferences() : UserPreferences(ProfilePath(kFileName)) {}

UserPreferences::UserPreferences(std::filesystem::path file) : filePath(file.string())
{
    Load();
}

void UserPreferences::Load()
{
    const FileReadResult file = ReadWholeFile(filePath, kMaxFileBytes);
    if (file.status == FileReadStatus::Missing || file.status == FileReadStatus::Unreadable) {
        return;
    }
    try {
        if (file.status == FileReadStatus::TooLarge) {
            throw std::length_error("settings file too large");
        }
        ReadFrom(json::parse(file.bytes));
    } catch (const std::exception&) {
        // The parser's message can quote the file, which holds the MCP token: it is never logged.
        prefs = Preferences{};
        KeepBadCopy(filePath);
        Logger::Log(LogLevel::Warning, "Settings: {} could not be read; using defaults (the file is kept as {}.bad)",
                    filePath, filePath);
    }
}

void UserPreferences::ReadFrom(const json& root)
{
    Preferences& p = prefs;
    jsonread::ReadIf(root, "windowWidth", p.windowWidth);
    jsonread::ReadIf(root, "windowHeight", p.windowHeight);
    jsonread::ReadIf(root, "windowX", p.windowX);
    jsonread::ReadIf(root, "windowY", p.windowY);
    jsonread::ReadIf(root, "maximized", p.maximized);
    jsonread::ReadIf(root, "activeWorkspace", p.activeWorkspace);
    jsonread::ReadIf(root, "screenProfile", p.screenProfile);
}

json UserPreferences::ToJson() const
{
    const Preferences& p = prefs;
    json root = json::object();
    root["windowWidth"] = p.windowWidth;
    root["windowHeight"] = p.windowHeight;
    root["windowX"] = p.windowX;
    root["windowY"] = p.windowY;
    root["maximized"] = p.maximized;
    root["activeWorkspace"] = p.activeWorkspace;
    root["screenProfile"] = p.screenProfile;
    return root;
}

std::string UserPreferences::Serialize() const
{
    // Invalid UTF-8 in a string is replaced rather than failing the whole save.
    return ToJson().dump(4, ' ', false, json::error_handler_t::replace);
}

void UserPreferences::Save()
{
    std::string error;
    if (!WriteFileAtomically(filePath, Serialize(), 0600, error)) {
        Logger::Log(LogLevel::Warning, "Settings: not saved: {}", error);
    }
}

}  // namespace vsl::core
