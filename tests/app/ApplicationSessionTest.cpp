// A whole session through the application, without a window: three disks (a plain image in DF0, an
// image from a ZIP archive, a new disk), two of them changed, a host folder, the built-in machine
// booting AROS from DF0; the session saved, the program gone, a fresh program opening the session:
// the same documents with the same unsaved bytes, DF0 holding the same document, and the machine back
// at the saved state (its memory after one more frame equal to the first program's). Opening a
// session over changed documents asks first; a session that cannot be read changes nothing. The
// CD drive's disc, the live floppy drives' settings and the Disassembly and Memory windows' places
// come back from the file too, and a session written before the program kept them still opens.

#include "app/Application.h"
#include "core/disk/DiskDocument.h"
#include "core/documents/SessionSerializer.h"
#include "core/settings/ProfilePath.h"
#include "emulator/AmigaEmulator.h"
#include "tests/amigacore/TestDisks.h"
#include "tests/app/ShellOutput.h"
#include "tests/disk/TestImages.h"
#include "tests/disk_import/TestImages.h"
#include "ui/debugger/DebuggerDisassemblyView.h"
#include "ui/debugger/DebuggerMemoryView.h"
#include "ui/disk/FileListView.h"
#include "ui/disk/FloppyDrivesView.h"
#include "ui/emulator/EmulatorView.h"
#include "ui/menu/FileDialog.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using vsl::core::Application;
using vsl::core::DiskDocument;
using vsl::core::DocumentKind;

namespace {

std::string BuiltInCore()
{
    return (fs::path(VSL_PROGRAM_DIR) / vsl::AmigaEmulator::GetDefaultCorePath()).lexically_normal().string();
}

std::vector<uint8_t> Bytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

// What a document is known by across the two programs: its name, and for a folder its kind.
std::map<std::string, std::vector<uint8_t>> ImagesByName(Application& app)
{
    std::map<std::string, std::vector<uint8_t>> images;
    for (const auto& document : app.GetDocumentService().Documents()) {
        if (document->kind == DocumentKind::DiskImage)
            images[document->DisplayName()] = document->adf.GetImageContent();
    }
    return images;
}

class ApplicationSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(m_dir.Path() / "profile");
        vsl::core::SetProfileFolder(m_dir.Path() / "profile");
    }
    void TearDown() override { vsl::core::SetProfileFolder({}); }
    std::unique_ptr<Application> MakeApp()
    {
        auto app = std::make_unique<Application>();
        app->GetUserPreferences().prefs.openImagesWriteProtected = false;
        app->GetEmulatorView()->SetCorePath(BuiltInCore());
        return app;
    }
    static void Change(DiskDocument& document, const std::string& name)
    {
        document.adf.SetWriteProtected(false);
        ASSERT_TRUE(document.adf.ImportFile(0, name, Bytes("changed in session: " + name + "\n")));
    }

    vsl::test::TempDir m_dir;
};

}  // namespace

