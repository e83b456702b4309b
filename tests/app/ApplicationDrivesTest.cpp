// Open documents in the emulator's floppy drives without a window: mounting, the machine's writes
// coming back into the document at the blocks of the disk's geometry, Save, protection and closing.

#include "app/Application.h"
#include "app/MenuContext.h"
#include "app/services/Logger.h"
#include "console/ARConsoleView.h"
#include "core/debug/EmulatorStateOperations.h"
#include "core/disk/DiskDocument.h"
#include "core/settings/ProfilePath.h"
#include "emulator/FloppyTrackWrite.h"
#include "mcp_tools/McpToolHandler.h"
#include "tests/app/WorkerLogCapture.h"
#include "tests/disk_import/TestImages.h"
#include "ui/disk/FileListView.h"
#include "ui/disk/FloppyDrivesView.h"
#include "ui/emulator/EmulatorView.h"
#include "ui/menu/MenuBinding.h"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdlib.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using vsl::core::Application;
using vsl::core::DiskDocument;

namespace {

class ApplicationDrivesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() / ("vsl_drives_" + std::to_string(getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "profile");
        vsl::core::SetProfileFolder(m_dir / "profile");
        m_app = std::make_unique<Application>();
        m_app->GetUserPreferences().prefs.openImagesWriteProtected = false;
    }
    void TearDown() override
    {
        m_app.reset();
        m_log.Stop();
        vsl::core::SetProfileFolder({});
        fs::remove_all(m_dir);
    }
    fs::path Copy(const std::string& name)
    {
        const fs::path target = m_dir / name;
        fs::copy_file(fs::path(VSL_TESTDATA_DIR) / "adf" / name, target, fs::copy_options::overwrite_existing);
        fs::permissions(target, fs::perms::owner_write, fs::perm_options::add);
        return target;
    }
    void UseFakeCore() { m_app->GetEmulatorView()->SetCorePath(std::string(VSL_TEST_CORE_DIR) + "/fake_disk_core.so"); }
    vsl::test::WorkerLogCapture m_log;
    void CollectLog() { m_log.Start(); }
    bool Logged(const std::string& line) const { return m_log.Has(line); }
    static std::string Shell(const std::string& command)
    {
        std::string out;
        FILE* pipe = ::popen(command.c_str(), "r");
        if (pipe == nullptr) return out;
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        ::pclose(pipe);
        return out;
    }
    void MakeChange(DiskDocument* document)
    {
        ASSERT_TRUE(document->adf.CreateDirectory(0, "NEWDIR"));
        ASSERT_TRUE(document->HasUnsavedChanges());
    }

    fs::path m_dir;
    std::unique_ptr<Application> m_app;
};

}  // namespace

// The machine's track writes to a drive holding a document land in the document at the blocks of the disk's own geometry, mark it changed, and Save writes them.
TEST_F(ApplicationDrivesTest, MachineWritesToADriveGoIntoItsDocumentAndSaveWritesThem)
{
    for (const std::string image : {"testffs.adf", "testhd.adf"}) {
        SCOPED_TRACE(image);
        const fs::path path = Copy(image);
        const std::vector<uint8_t> original = vsl::test::ReadFile(path);
        ASSERT_TRUE(m_app->LoadAdf(path.string()));
        DiskDocument* document = m_app->GetActiveDocument();
        ASSERT_NE(document, nullptr);
        const uint32_t id = document->id;
        ASSERT_FALSE(document->adf.IsWriteProtected());

        vsl::ui::EmulatorView& view = *m_app->GetEmulatorView();
        view.SetCorePath(std::string(VSL_TEST_CORE_DIR) + "/fake_disk_core.so");
        m_app->MountDocumentToDrive(0, id);
        const auto& drive = view.GetDriveState(0);
        ASSERT_TRUE(drive.hasDisk);
        EXPECT_EQ(drive.documentId, id);
        EXPECT_EQ(drive.diskName, image);
        EXPECT_FALSE(drive.writeProtected);
        EXPECT_EQ(drive.imageSize, original.size());
        EXPECT_EQ(document->adf.GetImageContent(), original);

        // The stand-in machine writes track 0 (zeros) in its first frame and track 1 (ones) in its second.
        ASSERT_TRUE(view.PowerOn());
        view.TogglePause();
        view.StepFrame();
        view.StepFrame();
        const size_t sectors = static_cast<size_t>(vsl::FloppyTrackWrite::SectorsPerTrack(original.size()));
        std::vector<uint8_t> expected = original;
        std::fill(expected.begin(), expected.begin() + static_cast<long>(sectors * 512), 0);
        std::fill(expected.begin() + static_cast<long>(sectors * 512),
                  expected.begin() + static_cast<long>(2 * sectors * 512), 1);
        EXPECT_TRUE(document->HasUnsavedChanges());
        EXPECT_EQ(document->adf.GetImageContent(), expected);
        EXPECT_EQ(vsl::test::ReadFile(path), original) << "nothing reaches the file before Save";

        // A write-protected document takes no more writes, and neither does its drive.
        m_app->SetDriveWriteProtected(0, true);
        EXPECT_TRUE(document->adf.IsWriteProtected());
        view.StepFrame();
        EXPECT_EQ(document->adf.GetImageContent(), expected);
        m_app->SetDriveWriteProtected(0, false);
        EXPECT_FALSE(document->adf.IsWriteProtected());

        ASSERT_TRUE(m_app->SaveAdf());
        EXPECT_EQ(vsl::test::ReadFile(path), expected);
        EXPECT_FALSE(document->HasUnsavedChanges());

        // Closing the document empties the drive that held it.
        m_app->CloseAllAdf();
        m_app->ProcessPendingCloses();
        EXPECT_EQ(m_app->GetDocumentService().Find(id), nullptr);
        EXPECT_FALSE(view.GetDriveState(0).hasDisk);
        EXPECT_FALSE(view.IsDocumentLoaded(id));
        view.Stop();
    }
}

