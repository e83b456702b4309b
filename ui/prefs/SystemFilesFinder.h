#pragma once
// The system files finder: searches the ROM folders of other Amiga emulators and distributions on
// this computer, and any folder the user adds, on a worker thread; lists the Kickstart ROMs found
// under the names machines load them by, with the ones the ROM folder lacks ticked; and copies the
// ticked ones into the ROM folder (sources are never changed). It also counts the rom.key files,
// AmigaOS disks and hardfiles it met.
//
// A widget drawn into its host's window (the System Files tab of the preferences). Its decisions
// (folders, ticks, presence, labels, the copy) need no frame; Draw and its steps do.
//
// UI thread only, but for the walk, which runs on the search's worker; the destructor waits for it.

#include "core/launch/RomCopy.h"
#include "core/launch/SystemFileScan.h"
#include "core/launch/SystemFilesSearch.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vsl {
class AmigaEmulator;
}

namespace vsl::ui {

class SystemFilesFinder {
public:
    struct Folder {
        std::filesystem::path path;
        std::string whose;  // "Amiga Forever", "FS-UAE", "WinUAE"; empty for a folder the user added
        bool use = true;
    };
    using OnChosen = std::function<void(const std::string& pathUtf8)>;

    // The emulator whose core identifies ROMs (null: none are identified), and how to load a core
    // into it when none is loaded.
    AmigaEmulator* emulator = nullptr;
    std::function<bool()> loadCore;
    // Where copies go and present ROMs are looked for; unset: the empty path.
    std::function<std::filesystem::path()> romFolder;
    // The environment the default folders come from; unset: the process's own.
    core::EnvironmentReader environment;
    // The desktop's folder chooser for "Add folder..."; the answer arrives later.
    std::function<void(OnChosen)> chooseFolder;

    std::vector<Folder> folders;
    bool defaultsFound = false;
    core::SystemFilesSearch search;
    bool haveScan = false;
    std::vector<uint8_t> selected;  // one per found ROM: ticked for copying
    std::vector<uint8_t> present;   // one per found ROM: the ROM folder has it by name
    std::vector<core::RomCopy> copyResults;
    bool copied = false;

    SystemFilesFinder() = default;
    SystemFilesFinder(const SystemFilesFinder&) = delete;
    SystemFilesFinder& operator=(const SystemFilesFinder&) = delete;

    // The widget for one frame; true in the frame the copy button ran a copy.
    bool Draw();

    void FindDefaultFolders();
    // Starts a search of the ticked folders unless one runs.
    void Scan();
    // Takes a finished search's result; true when it did.
    bool Poll();
    bool Scanning() const { return search.Searching(); }
    const core::SystemFileScan* Result() const { return search.Result() ? &*search.Result() : nullptr; }
    core::RomIdentifier Identifier();
    // Appends a folder unless a row has that path; starts a search either way.
    void AddFolder(const std::filesystem::path& folder);
    // Copies the ticked ROMs into the ROM folder; the ones now there are unticked.
    void CopyTicked();

    // "Copy", "Copy 1 ROM", "Copy 3 ROMs".
    std::string CopyButtonLabel() const;
    int TickedCount() const;
    // "1 AmigaOS disk, 2 hardfiles, rom.key"; empty when there is nothing else.
    std::string AlsoFound() const;

private:
    void WorkOutPresence();
    void DrawFolders();
    bool DrawRoms();
};

}  // namespace vsl::ui
