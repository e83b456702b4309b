// The setup wizard's decisions: when it opens, which machines are ready, what is picked and
// applied, DH0, and what its end writes to the settings file; machines the core cannot be.

#include "RomFiles.h"

#include "core/launch/SetupWizardModel.h"
#include "core/settings/UserPreferences.h"
#include "emulator/AmigaEmulator.h"
#include "emulator/AmigaModel.h"

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>

#include <fstream>

#include <unistd.h>

namespace fs = std::filesystem;
using namespace vsl::core;
using namespace vsl::test;

namespace {

nlohmann::json ReadJson(const fs::path& file)
{
    std::ifstream in(file);
    return nlohmann::json::parse(in);
}

struct Wizard {
    RomTempFolder temp;
    fs::path settingsFile = temp.Path() / "user_prefs.json";
    UserPreferences preferences{settingsFile};
    SetupWizardModel model;
    std::string machine = "A500";
    std::vector<std::string> applied;
    std::array<HostDirectoryMount, 2> mounts{};

    Wizard()
    {
        model.romFolder = temp.Path() / "roms";
        fs::create_directories(model.romFolder);
        model.preferences = &preferences;
        model.identify = CoreIdentifier();
        model.currentModel = [this] { return machine; };
        model.setModel = [this](const std::string& id) {
            if (PresetRomNames(id).empty()) return false;
            applied.push_back(id);
            machine = id;
            return true;
        };
        model.configuredMounts = [this] { return mounts; };
        model.setConfiguredMounts = [this](const std::array<HostDirectoryMount, 2>& m) { mounts = m; };
    }
};

}  // namespace

TEST(SetupWizardModelTest, WithoutKickstartsEveryMachineSaysWhatItLacks)
{
    Wizard w;
    ASSERT_TRUE(w.model.identify) << "the built-in core is not built or cannot identify ROMs";
    EXPECT_TRUE(w.model.ShouldOpenAtStart());
    w.model.Open();
    w.model.EnterPage(SetupWizardModel::SystemFiles);
    w.model.EnterPage(SetupWizardModel::Machine);
    ASSERT_EQ(w.model.machines.size(), 7u);
    EXPECT_EQ(w.model.ReadyCount(), 0);
    EXPECT_EQ(w.model.machines[0].RomFolderText(), "needs kick34005.A500");
    EXPECT_EQ(w.model.machines[6].RomFolderText(), "needs kick40060.CD32, kick40060.CD32.ext");
    EXPECT_TRUE(w.model.selectedModelId.empty());
    w.model.Select("A1200");
    EXPECT_TRUE(w.model.selectedModelId.empty()) << "a machine without its Kickstart cannot be picked";
    // The Done page names no machine whose Kickstart is missing (the A500 set now boots AROS).
    w.model.EnterPage(SetupWizardModel::Done);
    EXPECT_EQ(w.model.MachineSummary(), "none - AROS, the free Kickstart");
    EXPECT_EQ(w.model.StartButtonLabel(), "Start the machine");
    // Skipping ends the wizard without touching the machine, and setup counts as done.
    w.model.Finish();
    EXPECT_FALSE(w.model.open);
    EXPECT_TRUE(w.applied.empty());
    EXPECT_EQ(ReadJson(w.settingsFile).at("onboardingDone"), true);
}

