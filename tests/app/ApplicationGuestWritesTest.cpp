// The built-in machine writing to a document in DF0, without a window: AmigaDOS (AROS, booted from a
// disk of ours) writes two files one after the other and then a third that replaces the first. Every
// track comes back into the document through the document service (the file list sees each change
// through its notice), Save writes the document, and Debian's unadf finds exactly what AmigaDOS
// wrote. The run also records what the document held while the guest was still writing, to tell a
// lost write-back from the guest's own delayed flush.
//
// Bounded: AROS boots and runs the three commands in about 1500 frames; the test gives it 6000.
//
// A restart on a hard-disk image read-write in DH0: what the first machine's debugging left (its CPU
// trace, its DOS-call rules and the breakpoints on their entries) is gone, as the tools answer; the
// image's document is locked while that machine runs, a new folder in it is refused and neither the
// document nor the file (cmp) changes, and once the machine stops the same folder is made.
//
// Every road that changes the bytes of a floppy document in DF0 of the built-in machine, without a
// window: AmigaDOS (AROS, booted from the disk) writing a file, the console's sector, byte and track
// writes (typed, and through their tools), and the block editor's write. Each marks the document
// changed, so the close tool refuses it without force, and the copy an ending keeps in the profile's
// "unsaved" folder holds what the road wrote: the bytes compared with what was written, and unadf
// reads the copy's volume. A locked disk refuses the console's write, and the drive, the document
// and its file keep their bytes.
//
// Bounded as the first: AROS writes its file in about 1500 frames; the test gives it 6000.

#include "app/Application.h"
#include "app/services/Logger.h"
#include "core/debug/BreakpointRegistry.h"
#include "core/disk/DiskDocument.h"
#include "core/disk/VolumeDamage.h"
#include "core/launch/EmulatorLaunchProfile.h"
#include "core/settings/ProfilePath.h"
#include "core/validation/DiskValidator.h"
#include "emulator/AmigaEmulator.h"
#include "mcp_tools/McpToolHandler.h"
#include "tests/amigacore/TestDisks.h"
#include "tests/disk/TestImages.h"
#include "tests/disk/VolumeChecker.h"
#include "ui/disk/BlockEditorView.h"
#include "ui/disk/FileListView.h"
#include "ui/emulator/EmulatorView.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using vsl::core::Application;
using vsl::core::DiskDocument;
using vsl::core::DocumentNotice;
using Json = nlohmann::json;

namespace {

const std::string kFirst = "the first file, written first";
const std::string kSecond = "the second file, written second";
const std::string kThird = "the third write, which replaces the first file";
// The shell's command on an OFS-INTL floppy, whose startup-sequence AROS reads as it writes, as FFS
// data: the 24 bytes of its block's OFS header first (the empty first line takes them), then the
// text less its last 24 bytes (the closing comment gives them).
const std::string kOfsIntlStartup = "\necho guest >DF0:guest.txt\n; the end, which AROS does not read\n";
const std::string kStartup =
    "Echo >DF0:First \"" + kFirst + "\"\nEcho >DF0:Second \"" + kSecond + "\"\nEcho >DF0:First \"" + kThird + "\"\n";

std::string BuiltInCore()
{
    return (fs::path(VSL_PROGRAM_DIR) / vsl::AmigaEmulator::GetDefaultCorePath()).lexically_normal().string();
}

// The size the file list shows for a file of the root; -1 when it lists none.
int64_t ListedSize(const vsl::ui::FileListView& list, const std::string& name)
{
    for (const auto& node : list.Root().children) {
        if (node.name == name) return static_cast<int64_t>(node.size);
    }
    return -1;
}

std::string Unadf(const fs::path& image, const std::string& name)
{
    return vsl::test::RunProgram({"unadf", "-p", image.string(), name});
}

// An application with the image written to path and open from there, unlocked, as its active
// document; null when either fails.
std::unique_ptr<Application> OpenUnlocked(const fs::path& path, const std::vector<uint8_t>& image)
{
    if (!vsl::testing::WriteImage(path.string(), image)) return nullptr;
    auto app = std::make_unique<Application>();
    app->GetUserPreferences().prefs.openImagesWriteProtected = false;
    if (!app->LoadAdf(path.string()) || app->GetActiveDocument() == nullptr) return nullptr;
    return app;
}

// The program without a window, with an image of the test opened unlocked, in DF0 of the built-in
// machine, which runs paused (frame by frame); it counts the machine's writes into the document.
struct GuestMachine {
    std::unique_ptr<Application> app = std::make_unique<Application>();
    DiskDocument* document = nullptr;
    int machineNotices = 0;

