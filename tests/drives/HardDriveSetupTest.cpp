// What the Hard Drives window does, without a frame: its field rules, mounting a folder or a hardfile,
// the read-write question, "Apply and Restart" and the copy into the guest, with a real settings file
// read back by a second settings object to show what was saved (and that refusals save nothing).

#include "ui/drives/HardDriveSetup.h"
#include "core/settings/UserPreferences.h"
#include "tests/settings/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using vsl::core::EmulatorLaunchProfile;
using vsl::core::HardDriveController;
using vsl::core::HostDirectoryMount;
using vsl::core::HostMountBacking;
using vsl::core::HostMountDevice;
using vsl::core::HostMountService;
using vsl::core::UserPreferences;
using vsl::ui::HardDriveSetup;
using Field = HardDriveSetup::GeometryField;

class HardDriveSetupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(dir_ / "Work");
        fs::create_directories(dir_ / "run");
        prefs_ = std::make_unique<UserPreferences>(SettingsFile());
        setup_ = std::make_unique<HardDriveSetup>(service_, prefs_.get());
    }
    fs::path SettingsFile() const { return dir_ / "user_prefs.json"; }
    // What a fresh start of the program would read from the settings file.
    std::array<HostDirectoryMount, 2> SavedMounts() const
    {
        return UserPreferences(SettingsFile()).prefs.hostDirectoryMounts;
    }
    ino_t SettingsInode() const
    {
        struct stat status {};
        return ::stat(SettingsFile().c_str(), &status) == 0 ? status.st_ino : 0;
    }
    // The emulator's side of a start: the service prepares and marks the launch, or the start fails.
    void StartLikeTheEmulator(bool fail = false)
    {
        setup_->SetStartProfile([this, fail](const EmulatorLaunchProfile& profile, std::string& error) {
            ++starts_;
            if (fail) {
                error = "PuAE rejected the generated host-directory configuration";
                return false;
            }
            fs::path config;
            EmulatorLaunchProfile normalised;
            if (!service_.PrepareLaunch(profile, dir_ / "run", config, error, &normalised)) return false;
            service_.MarkEffective(normalised);
            return true;
        });
    }

    vsl::test::TempFolder dir_;
    HostMountService service_;
    std::unique_ptr<UserPreferences> prefs_;
    std::unique_ptr<HardDriveSetup> setup_;
    int starts_ = 0;
};

TEST(HardDriveFieldRules, EachFieldIsClampedToWhatTheDriveCanTake)
{
    HostDirectoryMount mount;
    const struct {
        int priority;
        int stored;
    } priorities[] = {{200, 127}, {-300, -128}, {5, 5}};
    for (const auto& row : priorities) {
        HardDriveSetup::SetPriority(mount, row.priority);
        EXPECT_EQ(mount.bootPriority, row.stored) << row.priority;
    }
    HardDriveSetup::SetBootable(mount, false);
    EXPECT_EQ(mount.bootPriority, -128);
    HardDriveSetup::SetBootable(mount, true);
    EXPECT_EQ(mount.bootPriority, 0);

    mount.controller = HardDriveController::A2091;
    HardDriveSetup::SetUnit(mount, 9);
    EXPECT_EQ(mount.controllerUnit, 6);
    HardDriveSetup::SetController(mount, HardDriveController::Ide);
    EXPECT_EQ(mount.controllerUnit, 1) << "IDE after SCSI unit 6 lowers the unit";
    HardDriveSetup::SetController(mount, HardDriveController::Uae);
    EXPECT_EQ(mount.controllerUnit, 0);
    HardDriveSetup::SetUnit(mount, 1);
    EXPECT_EQ(mount.controllerUnit, 0) << "the UAE controller has unit 0 only";

    const struct {
        Field field;
        int typed;
        int stored;
        int HostDirectoryMount::*member;
    } geometry[] = {
        {Field::Block, 513, 513, &HostDirectoryMount::blockSize},
        {Field::Block, 100, 512, &HostDirectoryMount::blockSize},
        {Field::Block, 40000, 32768, &HostDirectoryMount::blockSize},
        {Field::Sectors, 0, 1, &HostDirectoryMount::sectors},
        {Field::Sectors, 70000, 65535, &HostDirectoryMount::sectors},
        {Field::Surfaces, 300, 255, &HostDirectoryMount::surfaces},
        {Field::Reserved, -1, 0, &HostDirectoryMount::reserved},
        {Field::Reserved, 2000, 1024, &HostDirectoryMount::reserved},
    };
    for (const auto& row : geometry) {
        HardDriveSetup::SetGeometry(mount, row.field, row.typed);
        EXPECT_EQ(mount.*row.member, row.stored) << row.typed;
    }

    // A compressed image shows its own flag, as any drive does (its writes are packed back into it);
    // it is known by its extension in any letter case, and only a hardfile counts.
    HostDirectoryMount image;
    image.backingType = HostMountBacking::Hardfile;
    for (const char* name : {"game.hdz", "GAME.HDZ", "game.Hdz"}) {
        image.hardfilePath = name;
        EXPECT_TRUE(HardDriveSetup::IsCompressedHardfile(image)) << name;
        for (const bool readOnly : {true, false}) {
            image.readOnly = readOnly;
            EXPECT_EQ(HardDriveSetup::ShowsReadOnly(image), readOnly) << name;
        }
    }
    image.hardfilePath = "game.hdf";
    image.readOnly = false;
    EXPECT_FALSE(HardDriveSetup::IsCompressedHardfile(image));
    EXPECT_FALSE(HardDriveSetup::ShowsReadOnly(image));
    HostDirectoryMount folder;
    folder.readOnly = false;
    folder.hardfilePath = "old.hdz";
    EXPECT_FALSE(HardDriveSetup::IsCompressedHardfile(folder));
    EXPECT_FALSE(HardDriveSetup::ShowsReadOnly(folder));

    const HostDirectoryMount cleared = HardDriveSetup::ClearedMount(1);
    EXPECT_EQ(cleared.device, HostMountDevice::DH1);
    EXPECT_EQ(cleared.volumeLabel, "DH1");
    EXPECT_FALSE(cleared.enabled);
    EXPECT_TRUE(cleared.readOnly);
    EXPECT_EQ(cleared.bootPriority, -128);
}

