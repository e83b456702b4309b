// The DH0/DH1 service between what the user saved and what the machine runs, on real folders and
// files: launches, failures and one-run overrides move the drives' states as the windows show them,
// the guest's reports light the lamps and confirm the drives, and copies into the guest's folder
// never replace anything. Log lines are caught to show what is reported once and what never.

#include "core/launch/HostMountService.h"
#include "app/services/Logger.h"
#include "tests/settings/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vsl::core::EmulatorLaunchProfile;
using vsl::core::ExtraVolume;
using vsl::core::HardDriveController;
using vsl::core::HostDirectoryMount;
using vsl::core::HostMountActivity;
using vsl::core::HostMountBacking;
using vsl::core::HostMountDevice;
using vsl::core::HostMountRuntimeState;
using vsl::core::HostMountService;
using vsl::core::HostMountSource;
using vsl::core::LogLevel;
using vsl::test::ReadText;
using vsl::test::WriteText;
using State = HostMountRuntimeState;

constexpr HostMountDevice DH0 = HostMountDevice::DH0;
constexpr HostMountDevice DH1 = HostMountDevice::DH1;

// Gives each test its folders and its own list of caught log lines. The logger callback outlives a
// single test unless it is cleared, and it holds a pointer to this fixture: without the reset in
// TearDown, a later log line would be written into a destroyed vector.
class HostMountServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vsl::core::Logger::SetCallback([this](LogLevel level, const std::string& text) {
            // The prefix lets a search for "WARN ..." check the level together with the text. A
            // search without the prefix matches the line at any level.
            lines_.push_back((level == LogLevel::Warning ? "WARN " : level == LogLevel::Error ? "ERROR " : "") + text);
        });
        fs::create_directories(dir_ / "Work");
        fs::create_directories(dir_ / "Games");
        // Takes the generated configuration, apart from the drive folders, so a test can check
        // that a failed launch left it empty.
        fs::create_directories(dir_ / "run");
    }
    void TearDown() override { vsl::core::Logger::SetCallback({}); }

    // A new mount is disabled, read-only and has priority -128, so these values are set to get a
    // drive the guest may write to.
    HostDirectoryMount Folder(HostMountDevice device, const fs::path& path, const std::string& label) const
    {
        HostDirectoryMount mount;
        mount.device = device;
        mount.enabled = true;
        mount.path = path;
        mount.volumeLabel = label;
        mount.readOnly = false;
        mount.bootPriority = 0;
        return mount;
    }
    // Stays read-only, with the default priority. The image file is only named here; a test that
    // wants it on disk writes it first.
    HostDirectoryMount Hardfile(HostMountDevice device, HardDriveController controller) const
    {
        HostDirectoryMount mount;
        mount.backingType = HostMountBacking::Hardfile;
        mount.device = device;
        mount.enabled = true;
        mount.hardfilePath = dir_ / "hd.hdf";
        mount.controller = controller;
        return mount;
    }
    // How many caught lines contain `text`.
    int Count(const std::string& text) const
    {
        return static_cast<int>(std::count_if(lines_.begin(), lines_.end(), [&](const std::string& line) {
            return line.find(text) != std::string::npos;
        }));
    }
    // Prepares and marks effective the configured drives, as an ordinary launch does.
    void Launch(HostMountService& service, std::optional<fs::path> base = std::nullopt)
    {
        fs::path config;
        std::string error;
        // PrepareLaunch hands back the profile as it was checked, with canonical paths, and that
        // one has to be marked effective. A failed ASSERT leaves only this helper, and the calling
        // test goes on.
        EmulatorLaunchProfile normalised;
        ASSERT_TRUE(
            service.PrepareLaunch(service.CreateConfiguredProfile(base), dir_ / "run", config, error, &normalised))
            << error;
        service.MarkEffective(normalised);
    }
    // Pairs a name with its contents, so comparing two listings reveals a changed file as well as
    // an added or a missing one.
    static std::set<std::string> Listing(const fs::path& folder)
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.insert(entry.path().filename().string() + ":" + ReadText(entry.path()));
        return names;
    }

    vsl::test::TempFolder dir_;
    std::vector<std::string> lines_;
};