    // False when the image does not open or the machine does not start.
    bool Start(const fs::path& image)
    {
        app->GetUserPreferences().prefs.openImagesWriteProtected = false;
        if (!app->LoadAdf(image.string()) || (document = app->GetActiveDocument()) == nullptr) return false;
        const uint32_t id = document->id;
        app->GetDocumentService().AddObserver([this, id](const DocumentNotice& notice) {
            if (notice.id == id && notice.cause == DocumentNotice::Cause::MachineWrite) ++machineNotices;
        });
        View().SetCorePath(BuiltInCore());
        app->MountDocumentToDrive(0, id);
        if (!View().PowerOn()) return false;
        View().TogglePause();
        return true;
    }
    vsl::ui::EmulatorView& View() { return *app->GetEmulatorView(); }
    const vsl::ui::FileListView& List() const { return *app->FileListOf(document->id); }
    // Frame by frame, at most 6000, until `written` (asked after each frame in which the machine
    // wrote, with its number) has held and the drive has been quiet for three seconds since; the
    // number of frames run.
    int RunUntilWritten(const std::function<bool(int frame)>& written)
    {
        int quiet = 0, frame = 0, seenNotices = 0;
        bool done = false;
        for (; frame < 6000 && !(done && quiet >= 150); ++frame) {
            View().StepFrame();
            if (machineNotices == seenNotices) {
                ++quiet;
                continue;
            }
            quiet = 0;
            seenNotices = machineNotices;
            done = written(frame);
        }
        return frame;
    }
    ~GuestMachine() { View().Stop(); }
};

// Each test has a folder of its own with the program's profile folder in it; without the AROS ROM,
// which the machine boots, it is skipped.
class ApplicationGuestWritesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!fs::exists(fs::path(VSL_PROGRAM_DIR) / "emulation" / "aros-amiga-m68k-rom.bin"))
            GTEST_SKIP() << "no AROS ROM in the build (scripts/setup.sh installs fs-uae)";
        fs::create_directories(m_dir.Path() / "profile");
        vsl::core::SetProfileFolder(m_dir.Path() / "profile");
    }
    void TearDown() override { vsl::core::SetProfileFolder({}); }

    vsl::test::TempDir m_dir;
};

}  // namespace

TEST_F(ApplicationGuestWritesTest, ThreeGuestWritesInARowAllReachTheDocumentAndItsSave)
{
    std::string error;
    const std::vector<uint8_t> original =
        vsl::testing::MakeBootableImage({{"S/startup-sequence", vsl::testing::Bytes(kStartup)}}, error);
    ASSERT_FALSE(original.empty()) << error;
    const fs::path path = m_dir.Path() / "guest.adf";
    ASSERT_TRUE(vsl::testing::WriteImage(path.string(), original));

    GuestMachine machine;
    ASSERT_TRUE(machine.Start(path));
    DiskDocument* document = machine.document;
    const vsl::ui::FileListView& list = machine.List();
    Application* app = machine.app.get();
    vsl::ui::EmulatorView& view = machine.View();
    const int& machineNotices = machine.machineNotices;

    // Frame by frame until the list shows the replaced first file and the drive has been quiet for
    // three seconds. Meanwhile: every state of the document in which the list showed a file whose
    // bytes the volume did not yet hold in full (the guest's file system writes the data, the
    // header and the bitmap at different times).
    int unsettledStates = 0;
    std::string states;  // what the list showed after each write
    bool replaced = false;
    const int frame = machine.RunUntilWritten([&](int at) {
        replaced = ListedSize(list, "First") == static_cast<int64_t>(kThird.size() + 1) &&
                   ListedSize(list, "Second") == static_cast<int64_t>(kSecond.size() + 1);
        if (!vsl::test::CheckVolume(document->adf.GetImageContent()).findings.empty()) ++unsettledStates;
        states += " frame " + std::to_string(at) + ": First " + std::to_string(ListedSize(list, "First")) +
                  ", Second " + std::to_string(ListedSize(list, "Second")) + ";";
        return replaced;
    });
    std::printf("guest writes: %d notices, settled after frame %d, %d unsound volumes on the way;%s\n", machineNotices,
                frame, unsettledStates, states.c_str());
    ASSERT_TRUE(replaced) << "after " << frame << " frames the list shows First at " << ListedSize(list, "First")
                          << " and Second at " << ListedSize(list, "Second") << " bytes";
    EXPECT_GT(machineNotices, 0);
    EXPECT_EQ(vsl::test::ReadFileBytes(path), original) << "nothing reaches the file before Save";

    ASSERT_TRUE(app->SaveAdf());
    const std::vector<uint8_t> saved = vsl::test::ReadFileBytes(path);
    EXPECT_EQ(saved, document->adf.GetImageContent());
    EXPECT_EQ(Unadf(path, "First"), kThird + "\n");
    EXPECT_EQ(Unadf(path, "Second"), kSecond + "\n");
    const vsl::test::VolumeCheckResult check = vsl::test::CheckVolume(saved);
    EXPECT_TRUE(check.findings.empty()) << check.findings.front();
    EXPECT_EQ(check.files, 3u) << "First, Second and S/startup-sequence";

    // The guest has nothing left to write: more frames change nothing, and a second Save writes the
    // same bytes.
    for (int more = 0; more < 250; ++more) view.StepFrame();
    EXPECT_EQ(document->adf.GetImageContent(), saved);
    ASSERT_TRUE(app->SaveAdf());
    EXPECT_EQ(vsl::test::ReadFileBytes(path), saved);
}

