// The machine after a change of what it boots from, in the program with the built-in machine and
// without a window. A disk whose boot block cannot boot sits in DF0 and AROS waits for bootable
// media; Disk > Install Standard Boot Block and then the toolbar's Reset boot it, as the disk's own
// program shows by printing on the serial port (AROS's own output is the judge, no state of ours); so
// does a reset after the tools load the rebuilt file again.
// The toolbar's Run with no disk open starts a machine that can only wait, and the window says so. A
// host folder that stood for DH0 and went missing comes back with the folder list's Retry: the
// machine starts again with the folder on DH0, which AROS confirms by mounting it.

#include "app/Application.h"
#include "app/MenuContext.h"
#include "core/disk/DiskDocument.h"
#include "core/disk/HostDirectoryDocument.h"
#include "core/settings/ProfilePath.h"
#include "emulator/AmigaEmulator.h"
#include "mcp_tools/McpToolHandler.h"
#include "tests/amigacore/TestDisks.h"
#include "tests/app/WorkerLogCapture.h"
#include "tests/disk/TestImages.h"
#include "ui/emulator/EmulatorView.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using vsl::core::Application;
using vsl::core::MenuContext;

namespace {

std::string DiskChangeCore()
{
    return (fs::path(VSL_PROGRAM_DIR) / vsl::AmigaEmulator::GetDefaultCorePath()).lexically_normal().string();
}

class ApplicationDiskChangeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const std::string missing = vsl::testing::ArosProgramsMissing(VSL_DISK_PROGRAMS, {"framectr"});
            !missing.empty())
            GTEST_SKIP() << missing;
        fs::create_directories(dir.Path() / "profile");
        vsl::core::SetProfileFolder(dir.Path() / "profile");
        app = std::make_unique<Application>();
        app->GetUserPreferences().prefs.openImagesWriteProtected = false;
        app->GetUserPreferences().prefs.frameHistoryEnabled = false;
        View().SetCorePath(DiskChangeCore());
        View().GetEmulator().SetAudioOutput(vsl::EmulatorAudio::Output::Null);
        View().GetEmulator().SetOnSerialLine([this](const std::string& line) {
            if (line.rfind("framectr: ", 0) == 0) ++printed;
        });
    }
    void TearDown() override
    {
        if (app) View().Stop();
        app.reset();
        vsl::core::SetProfileFolder({});
    }
    vsl::ui::EmulatorView& View() { return *app->GetEmulatorView(); }
    // Runs the machine frame by frame until the disk's program printed, at most `frames` frames; whether it did.
    bool RunUntilPrinted(int frames)
    {
        if (!View().IsPaused()) View().TogglePause();
        for (int i = 0; i < frames && printed == 0; ++i) View().StepFrame();
        return printed > 0;
    }

    vsl::test::TempDir dir;
    std::unique_ptr<Application> app;
    int printed = 0;
};

}  // namespace

TEST_F(ApplicationDiskChangeTest, AResetAfterInstallingTheStandardBootBlockBootsTheDiskInTheDrive)
{
    std::string error;
    std::vector<uint8_t> image = vsl::testing::MakeProgramDisk(VSL_DISK_PROGRAMS, "framectr", error);
    ASSERT_FALSE(image.empty()) << error;
    // Still an AmigaDOS disk ("DOS" and its flags), but its boot code and checksum are gone.
    std::fill(image.begin() + 4, image.begin() + 1024, uint8_t{0});
    const fs::path path = dir.Path() / "unbootable.adf";
    vsl::test::WriteFileBytes(path, image);
    ASSERT_TRUE(app->LoadAdf(path.string()));
    ASSERT_NE(app->GetActiveDocument(), nullptr);

    // The toolbar's Run: the disk goes into DF0 and the machine cannot boot it.
    MenuContext::MakeToolbar(*app).onRun();
    ASSERT_TRUE(View().IsRunning());
    ASSERT_EQ(View().GetDriveState(0).documentId, app->GetActiveDocument()->id);
    EXPECT_FALSE(RunUntilPrinted(1500)) << "a disk without boot code booted";

    // Disk > Install Standard Boot Block, as the menu offers it, then the toolbar's Reset.
    const vsl::ui::MainLayout::DrawContext menu = MenuContext::Make(*app);
    ASSERT_TRUE(menu.disk.onInstallStandardBootBlock) << menu.disk.installBootBlockUnavailableReason;
    menu.disk.onInstallStandardBootBlock();
    MenuContext::MakeToolbar(*app).onReset();
    EXPECT_TRUE(RunUntilPrinted(4000)) << "the reset did not boot the disk with its new boot block";
}