TEST_F(ApplicationSessionTest, TheWorkbenchComesBackInAFreshProgram)
{
    if (!fs::exists(fs::path(VSL_PROGRAM_DIR) / "emulation" / "aros-amiga-m68k-rom.bin"))
        GTEST_SKIP() << "no AROS ROM in the build (scripts/setup.sh installs fs-uae)";
    std::string error;
    const std::vector<uint8_t> boot =
        vsl::testing::MakeBootableImage({{"S/startup-sequence", Bytes("Echo \"session test\"\n")}}, error);
    ASSERT_FALSE(boot.empty()) << error;
    const fs::path plain = m_dir.Path() / "boot.adf";
    ASSERT_TRUE(vsl::testing::WriteImage(plain.string(), boot));
    const std::vector<uint8_t> floppy = vsl::test::ReadFileBytes(vsl::test::AdfDir() / "testffs.adf");
    const fs::path zip = m_dir.Path() / "archive.zip";
    vsl::test::WriteFileBytes(zip, vsl::test::MakeZip({{"inner.adf", floppy}}));
    const fs::path folder = m_dir.Path() / "shared";
    fs::create_directories(folder);
    vsl::test::WriteFileBytes(folder / "hello.txt", Bytes("hello"));
    const fs::path session = m_dir.Path() / "s.visl";

    std::map<std::string, std::vector<uint8_t>> images;
    uint64_t digestAfterOneFrame = 0;
    uint32_t df0Id = 0;
    {
        std::unique_ptr<Application> app = MakeApp();
        ASSERT_TRUE(app->LoadAdf(plain.string()));
        df0Id = app->GetActiveDocument()->id;
        ASSERT_TRUE(app->LoadAdf(zip.string()));
        Change(*app->GetActiveDocument(), "ZipNote");
        ASSERT_NE(app->CreateInMemoryDiskDocument(floppy, "Untitled.adf"), nullptr);
        Change(*app->GetActiveDocument(), "NewNote");
        ASSERT_TRUE(app->OpenHostDirectoryDocument(folder.string(), true, std::nullopt, ""));
        app->MountDocumentToDrive(0, df0Id);
        vsl::ui::EmulatorView& view = *app->GetEmulatorView();
        ASSERT_TRUE(view.PowerOn());
        view.TogglePause();
        for (int frame = 0; frame < 300; ++frame) view.StepFrame();

        images = ImagesByName(*app);
        ASSERT_EQ(images.size(), 3u);
        // A breakpoint where nothing runs (a vector of the table), so the machine is not stopped.
        ASSERT_TRUE(app->GetBreakpointRegistry().AddBreakpointAt(0x100, "PC", 2, "CPU"));
        ASSERT_TRUE(app->WriteSessionTo(session.string())) << app->GetErrorBox().Message();
        EXPECT_EQ(app->GetCurrentSessionPath(), session.string());
        view.StepFrame();
        digestAfterOneFrame = view.GetEmulator().ComputeRamDigest();
        view.Stop();
    }

    // The archive as Debian's tools see it: four documents, a snapshot, the manifest jq reads.
    const std::string listing = vsl::test::RunProgram({"zipinfo", "-1", session.string()});
    EXPECT_NE(listing.find("snapshot.bin"), std::string::npos) << listing;
    EXPECT_EQ(vsl::test::RunProgram({"sh", "-c",
                                     "unzip -p '" + session.string() +
                                         "' manifest.json | jq -r '[.format, .snapshot.present, "
                                         ".snapshot.df0DocumentId] | @tsv'"}),
              "vsl.visl\ttrue\t" + std::to_string(df0Id) + "\n");

    std::unique_ptr<Application> app = MakeApp();
    // A session that cannot be read changes nothing.
    ASSERT_TRUE(app->GetBreakpointRegistry().AddBreakpointAt(0x2000, "PC", 2, "CPU"));
    const fs::path broken = m_dir.Path() / "broken.visl";
    vsl::test::WriteFileBytes(broken, Bytes("not a session"));
    ASSERT_TRUE(app->LoadAdf(zip.string()));
    Change(*app->GetActiveDocument(), "Unsaved");
    const std::vector<uint8_t> unsaved = app->GetActiveDocument()->adf.GetImageContent();
    app->OpenSessionFromPath(broken.string());
    EXPECT_TRUE(app->GetErrorBox().IsRequested());
    EXPECT_EQ(app->GetErrorBox().Message().rfind("Failed to open session:\n", 0), 0u) << app->GetErrorBox().Message();
    app->GetErrorBox().ClearRequest();
    ASSERT_EQ(app->GetDocumentService().Documents().size(), 1u);
    EXPECT_EQ(app->GetDocumentService().Documents().front()->adf.GetImageContent(), unsaved);
    EXPECT_TRUE(app->GetCurrentSessionPath().empty());

    // Over a changed document it asks first; a cancel keeps everything.
    app->OpenSessionFromPath(session.string());
    ASSERT_EQ(app->GetUnsavedChangesDialog().Queue().Size(), 1u);
    app->GetUnsavedChangesDialog().Queue().AnswerCancel();
    ASSERT_EQ(app->GetDocumentService().Documents().size(), 1u);
    EXPECT_EQ(app->GetDocumentService().Documents().front()->adf.GetImageContent(), unsaved);
    EXPECT_FALSE(app->GetEmulatorView()->IsRunning());
    ASSERT_EQ(app->GetBreakpointRegistry().ListPcBreakpoints().size(), 1u);
    EXPECT_EQ(app->GetBreakpointRegistry().ListPcBreakpoints()[0].address, 0x2000u) << "a refused open keeps them";

    // Don't Save: the session replaces the document.
    app->OpenSessionFromPath(session.string());
    ASSERT_EQ(app->GetUnsavedChangesDialog().Queue().Size(), 1u);
    app->GetUnsavedChangesDialog().Queue().AnswerDontSave();
    EXPECT_EQ(app->GetCurrentSessionPath(), session.string());
    EXPECT_EQ(ImagesByName(*app), images);
    // The session's breakpoints replaced the program's own.
    const std::vector<vsl::core::PcBreakpointInfo> breakpoints = app->GetBreakpointRegistry().ListPcBreakpoints();
    ASSERT_EQ(breakpoints.size(), 1u);
    EXPECT_EQ(breakpoints[0].address, 0x100u);
    EXPECT_TRUE(breakpoints[0].enabled);
    ASSERT_EQ(app->GetDocumentService().Documents().size(), 4u);
    for (const auto& document : app->GetDocumentService().Documents()) {
        SCOPED_TRACE(document->DisplayName());
        const bool changed = document->DisplayName() == "archive.zip" || document->DisplayName() == "Untitled";
        EXPECT_EQ(document->HasUnsavedChanges(), changed);
    }
    const auto folderDoc =
        std::find_if(app->GetDocumentService().Documents().begin(), app->GetDocumentService().Documents().end(),
                     [](const auto& d) { return d->kind == DocumentKind::HostDirectory; });
    ASSERT_NE(folderDoc, app->GetDocumentService().Documents().end());
    ASSERT_NE((*folderDoc)->hostDirectory, nullptr);
    EXPECT_TRUE((*folderDoc)->hostDirectory->IsAvailable());

    vsl::ui::EmulatorView& view = *app->GetEmulatorView();
    ASSERT_TRUE(view.IsRunning());
    EXPECT_TRUE(view.IsPaused());
    const vsl::ui::EmulatorView::DriveState& df0 = view.GetDriveState(0);
    EXPECT_TRUE(df0.hasDisk);
    EXPECT_EQ(df0.documentId, df0Id);
    view.StepFrame();
    EXPECT_EQ(view.GetEmulator().ComputeRamDigest(), digestAfterOneFrame)
        << "the machine did not come back at the saved state";
    view.Stop();

    // The restored ZIP image saves into its entry: unzip and unadf read the change.
    for (const auto& document : app->GetDocumentService().Documents()) {
        if (document->DisplayName() != "archive.zip") continue;
        app->SwitchActiveDocument(document.get());
        ASSERT_TRUE(app->SaveAdf()) << app->GetErrorBox().Message();
    }
    const fs::path extracted = m_dir.Path() / "inner.adf";
    vsl::test::WriteFileBytes(extracted, Bytes(vsl::test::RunProgram({"unzip", "-p", zip.string(), "inner.adf"})));
    EXPECT_EQ(vsl::test::RunProgram({"unadf", "-p", extracted.string(), "ZipNote"}), "changed in session: ZipNote\n");
    app.reset();
}