TEST_F(HostMountServiceTest, AnOrdinaryLaunchMovesTheDriveFromSavedToLiveToMounted)
{
    HostMountService service;
    EXPECT_EQ(service.GetRuntimeState(DH0), State::Disabled);
    EXPECT_EQ(service.GetRuntimeState(DH1), State::Disabled);
    EXPECT_FALSE(service.HasPendingRestart());
    EXPECT_FALSE(service.DropTargetDevice());
    EXPECT_EQ(service.configuredMounts[1].volumeLabel, "DH1");

    // Saved with a path that is not canonical yet: the launch normalises it and keeps that form.
    service.SetConfiguredMount(DH0, Folder(DH0, dir_ / "Games" / ".." / "Work", "Work"));
    // Saved but not running: the drive is Configured, and a start would change the machine's
    // drives, hence the pending restart.
    EXPECT_EQ(service.GetRuntimeState(DH0), State::Configured);
    EXPECT_TRUE(service.HasPendingRestart());
    EXPECT_EQ(Count("Host mounts: requested DH0 label='Work' path='" + (dir_ / "Games/../Work").generic_string() +
                    "' mode=read-write priority=0 source=preferences"),
              1);

    fs::path config;
    std::string error;
    EmulatorLaunchProfile normalised;
    // Kept to show that PrepareLaunch writes the file and fills the normalised profile but leaves
    // the service's own state alone.
    const auto before = service.configuredMounts;
    ASSERT_TRUE(
        service.PrepareLaunch(service.CreateConfiguredProfile(std::nullopt), dir_ / "run", config, error, &normalised))
        << error;
    EXPECT_EQ(config, dir_ / "run" / "launch.uae");
    // The line must hold the canonical folder, although the saved path still goes through
    // "Games/..".
    EXPECT_NE(
        ReadText(config).find("filesystem2=rw,DH0:Work:\"" + fs::canonical(dir_ / "Work").generic_string() + "\",0\n"),
        std::string::npos)
        << ReadText(config);
    EXPECT_EQ(service.configuredMounts, before) << "a preparation changes nothing";
    EXPECT_EQ(service.GetRuntimeState(DH0), State::Configured);

    // This is the step that changes state. The saved drive takes over the canonical path, so saved
    // and running drives compare equal and no restart is pending.
    service.MarkEffective(normalised);
    EXPECT_EQ(service.GetRuntimeState(DH0), State::EffectiveAwaitingGuest);
    EXPECT_EQ(service.GetRuntimeState(DH1), State::Disabled);
    EXPECT_EQ(service.configuredMounts[0].path, fs::canonical(dir_ / "Work"));
    EXPECT_FALSE(service.HasPendingRestart());
    EXPECT_EQ(service.DropTargetDevice(), DH0);
    EXPECT_EQ(service.effectiveGeneration, 1u);

    // The same report arriving five times stands for one per frame: unit 0 is DH0, and 7 and -1
    // belong to no drive. The state changes and the line is logged on the first one only.
    for (int frame = 0; frame < 5; ++frame) service.ConfirmActiveUnits({0, 7, -1});
    EXPECT_EQ(service.GetRuntimeState(DH0), State::MountedByGuest);
    EXPECT_EQ(Count("Host mounts: guest confirmed DH0 mounted as 'Work'"), 1);
    EXPECT_FALSE(service.awaitingConfirmation);

    // A change while mounted waits for the next launch; stopping brings the saved state back.
    service.SetConfiguredMount(DH0, Folder(DH0, dir_ / "Games", "Games"));
    // The state goes on describing the running machine, which still has the old folder; the edit
    // shows only in the pending restart.
    EXPECT_EQ(service.GetRuntimeState(DH0), State::MountedByGuest);
    EXPECT_TRUE(service.HasPendingRestart());
    EXPECT_EQ(Count("Host mounts: DH0 replacement requested; restart pending"), 1);
    service.ClearEffective();
    EXPECT_EQ(service.GetRuntimeState(DH0), State::Configured);
    EXPECT_EQ(Count("Host mounts: effective hard drives unmounted"), 1);
    // The generation went up on the launch and goes up again on the stop, so a holder of an old
    // number can tell that the drives changed either way.
    EXPECT_EQ(service.effectiveGeneration, 2u);
    EXPECT_FALSE(service.DropTargetDevice());
}

