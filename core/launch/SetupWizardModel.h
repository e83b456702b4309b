#pragma once
// What the first-start setup wizard knows and decides, without its window: the pages and the way
// between them, which machines have their Kickstart in the ROM folder, the machine picked and when
// it is applied, a Workbench hardfile made DH0, and the end of the wizard, which records in the
// settings that setup is done. The window draws this model and calls it; the application fills in
// the hooks to its emulator view.
//
// Threading: UI thread only.

#include "core/launch/HostDirectoryMount.h"
#include "core/launch/MachineRoms.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vsl::core {

class UserPreferences;

// One row of the machine list.
struct MachineChoice {
    std::string title;
    std::string modelId;
    std::string kickstart;
    std::vector<std::string> missingRoms;  // ROM file names the ROM folder lacks, in the machine's order
    std::string unavailable;               // why the emulator cannot be this machine at all; empty: it can

    bool Ready() const { return missingRoms.empty() && unavailable.empty(); }
    // "ready", "unavailable: " and why, or "needs " and the missing names joined by ", ".
    std::string RomFolderText() const;
};

class SetupWizardModel {
public:
    enum Page : int32_t { Welcome = 0, SystemFiles = 1, Machine = 2, Workbench = 3, Controls = 4, Done = 5 };
    static constexpr std::array<const char*, 6> kPageNames = {"Welcome",   "System files", "Machine",
                                                              "Workbench", "Controls",     "Done"};
    static constexpr const char* kNoMachineText =
        "No machine has its Kickstart yet. Each one still starts, on AROS - the free Kickstart replacement "
        "built into Vislanto - but most Amiga software wants the real one. Go back a page to look in another "
        "folder, or get one:";

    // Hooks to the emulator view; unset ones leave their action out.
    std::function<std::string()> currentModel;                 // the machine set now
    std::function<bool(const std::string& modelId)> setModel;  // applies a preset; false for an unknown id
    // Why the emulator cannot be the machine whatever ROMs there are (its core's answer); empty: it can.
    std::function<std::string(const std::string& modelId)> unavailableReason;
    std::function<std::array<HostDirectoryMount, 2>()> configuredMounts;
    std::function<void(const std::array<HostDirectoryMount, 2>&)> setConfiguredMounts;
    std::function<void()> startSearch;  // the system-files search, when the System files page opens
    std::function<void()> prepare;      // readies ROM identification (and the ROM folder) when it opens
    RomIdentifier identify;             // content check of ROM files; empty when the core cannot identify
    UserPreferences* preferences = nullptr;
    std::filesystem::path romFolder;

    bool open = false;
    int32_t page = Welcome;
    std::vector<MachineChoice> machines;
    std::string selectedModelId;
    std::string appliedModelId;
    std::string dh0Path;
    bool dh0ReadOnly = false;

    // Whether the wizard opens at start-up: setup is not done and no machine has its Kickstart by
    // file name. When one has, setup counts as done and is recorded so.
    bool ShouldOpenAtStart();
    void Open();
    void EnterPage(int32_t target);
    // Ends the wizard by any way out: applies a picked machine and records that setup is done.
    void Finish();

    bool AnyMachineReady() const;
    void RefreshMachines();
    void Select(const std::string& modelId);
    bool IsSelected(const MachineChoice& row) const;
    void ApplyMachine();
    int ReadyCount() const;
    // The Done page's "Machine" value: the selected machine's row title with the model id ("Amiga 1200
    // (A1200OG)"), or "none - AROS, the free Kickstart" when no machine with its Kickstart is selected.
    std::string MachineSummary() const;
    // The Done page's DH0 row: the configured DH0 when it is enabled (its hardfile for a hardfile
    // drive, else its folder or archive), made in this run or before it; "none" otherwise.
    std::string Dh0Summary() const;
    // The Done page's start button: "Start the " and the selected model id, or "Start the machine".
    std::string StartButtonLabel() const;
    // Makes a hardfile the bootable DH0, read-only when the host does not let us write it.
    void UseAsDh0(const std::filesystem::path& hardfile);
};

}  // namespace vsl::core