// A session never mounts a host folder writable on its own word: only a folder the user's own
// settings mount writable stays so; any other comes back read-only (drive and document) and the user
// is told.
TEST_F(ApplicationSessionTest, ASessionMountsAFolderWritableOnlyWhenTheUserDoes)
{
    if (!fs::exists(fs::path(VSL_PROGRAM_DIR) / "emulation" / "aros-amiga-m68k-rom.bin"))
        GTEST_SKIP() << "no AROS ROM in the build (scripts/setup.sh installs fs-uae)";
    const fs::path folder = m_dir.Path() / "work";
    fs::create_directories(folder);
    vsl::test::WriteFileBytes(folder / "keep.txt", Bytes("keep"));

    vsl::core::VislSession saved;
    saved.version = 2;
    vsl::core::VislMountReference dh0;
    dh0.mount.device = vsl::core::HostMountDevice::DH0;
    dh0.mount.enabled = true;
    dh0.mount.path = folder;
    dh0.mount.volumeLabel = "Work";
    dh0.mount.readOnly = false;
    saved.hostMounts[0] = dh0;
    vsl::core::VislDocument document;
    document.id = 7;
    document.kind = vsl::core::VislDocumentKind::HostDirectory;
    document.name = "work";
    document.canonicalPath = folder.string();
    document.assignedDevice = vsl::core::HostMountDevice::DH0;
    document.readOnly = false;
    saved.documents.push_back(document);

    struct Case {
        const char* name;
        bool userMountsIt;  // the user's own DH0 is this folder, writable
        bool allowed;       // the user answered the Session Writes question with Allow Writing
    };
    for (const Case& c : {Case{"no mount of the user's", false, false},
                          Case{"the user's own DH0 is this folder, writable", true, false},
                          Case{"writing allowed when asked", false, true}}) {
        SCOPED_TRACE(c.name);
        const bool userMountsIt = c.userMountsIt || c.allowed;
        std::unique_ptr<Application> app = MakeApp();
        if (c.userMountsIt) {
            vsl::core::HostDirectoryMount& own = app->GetUserPreferences().prefs.hostDirectoryMounts[0];
            own.enabled = true;
            own.path = folder;
            own.readOnly = false;
        }
        // What the question asks about: the drive, which also shows the folder's window.
        const auto& own = app->GetUserPreferences().prefs.hostDirectoryMounts;
        const std::vector<std::string> asked = vsl::core::RestoredWritesToAsk(saved, own.data(), own.size());
        EXPECT_EQ(asked, c.userMountsIt ? std::vector<std::string>{}
                                        : std::vector<std::string>{"DH0 (host folder " + folder.string() + ")"});
        vsl::core::VislSession session = saved;
        app->RestoreVislSession(session, c.allowed, c.allowed);
        ASSERT_EQ(app->GetDocumentService().Documents().size(), 1u);
        const DiskDocument& restored = *app->GetDocumentService().Documents().front();
        ASSERT_NE(restored.hostDirectory, nullptr);
        EXPECT_EQ(restored.hostDirectory->IsReadOnly(), !userMountsIt);
        vsl::ui::EmulatorView& view = *app->GetEmulatorView();
        ASSERT_TRUE(view.IsRunning()) << app->GetErrorBox().Message();
        const vsl::core::HostDirectoryMount& running = view.GetEmulator().HostMounts().effectiveMounts[0];
        EXPECT_TRUE(running.enabled);
        EXPECT_EQ(running.readOnly, !userMountsIt);
        const bool told = app->GetErrorBox().Message().find("Restored read-only") != std::string::npos &&
                          app->GetErrorBox().Message().find(folder.string()) != std::string::npos;
        EXPECT_EQ(told, !userMountsIt) << app->GetErrorBox().Message();
        EXPECT_EQ(app->GetSessionNotes().find("Restored read-only") != std::string::npos, !userMountsIt);
        // The folder's own window says why it is read-only, for as long as it is open.
        const vsl::ui::FileListView* list = app->FileListOf(restored.id);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->ReadOnlyReason().find("Read-only: restored from a session") == 0, !userMountsIt)
            << list->ReadOnlyReason();
        std::string error;
        EXPECT_EQ(restored.hostDirectory->CreateHostFile({}, "new.txt", Bytes("new"), error), userMountsIt) << error;
        EXPECT_EQ(fs::exists(folder / "new.txt"), userMountsIt);
        fs::remove(folder / "new.txt");
        EXPECT_EQ(vsl::test::ReadFileBytes(folder / "keep.txt"), Bytes("keep"));
        view.Stop();
    }
}