// A notice about what the running machine did (its read-only drive refused a write) goes when the
// next machine starts, with another disk; a notice of the program's own (where a state was saved)
// stays until it is dismissed.
TEST_F(ApplicationDrivesTest, AMachinesNoticeGoesWhenTheNextMachineStarts)
{
    vsl::ui::EmulatorView& view = *m_app->GetEmulatorView();
    UseFakeCore();
    ASSERT_TRUE(m_app->LoadAdf(Copy("testffs.adf").string()));
    m_app->MountDocumentToDrive(0, m_app->GetActiveDocument()->id);
    ASSERT_TRUE(view.PowerOn());
    const std::string refused =
        "DH0 is read-only (--dh0-ro or Read-only in Hard Drives): the Amiga's write was refused.";
    view.ShowMachineNotice(refused, true);
    EXPECT_EQ(view.NoticeMessage(), refused);
    view.StepFrame();
    EXPECT_EQ(view.NoticeMessage(), refused) << "the machine that raised it still runs";
    view.Stop();
    ASSERT_TRUE(m_app->LoadAdf(Copy("testofs.adf").string()));
    m_app->MountDocumentToDrive(0, m_app->GetActiveDocument()->id);
    ASSERT_TRUE(view.PowerOn());
    EXPECT_EQ(view.NoticeMessage(), "");

    view.ShowNotice("State 'one' saved in /somewhere");
    view.Stop();
    ASSERT_TRUE(view.PowerOn());
    EXPECT_EQ(view.NoticeMessage(), "State 'one' saved in /somewhere");
    view.Stop();
}

TEST_F(ApplicationDrivesTest, MountingAnUnknownDocumentOrAnOutOfRangeDriveChangesNothing)
{
    ASSERT_TRUE(m_app->LoadAdf(Copy("testofs.adf").string()));
    const uint32_t id = m_app->GetActiveDocument()->id;
    vsl::ui::EmulatorView& view = *m_app->GetEmulatorView();
    m_app->MountDocumentToDrive(0, id + 100);
    m_app->MountDocumentToDrive(4, id);
    m_app->MountDocumentToDrive(-1, id);
    m_app->SetDriveWriteProtected(4, false);
    for (int drive = 0; drive < 4; ++drive) EXPECT_FALSE(view.GetDriveState(drive).hasDisk);
    EXPECT_FALSE(view.IsDocumentLoaded(id));

    // A changed document goes in under its marked name, and the drive's protection is the document's.
    MakeChange(m_app->GetActiveDocument());
    m_app->MountDocumentToDrive(0, id);
    EXPECT_EQ(view.GetDriveState(0).diskName, "testofs.adf [modified]");
    m_app->SetDriveWriteProtected(0, true);
    EXPECT_TRUE(view.GetDriveState(0).writeProtected);
    EXPECT_TRUE(m_app->GetActiveDocument()->adf.IsWriteProtected());
}