// A drive turned off keeps its folder for when it is turned on again. A restart is pending only while
// one would change the machine's drives: while the running machine still has the drive, not once it
// has stopped, not at the next program start, and not after a launch without it.
TEST_F(HostMountServiceTest, ADriveTurnedOffThatKeepsItsFolderIsPendingOnlyWhileARestartWouldChangeIt)
{
    fs::create_directories(dir_ / "Work");
    HostMountService service;
    service.SetConfiguredMount(DH0, Folder(DH0, dir_ / "Work", "Work"));
    fs::path config;
    std::string error;
    EmulatorLaunchProfile normalised;
    ASSERT_TRUE(
        service.PrepareLaunch(service.CreateConfiguredProfile(std::nullopt), dir_ / "run", config, error, &normalised))
        << error;
    service.MarkEffective(normalised);
    ASSERT_FALSE(service.HasPendingRestart());

    // Copied from the service and not built again, so the path is already canonical and only the
    // enabled flag differs from the running drive.
    HostDirectoryMount off = service.configuredMounts[0];
    off.enabled = false;
    service.SetConfiguredMount(DH0, off);
    EXPECT_EQ(service.configuredMounts[0].path, fs::canonical(dir_ / "Work")) << "the folder is kept";
    EXPECT_TRUE(service.HasPendingRestart()) << "the running machine still has DH0";

    service.ClearEffective();
    EXPECT_FALSE(service.HasPendingRestart()) << "no machine: a start would have no DH0 either way";
    EXPECT_EQ(service.GetRuntimeState(DH0), State::Disabled);

    // The next program start reads the same saved drives.
    HostMountService next;
    next.SetConfiguredMounts(service.configuredMounts);
    EXPECT_FALSE(next.HasPendingRestart());
    // "run2" has not been created, so the preparation must succeed without the caller making the
    // folder.
    ASSERT_TRUE(
        next.PrepareLaunch(next.CreateConfiguredProfile(std::nullopt), dir_ / "run2", config, error, &normalised))
        << error;
    // A drive that is turned off leaves no line in the configuration, even though its folder is
    // still saved.
    EXPECT_EQ(ReadText(config).find("filesystem2="), std::string::npos) << ReadText(config);
    next.MarkEffective(normalised);
    EXPECT_FALSE(next.HasPendingRestart()) << "the machine runs without DH0, as saved";

    // Turned on again, the same folder is a change a restart makes.
    HostDirectoryMount on = next.configuredMounts[0];
    on.enabled = true;
    next.SetConfiguredMount(DH0, on);
    EXPECT_TRUE(next.HasPendingRestart());
    // Compares what the machine would get: a disabled drive with a folder equals an empty slot,
    // and the same drive enabled does not.
    EXPECT_TRUE(vsl::core::SameDriveInMachine(HostDirectoryMount{}, off));
    EXPECT_FALSE(vsl::core::SameDriveInMachine(HostDirectoryMount{}, on));
}

TEST_F(HostMountServiceTest, UnitsCountTheBaseConfigurationsAndExtraVolumesAheadOfTheDrives)
{
    // Two of these lines count as units: the indented one in mixed case and the hardfile line
    // ending in CR LF. The one behind the semicolon is a comment and must not shift the numbers.
    WriteText(dir_ / "base.uae",
              "cpu_model=68020\n  FileSystem2=rw,X:X:/tmp,0\nhardfile2=rw,Y:/tmp/y.hdf,32,1,2,512,0,,uae0\r\n"
              "; filesystem2=commented\n");
    HostMountService service;
    service.SetConfiguredMounts({Folder(DH0, dir_ / "Work", "Work"), Folder(DH1, dir_ / "Games", "Games")});
    EmulatorLaunchProfile profile = service.CreateConfiguredProfile(dir_ / "base.uae");
    profile.extraVolumesBefore.push_back(ExtraVolume{"WHD", "WHD", dir_ / "Games", false, 0});
    profile.extraVolumesAfter.push_back(ExtraVolume{"SAVES", "Saves", dir_ / "Work", false, -128});
    service.MarkEffective(profile);
    // Six units in mount order: 0 and 1 from the base file, 2 for the volume placed before, 3 and
    // 4 for DH0 and DH1, 5 for the volume placed after. If the base lines were not counted, the
    // guest's reports for unit 3 would go to the wrong drive.
    ASSERT_EQ(service.unitDevices.size(), 6u);
    for (int unit : {0, 1, 2, 5, -1, 6}) EXPECT_FALSE(service.DeviceForUnit(unit)) << unit;
    EXPECT_EQ(service.DeviceForUnit(3), DH0);
    EXPECT_EQ(service.DeviceForUnit(4), DH1);
    EXPECT_EQ(
        Count("Host mounts: effective SAVES 'Saves' path='" + (dir_ / "Work").generic_string() + "' priority=-128"), 1);

    // Reports for units that are not DH0/DH1 move nothing.
    service.RecordActivity(0, 2, 100);
    service.RecordActivity(4, 3, 100);
    service.ConfirmActiveUnits({0, 1, 2});
    EXPECT_EQ(service.activity[0].bytesWritten + service.activity[1].bytesWritten, 0u);
    EXPECT_EQ(service.GetRuntimeState(DH1), State::EffectiveAwaitingGuest);
}