// AROS's shell writes a file onto an OFS-INTL floppy ("DOS\2"): the file system of the AROS ROM
// writes its data block as on an FFS disk, the text from the block's first byte on with no OFS
// header (fs-uae's AROS does the same with this disk, which the program walk checks). What reaches
// the document is what the guest wrote: the block read here holds the text at byte 0; the file list
// marks the file, the validator names it, the note for the Documents panel says why, and after Save
// Debian's unadf, reading the block as an OFS data block, extracts six zero bytes.
TEST_F(ApplicationGuestWritesTest, AnArosWriteOnAnOfsIntlFloppyLandsAsTheGuestWroteItAndIsExplained)
{
    std::string error;
    const std::vector<uint8_t> original = vsl::testing::WithDosFlags(
        vsl::testing::MakeBootableImage({{"S/startup-sequence", vsl::testing::Bytes(kOfsIntlStartup)}}, error), 2,
        error);
    ASSERT_FALSE(original.empty()) << error;
    const fs::path path = m_dir.Path() / "intl.adf";
    ASSERT_TRUE(vsl::testing::WriteImage(path.string(), original));

    GuestMachine machine;
    ASSERT_TRUE(machine.Start(path));
    const vsl::ui::FileListView& list = machine.List();
    DiskDocument* document = machine.document;
    bool written = false;
    const int frame = machine.RunUntilWritten([&](int) { return written = ListedSize(list, "guest.txt") == 6; });
    ASSERT_TRUE(written) << "after " << frame << " frames the list shows guest.txt at " << ListedSize(list, "guest.txt")
                         << " bytes; " << machine.machineNotices << " writes";

    const std::vector<uint8_t> image = document->adf.GetImageContent();
    const std::vector<uint8_t> block = vsl::testing::FirstDataBlockOf(image, "guest.txt");
    ASSERT_EQ(block.size(), 512u);
    std::vector<uint8_t> expected = vsl::testing::Bytes("guest\n");
    expected.resize(512, 0);
    EXPECT_EQ(block, expected) << "the data block holds the text alone, from its first byte";
    const vsl::core::FileNode* marked = nullptr;
    for (const auto& node : list.Root().children)
        if (node.name == "guest.txt") marked = &node;
    ASSERT_NE(marked, nullptr);
    EXPECT_NE(marked->damage.find("does not belong to this file."), std::string::npos) << marked->damage;
    const std::string note = vsl::core::VolumeDamage::MachineWriteNote(*document->adf.GetVolume(), list.Root());
    EXPECT_EQ(note.rfind("The emulated Amiga wrote guest.txt with no OFS data-block headers", 0), 0u) << note;
    EXPECT_NE(note.find("(DOS\\2)"), std::string::npos) << note;
    const vsl::core::ValidationResult checked = vsl::core::DiskValidator::Validate(document->adf);
    EXPECT_GT(checked.errorCount, 0);
    bool named = false;
    for (const auto& issue : checked.issues) named = named || issue.details == "File 'guest.txt': " + marked->damage;
    EXPECT_TRUE(named) << "the validator does not name what the list marks";

    ASSERT_TRUE(machine.app->SaveAdf());
    EXPECT_EQ(vsl::test::ReadFileBytes(path), image);
    EXPECT_EQ(Unadf(path, "guest.txt"), std::string(6, '\0'));
}