TEST(SetupWizardModelTest, AKickstartOfTheRightContentMakesItsMachineReadyAndFinishAppliesIt)
{
    Wizard w;
    ASSERT_TRUE(w.model.identify) << "the built-in core is not built or cannot identify ROMs";
    // Under the A1200's name but an A4000 Kickstart inside: ready by name, not by content.
    WriteBytes(w.model.romFolder / "kick40068.A1200", MakeRomBytes(kKick31A4000Crc, 524288, 30));
    EXPECT_TRUE(w.model.AnyMachineReady());
    w.model.Open();
    w.model.EnterPage(SetupWizardModel::Machine);
    EXPECT_EQ(w.model.ReadyCount(), 0);
    EXPECT_EQ(w.model.machines[3].RomFolderText(), "needs kick40068.A1200");

    WriteBytes(w.model.romFolder / "kick40068.A1200", MakeRomBytes(kKick31A1200Crc, 524288, 31));
    WriteBytes(w.model.romFolder / "amiga-os-130.rom", MakeRomBytes(kKick13Crc, 262144, 32));
    w.machine = "A1200OG";
    w.model.RefreshMachines();
    EXPECT_EQ(w.model.ReadyCount(), 2);
    EXPECT_EQ(w.model.machines[0].RomFolderText(), "ready") << "found under its Amiga Forever name";
    EXPECT_EQ(w.model.selectedModelId, "A1200OG") << "the machine set now stays chosen when it is ready";
    EXPECT_TRUE(w.model.IsSelected(w.model.machines[3]));
    EXPECT_EQ(w.model.MachineSummary(), "Amiga 1200 (A1200OG)");
    EXPECT_EQ(w.model.StartButtonLabel(), "Start the A1200OG");

    w.model.Select("A1200");
    w.model.EnterPage(SetupWizardModel::Machine - 1);
    EXPECT_TRUE(w.applied.empty()) << "going back applies nothing";
    w.model.EnterPage(SetupWizardModel::Machine);
    EXPECT_EQ(w.model.selectedModelId, "A1200");
    w.model.EnterPage(SetupWizardModel::Workbench);
    EXPECT_EQ(w.applied, std::vector<std::string>{"A1200"});
    w.model.Finish();
    EXPECT_EQ(w.applied, std::vector<std::string>{"A1200"}) << "applied once";
    EXPECT_EQ(ReadJson(w.settingsFile).at("onboardingDone"), true);

    // The next start opens no wizard.
    UserPreferences again(w.settingsFile);
    SetupWizardModel next;
    next.preferences = &again;
    next.romFolder = w.model.romFolder / "elsewhere";
    EXPECT_FALSE(next.ShouldOpenAtStart());
}

TEST(SetupWizardModelTest, AReadyMachineAtFirstStartSkipsTheWizardAndRecordsIt)
{
    Wizard w;
    WriteBytes(w.model.romFolder / "kick37350.A600", MakeRomBytes(0x43B0DF7B, 524288, 33));
    EXPECT_FALSE(fs::exists(w.settingsFile));
    EXPECT_FALSE(w.model.ShouldOpenAtStart());
    EXPECT_EQ(ReadJson(w.settingsFile).at("onboardingDone"), true);
}

TEST(SetupWizardModelTest, AWorkbenchHardfileBecomesABootableDh0AndDh1StaysAsItWas)
{
    Wizard w;
    w.mounts[1].enabled = true;
    w.mounts[1].device = HostMountDevice::DH1;
    w.mounts[1].path = w.temp.Path();
    w.mounts[1].volumeLabel = "Work";
    const HostDirectoryMount dh1 = w.mounts[1];
    const fs::path hardfile = w.temp.Path() / "Workbench.hdf";
    WriteBytes(hardfile, std::vector<uint8_t>(4096, 0));
    fs::permissions(hardfile, fs::perms::owner_read | fs::perms::group_read);

    w.model.UseAsDh0(hardfile);
    const HostDirectoryMount& dh0 = w.mounts[0];
    EXPECT_TRUE(dh0.enabled);
    EXPECT_EQ(dh0.backingType, HostMountBacking::Hardfile);
    EXPECT_EQ(dh0.hardfilePath, hardfile);
    EXPECT_EQ(dh0.bootPriority, 0);
    EXPECT_EQ(dh0.readOnly, ::geteuid() != 0) << "the host does not let us write the file";
    EXPECT_EQ(w.model.dh0Path, hardfile.string());
    EXPECT_EQ(w.mounts[1], dh1);
}