TEST_F(HostMountServiceTest, LampsShowTheHighestKindOnceAndFadeAfterTheirTime)
{
    HostMountService service;
    HostDirectoryMount readOnly = Folder(DH0, dir_ / "Work", "Work");
    readOnly.readOnly = true;
    service.SetConfiguredMount(DH0, readOnly);
    Launch(service);
    // One fixed moment is passed to the calls, so the fade can be checked to the millisecond
    // without sleeping.
    const auto now = HostMountService::Clock::now();
    service.RecordActivity(0, 1, 512, now);
    service.RecordActivity(0, 2, 100, now);
    service.RecordActivity(0, 1, 512, now);
    // Read, write, read since the last look: the write wins although a read came after it. Looking
    // empties the slot, so the next call returns None.
    EXPECT_EQ(service.ConsumeActivity(DH0), HostMountActivity::Write);
    EXPECT_EQ(service.ConsumeActivity(DH0), HostMountActivity::None);
    // The fading lamp is kept apart from the value just consumed and still shows. It is lit at 179
    // ms and out at exactly 180 ms.
    EXPECT_EQ(service.GetRecentActivityStatus(DH0, now + 179ms), HostMountActivity::Read);
    EXPECT_EQ(service.GetRecentActivityStatus(DH0, now + 180ms), HostMountActivity::None);
    service.RecordActivity(0, 2, 50, now);
    EXPECT_EQ(service.GetRecentActivityStatus(DH0, now + 100ms), HostMountActivity::Write);
    // Bytes add up over the whole mount, whatever has been consumed: 512 + 512 read, 100 + 50
    // written.
    EXPECT_EQ(service.activity[0].bytesRead, 1024u);
    EXPECT_EQ(service.activity[0].bytesWritten, 150u);
    // Two writes were reported to the read-only drive, but only the first one is logged.
    EXPECT_EQ(Count("WARN Host mounts: guest write reported for read-only DH0 ('Work')"), 1);

    // The next launch starts the counts and the warning afresh.
    Launch(service);
    EXPECT_EQ(service.activity[0].bytesWritten, 0u);
    service.RecordActivity(0, 2, 1);
    EXPECT_EQ(Count("WARN Host mounts: guest write reported for read-only DH0"), 2);
}

// The core counts the changes a read-only folder refused; the first of a mount is said once, in the
// log and as a notice for the emulator window, and again after the next launch.
TEST_F(HostMountServiceTest, ARefusedWriteToAReadOnlyDriveIsSaidOncePerMount)
{
    HostMountService service;
    HostDirectoryMount readOnly = Folder(DH0, dir_ / "Work", "Work");
    readOnly.readOnly = true;
    service.SetConfiguredMount(DH0, readOnly);
    Launch(service);
    const std::string said = "DH0 is read-only (--dh0-ro or Read-only in Hard Drives): the Amiga's write was refused.";
    // The arguments are the unit and the number of refused changes; a count of 0 must not raise
    // the notice.
    service.RecordRefusedChanges(0, 0);
    service.RecordRefusedChanges(7, 3);
    EXPECT_EQ(service.TakeNotice(), "") << "no refusal yet, or one of a unit that is not DH0/DH1";
    service.RecordRefusedChanges(0, 1);
    // Taking the notice also empties it, so a window that polls shows it once.
    EXPECT_EQ(service.TakeNotice(), said);
    EXPECT_EQ(service.TakeNotice(), "");
    // Further refusals during the same mount stay silent, even after the first notice has been
    // taken.
    service.RecordRefusedChanges(0, 1);
    service.RecordRefusedChanges(0, 4);
    EXPECT_EQ(service.TakeNotice(), "");
    EXPECT_EQ(Count("WARN Host mounts: " + said), 1);

    // A launch arms the notice and the log line again, although the drive itself is unchanged.
    Launch(service);
    service.RecordRefusedChanges(0, 1);
    EXPECT_EQ(service.TakeNotice(), said);
    EXPECT_EQ(Count("WARN Host mounts: " + said), 2);
}