// A block edited by hand while the disk is in DF0 of a running machine reaches the disk in the drive:
// AROS boots from the disk and runs its startup-sequence, whose data block was edited after the
// machine started, and the file the script writes holds the edited text (unadf reads it from the
// saved image). The guest's own write afterwards leaves the edit in place, in the drive and the
// document.
TEST_F(ApplicationGuestWritesTest, ABlockEditedInTheRunningDriveIsWhatTheGuestReadsAndKeeps)
{
    const std::string before = "the text before the edit";
    const std::string after = "the text AFTER! the edit";
    ASSERT_EQ(before.size(), after.size());
    std::string error;
    const std::vector<uint8_t> original = vsl::testing::MakeBootableImage(
        {{"S/startup-sequence", vsl::testing::Bytes("Echo >DF0:Seen \"" + before + "\"\n")}}, error);
    ASSERT_FALSE(original.empty()) << error;
    const std::vector<uint8_t> noteData = vsl::testing::FirstDataBlockOf(original, "startup-sequence");
    ASSERT_EQ(noteData.size(), 512u);
    uint32_t block = 0;
    while (block < 1760 && !std::equal(noteData.begin(), noteData.end(), original.begin() + block * 512)) ++block;
    ASSERT_LT(block, 1760u);
    const std::string blockText(noteData.begin(), noteData.end());
    const size_t at = blockText.find(before);
    ASSERT_NE(at, std::string::npos);
    const fs::path path = m_dir.Path() / "edited.adf";
    ASSERT_TRUE(vsl::testing::WriteImage(path.string(), original));

    GuestMachine machine;
    ASSERT_TRUE(machine.Start(path));
    DiskDocument* document = machine.document;
    vsl::ui::EmulatorView& view = machine.View();
    for (int frame = 0; frame < 50; ++frame) view.StepFrame();
    ASSERT_TRUE(view.IsRunning());
    vsl::ui::BlockEditorView& editor = machine.app->GetBlockEditor();
    editor.GoToBlockForce(block);
    editor.OnWrite(static_cast<int32_t>(at), after.data(), static_cast<int32_t>(after.size()));
    EXPECT_EQ(editor.WriteRefusal(), "");
    const auto driveBlock = [&] {
        std::vector<uint8_t> track(5632);
        if (view.GetEmulator().ReadDiskTrack(0, static_cast<int>(block / 11), track.data(), 5632) != 5632)
            return std::string();
        return std::string(track.begin() + (block % 11) * 512, track.begin() + (block % 11 + 1) * 512);
    };
    const auto documentBlock = [&] {
        const std::vector<uint8_t> bytes = document->adf.ReadBlock(block);
        return std::string(bytes.begin(), bytes.end());
    };
    EXPECT_EQ(driveBlock().substr(at, after.size()), after) << "the drive kept the old bytes";
    EXPECT_EQ(documentBlock().substr(at, after.size()), after);

    const int frames = machine.RunUntilWritten([&](int) { return ListedSize(machine.List(), "Seen") > 0; });
    ASSERT_GT(ListedSize(machine.List(), "Seen"), 0) << "the guest wrote no Seen in " << frames << " frames";
    EXPECT_EQ(documentBlock().substr(at, after.size()), after) << "a guest write put the old bytes back";
    EXPECT_EQ(driveBlock().substr(at, after.size()), after) << "a guest write put the old bytes back";
    ASSERT_TRUE(machine.app->SaveAdf());
    EXPECT_EQ(Unadf(path, "Seen"), after + "\n");
    EXPECT_EQ(Unadf(path, "S/startup-sequence"), "Echo >DF0:Seen \"" + after + "\"\n");

    // A drive that does not take the write (its padlock on, the document's off): the edit is not
    // made, the window says why, and the document and the drive keep their bytes.
    view.SetDriveWriteProtect(0, true);
    ASSERT_FALSE(document->adf.IsWriteProtected());
    const std::vector<uint8_t> kept = document->adf.GetImageContent();
    const std::string inDrive = driveBlock();
    editor.GoToBlockForce(block);
    editor.OnWrite(static_cast<int32_t>(at), "X", 1);
    EXPECT_EQ(editor.WriteRefusal(),
              "Block " + std::to_string(block) +
                  " was not changed: the disk in DF0 of the running machine did not take the write (the drive is "
                  "write-protected). Unlock the drive, or eject the disk or stop the machine, to edit the block here.");
    EXPECT_EQ(document->adf.GetImageContent(), kept);
    EXPECT_FALSE(document->HasUnsavedChanges());
    EXPECT_EQ(driveBlock(), inDrive);
}