// A floppy image that is not a floppy's size (cut off in a copy, or grown past one) opens as a raw
// device, yet goes to a floppy drive refused for its size: the drive stays empty, the window's
// drive line and the log say why, and the document and its file stay as they were.
TEST_F(ApplicationDrivesTest, FloppyImageOfTheWrongSizeIsRefusedAndSaysWhy)
{
    CollectLog();
    const std::vector<uint8_t> whole = vsl::test::ReadFile(Copy("testofs.adf"));
    struct Case {
        const char* name;
        size_t length;
        const char* why;
    };
    const Case cases[] = {{"cut.adf", 400000, "short of a whole floppy"},
                          {"grown.ADF", 2000000, "more than a floppy holds"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = whole;
        bytes.resize(c.length, 0);
        const fs::path path = m_dir / c.name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        ASSERT_TRUE(m_app->LoadAdf(path.string()));
        DiskDocument* document = m_app->GetActiveDocument();
        ASSERT_NE(document, nullptr);
        const std::vector<uint8_t> before = document->adf.GetImageContent();
        m_log.Clear();
        m_app->MountDocumentToDrive(0, document->id);

        const vsl::ui::EmulatorView& view = *m_app->GetEmulatorView();
        EXPECT_FALSE(view.GetDriveState(0).hasDisk);
        const std::string expected = std::string("DF0 did not take '") + c.name + "': The image is " +
                                     std::to_string(c.length) + " bytes long, ";
        EXPECT_EQ(view.DriveMessage().rfind(expected, 0), 0u) << view.DriveMessage();
        EXPECT_NE(view.DriveMessage().find(c.why), std::string::npos) << view.DriveMessage();
        EXPECT_TRUE(Logged("Emulator: " + view.DriveMessage())) << "no log line says it";
        EXPECT_EQ(m_app->GetErrorBox().Message(), "") << "named as a hard-disk image";
        EXPECT_EQ(document->adf.GetImageContent(), before);
        EXPECT_EQ(vsl::test::ReadFile(path), bytes);
        EXPECT_FALSE(document->HasUnsavedChanges());
    }
}

// Save State and Load State of the Emulator menu and the emulator window's Drives menu: refused with
// a sentence while no machine runs; on the built-in machine each save is a state of its own name in
// the profile's states folder, said in the window, listed, and loads back (the window then says so, not
// the save before); a name the store does not hold
// is refused and the states stay as they were.
TEST_F(ApplicationDrivesTest, StatesSavedFromTheMenusAreKeptNamedAndLoadBack)
{
    const auto menu = [this] { return vsl::core::MenuContext::Make(*m_app).emulator; };
    vsl::ui::ErrorBox& errors = m_app->GetErrorBox();
    ASSERT_TRUE(menu().onSaveState) << "the menu row is disabled";
    menu().onSaveState();
    EXPECT_EQ(errors.Message().rfind("Save State: ", 0), 0u) << errors.Message();
    errors.ClearRequest();
    EXPECT_TRUE(menu().savedStates.empty());

    vsl::ui::EmulatorView& view = *m_app->GetEmulatorView();
    view.SetCorePath(std::string(VSL_BINARY_DIR) + "/bin/emulation/puae_libretro.so");
    ASSERT_TRUE(view.StartEmpty());
    menu().onSaveState();
    ASSERT_FALSE(errors.IsRequested()) << errors.Message();
    ASSERT_EQ(menu().savedStates.size(), 1u);
    const std::string name = menu().savedStates.front();
    EXPECT_EQ(name.rfind("state-", 0), 0u) << name;
    EXPECT_EQ(view.NoticeMessage(), "State '" + name + "' saved in " + (m_dir / "profile" / "states").string());
    menu().onSaveState();
    ASSERT_FALSE(errors.IsRequested()) << errors.Message();
    const std::vector<std::string> names = menu().savedStates;
    ASSERT_EQ(names.size(), 2u);
    const std::string second = names[0] == name ? names[1] : names[0];
    EXPECT_NE(second, name);
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<std::string>{std::min(name, second), std::max(name, second)}));
    for (const std::string& saved : names) {
        EXPECT_GT(fs::file_size(m_dir / "profile" / "states" / (saved + ".vlst")), 0u) << saved;
    }
    menu().onLoadState(name);
    EXPECT_FALSE(errors.IsRequested()) << errors.Message();
    EXPECT_EQ(view.NoticeMessage(), "State '" + name + "' loaded");
    // Loaded the way the console and the tools load it, after a save: the save's line goes too.
    menu().onSaveState();
    ASSERT_EQ(view.NoticeMessage().rfind("State '", 0), 0u);
    ASSERT_NE(view.NoticeMessage().find("' saved in "), std::string::npos) << view.NoticeMessage();
    const std::string document = m_app->GetActiveDocument() ? m_app->GetActiveDocument()->path : std::string();
    ASSERT_TRUE(vsl::core::LoadEmulatorState(view.GetEmulator(), m_app->GetStateStore(), second, document).ok);
    EXPECT_EQ(view.NoticeMessage(), "State '" + second + "' loaded");
    const std::vector<std::string> before = menu().savedStates;
    menu().onLoadState("never-saved");
    EXPECT_EQ(errors.Message().rfind("Load State: ", 0), 0u) << errors.Message();
    EXPECT_EQ(menu().savedStates, before);
    view.Stop();
}