TEST_F(HostMountServiceTest, AnUnconfirmedDriveIsWarnedAboutOnceAndStillCountsWhenConfirmedLater)
{
    WriteText(dir_ / "hd.hdf", std::string(4096, '\0'));
    HostMountService service;
    service.SetConfiguredMounts({Folder(DH0, dir_ / "Work", "Work"), Hardfile(DH1, HardDriveController::Ide)});
    EmulatorLaunchProfile profile = service.CreateConfiguredProfile(std::nullopt);
    const auto start = HostMountService::Clock::now();
    // The start time is passed in, so the later checks can move the clock forward without waiting.
    service.MarkEffective(profile, start);
    EXPECT_TRUE(service.awaitingConfirmation);
    // AROS reads its drives some 14 s of machine time after a reset: no warning yet.
    EXPECT_FALSE(service.CheckConfirmationTimeout(start + 15s));
    // One second short of the limit nothing happens, at exactly the limit the warning comes, and
    // at twice the limit it is not repeated.
    EXPECT_FALSE(service.CheckConfirmationTimeout(start + HostMountService::kConfirmationTime - 1s));
    EXPECT_TRUE(service.CheckConfirmationTimeout(start + HostMountService::kConfirmationTime));
    EXPECT_FALSE(service.CheckConfirmationTimeout(start + 2 * HostMountService::kConfirmationTime));
    EXPECT_EQ(Count("WARN Host mounts: timed out waiting for guest confirmation of DH0 ('Work')"), 1);
    EXPECT_EQ(Count("timed out waiting for guest confirmation of DH1"), 0) << "an IDE drive is never awaited";
    // The IDE drive just stays in the waiting state: it never times out and is not marked as
    // failed.
    EXPECT_EQ(service.GetRuntimeState(DH1), State::EffectiveAwaitingGuest);
    service.ConfirmActiveUnits({0});
    EXPECT_EQ(service.GetRuntimeState(DH0), State::MountedByGuest);

    // Only the IDE drive: nothing is awaited at all.
    service.SetConfiguredMount(DH0, HostDirectoryMount{});
    service.MarkEffective(service.CreateConfiguredProfile(std::nullopt), start);
    EXPECT_FALSE(service.awaitingConfirmation);
    EXPECT_FALSE(service.CheckConfirmationTimeout(start + 3 * HostMountService::kConfirmationTime));
}

TEST_F(HostMountServiceTest, AFailedLaunchMarksTheEnabledDrivesUntilTheNextEditAndWritesNothing)
{
    HostMountService service;
    service.SetConfiguredMount(DH0, Folder(DH0, dir_ / "Missing", "Work"));
    fs::path config;
    std::string error;
    // The last argument may be null when the caller does not need the normalised profile.
    EXPECT_FALSE(
        service.PrepareLaunch(service.CreateConfiguredProfile(std::nullopt), dir_ / "run", config, error, nullptr));
    EXPECT_EQ(error, "DH0: host path is missing or is not a directory");
    EXPECT_EQ(Count("ERROR Host mounts: generated-config validation failed: DH0: host path is missing"), 1);
    EXPECT_TRUE(fs::is_empty(dir_ / "run"));
    EXPECT_EQ(service.GetRuntimeState(DH0), State::Failed);
    // Only enabled drives are marked; DH1 has nothing saved, so it stays Disabled.
    EXPECT_EQ(service.GetRuntimeState(DH1), State::Disabled);
    EXPECT_FALSE(service.effectiveProfile);

    // The edit is made to DH1, yet it clears DH0's failure: the failure belongs to the launch as a
    // whole, not to one slot.
    service.SetConfiguredMount(DH1, Folder(DH1, dir_ / "Games", "Games"));
    EXPECT_EQ(service.GetRuntimeState(DH0), State::Configured) << "an edit clears the failure";

    // A refusal by the core after a good preparation: logged once however often it repeats.
    service.SetConfiguredMount(DH0, Folder(DH0, dir_ / "Work", "Work"));
    Launch(service);
    service.MarkFailed("the core refused it", true);
    service.MarkFailed("the core refused it", true);
    EXPECT_EQ(Count("ERROR Host mounts: launch failed: the core refused it"), 1);
    EXPECT_EQ(service.GetRuntimeState(DH0), State::Failed);
    // DH1 was enabled by the edit above, so the refused launch now marks both drives, and waiting
    // for the guest ends.
    EXPECT_EQ(service.GetRuntimeState(DH1), State::Failed);
    EXPECT_FALSE(service.awaitingConfirmation);
}