TEST_F(ApplicationGuestWritesTest, ARestartOnAHardfileForgetsTheDebuggingAndLocksItsDocument)
{
    if (!vsl::test::HaveProgram("cmp") || !vsl::test::HaveProgram("gzip")) GTEST_SKIP() << "cmp and gzip are needed";
    std::string error;
    // A floppy that boots to a shell, so that dos.library is open for the rules.
    const std::vector<uint8_t> boot =
        vsl::testing::MakeBootableImage({{"S/startup-sequence", vsl::testing::Bytes("Echo booted\n")}}, error);
    ASSERT_FALSE(boot.empty()) << error;
    const fs::path floppy = m_dir.Path() / "boot.adf";
    ASSERT_TRUE(vsl::testing::WriteImage(floppy.string(), boot));
    const fs::path hardfile = m_dir.Path() / "work.hdf";
    int status = -1;
    vsl::test::RunProgram({"sh", "-c",
                           "gzip -dc '" +
                               (fs::path(VSL_TESTDATA_DIR) / "adf" / "a590_WD93028XA_6parts.hdd.gz").string() +
                               "' > '" + hardfile.string() + "'"},
                          &status);
    ASSERT_EQ(status, 0);

    // The program reads its library tables from its own folder, as it does when started from there.
    struct WorkingFolder {
        fs::path was = fs::current_path();
        WorkingFolder() { fs::current_path(VSL_PROGRAM_DIR); }
        ~WorkingFolder() { fs::current_path(was); }
    } programFolder;
    auto app = std::make_unique<Application>();
    app->GetUserPreferences().prefs.openImagesWriteProtected = false;
    ASSERT_TRUE(app->LoadAdf(floppy.string()));
    const uint32_t floppyId = app->GetActiveDocument()->id;
    ASSERT_TRUE(app->LoadAdf(hardfile.string()));
    DiskDocument* document = app->GetActiveDocument();
    ASSERT_TRUE(document->adf.IsPartitionedDevice());
    ASSERT_FALSE(document->adf.IsWriteProtected());
    vsl::core::McpToolHandler& tools = *app->GetMcpToolHandler();
    vsl::ui::EmulatorView& view = *app->GetEmulatorView();
    view.SetCorePath(BuiltInCore());
    app->MountDocumentToDrive(0, floppyId);
    ASSERT_TRUE(view.PowerOn());
    view.TogglePause();

    // Frame by frame until AmigaDOS is up: a rule on Open resolves only once dos.library is open.
    Json rule = Json::object();
    for (int frame = 0; frame < 4000 && rule.value("ok", false) != true; ++frame) {
        view.StepFrame();
        if (frame % 50 == 49) rule = tools.Handle("add_dos_breakpoint", Json{{"function", "Open"}, {"nameMatch", "x"}});
    }
    ASSERT_EQ(rule.value("ok", false), true) << rule;
    const std::string entry = rule.value("entryPc", "");
    const auto entryAddress = static_cast<uint32_t>(std::stoul(entry.substr(1), nullptr, 16));
    const auto onEntry = [&] {
        for (const auto& breakpoint : app->GetBreakpointRegistry().ListPcBreakpoints())
            if (breakpoint.address == entryAddress) return true;
        return false;
    };
    ASSERT_TRUE(onEntry()) << "no breakpoint on " << entry;
    ASSERT_EQ(tools.Handle("configure_cpu_trace_history", Json{{"enabled", true}})["enabled"], true);
    ASSERT_EQ(tools.Handle("set_cpu_trace", Json{{"enabled", true}})["cpuTrace"], true);
    for (int frame = 0; frame < 3; ++frame) view.StepFrame();
    const Json traced = tools.Handle("get_cpu_trace", Json{{"limit", 1}});
    ASSERT_EQ(traced["matches"].size(), 1u) << traced;
    ASSERT_EQ(tools.Handle("list_dos_breakpoints", Json::object())["count"], 1);

    // The drives' Apply: DH0 the image, read-write, on a machine started again.
    vsl::core::EmulatorLaunchProfile launch = view.GetEmulator().CreateLaunchProfile(std::nullopt);
    vsl::core::HostDirectoryMount& dh0 = launch.mounts[0];
    dh0 = {};
    dh0.backingType = vsl::core::HostMountBacking::Hardfile;
    dh0.enabled = true;
    dh0.hardfilePath = hardfile;
    dh0.readOnly = false;
    ASSERT_TRUE(view.StartHostMountProfile(launch, error)) << error;
    const Json forgotten = tools.Handle("get_cpu_trace", Json::object());
    EXPECT_EQ(forgotten.value("available", true), false) << forgotten;
    EXPECT_EQ(forgotten.value("hint", ""),
              "History is on but empty - enable the CPU trace (set_cpu_trace) and run at least one frame.");
    const Json rules = tools.Handle("list_dos_breakpoints", Json::object());
    EXPECT_EQ(rules["count"], 0) << rules;
    EXPECT_FALSE(onEntry()) << "the rule's breakpoint on " << entry << " outlived it";
    view.TogglePause();
    for (int frame = 0; frame < 25; ++frame) view.StepFrame();
    const auto& effective = view.GetEmulator().HostMounts().effectiveMounts[0];
    ASSERT_TRUE(effective.enabled && !effective.readOnly) << "the machine did not take DH0";

    // The document follows the machine: locked, its edits refused, the image file as it was.
    vsl::core::DiskInfo info;
    app->UpdateHardfileDocumentRuntime(document, info);
    EXPECT_EQ(document->runtimeStatus, "DH0: in the emulator, read-write");
    EXPECT_TRUE(document->adf.IsWriteProtected());
    vsl::ui::FileListView& list = *app->FileListOf(document->id);
    EXPECT_EQ(list.WriteProtectLockReason(), document->lockMessage);
    EXPECT_FALSE(list.CanCreateNewFolder());
    const fs::path before = m_dir.Path() / "before.hdf";
    fs::copy_file(hardfile, before);
    const std::vector<uint8_t> image = document->adf.GetImageContent();
    const auto findFolder = [&] {
        for (const auto& node : list.Root().children)
            if (node.name == "Refused") return true;
        return false;
    };
    app->GetErrorBox().ClearRequest();
    list.TriggerNewFolder();
    list.SetTypedName("Refused");
    list.ConfirmNewFolder();  // handed on, as a drop or a shortcut could: the program refuses it
    EXPECT_TRUE(app->GetErrorBox().IsRequested()) << "the refusal said nothing";
    EXPECT_TRUE(document->adf.GetImageContent() == image) << "a refused folder changed the document";
    EXPECT_FALSE(findFolder());
    document->forceUnsaved = true;
    app->GetErrorBox().ClearRequest();
    EXPECT_FALSE(app->SaveAdf());
    EXPECT_EQ(app->GetErrorBox().Message(), document->lockMessage);
    document->forceUnsaved = false;
    EXPECT_EQ(vsl::test::RunProgram({"cmp", before.string(), hardfile.string()}, &status), "");
    EXPECT_EQ(status, 0) << "the image file changed under the refusals";

    // Stopped, the machine lets go: the folder is made.
    view.Stop();
    app->UpdateHardfileDocumentRuntime(document, info);
    EXPECT_FALSE(document->adf.IsWriteProtected());
    EXPECT_TRUE(list.WriteProtectLockReason().empty());
    list.TriggerNewFolder();
    list.SetTypedName("Refused");
    app->GetErrorBox().ClearRequest();
    EXPECT_TRUE(list.ConfirmNewFolder());
    EXPECT_FALSE(app->GetErrorBox().IsRequested()) << app->GetErrorBox().Message();
    EXPECT_TRUE(findFolder());
    app.reset();
    vsl::core::SetProfileFolder({});
}