// Drives the start brings (the settings' own, or folders named on the command line) are not saved
// and do not open the Hard Drives window; the same drives set from the window do both.
TEST_F(HardDriveSetupTest, OnlyASavedChangeOfTheDrivesOpensTheWindow)
{
    std::array<HostDirectoryMount, 2> mounts = service_.configuredMounts;
    mounts[0].enabled = true;
    mounts[0].path = dir_ / "Work";
    setup_->SetConfiguredHostMounts(mounts, false);
    EXPECT_TRUE(service_.configuredMounts[0].enabled);
    EXPECT_FALSE(setup_->windowOpenRequested);
    EXPECT_FALSE(fs::exists(SettingsFile()));
    setup_->SetConfiguredHostMounts(mounts, true);
    EXPECT_TRUE(setup_->windowOpenRequested);
    EXPECT_EQ(SavedMounts(), service_.configuredMounts);
}

TEST_F(HardDriveSetupTest, MountingAFolderIsSavedAtOnceAndIgnoredForOtherDrivesOrNoPath)
{
    setup_->MountHostDirectory(2, (dir_ / "Work").string());
    setup_->MountHostDirectory(0, "");
    setup_->MountHardfile(-1, (dir_ / "hd.hdf").string());
    EXPECT_FALSE(fs::exists(SettingsFile())) << "nothing was asked, nothing is saved";
    EXPECT_FALSE(service_.configuredMounts[0].enabled || service_.configuredMounts[1].enabled);
    EXPECT_FALSE(setup_->windowOpenRequested);

    // DH1 is a hardfile drive with an empty label: the folder is stored, the backing stays.
    std::array<HostDirectoryMount, 2> mounts = service_.configuredMounts;
    mounts[1].backingType = HostMountBacking::Hardfile;
    mounts[1].volumeLabel.clear();
    setup_->SetConfiguredHostMounts(mounts, false);
    setup_->MountHostDirectory(1, (dir_ / "Work").string());
    EXPECT_EQ(service_.configuredMounts[1].backingType, HostMountBacking::Hardfile);
    EXPECT_EQ(service_.configuredMounts[1].path, dir_ / "Work");
    EXPECT_EQ(service_.configuredMounts[1].volumeLabel, "DH1");
    EXPECT_TRUE(setup_->windowOpenRequested);
    EXPECT_EQ(SavedMounts(), service_.configuredMounts);
    EXPECT_EQ(UserPreferences(SettingsFile()).prefs.recentDirectories.front(), (dir_ / "Work").string());

    // A label already set is kept; a hardfile selects its drive.
    setup_->MountHostDirectory(0, (dir_ / "Work").string());
    EXPECT_EQ(service_.configuredMounts[0].volumeLabel, "DH0");
    setup_->selectedHardDrive = 0;
    setup_->MountHardfile(1, (dir_ / "hd.hdf").string());
    EXPECT_EQ(setup_->selectedHardDrive, 1);
    EXPECT_EQ(SavedMounts()[1].hardfilePath, dir_ / "hd.hdf");
}

TEST_F(HardDriveSetupTest, ReadWriteIsOnlyTakenAfterTheQuestionIsAnswered)
{
    setup_->MountHostDirectory(0, (dir_ / "Work").string());
    EXPECT_TRUE(service_.configuredMounts[0].readOnly) << "a new drive is read-only";
    setup_->RequestReadWrite(0);
    EXPECT_EQ(setup_->pendingReadWriteDrive, 0);
    setup_->CancelReadWrite();
    EXPECT_EQ(setup_->pendingReadWriteDrive, -1);
    EXPECT_TRUE(service_.configuredMounts[0].readOnly);
    EXPECT_TRUE(SavedMounts()[0].readOnly);

    setup_->RequestReadWrite(0);
    setup_->ConfirmReadWrite();
    EXPECT_EQ(setup_->pendingReadWriteDrive, -1);
    EXPECT_FALSE(service_.configuredMounts[0].readOnly);
    EXPECT_FALSE(SavedMounts()[0].readOnly);
}