// The save commands: nothing to save without a document; Save Session As adds ".visl" to a name that
// lacks it exactly (".VISL" too); Save Session writes the session's own file again without asking; a
// failed write says so and keeps the file name for the next try.
TEST_F(ApplicationSessionTest, SaveCommandsNameTheFileAndWriteItAgain)
{
    int asked = 0;
    fs::path answer = m_dir.Path() / "Mine.VISL";
    vsl::ui::FileDialog::SetHook([&](vsl::ui::FileDialog::Kind kind) {
        ++asked;
        EXPECT_EQ(kind, vsl::ui::FileDialog::Kind::SaveSession);
        vsl::ui::FileDialogResult result;
        result.status = vsl::ui::FileDialogResult::Status::Chosen;
        result.path = answer.string();
        return result;
    });
    std::unique_ptr<Application> app = MakeApp();
    app->SaveSession();
    EXPECT_EQ(app->GetErrorBox().Message(), "Nothing to save \u2014 open a disk first.");
    EXPECT_EQ(asked, 0);
    app->GetErrorBox().ClearRequest();

    const fs::path disk = m_dir.Path() / "Disk1.adf";
    vsl::test::WriteFileBytes(disk, vsl::test::ReadFileBytes(vsl::test::AdfDir() / "testffs.adf"));
    ASSERT_TRUE(app->LoadAdf(disk.string()));
    app->SaveSession();
    EXPECT_EQ(asked, 1);
    const fs::path saved = m_dir.Path() / "Mine.VISL.visl";
    EXPECT_TRUE(fs::is_regular_file(saved));
    EXPECT_EQ(app->GetCurrentSessionPath(), saved.string());
    EXPECT_EQ(app->GetUserPreferences().prefs.recentFiles.front(), saved.string());

    fs::remove(saved);
    app->SaveSession();
    EXPECT_EQ(asked, 1) << "Save Session asked again for the session's own file";
    EXPECT_TRUE(fs::is_regular_file(saved));

    // A folder in the way: the write fails, the error box says why, the file name stays.
    fs::remove(saved);
    fs::create_directories(saved);
    app->SaveSession();
    EXPECT_TRUE(app->GetErrorBox().IsRequested());
    EXPECT_EQ(app->GetErrorBox().Message().rfind("Failed to save session:\n", 0), 0u) << app->GetErrorBox().Message();
    EXPECT_EQ(app->GetCurrentSessionPath(), saved.string());
    vsl::ui::FileDialog::SetHook({});
}

// A host folder whose contents changed after its session was saved says so once the session is
// opened again, and no longer once the session is saved anew; a folder that did not change says
// nothing. A download that has not arrived is no document a session keeps.
TEST_F(ApplicationSessionTest, AFolderChangedSinceItsSessionWasSavedSaysSoUntilTheSessionIsSavedAgain)
{
    const fs::path folder = m_dir.Path() / "work";
    fs::create_directories(folder);
    vsl::test::WriteFileBytes(folder / "keep.txt", Bytes("keep"));
    std::unique_ptr<Application> first = MakeApp();
    ASSERT_TRUE(first->OpenHostDirectoryDocument(folder.string(), true, std::nullopt, ""));
    // Nothing listens on port 1: the download fails at once and its document waits for Retry.
    ASSERT_TRUE(first->StartDownload("http://127.0.0.1:1/never.adf"));
    ASSERT_EQ(first->GetDocumentService().Documents().size(), 2u);
    // The session as the program writes it, read back from its file.
    const fs::path file = m_dir.Path() / "first.visl";
    ASSERT_TRUE(first->WriteSessionTo(file.string()));
    vsl::core::VislSession saved;
    std::string error;
    ASSERT_TRUE(vsl::core::SessionSerializer::Read(file.string(), saved, error)) << error;
    ASSERT_EQ(saved.documents.size(), 1u) << "the download's document went into the session";
    EXPECT_EQ(saved.documents.front().kind, vsl::core::VislDocumentKind::HostDirectory);
    first.reset();

    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "a file added since" : "as saved");
        if (changed) vsl::test::WriteFileBytes(folder / "new.txt", Bytes("new"));
        std::unique_ptr<Application> app = MakeApp();
        vsl::core::VislSession session = saved;
        ASSERT_TRUE(app->RestoreVislSession(session));
        ASSERT_EQ(app->GetDocumentService().Documents().size(), 1u);
        const DiskDocument& restored = *app->GetDocumentService().Documents().front();
        EXPECT_EQ(restored.changedSinceSession, changed);
        EXPECT_EQ(app->GetErrorBox().Message().find(folder.string()) != std::string::npos, changed)
            << app->GetErrorBox().Message();
        ASSERT_TRUE(app->WriteSessionTo((m_dir.Path() / "again.visl").string()));
        EXPECT_FALSE(restored.changedSinceSession);
    }
}

