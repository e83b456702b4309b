#pragma once
// The named workspaces of "workspaces.json" in the profile folder: which windows and sections are
// open, the window layout text and the user's dock panels, kept once per screen profile (the Hires
// layout flat in the workspace object, the Lores one under "lores").
//
// The application owns one manager and loads it once. A file that cannot be parsed is copied aside
// as "workspaces.json.bad" before the list is emptied, so the next save cannot destroy it; saves go
// through a temporary file and a rename.
//
// Threading: UI thread only; no lock.

#include "core/settings/ScreenProfile.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace vsl::core {

class WorkspaceManager {
public:
    struct PanelState {
        std::string name;  // never empty
        uint32_t id = 0;   // never 0
        int open = -1;     // 1 open, 0 closed, -1 not recorded
    };

    struct Layout {
        std::map<std::string, bool> windowStates;
        std::map<std::string, bool> sectionStates;
        std::string imguiLayout;    // window layout text without table sections
        int blockBytesPerLine = 0;  // 0: not recorded
        std::vector<PanelState> panels;
    };

    struct Workspace {
        std::string name;  // never empty in a loaded list; not necessarily unique
        std::map<ScreenProfile, Layout> layouts;
    };

    // Uses "workspaces.json" in the profile folder.
    WorkspaceManager();
    explicit WorkspaceManager(std::filesystem::path file);

    // Replaces the list from the file. No file, or one that cannot be opened: list unchanged.
    // Unparsable: the file is copied aside and the list emptied.
    void Load();
    // Writes the list; false (logged, old file kept) when it could not be written.
    bool Save() const;

    // The first workspace of exactly this name, or null.
    const Workspace* FindWorkspace(const std::string& name) const;
    // Every workspace's name, in the list's order.
    std::vector<std::string> Names() const;
    // Whether the first workspace of that name keeps a layout of its own for the profile.
    bool HasLayout(const std::string& name, ScreenProfile profile) const;

    static nlohmann::json ToJson(const std::vector<Workspace>& list);
    static std::vector<Workspace> FromJson(const nlohmann::json& value);
    static Layout ReadLayout(const nlohmann::json& value);
    // Sets the five layout keys in object, leaving its other members alone.
    static void WriteLayout(nlohmann::json& object, const Layout& layout);

    const std::filesystem::path& FilePath() const { return m_file; }

    std::vector<Workspace> workspaces;

private:
    std::filesystem::path m_file;
};

}  // namespace vsl::core
