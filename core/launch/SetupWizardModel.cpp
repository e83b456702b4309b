#include "core/launch/SetupWizardModel.h"

#include "app/services/Logger.h"
#include "core/settings/UserPreferences.h"

#include <algorithm>
#include <unistd.h>

namespace vsl::core {
namespace fs = std::filesystem;

namespace {

const MachineChoice* FirstRowLike(const std::vector<MachineChoice>& rows, const std::string& modelId)
{
    const std::vector<std::string> names = PresetRomNames(modelId);
    if (names.empty()) return nullptr;
    for (const MachineChoice& row : rows) {
        if (PresetRomNames(row.modelId) == names) return &row;
    }
    return nullptr;
}

bool HostWritable(const fs::path& file)
{
    return ::access(file.c_str(), W_OK) == 0;
}

}  // namespace

std::string MachineChoice::RomFolderText() const
{
    if (!unavailable.empty()) return "unavailable: " + unavailable;
    if (Ready()) return "ready";
    std::string text = "needs ";
    for (size_t i = 0; i < missingRoms.size(); ++i) text += (i ? ", " : "") + missingRoms[i];
    return text;
}

bool SetupWizardModel::ShouldOpenAtStart()
{
    if (preferences && preferences->prefs.onboardingDone) return false;
    if (!AnyMachineReady()) return true;
    if (preferences) {
        preferences->prefs.onboardingDone = true;
        preferences->Save();
    }
    return false;
}

void SetupWizardModel::Open()
{
    if (prepare) prepare();
    open = true;
    page = Welcome;
    selectedModelId.clear();
    dh0Path.clear();
    dh0ReadOnly = false;
    appliedModelId = currentModel ? currentModel() : std::string();
    Logger::Log(LogLevel::Info, "Setup wizard: opened");
}

void SetupWizardModel::EnterPage(int32_t target)
{
    if (page == Machine && target > Machine) {
        ApplyMachine();
        page = std::min<int32_t>(target, Done);
    } else {
        page = std::clamp<int32_t>(target, Welcome, Done);
        if (target == SystemFiles && startSearch) startSearch();
    }
    if (page == Machine || page == Done) RefreshMachines();
    Logger::Log(LogLevel::Info, "Setup wizard: page {}", kPageNames[page]);
}

void SetupWizardModel::Finish()
{
    ApplyMachine();
    open = false;
    Logger::Log(LogLevel::Info, "Setup wizard: finished");
    if (preferences && !preferences->prefs.onboardingDone) {
        preferences->prefs.onboardingDone = true;
        preferences->Save();
    }
}

bool SetupWizardModel::AnyMachineReady() const
{
    for (const MachineRomNeed& need : MachineRomNeeds()) {
        if (unavailableReason && !unavailableReason(need.model).empty()) continue;
        const bool all = std::all_of(need.roms.begin(), need.roms.end(), [&](const std::string& name) {
            return FindPresetRom(romFolder, name, RomIdentifier()).has_value();
        });
        if (all) return true;
    }
    return false;
}

void SetupWizardModel::RefreshMachines()
{
    machines.clear();
    for (const MachineRomNeed& need : MachineRomNeeds()) {
        MachineChoice row{need.label, need.model, need.kickstart, {}, {}};
        if (unavailableReason) row.unavailable = unavailableReason(need.model);
        for (const std::string& name : need.roms) {
            if (!FindPresetRom(romFolder, name, identify)) row.missingRoms.push_back(name);
        }
        machines.push_back(std::move(row));
    }
    const MachineChoice* kept = FirstRowLike(machines, selectedModelId);
    if (kept && kept->Ready()) return;
    selectedModelId.clear();
    const std::string current = currentModel ? currentModel() : std::string();
    const MachineChoice* currentRow = FirstRowLike(machines, current);
    if (currentRow && currentRow->Ready()) {
        selectedModelId = current;
        return;
    }
    for (const MachineChoice& row : machines) {
        if (row.Ready()) {
            selectedModelId = row.modelId;
            return;
        }
    }
}

std::string SetupWizardModel::MachineSummary() const
{
    const MachineChoice* row = selectedModelId.empty() ? nullptr : FirstRowLike(machines, selectedModelId);
    if (row == nullptr) return "none - AROS, the free Kickstart";
    return row->title + " (" + selectedModelId + ")";
}

std::string SetupWizardModel::Dh0Summary() const
{
    if (!configuredMounts) return "none";
    const HostDirectoryMount dh0 = configuredMounts()[0];
    if (!dh0.enabled) return "none";
    const std::filesystem::path& path = dh0.backingType == HostMountBacking::Hardfile ? dh0.hardfilePath : dh0.path;
    return path.empty() ? std::string("none") : path.string();
}

std::string SetupWizardModel::StartButtonLabel() const
{
    return selectedModelId.empty() ? "Start the machine" : "Start the " + selectedModelId;
}

void SetupWizardModel::Select(const std::string& modelId)
{
    const auto row = std::find_if(machines.begin(), machines.end(),
                                  [&](const MachineChoice& choice) { return choice.modelId == modelId; });
    if (row != machines.end() && row->Ready()) selectedModelId = modelId;
}

bool SetupWizardModel::IsSelected(const MachineChoice& row) const
{
    const std::vector<std::string> names = PresetRomNames(selectedModelId);
    return !names.empty() && names == PresetRomNames(row.modelId);
}

void SetupWizardModel::ApplyMachine()
{
    if (selectedModelId.empty() || selectedModelId == appliedModelId || !setModel) return;
    if (!setModel(selectedModelId)) return;
    appliedModelId = selectedModelId;
    Logger::Log(LogLevel::Info, "Setup wizard: machine {}", selectedModelId);
}

int SetupWizardModel::ReadyCount() const
{
    return static_cast<int>(std::count_if(machines.begin(), machines.end(), [](const auto& r) { return r.Ready(); }));
}

void SetupWizardModel::UseAsDh0(const fs::path& hardfile)
{
    if (!configuredMounts || !setConfiguredMounts) return;
    std::array<HostDirectoryMount, 2> mounts = configuredMounts();
    HostDirectoryMount& dh0 = mounts[0];
    dh0.backingType = HostMountBacking::Hardfile;
    dh0.device = HostMountDevice::DH0;
    dh0.enabled = true;
    dh0.hardfilePath = hardfile;
    dh0.readOnly = !HostWritable(hardfile);
    dh0.bootPriority = 0;
    setConfiguredMounts(mounts);
    dh0Path = hardfile.string();
    dh0ReadOnly = dh0.readOnly;
    Logger::Log(LogLevel::Info, "Setup wizard: DH0 is {}{}", dh0Path, dh0ReadOnly ? " (read-only)" : "");
}

}  // namespace vsl::core