// A build script's loop: the image rebuilt on disk, load_document by name, reset_emulator. The copy
// just read takes the running machine's drive in the old one's place (the drive keeps its padlock, the
// machine runs on), so the reset boots the new disk, as its program's own line on the serial port
// shows. A reload refused for unsaved changes leaves the disk in the drive as it was: the core's
// tracks, written out, compared with the image by cmp.
TEST_F(ApplicationDiskChangeTest, AFileLoadedAgainGoesIntoTheDriveOfItsOldCopyAndTheResetBootsIt)
{
    std::string error;
    const std::vector<uint8_t> bootable = vsl::testing::MakeProgramDisk(VSL_DISK_PROGRAMS, "framectr", error);
    ASSERT_FALSE(bootable.empty()) << error;
    std::vector<uint8_t> unbootable = bootable;
    std::fill(unbootable.begin() + 4, unbootable.begin() + 1024, uint8_t{0});
    fs::create_directories(dir.Path() / "profile" / "documents");
    const fs::path work = dir.Path() / "profile" / "documents" / "work.adf";
    vsl::test::WriteFileBytes(work, unbootable);
    ASSERT_TRUE(app->LoadAdf(work.string()));
    const uint32_t first = app->GetActiveDocument()->id;
    MenuContext::MakeToolbar(*app).onRun();
    ASSERT_TRUE(View().IsRunning());
    ASSERT_EQ(View().GetDriveState(0).documentId, first);
    app->SetDriveWriteProtected(0, true);
    EXPECT_FALSE(RunUntilPrinted(1500)) << "a disk without boot code booted";

    vsl::test::WriteFileBytes(work, bootable);
    vsl::core::McpToolHandler& tools = *app->GetMcpToolHandler();
    const nlohmann::json loaded = tools.Handle("load_document", {{"path", "work.adf"}});
    ASSERT_EQ(loaded.value("ok", false), true) << loaded.dump();
    app->ProcessPendingCloses();
    ASSERT_EQ(app->GetDocumentService().Documents().size(), 1u);
    vsl::core::DiskDocument* fresh = app->GetActiveDocument();
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh->id, first);
    const vsl::ui::EmulatorView::DriveState& df0 = View().GetDriveState(0);
    EXPECT_TRUE(df0.hasDisk);
    EXPECT_EQ(df0.documentId, fresh->id);
    EXPECT_EQ(df0.diskName, "work.adf");
    EXPECT_TRUE(df0.writeProtected) << "the drive's padlock went out with the old copy";
    EXPECT_TRUE(fresh->adf.IsWriteProtected());
    EXPECT_TRUE(View().IsRunning()) << "the swap stopped the machine";
    ASSERT_FALSE(tools.Handle("reset_emulator", nlohmann::json::object()).contains("error"));
    EXPECT_TRUE(RunUntilPrinted(4000)) << "the reset did not boot the disk loaded again";

    // The disk in DF0 as the core's drive holds it, written out for cmp.
    const auto inDrive = [&](const std::string& name) {
        std::vector<uint8_t> disk(901120);
        for (int track = 0; track < 160; ++track)
            EXPECT_EQ(View().GetEmulator().ReadDiskTrack(0, track, disk.data() + track * 5632, 5632), 5632);
        const fs::path path = dir.Path() / name;
        vsl::test::WriteFileBytes(path, disk);
        return path.string();
    };
    const auto same = [](const std::string& a, const std::string& b) {
        return std::system(("cmp -s '" + a + "' '" + b + "'").c_str()) == 0;
    };
    EXPECT_TRUE(same(inDrive("swapped.adf"), work.string())) << "the drive does not hold the file's new bytes";

    // Unsaved changes in the copy in the drive refuse the next reload; nothing moves.
    app->SetDriveWriteProtected(0, false);
    ASSERT_TRUE(fresh->adf.CreateDirectory(0, "NEWDIR"));
    const std::vector<uint8_t> changed = fresh->adf.GetImageContent();
    const std::string before = inDrive("before.adf");
    vsl::test::WriteFileBytes(work, unbootable);
    const nlohmann::json refused = tools.Handle("load_document", {{"path", "work.adf"}});
    EXPECT_TRUE(refused.contains("error")) << refused.dump();
    app->ProcessPendingCloses();
    EXPECT_EQ(app->GetActiveDocument(), fresh);
    EXPECT_EQ(fresh->adf.GetImageContent(), changed);
    EXPECT_EQ(View().GetDriveState(0).documentId, fresh->id);
    EXPECT_TRUE(same(inDrive("refused.adf"), before)) << "a refused reload changed the disk in the drive";
}

