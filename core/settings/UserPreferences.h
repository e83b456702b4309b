#pragma once
// The one settings object of the program, kept in "user_prefs.json" in the profile folder.
//
// The application builds it first; the file is read once, in the constructor, and every change is
// followed by Save(), which rewrites the whole file (keys sorted, 4-space indent) through a temporary
// file and a rename, with mode 0600 because it holds the MCP token. A file that cannot be parsed is
// copied aside as "user_prefs.json.bad" and the program starts with defaults.
//
// Threading: no lock. All users run on the UI thread.

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vsl::core {

class UserPreferences {
public:
    struct Preferences {
        // Main window; -1 for a position means not placed yet.
        int windowWidth = 1280;
        int windowHeight = 720;
        int windowX = -1;
        int windowY = -1;
        bool maximized = false;

        std::string activeWorkspace;
        std::string screenProfile;  // "hires", "lores" or empty until one is chosen
    };

    // Reads the settings file of the profile folder.
    UserPreferences();
    // Reads the given file instead (tests, tools).
    explicit UserPreferences(std::filesystem::path file);

    UserPreferences(const UserPreferences&) = delete;
    UserPreferences& operator=(const UserPreferences&) = delete;

    // Writes every setting. A failure leaves the old file in place and is logged (without contents).
    void Save();

    // The file's JSON object for the current settings, as Save writes it.
    nlohmann::json ToJson() const;
    // The exact bytes Save writes.
    std::string Serialize() const;

    std::string filePath;
    Preferences prefs;

private:
    void Load();
    void ReadFrom(const nlohmann::json& root);
};

}  // namespace vsl::core