// The menu's Save State and the console's STATE SAVE keep the machine as it stands when it stopped
// part-way through a frame after instruction steps, with the frame starts captured as the frame history
// captures them: loaded after the machine stepped on and its memory was written, each gives back the
// registers, the beam's place in the frame and all RAM of the save.
TEST_F(ApplicationDrivesTest, TheMenuAndTheConsoleSaveTheMachineAsItStandsPartWayThroughAFrame)
{
    vsl::ui::EmulatorView& view = *m_app->GetEmulatorView();
    view.SetCorePath(std::string(VSL_BINARY_DIR) + "/bin/emulation/puae_libretro.so");
    ASSERT_TRUE(view.StartEmpty());
    vsl::AmigaEmulator& emulator = view.GetEmulator();
    emulator.SetStateCaptureEnabled(true);
    if (!view.IsPaused()) view.TogglePause();
    for (int i = 0; i < 30; ++i) view.StepFrame();
    vsl::ui::ARConsoleView* console = m_app->GetConsole();
    ASSERT_NE(console, nullptr);
    const auto menu = [this] { return vsl::core::MenuContext::Make(*m_app).emulator; };
    struct Place {
        vsl::AmigaEmulator::CpuState cpu;
        uint32_t frameStart = 0, clocks = 0;
        uint64_t ram = 0;
        std::string Text() const
        {
            return fmt::format("pc {:08X} sr {:04X} d0 {:08X} a7 {:08X} frame {:08X}+{:X} ram {:016X}", cpu.pc, cpu.sr,
                               cpu.d[0], cpu.a[7], frameStart, clocks, ram);
        }
    };
    const auto place = [&] {
        Place at;
        EXPECT_TRUE(emulator.GetCpuState(at.cpu));
        EXPECT_TRUE(emulator.GetFramePosition(at.frameStart, at.clocks));
        at.ram = emulator.ComputeRamDigest();
        return at.Text();
    };
    const struct {
        const char* face;
        std::function<std::string()> save;  // the state's name
        std::function<void(const std::string&)> load;
    } faces[] = {
        {"menu",
         [&] {
             const std::vector<std::string> before = menu().savedStates;
             menu().onSaveState();
             for (const std::string& name : menu().savedStates)
                 if (std::find(before.begin(), before.end(), name) == before.end()) return name;
             return std::string();
         },
         [&](const std::string& name) { menu().onLoadState(name); }},
        {"console",
         [&] {
             EXPECT_EQ(console->RunCommandCapture("STATE SAVE stepped"), "Saved snapshot 'stepped'.");
             return std::string("stepped");
         },
         [&](const std::string& name) {
             EXPECT_EQ(console->RunCommandCapture("STATE LOAD " + name).rfind("Restored snapshot '" + name + "'.", 0),
                       0u);
         }},
    };
    for (const auto& face : faces) {
        SCOPED_TRACE(face.face);
        for (int i = 0; i < 30; ++i) view.StepInstruction();
        const std::string saved = place();
        uint32_t start = 0, clocks = 0;
        ASSERT_TRUE(emulator.GetFramePosition(start, clocks));
        ASSERT_GT(clocks, 0u) << "the steps did not leave the frame's start";
        const std::string name = face.save();
        ASSERT_FALSE(name.empty()) << m_app->GetErrorBox().Message();
        const uint8_t marker[4] = {0xC0, 0xFF, 0xEE, 0x00};
        ASSERT_TRUE(emulator.WriteMemory(0x7F000, marker, sizeof marker));
        for (int i = 0; i < 3; ++i) view.StepInstruction();
        ASSERT_NE(place(), saved) << "the machine did not move on from the save";
        face.load(name);
        EXPECT_FALSE(m_app->GetErrorBox().IsRequested()) << m_app->GetErrorBox().Message();
        EXPECT_EQ(place(), saved) << "the state loaded is not the machine saved";
    }
    view.Stop();
}

namespace {

// A few bytes that begin as an Amiga hunk program does.
std::vector<uint8_t> HunkProgram()
{
    return {0x00, 0x00, 0x03, 0xF3, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00,
            0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x03, 0xE9,
            0x00, 0x00, 0x00, 0x01, 0x4E, 0x75, 0x00, 0x00, 0x00, 0x00, 0x03, 0xF2};
}

}  // namespace