TEST_F(ApplicationDiskChangeTest, TheToolbarsRunWithNoDiskOpenSaysTheMachineWaitsForOne)
{
    ASSERT_EQ(app->GetActiveDocument(), nullptr);
    MenuContext::MakeToolbar(*app).onRun();
    EXPECT_TRUE(View().IsRunning());
    EXPECT_EQ(View().NoticeMessage(), vsl::ui::EmulatorView::kNoBootMediaNotice);
    View().Stop();

    // With a disk in the drive the machine has something to boot and says nothing of the kind.
    std::string error;
    const std::vector<uint8_t> image = vsl::testing::MakeProgramDisk(VSL_DISK_PROGRAMS, "framectr", error);
    ASSERT_FALSE(image.empty()) << error;
    const fs::path path = dir.Path() / "bootable.adf";
    vsl::test::WriteFileBytes(path, image);
    ASSERT_TRUE(app->LoadAdf(path.string()));
    View().ShowNotice("");
    MenuContext::MakeToolbar(*app).onRun();
    EXPECT_TRUE(View().IsRunning());
    EXPECT_EQ(View().NoticeMessage(), "");
    EXPECT_TRUE(RunUntilPrinted(4000));
}

// The notice of a machine waiting for a disk goes when one is booted, by either road a user or a tool
// takes: run_document starts the machine again from the disk, and a disk put into DF0 of the waiting
// machine boots there. The disk's own program printing on the serial port shows it booted.
TEST_F(ApplicationDiskChangeTest, TheWaitingForADiskNoticeGoesWhenADiskBoots)
{
    std::string error;
    const std::vector<uint8_t> image = vsl::testing::MakeProgramDisk(VSL_DISK_PROGRAMS, "framectr", error);
    ASSERT_FALSE(image.empty()) << error;
    // A tool reads a plain file name from the profile's documents folder.
    fs::create_directories(dir.Path() / "profile" / "documents");
    vsl::test::WriteFileBytes(dir.Path() / "profile" / "documents" / "bootable.adf", image);
    vsl::core::McpToolHandler& tools = *app->GetMcpToolHandler();
    for (const bool byRunDocument : {true, false}) {
        SCOPED_TRACE(byRunDocument ? "run_document" : "a disk into DF0 of the waiting machine");
        while (!app->GetDocumentService().Documents().empty()) {
            ASSERT_FALSE(tools.Handle("close_document", {{"index", 0}, {"force", true}}).contains("error"));
            app->ProcessPendingCloses();
        }
        ASSERT_EQ(app->GetActiveDocument(), nullptr);
        printed = 0;
        const nlohmann::json started = tools.Handle("start", nlohmann::json::object());
        ASSERT_FALSE(started.contains("error")) << started.dump();
        ASSERT_EQ(View().NoticeMessage(), vsl::ui::EmulatorView::kNoBootMediaNotice);
        // A few frames of waiting change nothing.
        EXPECT_FALSE(RunUntilPrinted(50));
        EXPECT_EQ(View().NoticeMessage(), vsl::ui::EmulatorView::kNoBootMediaNotice);

        const nlohmann::json loaded = tools.Handle("load_document", {{"path", "bootable.adf"}});
        ASSERT_FALSE(loaded.contains("error")) << loaded.dump();
        app->ProcessPendingCloses();
        EXPECT_EQ(View().NoticeMessage(), vsl::ui::EmulatorView::kNoBootMediaNotice) << "opening is not booting";
        if (byRunDocument) {
            const nlohmann::json ran = tools.Handle("run_document", {{"index", 0}});
            ASSERT_EQ(ran, (nlohmann::json{{"ok", true}}));
        } else {
            ASSERT_NE(app->GetActiveDocument(), nullptr);
            app->MountDocumentToDrive(0, app->GetActiveDocument()->id);
            ASSERT_TRUE(View().GetDriveState(0).hasDisk);
        }
        EXPECT_EQ(View().NoticeMessage(), "");
        EXPECT_FALSE(View().StartedWithNothingToBoot());
        EXPECT_TRUE(RunUntilPrinted(4000)) << "the disk did not boot";
        View().Stop();
        View().EjectDrive(0);
    }
}