namespace {

const std::string kGuestText = "written by AmigaDOS itself";

std::string Hex(const std::vector<uint8_t>& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (const uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

std::vector<uint8_t> Slice(const std::vector<uint8_t>& bytes, size_t offset, size_t length)
{
    if (offset + length > bytes.size()) return {};
    return std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                                bytes.begin() + static_cast<std::ptrdiff_t>(offset + length));
}

}  // namespace

TEST(ApplicationDiskChangesTest, EveryRoadThatChangesADocumentsBytesMarksItChangedAndTheKeptCopyHoldsThem)
{
    if (!fs::exists(fs::path(VSL_PROGRAM_DIR) / "emulation" / "aros-amiga-m68k-rom.bin")) {
        GTEST_SKIP() << "no AROS ROM in the build (scripts/setup.sh installs fs-uae)";
    }
    if (!vsl::test::HaveProgram("unadf")) GTEST_SKIP() << "unadf is needed";
    vsl::test::TempDir dir;
    const fs::path profile = dir.Path() / "profile";
    fs::create_directories(profile);
    vsl::core::SetProfileFolder(profile);
    std::string error;
    const std::vector<uint8_t> original = vsl::testing::MakeBootableImage(
        {{"S/startup-sequence", vsl::testing::Bytes("Echo >DF0:Guest \"" + kGuestText + "\"\n")}}, error);
    ASSERT_FALSE(original.empty()) << error;
    const fs::path path = dir.Path() / "work.adf";
    auto app = OpenUnlocked(path, original);
    ASSERT_NE(app, nullptr);
    DiskDocument* document = app->GetActiveDocument();
    const uint32_t id = document->id;
    vsl::core::McpToolHandler& tools = *app->GetMcpToolHandler();
    vsl::ui::EmulatorView& view = *app->GetEmulatorView();
    view.SetCorePath(BuiltInCore());
    app->MountDocumentToDrive(0, id);
    ASSERT_TRUE(view.PowerOn());
    view.TogglePause();

    const auto console = [&](const std::string& line) {
        return tools.Handle("exec_console", Json{{"cmd", line}}).value("output", std::string());
    };
    // The console's own buffer: a track read into the top of the largest writable region, which
    // the "S" and "T" forms of the writes name.
    uint32_t buffer = 0;
    const auto fillBuffer = [&](const std::vector<uint8_t>& bytes) {
        if (buffer == 0) {
            const std::string read = console("RT 0");
            std::smatch found;
            if (!std::regex_search(read, found, std::regex("\\$([0-9A-F]{8})"))) return false;
            buffer = static_cast<uint32_t>(std::stoul(found[1].str(), nullptr, 16));
        }
        const Json wrote = tools.Handle("write_memory", Json{{"addr", buffer}, {"hex", Hex(bytes)}});
        return !wrote.contains("error");
    };
    const auto pattern = [](size_t length, uint8_t seed) {
        std::vector<uint8_t> bytes(length);
        for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7);
        return bytes;
    };