// A program file opens as a disk that boots it (read back by unadf); "Run" on that program in the
// file list makes it a disk of its own in a new document and boots the machine from it at the end
// of the frame. A file that cannot be read runs nothing.
TEST_F(ApplicationDrivesTest, AProgramOpensAsABootableDiskAndRunsFromTheFileListOnADiskOfItsOwn)
{
    CollectLog();
    const fs::path program = m_dir / "hello";
    {
        const std::vector<uint8_t> bytes = HunkProgram();
        std::ofstream(program, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    ASSERT_TRUE(m_app->LoadAdf(program.string()));
    DiskDocument* opened = m_app->GetActiveDocument();
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->executablePath, program.string());
    const fs::path image = m_dir / "opened.adf";
    {
        const std::vector<uint8_t> bytes = opened->adf.GetImageContent();
        std::ofstream(image, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    const std::string listing = Shell("unadf -r -l '" + image.string() + "' 2>&1");
    EXPECT_NE(listing.find("hello"), std::string::npos) << listing;
    EXPECT_NE(listing.find("S/startup-sequence"), std::string::npos) << listing;
    EXPECT_EQ(Shell("unadf -c -p '" + image.string() + "' S/startup-sequence 2>/dev/null"), "\"hello\"\n");
    const std::vector<uint8_t> stored = [&] {
        const std::string text = Shell("unadf -c -p '" + image.string() + "' hello 2>/dev/null");
        return std::vector<uint8_t>(text.begin(), text.end());
    }();
    EXPECT_EQ(stored, HunkProgram());

    // Run from the file list: nothing happens until the frame ends.
    UseFakeCore();
    const uint32_t openedId = opened->id;
    const uint32_t key = opened->adf.FindFile(0, "hello");
    ASSERT_NE(key, 0u);
    m_app->RunFileOfDocument(openedId, opened->adf.FindFile(0, "S"), "S");  // a folder holds no program
    EXPECT_TRUE(Logged("Failed to read file for execution: S"));
    m_app->RunFileOfDocument(openedId, key, "hello");
    EXPECT_EQ(m_app->GetDocumentService().Documents().size(), 1u);
    m_app->ProcessDeferredRuns();
    ASSERT_EQ(m_app->GetDocumentService().Documents().size(), 2u);
    DiskDocument* run = m_app->GetActiveDocument();
    ASSERT_NE(run, opened);
    EXPECT_TRUE(run->HasUnsavedChanges()) << "a disk only in memory asks to be kept";
    EXPECT_EQ(m_app->FileListOf(run->id)->Filename(), "hello");
    EXPECT_NE(run->adf.FindFile(0, "hello"), 0u);
    vsl::ui::EmulatorView& view = *m_app->GetEmulatorView();
    EXPECT_TRUE(view.IsRunning());
    EXPECT_EQ(view.GetDriveState(0).documentId, run->id);
    EXPECT_TRUE(Logged("Running executable in new document: hello"));
    m_app->ProcessDeferredRuns();
    EXPECT_EQ(m_app->GetDocumentService().Documents().size(), 2u) << "a run is made once";
    view.Stop();
}

// A file opened straight into a drive becomes a document in that drive; a file that does not open,
// or a drive the machine does not have, changes no drive. There is something to boot once a disk
// image is active or a hard drive is switched on.
TEST_F(ApplicationDrivesTest, AFileMountsIntoADriveAsADocumentAndRunnableMediaFollowsDisksAndHardDrives)
{
    vsl::ui::EmulatorView& view = *m_app->GetEmulatorView();
    EXPECT_FALSE(m_app->HasRunnableMedia());
    vsl::core::HostDirectoryMount dh1 = view.GetEmulator().HostMounts().configuredMounts[1];
    dh1.enabled = true;
    dh1.path = m_dir;
    view.GetEmulator().HostMounts().SetConfiguredMount(vsl::core::HostMountDevice::DH1, dh1);
    EXPECT_TRUE(m_app->HasRunnableMedia()) << "a host folder on DH1 alone can be booted";
    dh1.enabled = false;
    view.GetEmulator().HostMounts().SetConfiguredMount(vsl::core::HostMountDevice::DH1, dh1);
    EXPECT_FALSE(m_app->HasRunnableMedia());

    const fs::path path = Copy("testofs.adf");
    EXPECT_FALSE(m_app->MountFileToDrive(4, path.string()));
    EXPECT_FALSE(m_app->MountFileToDrive(-1, path.string()));
    EXPECT_TRUE(m_app->GetDocumentService().Documents().empty()) << "a drive the machine lacks opens nothing";
    EXPECT_FALSE(m_app->MountFileToDrive(1, (m_dir / "missing.adf").string()));
    for (int drive = 0; drive < 4; ++drive) EXPECT_FALSE(view.GetDriveState(drive).hasDisk);

    ASSERT_TRUE(m_app->MountFileToDrive(1, path.string()));
    const DiskDocument* document = m_app->GetActiveDocument();
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->path, path.string());
    EXPECT_EQ(view.GetDriveState(1).documentId, document->id);
    EXPECT_EQ(view.GetDriveState(1).diskName, "testofs.adf");
    EXPECT_FALSE(view.GetDriveState(0).hasDisk);
    EXPECT_TRUE(m_app->HasRunnableMedia());
    m_app->MountFileToDriveAsDocument(7);  // no drive: not even a chooser
    EXPECT_FALSE(m_app->GetOpenFileChooser().IsChoosing());
}

// The Controllers menu's "Keyboard Joystick" switches the window's keyboard joystick and is saved;
// a program started again comes up with it.
TEST_F(ApplicationDrivesTest, TheKeyboardJoystickSwitchReachesTheWindowAndIsKeptForTheNextStart)
{
    vsl::ui::MenuBinding binding(vsl::core::MenuContext::BindingSources(*m_app, false));
    vsl::ui::MainLayout::DrawContext context;
    binding.Fill(context);
    EXPECT_FALSE(context.controller.keyboardJoystick);
    ASSERT_TRUE(context.controller.onSetKeyboardJoystick) << "the menu row is disabled";
    context.controller.onSetKeyboardJoystick(true);
    EXPECT_TRUE(m_app->GetEmulatorView()->IsKeyboardJoystickEnabled());
    vsl::ui::MainLayout::DrawContext again;
    binding.Fill(again);
    EXPECT_TRUE(again.controller.keyboardJoystick);
    m_app.reset();
    m_app = std::make_unique<Application>();
    EXPECT_TRUE(m_app->GetUserPreferences().prefs.keyboardJoystick);
    // What the start-up gives the window (the program does it as it opens its windows).
    m_app->GetEmulatorView()->SetUserPreferences(&m_app->GetUserPreferences());
    EXPECT_TRUE(m_app->GetEmulatorView()->IsKeyboardJoystickEnabled()) << "the saved switch was not applied";
}

// A live drive refused for any reason (no port, a port another slot holds, a core without the
// bridge) leaves the slot's image exactly as it was: the same document, the same bytes, the same
// file; an accepted one with no machine waits, pending, and detaching ends it.
TEST_F(ApplicationDrivesTest, RefusedLiveDrivesLeaveTheSlotsImageAsItWas)
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string pty = ptsname(master);

    const fs::path path = Copy("testofs.adf");
    const std::vector<uint8_t> original = vsl::test::ReadFile(path);
    ASSERT_TRUE(m_app->LoadAdf(path.string()));
    DiskDocument* document = m_app->GetActiveDocument();
    ASSERT_NE(document, nullptr);
    vsl::ui::EmulatorView& view = *m_app->GetEmulatorView();
    m_app->MountDocumentToDrive(1, document->id);
    ASSERT_TRUE(view.GetDriveState(1).hasDisk);
    const auto unchanged = [&](const char* why) {
        SCOPED_TRACE(why);
        const auto& drive = view.GetDriveState(1);
        EXPECT_TRUE(drive.hasDisk);
        EXPECT_EQ(drive.documentId, document->id);
        EXPECT_EQ(drive.diskName, "testofs.adf");
        EXPECT_EQ(document->adf.GetImageContent(), original);
        EXPECT_EQ(vsl::test::ReadFile(path), original);
        const auto status = m_app->GetLiveFloppyStatus(1);
        EXPECT_FALSE(status.bridged);
        EXPECT_TRUE(status.hasDisk);
        EXPECT_EQ(status.diskName, "testofs.adf");
    };
    CollectLog();
    vsl::ui::FloppyDrivesView::Config config;
    config.drive = 1;
    EXPECT_FALSE(m_app->AttachLiveFloppy(config)) << "no port";
    unchanged("no port");

    // DF2 takes the port while no machine runs: pending until one starts.
    vsl::ui::FloppyDrivesView::Config df2 = config;
    df2.drive = 2;
    df2.comPort = pty;
    ASSERT_TRUE(m_app->AttachLiveFloppy(df2));
    EXPECT_TRUE(
        Logged("Live floppy: DF2 -> Greaseweazle on " + pty +
               ", mode 0, cable 0, read-ahead on, smart speed on, writes protected (queued; the device opens on "
               "the next emulated vertical blank)"));
    auto status = m_app->GetLiveFloppyStatus(2);
    EXPECT_TRUE(status.bridged);
    EXPECT_TRUE(status.pending);
    EXPECT_TRUE(status.enabled);
    EXPECT_EQ(status.port, pty);
    EXPECT_EQ(status.driverName, "Greaseweazle");

    config.comPort = pty;
    EXPECT_FALSE(m_app->AttachLiveFloppy(config)) << "the port is DF2's";
    unchanged("port of another slot");
    m_app->DetachLiveFloppy(2);
    EXPECT_TRUE(Logged("Live floppy: DF2 detached"));
    EXPECT_FALSE(m_app->GetLiveFloppyStatus(2).bridged);

    // A core without the bridge refuses the attach.
    UseFakeCore();
    ASSERT_TRUE(view.PowerOn());
    EXPECT_FALSE(m_app->AttachLiveFloppy(config)) << "the core has no bridge";
    unchanged("core without the bridge");
    view.Stop();

    const auto outside = m_app->GetLiveFloppyStatus(5);
    EXPECT_TRUE(outside.enabled);
    EXPECT_FALSE(outside.bridged || outside.hasDisk);
    ::close(master);
}

// A live drive takes no image: choosing a file for it is refused before the chooser opens, and the
// write protection kept in step with documents leaves it alone. The document list the floppy
// windows show names the drive each document is in, the lowest when it is in two.
TEST_F(ApplicationDrivesTest, ALiveDriveIsRefusedBeforeTheChooserAndKeepsItsOwnProtection)
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    vsl::ui::FloppyDrivesView::Config df2;
    df2.drive = 2;
    df2.comPort = ptsname(master);
    ASSERT_TRUE(m_app->AttachLiveFloppy(df2));
    vsl::ui::EmulatorView& view = *m_app->GetEmulatorView();
    ASSERT_TRUE(view.GetEmulator().IsBridgeDrive(2));
    CollectLog();

    m_app->MountFileToDriveAsDocument(2);
    EXPECT_FALSE(m_app->GetOpenFileChooser().IsChoosing()) << "a chooser opened for a live drive";
    EXPECT_TRUE(Logged("DF2 is a live physical drive - detach it before mounting an image"));

    const bool protectedBefore = view.GetDriveState(2).writeProtected;
    m_app->SetDriveWriteProtected(2, !protectedBefore);
    EXPECT_EQ(view.GetDriveState(2).writeProtected, protectedBefore) << "the live drive's protection changed";

    // A document in DF3 (DF1 then refuses it): the list says DF3, and the one in no drive says none.
    ASSERT_TRUE(m_app->LoadAdf(Copy("testofs.adf").string()));
    const uint32_t inDrives = m_app->GetActiveDocument()->id;
    ASSERT_TRUE(m_app->LoadAdf(Copy("testffs.adf").string()));
    m_app->MountDocumentToDrive(3, inDrives);
    m_app->MountDocumentToDrive(1, inDrives);
    EXPECT_FALSE(view.GetDriveState(1).hasDisk);
    const auto infos = vsl::core::MenuContext::Make(*m_app).disk.diskDocuments;
    ASSERT_EQ(infos.size(), 2u);
    EXPECT_EQ(infos[0].id, inDrives);
    EXPECT_EQ(infos[0].driveIndex, 3);
    EXPECT_EQ(infos[1].driveIndex, -1);
    EXPECT_TRUE(infos[0].loadedInEmulator);
    EXPECT_FALSE(infos[1].loadedInEmulator);
    m_app->DetachLiveFloppy(2);
    ::close(master);
}