TEST_F(ApplicationDiskChangeTest, AMissingFolderOnDh0FoundAgainByRetryIsMountedByTheGuestAgain)
{
    // A floppy that boots, so that AmigaDOS starts and mounts the drives; DH0 itself does not boot.
    std::string error;
    const std::vector<uint8_t> image = vsl::testing::MakeProgramDisk(VSL_DISK_PROGRAMS, "framectr", error);
    ASSERT_FALSE(image.empty()) << error;
    vsl::test::WriteFileBytes(dir.Path() / "boot.adf", image);
    ASSERT_TRUE(app->LoadAdf((dir.Path() / "boot.adf").string()));
    app->MountDocumentToDrive(0, app->GetActiveDocument()->id);
    const fs::path folder = dir.Path() / "Work";
    fs::create_directories(folder);
    vsl::test::WriteFileBytes(folder / "Note", {'h', 'i', '\n'});
    ASSERT_TRUE(app->OpenHostDirectoryDocument(folder.string(), true, vsl::core::HostMountDevice::DH0, "Work"));
    vsl::core::DiskDocument* document = app->GetActiveDocument();
    ASSERT_NE(document, nullptr);
    ASSERT_TRUE(document->hostDirectory);
    vsl::test::WorkerLogCapture log;
    log.Start();
    // The folder as a restored session leaves one it could not find: a placeholder of its place.
    document->hostDirectory->SetPlaceholder(folder, vsl::core::HostMountDevice::DH0, "Work", true);
    ASSERT_FALSE(document->hostDirectory->IsAvailable());
    fs::rename(folder, dir.Path() / "Away");
    app->RetryHostFolder(document->id);
    EXPECT_TRUE(log.Has("Session restore: retrying directory '" + folder.string() +
                        "' failed: host directory is missing or is not a directory"))
        << "a retry while the folder is away says so";
    EXPECT_FALSE(document->hostDirectory->IsAvailable());
    EXPECT_FALSE(View().IsRunning());

    fs::rename(dir.Path() / "Away", folder);
    app->RetryHostFolder(document->id);
    ASSERT_TRUE(document->hostDirectory->IsAvailable());
    EXPECT_TRUE(log.Has("Session restore: directory '" + folder.string() + "' is available again"));
    const std::string canonical = fs::canonical(folder).string();
    EXPECT_TRUE(log.Has("Session restore: reconnected DH0 to '" + canonical + "' without changing global preferences"));
    ASSERT_TRUE(View().IsRunning());
    EXPECT_FALSE(app->GetUserPreferences().prefs.hostDirectoryMounts[0].enabled) << "the saved drives changed";
    // AROS mounts the folder: the guest's own confirmation of the volume.
    if (!View().IsPaused()) View().TogglePause();
    for (int i = 0; i < 4000 && !log.Has("Host mounts: guest confirmed DH0 mounted as 'Work'"); ++i) {
        View().StepFrame();
        View().GetEmulator().PollHostMountActivity();
    }
    EXPECT_TRUE(log.Has("Host mounts: guest confirmed DH0 mounted as 'Work'"));
}

// A drive whose folder goes away while the program runs (the settings' check found it there): the
// toolbar's Run cannot start the machine, and the error box says which drive and why.
TEST_F(ApplicationDiskChangeTest, RunWithADriveWhoseFolderWentAwaySaysWhichAndWhy)
{
    vsl::core::HostMountService& mounts = View().GetEmulator().HostMounts();
    vsl::core::HostDirectoryMount dh0 = mounts.configuredMounts[0];
    dh0.enabled = true;
    dh0.path = dir.Path() / "stick";
    dh0.volumeLabel = "Stick";
    mounts.SetConfiguredMount(vsl::core::HostMountDevice::DH0, dh0);
    app->GetErrorBox().ClearRequest();
    MenuContext::MakeToolbar(*app).onRun();
    EXPECT_FALSE(View().IsRunning());
    ASSERT_TRUE(app->GetErrorBox().IsRequested());
    EXPECT_EQ(app->GetErrorBox().Message(),
              "Failed to start the emulator: DH0: host path is missing or is not a directory.");
    // The tools' start answers the same, never ok with the machine off.
    const nlohmann::json answer = app->GetMcpToolHandler()->Handle("start", nlohmann::json::object());
    EXPECT_EQ(answer, (nlohmann::json{{"error", "DH0: host path is missing or is not a directory"}})) << answer.dump();
    EXPECT_FALSE(View().IsRunning());
}

// The same folder gone before the program starts: the settings' check turns DH0 off, and the tools'
// start starts the machine without it, saying so truthfully.
TEST_F(ApplicationDiskChangeTest, AToolsStartWithASavedDriveWhoseFolderHasGoneStartsWithoutIt)
{
    app.reset();
    vsl::test::WriteFileBytes(dir.Path() / "profile" / "user_prefs.json", [&] {
        const std::string text = R"({"hostDirectoryMounts":[{"device":"DH0","enabled":true,"directory":")" +
                                 (dir.Path() / "stick").string() +
                                 R"(","label":"Stick","readOnly":true,"bootPriority":0}]})";
        return std::vector<uint8_t>(text.begin(), text.end());
    }());
    app = std::make_unique<Application>();
    View().SetCorePath(DiskChangeCore());
    EXPECT_FALSE(app->GetUserPreferences().prefs.hostDirectoryMounts[0].enabled);
    ASSERT_EQ(app->GetUserPreferences().MountNotes().size(), 1u);
    const nlohmann::json answer = app->GetMcpToolHandler()->Handle("start", nlohmann::json::object());
    EXPECT_EQ(answer.value("ok", false), true) << answer.dump();
    EXPECT_EQ(answer.value("running", false), true) << answer.dump();
    EXPECT_TRUE(View().IsRunning());
}