    struct Road {
        const char* name;
        size_t offset;  // where in the image the road writes
        std::vector<uint8_t> bytes;
        bool console;  // a write into the disk in the drive
        std::function<void(const Road&)> write;
    };
    const auto typed = [&](const std::string& line, const std::string& said) {
        return [&, line, said](const Road& road) {
            ASSERT_TRUE(fillBuffer(road.bytes));
            const std::string printed = console(line);
            EXPECT_NE(printed.find(said), std::string::npos) << printed;
        };
    };
    const std::vector<Road> roads = {
        {"AmigaDOS writes a file",
         0,
         {},
         false,
         [&](const Road&) {
             // Frame by frame until the file list shows the file whole and the drive has been
             // quiet for three seconds.
             const vsl::ui::FileListView& list = *app->FileListOf(id);
             const auto listed = [&] {
                 for (const auto& node : list.Root().children)
                     if (node.name == "Guest" && node.size == kGuestText.size() + 1) return true;
                 return false;
             };
             int quiet = 0;
             std::vector<uint8_t> seen = document->adf.GetImageContent();
             for (int frame = 0; frame < 6000 && !(listed() && quiet >= 150); ++frame) {
                 view.StepFrame();
                 const std::vector<uint8_t>& now = document->adf.GetImageContent();
                 quiet = now == seen ? quiet + 1 : 0;
                 seen = now;
             }
             ASSERT_TRUE(listed() && quiet >= 150) << "AmigaDOS did not write its file";
         }},
        {"console WDS", 1700 * 512, pattern(512, 0x11), true, typed("WDS 6A4 1 S0", "Wrote 1 sector(s)")},
        {"console WDB", 1701 * 512 + 100, pattern(16, 0x22), true, typed("WDB D4A64 !16 S0", "Wrote 16 byte(s)")},
        {"console WT", 150 * 5632, pattern(5632, 0x33), true, typed("WT 96 1 T0", "Wrote 1 track(s)")},
        {"write_disk_sectors tool", 1710 * 512, pattern(1024, 0x44), true,
         [&](const Road& road) {
             ASSERT_TRUE(fillBuffer(road.bytes));
             const Json answer = tools.Handle("write_disk_sectors", Json{{"arguments", "6AE 2 S0"}});
             EXPECT_NE(answer.dump().find("Wrote 2 sector(s)"), std::string::npos) << answer.dump();
         }},
        {"block editor", 1712 * 512 + 8, pattern(4, 0x55), true,
         [&](const Road& road) {
             vsl::ui::BlockEditorView& editor = app->GetBlockEditor();
             editor.GoToBlockForce(1712);
             editor.OnWrite(8, road.bytes.data(), static_cast<int32_t>(road.bytes.size()));
         }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        ASSERT_FALSE(document->HasUnsavedChanges()) << "changed before the road";
        ASSERT_NO_FATAL_FAILURE(road.write(road));
        const std::vector<uint8_t> image = document->adf.GetImageContent();
        EXPECT_TRUE(document->HasUnsavedChanges()) << "the document does not count as changed";
        if (!road.bytes.empty()) {
            EXPECT_EQ(Slice(image, road.offset, road.bytes.size()), road.bytes) << "the document lacks the bytes";
        }
        if (road.console) {
            // The drive changed first (the block editor's write goes there as the console's does):
            // what it holds now is what the document holds.
            std::vector<uint8_t> track(5632);
            const int track0 = static_cast<int>(road.offset / 5632);
            ASSERT_EQ(view.GetEmulator().ReadDiskTrack(0, track0, track.data(), 5632), 5632);
            EXPECT_EQ(track, Slice(image, static_cast<size_t>(track0) * 5632, 5632));
        }
        EXPECT_EQ(tools.Handle("close_document", Json{{"index", 0}}),
                  Json({{"error", "close refused (document has unsaved changes; pass force:true)"}}));
        app->ProcessPendingCloses();
        ASSERT_EQ(app->GetDocumentService().Find(id), document) << "closed with its changes";
        EXPECT_EQ(vsl::test::ReadFileBytes(path), original) << "the user's file changed without a save";

        // The copy an ending keeps: the document's bytes, with the road's among them, on a volume
        // unadf reads; keeping it leaves nothing unsaved.
        const std::vector<std::string> kept = app->KeepUnsavedDocuments();
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(fs::path(kept[0]).parent_path(), profile / "unsaved");
        const std::vector<uint8_t> copy = vsl::test::ReadFileBytes(kept[0]);
        EXPECT_EQ(copy, image) << kept[0];
        if (!road.bytes.empty()) {
            EXPECT_EQ(Slice(copy, road.offset, road.bytes.size()), road.bytes) << kept[0];
        }
        EXPECT_EQ(vsl::test::RunProgram({"unadf", "-p", kept[0], "Guest"}), kGuestText + "\n") << kept[0];
        EXPECT_FALSE(document->HasUnsavedChanges());
    }

    // Locked, the disk refuses the console's write: the drive, the document and the last copy keep
    // their bytes, and nothing counts as changed.
    app->SetDriveWriteProtected(0, true);
    const std::vector<uint8_t> before = document->adf.GetImageContent();
    const fs::path last = document->path;
    ASSERT_TRUE(fillBuffer(pattern(512, 0x66)));
    EXPECT_NE(console("WDS 6A4 1 S0").find("Error: disk write failed"), std::string::npos);
    EXPECT_EQ(document->adf.GetImageContent(), before);
    EXPECT_FALSE(document->HasUnsavedChanges());
    std::vector<uint8_t> track(5632);
    ASSERT_EQ(view.GetEmulator().ReadDiskTrack(0, 1700 / 11, track.data(), 5632), 5632);
    EXPECT_EQ(track, Slice(before, 1700 / 11 * 5632, 5632)) << "the drive took the refused write";
    EXPECT_EQ(vsl::test::ReadFileBytes(last), before);
    view.Stop();
    app.reset();
    vsl::core::SetProfileFolder({});
}

// Closing a host folder's document stops the running machine that has that folder as a hard drive
// (any spelling of it), and only that one: closing another folder leaves the machine running.
TEST_F(ApplicationGuestWritesTest, ClosingTheFolderTheMachineHasAsAHardDriveStopsTheMachine)
{
    const fs::path work = m_dir.Path() / "Work";
    const fs::path other = m_dir.Path() / "Other";
    fs::create_directories(work);
    fs::create_directories(other);
    auto app = std::make_unique<Application>();
    std::vector<std::string> log;
    vsl::core::Logger::SetCallback([&log](vsl::core::LogLevel, const std::string& line) { log.push_back(line); });
    ASSERT_TRUE(app->OpenHostDirectoryDocument(other.string(), false, std::nullopt, ""));
    DiskDocument* otherDocument = app->GetActiveDocument();
    ASSERT_TRUE(app->OpenHostDirectoryDocument(work.string(), false, vsl::core::HostMountDevice::DH1, ""));
    DiskDocument* workDocument = app->GetActiveDocument();
    ASSERT_NE(otherDocument, workDocument);
    vsl::ui::EmulatorView& view = *app->GetEmulatorView();
    view.SetCorePath(BuiltInCore());
    vsl::core::EmulatorLaunchProfile launch = view.GetEmulator().CreateLaunchProfile(std::nullopt);
    vsl::core::HostDirectoryMount& dh1 = launch.mounts[1];
    dh1 = {};
    dh1.device = vsl::core::HostMountDevice::DH1;
    dh1.backingType = vsl::core::HostMountBacking::Directory;
    dh1.enabled = true;
    dh1.path = m_dir.Path() / "." / "Work";
    dh1.volumeLabel = "Work";
    std::string error;
    ASSERT_TRUE(view.StartHostMountProfile(launch, error)) << error;
    view.TogglePause();
    view.StepFrame();
    ASSERT_TRUE(view.IsRunning());

    app->CloseDocument(otherDocument);
    EXPECT_TRUE(view.IsRunning()) << "closing a folder the machine does not use stopped it";
    const std::string said =
        "Closing host directory '" + fs::canonical(work).string() + "' stops its active emulator session";
    EXPECT_EQ(std::count(log.begin(), log.end(), said), 0);

    app->CloseDocument(workDocument);
    EXPECT_FALSE(view.IsRunning());
    EXPECT_EQ(std::count(log.begin(), log.end(), said), 1);
    EXPECT_TRUE(app->GetDocumentService().Documents().empty());
    vsl::core::Logger::SetCallback(nullptr);
}

// A WHDLoad title opened while the built-in machine runs is refused on every road for the one reason
// the Emulator menu gives: the built-in core has no WHDLoad of its own. The machine runs on.
TEST_F(ApplicationGuestWritesTest, AWhdloadTitleIsRefusedForTheBuiltInCoresReasonOnEveryRoad)
{
    const fs::path title = m_dir.Path() / "profile" / "documents" / "game.lha";
    fs::create_directories(title.parent_path());
    std::FILE* file = std::fopen(title.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("-lh5- not really", file);
    std::fclose(file);
    auto app = std::make_unique<Application>();
    vsl::ui::EmulatorView& view = *app->GetEmulatorView();
    view.SetCorePath(BuiltInCore());
    ASSERT_TRUE(view.PowerOn());
    view.TogglePause();
    view.StepFrame();
    const std::string reason =
        "Could not launch WHDLoad: the built-in core cannot run WHDLoad archives: it has no WHDLoad of its own to "
        "install";
    EXPECT_EQ("Could not launch WHDLoad: " + view.WhdloadUnavailableReason(), reason);
    const Json answer = app->GetMcpToolHandler()->Handle("load_document", Json{{"path", title.string()}});
    EXPECT_EQ(answer.value("error", ""), "load failed: " + reason) << answer;
    const Json printed = app->GetMcpToolHandler()->Handle("exec_console", Json{{"cmd", "LOAD game.lha"}});
    EXPECT_NE(printed.value("output", "").find("Error: " + reason), std::string::npos) << printed;
    EXPECT_TRUE(view.IsRunning());
    EXPECT_TRUE(app->GetDocumentService().Documents().empty());
    view.Stop();
}