// A document goes into a drive as the disk it opened as, unless its source is a track image the
// machine reads itself: a plain image and an extended ADF (opened from its file, or restored from a
// session that kept its bytes) as a whole double-density floppy, an SCP flux image as its own bytes.
// A drive that refused one would be left empty.
TEST_F(ApplicationDrivesTest, EachKindOfDocumentGoesIntoTheDriveAsTheDiskItOpenedAs)
{
    const std::vector<uint8_t> adf = vsl::test::LoadTestAdf();
    std::vector<vsl::test::ExtTrack> tracks;
    for (size_t t = 0; t < adf.size() / vsl::test::kTrackBytes; ++t) {
        tracks.push_back({false, std::vector<uint8_t>(adf.begin() + t * vsl::test::kTrackBytes,
                                                      adf.begin() + (t + 1) * vsl::test::kTrackBytes)});
    }
    const std::vector<uint8_t> ext = vsl::test::MakeExtAdf(tracks);
    const std::vector<uint8_t> scp = vsl::test::MakeScp(vsl::test::DiskCells(adf), {});
    struct Case {
        const char* file;
        std::vector<uint8_t> bytes;
        const char* format;
        size_t size;
    };
    const std::vector<Case> cases = {
        {"plain.adf", adf, "adf", adf.size()},
        {"ext.adf", ext, "adf", adf.size()},
        {"flux.scp", scp, "scp", scp.size()},
    };
    vsl::ui::EmulatorView& view = *m_app->GetEmulatorView();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        vsl::test::WriteFile(m_dir / c.file, c.bytes);
        ASSERT_TRUE(m_app->LoadAdf((m_dir / c.file).string()));
        const uint32_t id = m_app->GetActiveDocument()->id;
        m_app->MountDocumentToDrive(1, id);
        const vsl::ui::EmulatorView::DriveState& drive = view.GetDriveState(1);
        ASSERT_TRUE(drive.hasDisk) << view.DriveMessage();
        EXPECT_EQ(drive.documentId, id);
        EXPECT_EQ(drive.extension, c.format);
        EXPECT_EQ(drive.imageSize, c.size);
    }

    // The extended ADF as a session keeps it (its file's bytes beside the plain image), into DF0.
    vsl::core::VislSession session;
    session.version = 2;
    vsl::core::VislDocument document;
    document.id = 7;
    document.name = "ext.adf";
    document.originalPath = (m_dir / "ext.adf").string();
    document.sourceKind = "ipf";
    document.isIpf = true;
    document.diskBytes = adf;
    document.ipfBytes = ext;
    session.documents.push_back(document);
    session.activeDocumentId = 7;
    session.df0DocumentId = 7;
    UseFakeCore();
    ASSERT_TRUE(m_app->RestoreVislSession(session));
    const vsl::ui::EmulatorView::DriveState& df0 = view.GetDriveState(0);
    ASSERT_TRUE(df0.hasDisk) << view.DriveMessage();
    EXPECT_EQ(df0.documentId, 7u);
    EXPECT_EQ(df0.extension, "adf");
    EXPECT_EQ(df0.imageSize, adf.size());
    view.Stop();
}