TEST_F(HardDriveSetupTest, ApplyStartsTheSavedDrivesAndSavesWhatTheLaunchNormalisedOnlyOnce)
{
    // Set without saving (as from the command line), by a path that is not canonical.
    std::array<HostDirectoryMount, 2> mounts = service_.configuredMounts;
    mounts[0].enabled = true;
    mounts[0].path = dir_ / "run" / ".." / "Work";
    setup_->SetConfiguredHostMounts(mounts, false);
    EXPECT_TRUE(setup_->HasPendingRestart());

    std::string error;
    StartLikeTheEmulator(true);
    EXPECT_FALSE(setup_->ApplyHostMountsAndRestart(error));
    EXPECT_EQ(error, "PuAE rejected the generated host-directory configuration");
    EXPECT_FALSE(fs::exists(SettingsFile())) << "a failed start saves nothing";

    StartLikeTheEmulator();
    ASSERT_TRUE(setup_->ApplyHostMountsAndRestart(error)) << error;
    EXPECT_TRUE(error.empty());
    EXPECT_FALSE(setup_->HasPendingRestart());
    EXPECT_EQ(SavedMounts()[0].path, fs::canonical(dir_ / "Work"));
    const ino_t saved = SettingsInode();
    ASSERT_TRUE(setup_->ApplyHostMountsAndRestart(error)) << error;
    EXPECT_EQ(starts_, 3);
    EXPECT_EQ(SettingsInode(), saved) << "the same drives are not saved again";

    // A new start of the program restores them without writing.
    HostMountService restored;
    UserPreferences again(SettingsFile());
    HardDriveSetup next(restored, &again);
    next.RestoreFromPreferences();
    EXPECT_EQ(restored.configuredMounts, service_.configuredMounts);
    EXPECT_EQ(SettingsInode(), saved);
}

TEST_F(HardDriveSetupTest, CopyToGuestSaysWhyNotOrWhereTheFileWent)
{
    bool running = false;
    setup_->SetIsRunning([&running] { return running; });
    EXPECT_EQ(setup_->GetCopyToGuestUnavailableReason(), "Start the emulator first.");
    running = true;
    EXPECT_EQ(setup_->GetCopyToGuestUnavailableReason(),
              "No writable directory is mounted. Give DH0 or DH1 a host directory in Hard Drives and turn off "
              "read-only.");

    setup_->MountHostDirectory(0, (dir_ / "Work").string());
    setup_->RequestReadWrite(0);
    setup_->ConfirmReadWrite();
    StartLikeTheEmulator();
    std::string error;
    ASSERT_TRUE(setup_->ApplyHostMountsAndRestart(error)) << error;
    EXPECT_EQ(setup_->GetCopyToGuestUnavailableReason(), "");

    vsl::test::WriteText(dir_ / "notes.txt", "hello");
    setup_->CopyFileToGuest(dir_ / "notes.txt");
    EXPECT_EQ(setup_->hardDriveMessage, "Copied to DH0:notes.txt.");
    EXPECT_EQ(vsl::test::ReadText(dir_ / "Work" / "notes.txt"), "hello");
    setup_->CopyFileToGuest(dir_ / "missing.txt");
    EXPECT_EQ(setup_->hardDriveMessage, "Copy to guest: that is not a file on this machine");
}

}  // namespace

namespace {

// The path field's recents: hardfile drives see only the recent .hdf and .hdz images (any letter
// case) in the preferences' order, folder drives the recent folders; no preferences, nothing.
TEST_F(HardDriveSetupTest, TheRecentsOfThePathFieldAreTheImagesOrFoldersTheDriveCanTake)
{
    prefs_->prefs.recentFiles = {"/a/game.adf", "/a/Work.HDF", "/a/sys.hdz", "/a/hdf", "/a/x.hdf.gz", "/a/b.Hdz"};
    prefs_->prefs.recentDirectories = {"/home/amiga/dh0", "/home/amiga/dh1"};
    EXPECT_EQ(setup_->RecentPaths(true), (std::vector<std::string>{"/a/Work.HDF", "/a/sys.hdz", "/a/b.Hdz"}));
    EXPECT_EQ(setup_->RecentPaths(false), prefs_->prefs.recentDirectories);
    HardDriveSetup bare(service_, nullptr);
    EXPECT_TRUE(bare.RecentPaths(true).empty());
    EXPECT_TRUE(bare.RecentPaths(false).empty());
}

}  // namespace