// What Save Session keeps beside the documents and the machine: the disc chosen for the CD drive, the
// settings of a floppy drive backed by real hardware (DF1 on a serial port) and the addresses the
// Disassembly and Memory windows show. jq reads them from the archive's manifest and view state as
// the program wrote them; a fresh program that opens the file has the disc chosen again, the live
// drive's settings in the Floppy Drives window (selected, never reconnected, and the notes say so)
// and both windows where they were. The same file with those keys taken out (by jq and zip, as a
// session written before the program kept them) opens with its document and leaves all three alone.
TEST_F(ApplicationSessionTest, TheCdLiveDrivesAndDebuggerAddressesComeBackFromTheFile)
{
    if (!fs::exists(fs::path(VSL_PROGRAM_DIR) / "emulation" / "aros-amiga-m68k-rom.bin"))
        GTEST_SKIP() << "no AROS ROM in the build (scripts/setup.sh installs fs-uae)";
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string port = ptsname(master);
    std::string error;
    const std::vector<uint8_t> boot =
        vsl::testing::MakeBootableImage({{"S/startup-sequence", Bytes("Echo \"cd session\"\n")}}, error);
    ASSERT_FALSE(boot.empty()) << error;
    const fs::path disk = m_dir.Path() / "boot.adf";
    ASSERT_TRUE(vsl::testing::WriteImage(disk.string(), boot));
    const fs::path disc = m_dir.Path() / "disc.iso";
    // An ISO 9660 image's volume descriptor in its seventeenth sector.
    std::vector<uint8_t> iso(2048 * 18, 0);
    const std::string descriptor = "\x01"
                                   "CD001\x01";
    std::copy(descriptor.begin(), descriptor.end(), iso.begin() + 2048 * 16);
    vsl::test::WriteFileBytes(disc, iso);
    const fs::path session = m_dir.Path() / "cd.visl";
    constexpr uint32_t kDisassemblyAt = 0xF80010;
    constexpr uint32_t kMemoryAt = 0xF80100;  // in the Kickstart ROM, a region of its own
    constexpr uint32_t kRomBase = 0xF80000;

    const auto floppyDrives = [](Application& app) {
        auto* view = dynamic_cast<vsl::ui::FloppyDrivesView*>(app.GetViews().FindByName("Floppy Drives"));
        EXPECT_NE(view, nullptr);
        return view;
    };
    const auto disassembly = [](Application& app) {
        auto* view = dynamic_cast<vsl::ui::DebuggerDisassemblyView*>(
            app.GetViews().FindByIdentity(vsl::ui::DebuggerDisassemblyView::kIdentity));
        EXPECT_NE(view, nullptr);
        return view;
    };
    {
        std::unique_ptr<Application> app = MakeApp();
        ASSERT_TRUE(app->LoadAdf(disk.string()));
        app->MountDocumentToDrive(0, app->GetActiveDocument()->id);
        vsl::ui::EmulatorView& view = *app->GetEmulatorView();
        ASSERT_TRUE(view.InsertCd(disc, error)) << error;
        ASSERT_TRUE(view.PowerOn());
        view.TogglePause();
        for (int frame = 0; frame < 50; ++frame) view.StepFrame();
        vsl::ui::FloppyDrivesView::Config live;
        live.drive = 1;
        live.comPort = port;
        live.bridgeMode = 2;
        live.driveCable = 1;
        live.allowWrites = true;
        ASSERT_TRUE(app->AttachLiveFloppy(live));
        disassembly(*app)->NavigateToAddress(kDisassemblyAt);
        app->GetMemoryView()->ShowAddress(kMemoryAt);
        ASSERT_EQ(app->GetMemoryView()->SelectedRegionBase(), kRomBase);
        ASSERT_TRUE(app->WriteSessionTo(session.string())) << app->GetErrorBox().Message();
        app->DetachLiveFloppy(1);
        view.Stop();
    }
    const auto jq = [&](const char* entry, const char* filter) {
        return vsl::test::RunProgram(
            {"sh", "-c", "unzip -p '" + session.string() + "' " + entry + " | jq -r '" + filter + "'"});
    };
    EXPECT_EQ(jq("manifest.json", "[.cdImage, (.bridgedSlots | length)] | @tsv"), disc.string() + "\t1\n");
    EXPECT_EQ(jq("manifest.json",
                 ".bridgedSlots[0] | [.drive, .comPort, .hardwareName, .bridgeMode, .driveCable, .allowWrites] | "
                 "@tsv"),
              "1\t" + port + "\tGreaseweazle\t2\t1\ttrue\n");
    EXPECT_EQ(jq("view_state.json", "[.disasmAddress, .memoryAddress] | @tsv"),
              std::to_string(kDisassemblyAt) + "\t" + std::to_string(kRomBase) + "\n");

    {
        std::unique_ptr<Application> app = MakeApp();
        ASSERT_TRUE(app->OpenSessionFromPath(session.string()));
        vsl::ui::EmulatorView& view = *app->GetEmulatorView();
        ASSERT_TRUE(view.IsRunning()) << app->GetErrorBox().Message();
        EXPECT_EQ(view.GetCdStatus().sourcePath, disc);
        EXPECT_EQ(view.GetCdStatus().imagePath, disc);
        vsl::ui::FloppyDrivesView* drives = floppyDrives(*app);
        ASSERT_NE(drives, nullptr);
        EXPECT_EQ(drives->GetSelectedSlot(), 1);
        const vsl::ui::FloppyDrivesView::Config& restored = drives->GetSlotConfig(1);
        EXPECT_EQ(restored.comPort, port);
        EXPECT_EQ(restored.bridgeMode, 2);
        EXPECT_EQ(restored.driveCable, 1);
        EXPECT_TRUE(restored.allowWrites);
        EXPECT_FALSE(app->GetLiveFloppyStatus(1).bridged) << "live hardware is never reconnected by a restore";
        EXPECT_NE(app->GetSessionNotes().find("DF1 was backed by a Greaseweazle on " + port), std::string::npos)
            << app->GetSessionNotes();
        EXPECT_EQ(disassembly(*app)->ShownAddress(), kDisassemblyAt);
        EXPECT_EQ(app->GetMemoryView()->SelectedRegionBase(), kRomBase);
        EXPECT_FALSE(*app->GetMemoryView()->OpenFlag()) << "the restore opened the Memory window";
        view.Stop();
    }

    // The disc cut short since: the rest of the session comes back, the drive stays empty.
    fs::resize_file(disc, 2048 * 10);
    {
        std::unique_ptr<Application> app = MakeApp();
        ASSERT_TRUE(app->OpenSessionFromPath(session.string()));
        vsl::ui::EmulatorView& view = *app->GetEmulatorView();
        ASSERT_TRUE(view.IsRunning()) << app->GetErrorBox().Message();
        EXPECT_TRUE(view.GetCdStatus().sourcePath.empty());
        EXPECT_TRUE(view.GetCdStatus().imagePath.empty());
        EXPECT_EQ(disassembly(*app)->ShownAddress(), kDisassemblyAt);
        view.Stop();
    }

    // The same session as one written before the program kept the three.
    const fs::path old = m_dir.Path() / "old.visl";
    const fs::path entries = m_dir.Path() / "entries";
    fs::create_directories(entries);
    fs::copy_file(session, old);
    int status = -1;
    vsl::test::RunProgram({"sh", "-c",
                           "cd '" + entries.string() + "' && unzip -p '" + old.string() +
                               "' manifest.json | jq 'del(.cdImage, .bridgedSlots)' > manifest.json && unzip -p '" +
                               old.string() +
                               "' view_state.json | jq 'del(.disasmAddress, .memoryAddress)' > view_state.json && "
                               "zip -q '" +
                               old.string() + "' manifest.json view_state.json"},
                          &status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(vsl::test::RunProgram({"sh", "-c",
                                     "unzip -p '" + old.string() +
                                         "' manifest.json | jq -r '[has(\"cdImage\"), has(\"bridgedSlots\")] | @tsv'"}),
              "false\tfalse\n");
    std::unique_ptr<Application> app = MakeApp();
    ASSERT_TRUE(app->OpenSessionFromPath(old.string()));
    ASSERT_EQ(app->GetDocumentService().Documents().size(), 1u);
    EXPECT_EQ(app->GetDocumentService().Documents().front()->adf.GetImageContent(), boot);
    vsl::ui::EmulatorView& view = *app->GetEmulatorView();
    ASSERT_TRUE(view.IsRunning()) << app->GetErrorBox().Message();
    EXPECT_TRUE(view.GetCdStatus().sourcePath.empty());
    EXPECT_TRUE(floppyDrives(*app)->GetSlotConfig(1).comPort.empty());
    EXPECT_EQ(floppyDrives(*app)->GetSelectedSlot(), 0);
    EXPECT_EQ(app->GetSessionNotes().find("was backed by"), std::string::npos) << app->GetSessionNotes();
    EXPECT_NE(disassembly(*app)->ShownAddress(), kDisassemblyAt);
    EXPECT_EQ(app->GetMemoryView()->SelectedRegionBase(), std::nullopt);
    view.Stop();
    app.reset();
    ::close(master);
}

// A host folder missing when its session is opened stays a placeholder; found again by Retry (back
// where it was) or by Locate (where it went), it says it changed since the session exactly when what
// it holds differs from what the session recorded: a file whose time was changed, a file rewritten
// with other bytes, a file added; as it was, it says nothing. The session's fingerprint and a
// fingerprint saved after are read from the archives by Python's zipfile, not by the program: they
// differ exactly where the mark shows. A place Locate cannot use (a file, nothing there) is refused
// with the restore's own sentence, and the placeholder, the saved settings and the session saved
// after it all stay as they were.
TEST_F(ApplicationSessionTest, AFolderFoundAgainSaysItChangedSinceTheSessionExactlyWhenItDid)
{
    const auto fingerprints = [](const fs::path& archive) {
        return vsl::test::Shell("python3 -c \"import zipfile,json,sys\nz=zipfile.ZipFile(sys.argv[1])\n"
                                "for n in sorted(z.namelist()):\n"
                                "  if n.endswith('doc.json'):\n"
                                "    d=json.loads(z.read(n)); print(d.get('fingerprint'), d.get('canonicalPath'))\" '" +
                                archive.string() + "'");
    };
    const auto restoreMissing = [&](const fs::path& folder, const fs::path& archive, const fs::path& away) {
        {
            std::unique_ptr<Application> first = MakeApp();
            EXPECT_TRUE(first->OpenHostDirectoryDocument(folder.string(), true, std::nullopt, ""));
            EXPECT_TRUE(first->WriteSessionTo(archive.string()));
        }
        fs::rename(folder, away);
        std::unique_ptr<Application> app = MakeApp();
        vsl::core::VislSession session;
        std::string error;
        EXPECT_TRUE(vsl::core::SessionSerializer::Read(archive.string(), session, error)) << error;
        EXPECT_TRUE(app->RestoreVislSession(session));
        app->GetErrorBox().ClearRequest();
        return app;
    };
    const auto answerWith = [](const fs::path& chosen) {
        vsl::ui::FileDialog::SetHook([chosen](vsl::ui::FileDialog::Kind kind) {
            EXPECT_EQ(kind, vsl::ui::FileDialog::Kind::ChooseFolder);
            vsl::ui::FileDialogResult result;
            result.status = vsl::ui::FileDialogResult::Status::Chosen;
            result.path = chosen.string();
            return result;
        });
    };
    const auto locate = [&](Application& app, uint32_t id, const fs::path& chosen) {
        answerWith(chosen);
        app.LocateHostFolder(id);
        // The chooser answers on a worker: wait for its answer (a hang guard, not a deadline it must beat).
        const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (app.GetOpenFileChooser().IsChoosing() && std::chrono::steady_clock::now() < guard) {
            app.RunFinishedTasks();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_FALSE(app.GetOpenFileChooser().IsChoosing());
        vsl::ui::FileDialog::SetHook({});
    };

    enum class Road { Retry, Locate };
    struct Case {
        const char* name;
        Road road;
        std::function<void(const fs::path& folder)> change;
        bool changed;
    };
    const Case cases[] = {
        {"Retry, as it was", Road::Retry, [](const fs::path&) {}, false},
        {"Retry, a file's time changed", Road::Retry,
         [](const fs::path& folder) {
             fs::last_write_time(folder / "keep.txt", fs::last_write_time(folder / "keep.txt") + std::chrono::hours(1));
         },
         true},
        {"Retry, a file rewritten", Road::Retry,
         [](const fs::path& folder) { vsl::test::WriteFileBytes(folder / "keep.txt", Bytes("kept, rewritten")); },
         true},
        {"Locate, as it was", Road::Locate, [](const fs::path&) {}, false},
        {"Locate, a file added", Road::Locate,
         [](const fs::path& folder) { vsl::test::WriteFileBytes(folder / "new.txt", Bytes("new")); }, true},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = m_dir.Path() / ("work" + std::to_string(++number));
        const fs::path away = m_dir.Path() / ("moved" + std::to_string(number));
        fs::create_directories(folder);
        vsl::test::WriteFileBytes(folder / "keep.txt", Bytes("keep"));
        const fs::path archive = m_dir.Path() / ("folder" + std::to_string(number) + ".visl");
        std::unique_ptr<Application> app = restoreMissing(folder, archive, away);
        ASSERT_EQ(app->GetDocumentService().Documents().size(), 1u);
        DiskDocument& document = *app->GetDocumentService().Documents().front();
        ASSERT_FALSE(document.hostDirectory->IsAvailable()) << "the missing folder was not a placeholder";
        EXPECT_FALSE(document.changedSinceSession);

        c.change(away);
        if (c.road == Road::Retry) {
            fs::rename(away, folder);
            app->RetryHostFolder(document.id);
        } else {
            locate(*app, document.id, away);
        }
        ASSERT_TRUE(document.hostDirectory->IsAvailable());
        EXPECT_EQ(document.changedSinceSession, c.changed);
        // The line the folder's summary shows above its files.
        EXPECT_EQ(app->HostFolderInfo(document).contentNotice,
                  c.changed ? "Directory contents changed since this session was saved." : "");
        // What the two archives hold, read without the program.
        const fs::path after = m_dir.Path() / ("after" + std::to_string(number) + ".visl");
        ASSERT_TRUE(app->WriteSessionTo(after.string()));
        const std::string recorded = fingerprints(archive), now = fingerprints(after);
        ASSERT_FALSE(recorded.empty());
        EXPECT_EQ(recorded.substr(0, recorded.find(' ')) != now.substr(0, now.find(' ')), c.changed) << recorded << now;
        EXPECT_FALSE(document.changedSinceSession) << "saving the session again keeps the mark";
    }

    // Locate on a place it cannot use.
    const fs::path folder = m_dir.Path() / "work";
    fs::create_directories(folder);
    vsl::test::WriteFileBytes(folder / "keep.txt", Bytes("keep"));
    const fs::path archive = m_dir.Path() / "bad.visl";
    std::unique_ptr<Application> app = restoreMissing(folder, archive, m_dir.Path() / "gone");
    DiskDocument& document = *app->GetDocumentService().Documents().front();
    const std::string pathBefore = document.path;
    const fs::path prefs = m_dir.Path() / "profile" / "user_prefs.json";
    const std::string prefsBefore = vsl::test::Shell("cat '" + prefs.string() + "' 2>/dev/null");
    vsl::test::WriteFileBytes(m_dir.Path() / "plain.txt", Bytes("a file, not a folder"));
    for (const fs::path& wrong : {m_dir.Path() / "plain.txt", m_dir.Path() / "nowhere"}) {
        SCOPED_TRACE(wrong.string());
        app->GetErrorBox().ClearRequest();
        locate(*app, document.id, wrong);
        ASSERT_TRUE(app->GetErrorBox().IsRequested());
        EXPECT_EQ(app->GetErrorBox().Message(),
                  "Session restore: unable to locate directory: host directory is missing or is not a directory");
        EXPECT_FALSE(document.hostDirectory->IsAvailable());
        EXPECT_EQ(document.path, pathBefore);
        EXPECT_FALSE(document.changedSinceSession);
    }
    EXPECT_EQ(vsl::test::Shell("cat '" + prefs.string() + "' 2>/dev/null"), prefsBefore);
    const fs::path after = m_dir.Path() / "bad-after.visl";
    ASSERT_TRUE(app->WriteSessionTo(after.string()));
    EXPECT_NE(fingerprints(after).find(" " + fs::weakly_canonical(folder).string()), std::string::npos)
        << fingerprints(after);
    EXPECT_EQ(vsl::test::ReadFileBytes(m_dir.Path() / "plain.txt"), Bytes("a file, not a folder"));

    // Saved while the folder is still missing, the session keeps what the first one recorded of it, so
    // the folder, back as it was, is not marked changed when that session is restored.
    const std::string recorded = fingerprints(archive), kept = fingerprints(after);
    EXPECT_EQ(kept.substr(0, kept.find(' ')), recorded.substr(0, recorded.find(' '))) << recorded << kept;
    app.reset();
    fs::rename(m_dir.Path() / "gone", folder);
    std::unique_ptr<Application> again = MakeApp();
    vsl::core::VislSession session;
    std::string error;
    ASSERT_TRUE(vsl::core::SessionSerializer::Read(after.string(), session, error)) << error;
    ASSERT_TRUE(again->RestoreVislSession(session));
    ASSERT_EQ(again->GetDocumentService().Documents().size(), 1u);
    const DiskDocument& found = *again->GetDocumentService().Documents().front();
    EXPECT_TRUE(found.hostDirectory->IsAvailable());
    EXPECT_FALSE(found.changedSinceSession) << "a folder as it was is marked changed";
}

// A session saved while the machine booted from a folder on DH0 that has gone since (a program run's
// temporary boot folder ends with its run): the restore says the snapshot could not come back and why,
// starts the machine without the drive, and restores the rest: the document and the breakpoints. A
// session of the same machine whose folder is still there brings the machine back, read-only.
TEST_F(ApplicationSessionTest, ASessionWhoseDriveFolderIsGoneSaysSoAndRestoresTheRest)
{
    if (!fs::exists(fs::path(VSL_PROGRAM_DIR) / "emulation" / "aros-amiga-m68k-rom.bin"))
        GTEST_SKIP() << "no AROS ROM in the build (scripts/setup.sh installs fs-uae)";
    const fs::path folder = m_dir.Path() / "boot";
    fs::create_directories(folder / "S");
    vsl::test::WriteFileBytes(folder / "S" / "startup-sequence", Bytes("echo \"from the folder\"\n"));
    const fs::path disk = m_dir.Path() / "disk.adf";
    fs::copy_file(vsl::test::AdfDir() / "testffs.adf", disk);
    const fs::path session = m_dir.Path() / "s.visl";
    {
        std::unique_ptr<Application> app = MakeApp();
        ASSERT_TRUE(app->LoadAdf(disk.string()));
        vsl::core::EmulatorLaunchProfile profile;
        profile.mounts[0].device = vsl::core::HostMountDevice::DH0;
        profile.mounts[0].enabled = true;
        profile.mounts[0].path = folder;
        profile.mounts[0].volumeLabel = "Boot";
        profile.mounts[0].readOnly = false;
        profile.mounts[0].bootPriority = 0;
        profile.mounts[1].device = vsl::core::HostMountDevice::DH1;
        std::string error;
        vsl::ui::EmulatorView& view = *app->GetEmulatorView();
        ASSERT_TRUE(view.StartHostMountProfile(profile, error)) << error;
        view.TogglePause();
        for (int frame = 0; frame < 100; ++frame) view.StepFrame();
        ASSERT_TRUE(app->GetBreakpointRegistry().AddBreakpointAt(0x100, "PC", 2, "CPU"));
        ASSERT_TRUE(app->WriteSessionTo(session.string())) << app->GetErrorBox().Message();
        view.Stop();
    }
    for (const bool gone : {false, true}) {
        SCOPED_TRACE(gone ? "the folder is gone" : "the folder is there");
        if (gone) fs::remove_all(folder);
        std::unique_ptr<Application> app = MakeApp();
        ASSERT_TRUE(app->OpenSessionFromPath(session.string()));
        ASSERT_EQ(app->GetDocumentService().Documents().size(), 1u);
        ASSERT_EQ(app->GetBreakpointRegistry().ListPcBreakpoints().size(), 1u);
        vsl::ui::EmulatorView& view = *app->GetEmulatorView();
        ASSERT_TRUE(view.IsRunning());
        const vsl::core::HostDirectoryMount& dh0 = view.GetEmulator().HostMounts().effectiveMounts[0];
        EXPECT_EQ(dh0.enabled, !gone);
        const std::string& shown = app->GetErrorBox().Message();
        const std::string notice =
            "The machine snapshot was not restored: DH0's folder " + folder.string() + " is gone";
        EXPECT_EQ(shown.rfind(notice, 0) == 0, gone) << shown;
        EXPECT_EQ(app->GetSessionNotes().find(notice) != std::string::npos, gone) << app->GetSessionNotes();
        // With the folder there, the machine came back at its saved state, on a read-only DH0.
        EXPECT_EQ(shown.find("could not be restored"), std::string::npos) << shown;
        if (!gone) {
            EXPECT_TRUE(dh0.readOnly);
        }
        view.Stop();
    }
}

// A session saved while a program sent to the machine runs (as /api/run starts it: a temporary boot
// folder as DH0, the program's folder as DH1) comes back while that run's boot folder is still there:
// the program goes on where it was (its frame counter, which it prints on the serial port, goes on
// from the saved one instead of starting again), read-only as a session from elsewhere is.
TEST_F(ApplicationSessionTest, ASessionOfASentProgramComesBackWhileItsBootFolderIsThere)
{
    if (!fs::exists(fs::path(VSL_PROGRAM_DIR) / "emulation" / "aros-amiga-m68k-rom.bin") ||
        !fs::exists(fs::path(VSL_DISK_PROGRAMS) / "inputecho"))
        GTEST_SKIP() << "no AROS ROM or no disk test programs in the build";
    const fs::path session = m_dir.Path() / "sent.visl";
    // The frame counter of inputecho's last serial line; -1 before any.
    const auto counter = [](const std::vector<std::string>& lines) {
        return lines.empty() ? -1L : std::strtol(lines.back().substr(11, 8).c_str(), nullptr, 16);
    };
    std::vector<std::string> sent;
    std::unique_ptr<Application> first = MakeApp();
    vsl::ui::EmulatorView& view = *first->GetEmulatorView();
    view.GetEmulator().SetOnSerialLine([&sent](const std::string& line) {
        if (line.rfind("inputecho: ", 0) == 0) sent.push_back(line);
    });
    std::string error;
    ASSERT_TRUE(view.RunHostExecutable((fs::path(VSL_DISK_PROGRAMS) / "inputecho").string(), error)) << error;
    view.TogglePause();
    for (int frame = 0; frame < 4000 && sent.size() < 100; ++frame) view.StepFrame();
    ASSERT_GE(sent.size(), 100u) << "the program never printed";
    // A document to save the session with, as a user has one open.
    ASSERT_TRUE(first->LoadAdf((vsl::test::AdfDir() / "testffs.adf").string()));
    const long saved = counter(sent);
    ASSERT_TRUE(first->WriteSessionTo(session.string())) << first->GetErrorBox().Message();

    std::vector<std::string> restored;
    std::unique_ptr<Application> second = MakeApp();
    second->GetEmulatorView()->GetEmulator().SetOnSerialLine([&restored](const std::string& line) {
        if (line.rfind("inputecho: ", 0) == 0) restored.push_back(line);
    });
    ASSERT_TRUE(second->OpenSessionFromPath(session.string()));
    vsl::ui::EmulatorView& again = *second->GetEmulatorView();
    ASSERT_TRUE(again.IsRunning());
    EXPECT_EQ(second->GetErrorBox().Message().find("could not be restored"), std::string::npos)
        << second->GetErrorBox().Message();
    EXPECT_TRUE(again.GetEmulator().HostMounts().effectiveMounts[0].readOnly);
    if (again.IsPaused()) again.TogglePause();
    again.TogglePause();
    for (int frame = 0; frame < 100 && restored.size() < 5; ++frame) again.StepFrame();
    ASSERT_GE(restored.size(), 5u) << "the program did not go on";
    EXPECT_GT(counter(restored), saved) << restored.front();
    again.Stop();
    view.Stop();
}