TEST_F(HostMountServiceTest, AOneRunOverrideLeavesTheSavedDrivesAndEndsWithTheMachine)
{
    HostMountService service;
    service.SetConfiguredMount(DH0, Folder(DH0, dir_ / "Work", "Work"));
    // An ordinary launch writes canonical paths back into the saved drives; this copy proves that
    // an override does not.
    const auto saved = service.configuredMounts;
    EmulatorLaunchProfile whdload = service.CreateConfiguredProfile(std::nullopt);
    whdload.mounts[0] = Folder(DH0, dir_ / "Games", "Game");
    whdload.mounts[0].source = HostMountSource::WhdloadOverride;
    // This flag makes the profile an override: its mounts describe the running machine only.
    whdload.transientOverride = true;
    service.MarkEffective(whdload);
    EXPECT_EQ(service.configuredMounts, saved);
    EXPECT_TRUE(service.transientActive);
    // The machine runs with Games on DH0 while Work is saved, so a restart would change the drive.
    // That shows as PendingRestart and not as waiting for the guest.
    EXPECT_TRUE(service.HasPendingRestart());
    EXPECT_EQ(service.GetRuntimeState(DH0), State::PendingRestart);
    EXPECT_EQ(Count("Host mounts: transient override activated"), 1);
    // A second override on top of the first must not take the first one for the saved state, or
    // ending it would bring back the wrong drives.
    service.MarkEffective(whdload);
    EXPECT_EQ(Count("Host mounts: transient override activated"), 1) << "overrides do not stack";

    service.ClearEffective();
    EXPECT_EQ(Count("Host mounts: transient override ended; saved configuration restored"), 1);
    EXPECT_EQ(service.GetRuntimeState(DH0), State::Configured);
    EXPECT_EQ(service.configuredMounts, saved);

    // An ordinary launch after an override ends it the other way.
    service.MarkEffective(whdload);
    // The override ends here because an ordinary launch replaces it, which is logged with a
    // different line from the one for a stopped machine.
    Launch(service);
    EXPECT_EQ(Count("Host mounts: transient override restored saved configuration"), 1);
    EXPECT_FALSE(service.HasPendingRestart());
}

TEST_F(HostMountServiceTest, BootRomsCountForAPendingRestartOnlyWhereADriveUsesThem)
{
    HostMountService service;
    service.SetConfiguredMount(DH0, Hardfile(DH0, HardDriveController::A2091));
    service.SetControllerRoms({dir_ / "a590.rom", dir_ / "a4091.rom"});
    // Marked effective without PrepareLaunch, since only the comparison of saved and running
    // settings is tested and none of the named files exist.
    service.MarkEffective(service.CreateConfiguredProfile(std::nullopt));
    EXPECT_FALSE(service.HasPendingRestart());
    // Only the A4091 ROM changes, and no drive sits on that controller, so the running machine
    // would not differ.
    service.SetControllerRoms({dir_ / "a590.rom", dir_ / "other4091.rom"});
    EXPECT_FALSE(service.HasPendingRestart());
    // DH0 is on the A2091 and uses the first ROM, so this change does need a restart.
    service.SetControllerRoms({dir_ / "other590.rom", dir_ / "other4091.rom"});
    EXPECT_TRUE(service.HasPendingRestart());
    // Setting the ROMs is logged in all three cases, also where no restart follows.
    EXPECT_EQ(Count("Host mounts: controller ROMs set"), 3);
}