// The Done page names the DH0 the machine will start with, whether this run of the wizard made it
// or an earlier run or the hard drives window did.
TEST(SetupWizardModelTest, TheDoneRowNamesTheConfiguredDh0WhoeverMadeIt)
{
    Wizard w;
    EXPECT_EQ(w.model.Dh0Summary(), "none");
    const fs::path hardfile = w.temp.Path() / "Earlier.hdf";
    w.mounts[0].enabled = true;
    w.mounts[0].backingType = HostMountBacking::Hardfile;
    w.mounts[0].hardfilePath = hardfile;
    w.mounts[0].path = w.temp.Path() / "unused";
    EXPECT_TRUE(w.model.dh0Path.empty());
    EXPECT_EQ(w.model.Dh0Summary(), hardfile.string());
    w.mounts[0].backingType = HostMountBacking::Directory;
    EXPECT_EQ(w.model.Dh0Summary(), (w.temp.Path() / "unused").string());
    w.mounts[0].enabled = false;
    EXPECT_EQ(w.model.Dh0Summary(), "none");
    w.model.configuredMounts = nullptr;
    EXPECT_EQ(w.model.Dh0Summary(), "none");
}

// A machine the emulator's core cannot be is shown with the core's reason and never picked, even
// with its Kickstart in the folder; the machines it can be are picked as before.
TEST(SetupWizardModelTest, AMachineTheCoreCannotBeIsUnavailableWithTheCoresReason)
{
    Wizard w;
    const vsl::AmigaEmulator* core = CoreEmulator();
    ASSERT_NE(core, nullptr) << "the built-in core is not built";
    w.model.unavailableReason = [core](const std::string& id) {
        vsl::AmigaModel model;
        return vsl::FindAmigaModel(id, model) ? core->ModelRefusal(model, std::string()) : std::string();
    };
    // No Kickstart yet: the wizard opens, as no machine it can start has its own.
    EXPECT_FALSE(w.model.AnyMachineReady());
    EXPECT_TRUE(w.model.ShouldOpenAtStart());
    w.model.Open();
    w.model.EnterPage(SetupWizardModel::Machine);
    ASSERT_EQ(w.model.machines.size(), 7u);
    const std::string reason = "the built-in core is a 68000/OCS, 68000/ECS, 68EC020/AGA, 68030/AGA or 68040/AGA "
                               "Amiga (A500, A500OG, A500+, A600, A1200OG, A1200, A2000OG, A2000, A4030, A4040)";
    // The machines the core can be, each waiting for its own Kickstart.
    const std::map<std::string, std::string> runnable = {{"A500", "kick34005.A500"},
                                                         {"A500+", "kick37175.A500"},
                                                         {"A600", "kick37350.A600"},
                                                         {"A1200", "kick40068.A1200"},
                                                         {"A4040", "kick40068.A4000"}};
    for (const MachineChoice& row : w.model.machines) {
        SCOPED_TRACE(row.modelId);
        if (const auto it = runnable.find(row.modelId); it != runnable.end()) {
            EXPECT_EQ(row.unavailable, "");
            EXPECT_EQ(row.RomFolderText(), "needs " + it->second);
            continue;
        }
        // The others say what the core lacks for them.
        const std::map<std::string, std::string> lacks = {{"CDTV", "CDTV CD drive"},
                                                          {"CD32", "CD32 CD drive or Akiko"}};
        ASSERT_TRUE(lacks.count(row.modelId)) << "a machine this test does not know";
        const std::string why = reason + "; it has no " + lacks.at(row.modelId) + " yet";
        EXPECT_EQ(row.unavailable, why);
        EXPECT_EQ(row.RomFolderText(), "unavailable: " + why);
        EXPECT_FALSE(row.Ready());
    }
    w.model.Select("CDTV");
    EXPECT_TRUE(w.model.selectedModelId.empty()) << "a machine the core cannot be was picked";
    EXPECT_EQ(w.model.ReadyCount(), 0);

    // With the A500's Kickstart too, that machine is ready and chosen.
    WriteBytes(w.model.romFolder / "kick34005.A500", MakeRomBytes(kKick13Crc, 262144, 35));
    w.model.RefreshMachines();
    EXPECT_EQ(w.model.ReadyCount(), 1);
    EXPECT_EQ(w.model.selectedModelId, "A500");
    EXPECT_EQ(w.model.MachineSummary(), "Amiga 500 / 2000 (A500)");
}