// A document is in one drive at a time. With testofs.adf in DF1 and testffs.adf in DF0, every face
// that would put the first into another drive is refused with one sentence naming DF1: the Floppy
// Drives window (a document's row, Mount file...), the console typed by the user (DOCS, LOAD d<n>), the
// tools (run_document, a console line, start) and the Run command. Each leaves both drives, the
// other two empty drives, the stopped machine and both files (compared with cmp) as they were.
// Moving the disk is the user's eject there, then insert here.
TEST_F(ApplicationDrivesTest, ADocumentInOneDriveIsRefusedAnotherByEveryFace)
{
    UseFakeCore();
    const fs::path first = Copy("testofs.adf");
    const fs::path second = Copy("testffs.adf");
    ASSERT_TRUE(m_app->LoadAdf(first.string()));
    const uint32_t held = m_app->GetActiveDocument()->id;
    ASSERT_TRUE(m_app->LoadAdf(second.string()));
    const uint32_t other = m_app->GetActiveDocument()->id;
    vsl::ui::EmulatorView& view = *m_app->GetEmulatorView();
    std::string refusal;
    ASSERT_TRUE(m_app->MountDocumentToDrive(1, held, refusal)) << refusal;
    ASSERT_TRUE(m_app->MountDocumentToDrive(0, other, refusal)) << refusal;
    const std::vector<uint8_t> heldBytes = m_app->GetDocumentService().Find(held)->adf.GetImageContent();
    const std::string sentence = "Already mounted in DF1. Eject it there first.";

    auto* floppyDrives = dynamic_cast<vsl::ui::FloppyDrivesView*>(m_app->GetViews().FindByName("Floppy Drives"));
    ASSERT_NE(floppyDrives, nullptr);
    ASSERT_TRUE(floppyDrives->onMountDocument);
    vsl::ui::ARConsoleView* console = m_app->GetConsole();
    ASSERT_NE(console, nullptr);
    vsl::core::McpToolHandler& tools = *m_app->GetMcpToolHandler();
    const auto boxed = [&] { return m_app->GetErrorBox().IsRequested() ? m_app->GetErrorBox().Message() : ""; };
    struct Face {
        const char* name;
        std::function<std::string()> ask;  // what the face shows
    };
    const Face faces[] = {
        {"Floppy Drives: the document's row for DF2",
         [&] {
             floppyDrives->onMountDocument(2, held);
             return boxed();
         }},
        {"Floppy Drives: the row for DF0, which holds another disk",
         [&] {
             floppyDrives->onMountDocument(0, held);
             return boxed();
         }},
        {"Floppy Drives: Mount file... in DF3 with the document's file",
         [&] {
             EXPECT_FALSE(m_app->MountFileToDrive(3, first.string()));
             return boxed();
         }},
        {"console: DOCS 1", [&] { return console->RunCommandCapture("DOCS 1"); }},
        {"console: LOAD d1", [&] { return console->RunCommandCapture("LOAD d1"); }},
        {"tool: run_document",
         [&] {
             return tools.Handle("run_document", {{"index", 0}}).dump();
         }},
        {"tool: exec_console DOCS 1",
         [&] {
             return tools.Handle("exec_console", {{"cmd", "DOCS 1"}}).dump();
         }},
        {"toolbar Run with the document active",
         [&] {
             m_app->SwitchActiveDocument(m_app->GetDocumentService().Find(held));
             vsl::core::MenuContext::MakeToolbar(*m_app).onRun();
             return boxed();
         }},
        {"tool: start with the document active",
         [&] {
             m_app->SwitchActiveDocument(m_app->GetDocumentService().Find(held));
             return tools.Handle("start", nlohmann::json::object()).dump();
         }},
    };
    for (const Face& face : faces) {
        SCOPED_TRACE(face.name);
        m_app->GetErrorBox().ClearRequest();
        const std::string shown = face.ask();
        EXPECT_NE(shown.find(sentence), std::string::npos) << shown;
        EXPECT_EQ(view.GetDriveState(1).documentId, held);
        EXPECT_EQ(view.GetDriveState(1).diskName, "testofs.adf");
        EXPECT_EQ(view.GetDriveState(0).documentId, other);
        EXPECT_EQ(view.GetDriveState(0).diskName, "testffs.adf");
        for (const int empty : {2, 3}) EXPECT_FALSE(view.GetDriveState(empty).hasDisk) << "DF" << empty;
        EXPECT_FALSE(view.IsRunning()) << "a refused run started the machine";
        EXPECT_EQ(m_app->GetDocumentService().Find(held)->adf.GetImageContent(), heldBytes);
    }
    for (const auto& [copy, original] : {std::pair{first, "testofs.adf"}, std::pair{second, "testffs.adf"}}) {
        const fs::path source = fs::path(VSL_TESTDATA_DIR) / "adf" / original;
        EXPECT_EQ(std::system(("cmp -s '" + copy.string() + "' '" + source.string() + "'").c_str()), 0) << copy;
    }

    // Ejected from DF1, the same line puts it into DF0 and runs it.
    m_app->GetErrorBox().ClearRequest();
    view.EjectDrive(1);
    const std::string ran = console->RunCommandCapture("DOCS 1");
    EXPECT_EQ(ran.find("Error"), std::string::npos) << ran;
    EXPECT_EQ(view.GetDriveState(0).documentId, held);
    EXPECT_FALSE(view.GetDriveState(1).hasDisk);
    EXPECT_TRUE(view.IsRunning());
    view.Stop();
}