TEST_F(HostMountServiceTest, CopiesToTheGuestTakeAFreeNameAndRefusalsLeaveTheFolderAsItWas)
{
    const fs::path work = dir_ / "Work";
    // With notes.txt and notes.1.txt taken, the first free name is notes.2.txt.
    WriteText(work / "notes.txt", "old");
    WriteText(work / "notes.1.txt", "old1");
    fs::create_directories(dir_ / "src");
    WriteText(dir_ / "src" / "notes.txt", "new notes");
    WriteText(dir_ / "src" / "Makefile", "all:");
    WriteText(dir_ / "src" / "a:b", "colon");

    HostMountService service;
    std::string error;
    // Nothing has been launched, so there is no running drive to copy to, whatever folders exist.
    EXPECT_FALSE(service.CopyFileToGuest(dir_ / "src" / "notes.txt", error));
    EXPECT_EQ(error, "no writable directory is mounted - give DH0 or DH1 a host directory and turn off read-only in "
                     "Hard Drives");

    // DH0 read-only, DH1 writable: DH1 takes the copies.
    HostDirectoryMount dh0 = Folder(DH0, dir_ / "Games", "Games");
    // DH0 comes first but cannot be written to, so the copy has to pass over it rather than fail.
    dh0.readOnly = true;
    service.SetConfiguredMounts({dh0, Folder(DH1, work, "Work")});
    Launch(service);
    EXPECT_EQ(service.CopyFileToGuest(dir_ / "src" / "notes.txt", error), "DH1:notes.2.txt") << error;
    EXPECT_EQ(ReadText(work / "notes.2.txt"), "new notes");
    EXPECT_EQ(service.CopyFileToGuest(dir_ / "src" / "Makefile", error), "DH1:Makefile") << error;
    // A name without an extension gets the number at its end; notes.txt gets it before the
    // extension.
    EXPECT_EQ(service.CopyFileToGuest(dir_ / "src" / "Makefile", error), "DH1:Makefile.1") << error;
    EXPECT_EQ(Count("Host mounts: copied '" + (dir_ / "src/Makefile").generic_string() + "' to DH1:Makefile.1"), 1);

    const std::set<std::string> before = Listing(work);
    struct Refusal {
        fs::path source;
        std::string error;
    } refusals[] = {
        {dir_ / "src" / "a:b", "'a:b' is not a name AmigaDOS can hold"},
        {dir_ / "src", "that is not a file on this machine"},
        {dir_ / "src" / "absent", "that is not a file on this machine"},
        {fs::path(), "that is not a file on this machine"},
    };
    // AmigaDOS uses the colon to end a device or volume name, so "a:b" cannot be a file name
    // there. A folder, an absent file and an empty path share one message.
    for (const Refusal& refusal : refusals) {
        EXPECT_FALSE(service.CopyFileToGuest(refusal.source, error)) << refusal.source;
        EXPECT_EQ(error, refusal.error);
    }
    // Together with the copies numbered 1 and 2 this takes the numbers up to 999. The next copy
    // has no name left and must be refused, not written over an existing file.
    for (int n = 3; n <= 999; ++n) WriteText(work / ("notes." + std::to_string(n) + ".txt"), "x");
    const std::set<std::string> full = Listing(work);
    EXPECT_FALSE(service.CopyFileToGuest(dir_ / "src" / "notes.txt", error));
    EXPECT_EQ(error, "there are already too many files by that name on DH1");
    EXPECT_EQ(Listing(work), full);
    for (int n = 3; n <= 999; ++n) fs::remove(work / ("notes." + std::to_string(n) + ".txt"));
    // With the filler files removed, the folder must match the listing taken before the refusals,
    // so none of them left a file behind or changed one.
    EXPECT_EQ(Listing(work), before);

    // A hardfile or an archive on DH0 is never a target, even when writable.
    WriteText(dir_ / "hd.hdf", std::string(4096, '\0'));
    HostDirectoryMount hardfile = Hardfile(DH0, HardDriveController::Uae);
    // Hardfile mounts start out read-only, which would be reason enough to pass over the drive.
    // Made writable, it can only be ruled out by its backing.
    hardfile.readOnly = false;
    service.SetConfiguredMounts({hardfile, HostDirectoryMount{}});
    service.MarkEffective(service.CreateConfiguredProfile(std::nullopt));
    EXPECT_FALSE(service.DropTargetDevice());
}

}  // namespace
