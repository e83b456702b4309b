// New disks, formatting and the file operations of documents through the application, without a
// window: templates from the folder, in-memory documents, the New Disk dialog's choices, the Format
// command's refusals, the host chooser road of the file operations, write protection and copying
// between documents. Saved images are checked with unadf.

#include "app/Application.h"
#include "app/MenuContext.h"
#include "app/services/Logger.h"
#include "core/bootblock/StandardBootBlock.h"
#include "core/disk/DiskDocument.h"
#include "core/disk/DiskTemplates.h"
#include "core/disk/amigafs/Checksum.h"
#include "core/settings/ProfilePath.h"
#include "tests/amigacore/HeadlessCore.h"
#include "tests/app/ShellOutput.h"
#include "tests/app/WorkerLogCapture.h"
#include "tests/disk/VolumeChecker.h"
#include "tests/disk_import/TestImages.h"
#include "ui/disk/DiskFindView.h"
#include "ui/disk/FileListModel.h"
#include "ui/disk/FileListView.h"
#include "ui/disk/FloppyDiskView.h"
#include "ui/menu/FileDialog.h"
#include "ui/menu/HostPathDialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <tuple>
#include <unistd.h>

namespace fs = std::filesystem;
using vsl::core::Application;
using vsl::core::DiskDocument;
using vsl::core::FileNode;
using vsl::core::HostPathAnswer;
using vsl::core::HostPathRequest;

namespace {

using vsl::test::Shell;

// Creates the missing parent folders first, so a test can write straight into a tree that does not
// exist yet. An existing file is replaced. The stream is a temporary that closes at the end of its
// statement, so the bytes are in the file when the call returns.
void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Gives each test its own folder, profile, template images and application. Requests for a host
// path never reach a desktop window: the hook records them in m_requests and answers with whatever
// m_answer holds, so a test sets the answer first, starts the operation, then calls Pump.
class ApplicationNewDiskTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test's name keep test processes that run at the same time out of
        // each other's folders.
        m_dir = fs::temp_directory_path() / ("vsl_newdisk_" + std::to_string(getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "profile");
        fs::create_directories(m_dir / "images");
        // Must come before the application is made, so that whatever it looks up in the profile
        // while it is constructed comes from this empty folder and not from the user's own.
        vsl::core::SetProfileFolder(m_dir / "profile");
        for (const auto& blank : vsl::core::DiskTemplates::Blanks())
            WriteBytes(m_dir / "images" / blank.fileName, vsl::core::DiskTemplates::MakeBlank(blank));
        // The answer is returned as a copy of m_answer at the moment the request is handled, and
        // it stays in force for later requests until a test replaces it. The lambda holds the
        // fixture's this pointer, so TearDown has to clear the hook.
        vsl::ui::HostPathDialog::SetHook([this](const HostPathRequest& request) {
            m_requests.push_back(request);
            return m_answer;
        });
        m_app = std::make_unique<Application>();
        // Starts after the application exists, because making an application takes over the log.
        m_log.Start();
        // Turned on so that a new disk which comes out writable proves that this preference does
        // not reach it. A test that needs a writable image opened from a file has to turn it off
        // again.
        m_app->GetUserPreferences().prefs.openImagesWriteProtected = true;
        // The folder has to be set before the scan: the scan is what fills the template list the
        // menu shows.
        m_app->SetDiskTemplateFolder((m_dir / "images").string());
        m_app->ScanDiskTemplates();
    }
    void TearDown() override
    {
        // The application goes first, while the hook, the log capture and the profile folder it
        // may still use are in place. The files are deleted last.
        m_app.reset();
        vsl::ui::HostPathDialog::SetHook({});
        vsl::ui::FileDialog::SetHook({});
        m_log.Stop();
        vsl::core::SetProfileFolder({});
        fs::remove_all(m_dir);
    }
    bool Logged(const std::string& line) const { return m_log.Has(line); }
    // Lets the chooser's background job finish and hands its answer over, as the next frames do
    // (with whatever else the queue holds, such as the naming of a list's data types).
    void Pump()
    {
        bool delivered = false;
        for (int i = 0; i < 400; ++i) {
            // RunDone stands on the left of the || on purpose. With the operands swapped, a
            // delivery already seen would short-circuit the call, and later finished jobs would
            // stay in the queue.
            delivered = m_app->GetTaskQueue().RunDone() > 0 || delivered;
            // One delivery is not enough to stop, since it may belong to another job. The wait
            // ends when something was delivered and the queue is idle, or after 400 rounds of 5
            // ms, about two seconds.
            if (delivered && !m_app->GetTaskQueue().Busy()) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // FAIL leaves only this function: the test that called Pump records the failure and
        // carries on with its next line.
        if (!delivered) FAIL() << "the chooser never answered";
    }
    void Choose(std::vector<std::string> paths)
    {
        m_answer.status = HostPathAnswer::Status::Chosen;
        m_answer.paths = std::move(paths);
    }
    // Writes the document to a real file and returns what unadf prints about it, so the check does
    // not rest on the program's own reader. Error output is merged in, which puts unadf's
    // complaint into the text a failing expectation shows.
    std::string SaveAndList(DiskDocument* document, const std::string& name, const char* flags = "-r -l")
    {
        const fs::path out = m_dir / name;
        EXPECT_TRUE(document->adf.SaveAs(out.string()));
        return Shell("unadf " + std::string(flags) + " '" + out.string() + "' 2>&1");
    }

    // The main menu's rows as they stand now: the new-disk and format commands are the menu's.
    vsl::ui::MainLayout::DrawContext Menu() { return vsl::core::MenuContext::Make(*m_app); }

    fs::path m_dir;
    vsl::test::WorkerLogCapture m_log;
    std::unique_ptr<Application> m_app;
    HostPathAnswer m_answer;
    std::vector<HostPathRequest> m_requests;
};

TEST_F(ApplicationNewDiskTest, TemplatesMakeUnsavedWritableDocuments)
{
    EXPECT_EQ(Menu().file.diskTemplates, (std::vector<std::string>{"Blank DD FFS.adf", "Blank DD OFS.adf",
                                                                   "Blank HD FFS.adf", "Blank HD OFS.adf"}));
    // Read before any disk is made: two new documents take this id and the next, so the second one
    // must be firstId + 1.
    const uint32_t firstId = m_app->GetDocumentService().NextId();
    Menu().file.onNewDiskFromTemplate("Blank HD OFS.adf");
    Menu().file.onNewDiskFromTemplate("Blank HD OFS.adf");
    ASSERT_EQ(m_app->GetDocumentService().Documents().size(), 2u);
    DiskDocument* second = m_app->GetActiveDocument();
    EXPECT_EQ(second->id, firstId + 1);
    for (const auto& document : m_app->GetDocumentService().Documents()) {
        // rfind with position 0 matches only at the start, so this is a prefix test. The title may
        // carry more text after the name.
        EXPECT_EQ(m_app->FileListOf(document->id)->Title().rfind("Untitled.adf", 0), 0u)
            << m_app->FileListOf(document->id)->Title();
        EXPECT_TRUE(document->HasUnsavedChanges()) << "a disk only in memory counts as unsaved";
        EXPECT_FALSE(document->adf.IsWriteProtected()) << "whatever the preference for opened images says";
        EXPECT_NE(document->fileOps, nullptr);
        // A high density disk holds 3520 blocks of 512 bytes, twice the 1760 of a double density
        // one, so this also shows that the HD template was the one used.
        EXPECT_EQ(document->adf.GetTotalBlocks(), 3520u);
    }
    EXPECT_TRUE(Logged("Created new in-memory disk from template: Blank HD OFS.adf"));

    // The name climbs out of the template folder. No document may come of it, so the count stays
    // at 2 and the error box reports the template as missing.
    Menu().file.onNewDiskFromTemplate("../profile/none.adf");
    EXPECT_EQ(m_app->GetDocumentService().Documents().size(), 2u);
    EXPECT_TRUE(m_app->GetErrorBox().IsRequested());
    EXPECT_EQ(m_app->GetErrorBox().Message().rfind("Template not found:\n", 0), 0u);

    // After a scan of a folder that does not exist the list must be empty, not left with the four
    // names of the earlier scan.
    m_app->SetDiskTemplateFolder((m_dir / "absent").string());
    m_app->ScanDiskTemplates();
    EXPECT_TRUE(Menu().file.diskTemplates.empty());
    EXPECT_TRUE(Logged("Images directory not found."));
}

TEST_F(ApplicationNewDiskTest, NewDiskDialogLabelsAndAddsAStartupSequenceOrMakesNothing)
{
    // The arguments are the template, the volume label, whether to write a boot block, that boot
    // block's name in the library, and whether to add a startup-sequence. The document is titled
    // after the label, here Work.adf, where the plain template command gives Untitled.adf.
    Menu().file.onCreateDisk("Blank DD FFS.adf", "Work", false, "", true);
    ASSERT_EQ(m_app->GetDocumentService().Documents().size(), 1u);
    DiskDocument* document = m_app->GetActiveDocument();
    EXPECT_EQ(m_app->FileListOf(document->id)->Title().rfind("Work.adf", 0), 0u);
    const std::string listing = SaveAndList(document, "work.adf");
    EXPECT_NE(listing.find("startup-sequence"), std::string::npos) << listing;
    EXPECT_NE(listing.find("S/"), std::string::npos) << listing;
    // The search is case-sensitive and the file is called work.adf in lower case, so a match on
    // "Work" has to come from the volume label and not from an echoed path.
    EXPECT_NE(Shell("unadf -l '" + (m_dir / "work.adf").string() + "'").find("Work"), std::string::npos);

    // A label AmigaDOS cannot hold, or a boot block the library does not have: no document at all.
    Menu().file.onCreateDisk("Blank DD FFS.adf", "bad:name", false, "", true);
    // AmigaDOS uses the colon to end a volume name, so a label containing one is refused. The
    // count stays at the one document made before.
    EXPECT_EQ(m_app->GetDocumentService().Documents().size(), 1u);
    EXPECT_EQ(m_app->GetErrorBox().Message().rfind("Failed to create new disk.", 0), 0u)
        << m_app->GetErrorBox().Message();
    Menu().file.onCreateDisk("Blank DD FFS.adf", "Fine", true, "no such boot block", false);
    EXPECT_EQ(m_app->GetDocumentService().Documents().size(), 1u);
    EXPECT_EQ(m_app->GetErrorBox().Message(), "Boot block 'no such boot block' could not be read from the library.");
    // The first, successful disk may have logged this same line, so finding it in the log proves
    // nothing. The check fails only when it is also the newest line, which would mean that a
    // refused disk was reported as created.
    EXPECT_FALSE(Logged("Created new in-memory disk from template: Blank DD FFS.adf") && !m_log.Lines().empty() &&
                 m_log.Lines().back() == "Created new in-memory disk from template: Blank DD FFS.adf");
}

TEST_F(ApplicationNewDiskTest, NewDiskWithALibraryBootBlockGetsExactlyThoseBytes)
{
    // Longer than the 1024 bytes of a boot block; only the first two sectors of 512 are saved and
    // compared. Bytes 4 to 11, where the checksum and root block number belong, stay zero, so the
    // final comparison also shows that creating the disk does not fill them in.
    std::vector<uint8_t> boot(1100, 0);
    boot[0] = 'D';
    boot[1] = 'O';
    boot[2] = 'S';
    boot[3] = 1;  // FFS, as the template
    // Gives a recognisable pattern cut to one byte: i = 12 gives 0x0c ^ 0x5a = 0x56, and i = 268
    // gives 0x56 again. The two sectors still differ in their first 12 bytes, so swapped halves
    // would be noticed.
    for (size_t i = 12; i < boot.size(); ++i) boot[i] = static_cast<uint8_t>(i ^ 0x5a);
    std::string error;
    ASSERT_TRUE(m_app->GetBootBlockLibrary().Save("Test Boot", {boot.begin(), boot.begin() + 512},
                                                  {boot.begin() + 512, boot.begin() + 1024}, error))
        << error;
    // The names are read from a fresh Menu() after the refresh, since each call to Menu() builds
    // the rows anew from the application's state.
    m_app->GetBootBlockLibrary().Refresh();
    const std::vector<std::string> names = Menu().file.bootBlockNames;
    ASSERT_NE(std::find(names.begin(), names.end(), "Test Boot"), names.end());
    Menu().file.onCreateDisk("Blank DD FFS.adf", "Boot", true, "Test Boot", false);
    ASSERT_EQ(m_app->GetDocumentService().Documents().size(), 1u);
    const std::vector<uint8_t>& image = m_app->GetActiveDocument()->adf.GetImageContent();
    EXPECT_TRUE(std::equal(boot.begin(), boot.begin() + 1024, image.begin()));
    m_app->GetBootBlockLibrary().Delete("Test Boot");
}

TEST_F(ApplicationNewDiskTest, FormatRefusesWithItsReasonsAndFormatsInPlace)
{
    EXPECT_FALSE(Menu().disk.canFormatDisk);
    EXPECT_STREQ(Menu().disk.formatDiskUnavailableReason, "Open a disk image to format it.");
    // With no document open the dialog still gets usable defaults: OFS and an empty label.
    EXPECT_TRUE(Menu().disk.getFormatDiskInfo().isOfs);
    EXPECT_EQ(Menu().disk.getFormatDiskInfo().volumeLabel, "");
    // Calls the command although its menu row is unavailable. The command has to refuse by itself
    // and give a reason, because the menu's state is only a snapshot.
    Menu().disk.onFormatDisk("X", true);
    EXPECT_EQ(m_app->GetErrorBox().Message(), "No disk image is currently loaded.");

    Menu().file.onCreateDisk("Blank DD OFS.adf", "Old", false, "", true);
    DiskDocument* document = m_app->GetActiveDocument();
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(Menu().disk.canFormatDisk);
    EXPECT_EQ(Menu().disk.getFormatDiskInfo().volumeLabel, "Old");
    m_app->SetDocumentWriteProtected(document->id, true);
    EXPECT_STREQ(Menu().disk.formatDiskUnavailableReason, "This image is write-protected.");
    // A copy, not a reference, so that the comparison after the refused command sets the old bytes
    // against the present ones.
    const std::vector<uint8_t> before = document->adf.GetImageContent();
    Menu().disk.onFormatDisk("New", false);
    EXPECT_EQ(m_app->GetErrorBox().Message(),
              "This image is write-protected.\nClear the protection before formatting it.");
    EXPECT_EQ(document->adf.GetImageContent(), before);

    m_app->SetDocumentWriteProtected(document->id, false);
    // The second argument selects OFS, so false turns the OFS disk into an FFS one, as the log
    // line and the isOfs flag below confirm. The name in the log's first quotes is empty for this
    // disk, which has not been saved to a file yet.
    Menu().disk.onFormatDisk("New", false);
    EXPECT_TRUE(Logged("Formatted '' as FFS with label 'New'"));
    EXPECT_FALSE(Menu().disk.getFormatDiskInfo().isOfs);
    EXPECT_EQ(Menu().disk.getFormatDiskInfo().volumeLabel, "New");
    const std::string listing = SaveAndList(document, "formatted.adf");
    // The disk was created with a startup-sequence, so its absence shows that formatting emptied
    // the directory and did more than rename the volume.
    EXPECT_EQ(listing.find("startup-sequence"), std::string::npos) << listing;
    EXPECT_NE(Shell("unadf -l '" + (m_dir / "formatted.adf").string() + "'").find("New"), std::string::npos);
}

// The Floppy Disk I/O window formats a real disk from the same template folder as New Disk, read by
// the same reader: the list is that folder's, a label names the volume (read back by unadf), an empty
// label gives the template byte for byte, and a name outside the folder is refused with its reason.
TEST_F(ApplicationNewDiskTest, TheFloppyFormatTakesTheTemplatesOfTheConfiguredFolder)
{
    vsl::ui::FloppyDiskView& floppy = *m_app->GetFloppyDiskView();
    // Both callbacks must have been set by the application before the test may call them.
    ASSERT_TRUE(floppy.getTemplates && floppy.buildFormatImage);
    EXPECT_EQ(floppy.getTemplates(), Menu().file.diskTemplates);
    ASSERT_FALSE(floppy.getTemplates().empty());

    const std::vector<uint8_t> labelled = floppy.buildFormatImage("Blank DD FFS.adf", "Games");
    ASSERT_FALSE(labelled.empty());
    WriteBytes(m_dir / "format.adf", labelled);
    EXPECT_NE(Shell("unadf -l '" + (m_dir / "format.adf").string() + "'").find("Games"), std::string::npos);
    std::ifstream in(m_dir / "images" / "Blank DD FFS.adf", std::ios::binary);
    // The extra parentheses around the first iterator are needed: without them C++ reads the line
    // as the declaration of a function instead of a vector.
    const std::vector<uint8_t> blank((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(floppy.buildFormatImage("Blank DD FFS.adf", ""), blank);

    // Refusal is told by an empty image, with the reason in the error box, so a caller has to test
    // for empty before it writes anything to a disk.
    EXPECT_TRUE(floppy.buildFormatImage("../profile/none.adf", "X").empty());
    EXPECT_EQ(m_app->GetErrorBox().Message().rfind("Template not found:\n", 0), 0u) << m_app->GetErrorBox().Message();
}

TEST_F(ApplicationNewDiskTest, PartitionedHardDiskIsNotFormattedHere)
{
    const fs::path hdf = m_dir / "disk.hdf";
    Shell("gzip -dc '" + (fs::path(VSL_TESTDATA_DIR) / "adf" / "a590_WD93028XA_6parts.hdd.gz").string() + "' > '" +
          hdf.string() + "'");
    // The fixture opens images write-protected. That is switched off here so that the partitions
    // are the one reason left for refusing the format.
    m_app->GetUserPreferences().prefs.openImagesWriteProtected = false;
    ASSERT_TRUE(m_app->LoadAdf(hdf.string()));
    DiskDocument* document = m_app->GetActiveDocument();
    ASSERT_TRUE(document->adf.IsPartitionedDevice());
    EXPECT_FALSE(Menu().disk.canFormatDisk);
    EXPECT_STREQ(
        Menu().disk.formatDiskUnavailableReason,
        "Hard-disk images cannot be formatted here. Format a partition from inside the emulated Amiga instead.");
    const std::vector<uint8_t> before = document->adf.GetImageContent();
    Menu().disk.onFormatDisk("Gone", true);
    EXPECT_EQ(m_app->GetErrorBox().Message(),
              "Hard-disk images cannot be formatted here.\nFormat a partition from inside the emulated Amiga instead.");
    EXPECT_EQ(document->adf.GetImageContent(), before);
}

TEST_F(ApplicationNewDiskTest, FileOperationsAskThroughTheChooserAndRefreshTheList)
{
    Menu().file.onNewDiskFromTemplate("Blank HD FFS.adf");
    DiskDocument* document = m_app->GetActiveDocument();
    ASSERT_NE(document, nullptr);
    WriteBytes(m_dir / "host" / "Tree" / "a.txt", {'a', 'b'});
    WriteBytes(m_dir / "host" / "Tree" / "Deeper" / "b.bin", std::vector<uint8_t>(20000, 7));
    WriteBytes(m_dir / "host" / "c.txt", {'c'});

    Choose({(m_dir / "host" / "c.txt").string()});
    // Parent 0 stands for the root directory: what is imported here shows up among the children of
    // the list's root.
    document->fileOps->ImportFiles(0);
    Pump();
    ASSERT_EQ(m_requests.size(), 1u);
    EXPECT_EQ(m_requests[0].kind, HostPathRequest::Kind::OpenFiles);
    Choose({(m_dir / "host" / "Tree").string()});
    document->fileOps->ImportFolder(0);
    Pump();
    // Needs no Pump, because creating a directory asks for no host path and the list is already up
    // to date when the call returns.
    document->fileOps->CreateDirectory(0, "Made");
    std::vector<std::string> top;
    for (const FileNode& node : m_app->FileListOf(document->id)->Root().children) top.push_back(node.name);
    // The sort compares bytes, so upper case comes before lower case: Made, Tree, c.txt.
    std::sort(top.begin(), top.end());
    EXPECT_EQ(top, (std::vector<std::string>{"Made", "Tree", "c.txt"}));

    fs::create_directories(m_dir / "out");
    Choose({(m_dir / "out").string()});
    document->fileOps->ExportFiles(m_app->FileListOf(document->id)->Root().children);
    Pump();
    // cmp prints nothing when the files are equal, so the output is exactly "same" only if the
    // nested file came through import and export unchanged. Its 20000 bytes span 40 blocks of 512,
    // so a lost or misplaced block would show.
    EXPECT_EQ(Shell("cmp '" + (m_dir / "host/Tree/Deeper/b.bin").string() + "' '" +
                    (m_dir / "out/Tree/Deeper/b.bin").string() + "' && echo same"),
              "same\n");
    // A directory without any files must be exported too.
    EXPECT_TRUE(fs::is_directory(m_dir / "out" / "Made"));

    // A cancelled chooser changes nothing.
    m_answer = HostPathAnswer{};
    const std::vector<uint8_t> before = document->adf.GetImageContent();
    document->fileOps->ImportFiles(0);
    // A cancelled request also delivers a result through the queue, so Pump succeeds here and the
    // log line can be checked straight afterwards.
    Pump();
    EXPECT_EQ(document->adf.GetImageContent(), before);
    EXPECT_TRUE(Logged("Import cancelled."));
}

TEST_F(ApplicationNewDiskTest, WriteProtectedDocumentRefusesEveryFileOperation)
{
    Menu().file.onCreateDisk("Blank DD OFS.adf", "Locked", false, "", true);
    DiskDocument* document = m_app->GetActiveDocument();
    ASSERT_NE(document, nullptr);
    m_app->SetDocumentWriteProtected(document->id, true);
    const std::vector<uint8_t> before = document->adf.GetImageContent();
    // The only entry in the root is the S directory that the startup-sequence brought along. It is
    // copied out of the list, so it stays usable if the list is rebuilt.
    const FileNode s = m_app->FileListOf(document->id)->Root().children.at(0);
    WriteBytes(m_dir / "host" / "x", {1});

    document->fileOps->CreateDirectory(0, "New");
    document->fileOps->DeleteFiles({{0, "S"}});
    document->fileOps->ScrubFiles({{s.headerBlock, "S"}});
    Choose({(m_dir / "host" / "x").string()});
    document->fileOps->ImportFiles(0);
    Pump();
    // The import still asks for a path, so its refusal arrives only once Pump has delivered the
    // answer. The box shows the latest message, hence the wording about importing.
    EXPECT_EQ(m_app->GetErrorBox().Message(), "This image is write-protected.\nClear the protection before importing.");
    EXPECT_FALSE(document->fileOps->ClearBlock(0));
    EXPECT_FALSE(document->fileOps->InsertBinaryFrom(10, (m_dir / "host" / "x").string()));
    Menu().file.onNewDiskFromTemplate("Blank DD OFS.adf");
    DiskDocument* other = m_app->GetActiveDocument();
    // An empty transfer returns 0 in any case; the second one, with a real file, is the one that
    // proves the refusal.
    EXPECT_EQ(m_app->GetDocumentTransfer().TransferEntries(other->id, {}, document, 0, true), 0);
    ASSERT_TRUE(other->adf.ImportFile(0, "f", {1, 2}));
    EXPECT_EQ(m_app->GetDocumentTransfer().TransferEntries(other->id, {other->adf.FindFile(0, "f")}, document, 0, true),
              0);
    EXPECT_EQ(document->adf.GetImageContent(), before);
    // Eight attempts were made on the protected image: create, delete, scrub, import, clear,
    // insert and two transfers. At least seven of them must have left a line in the log.
    EXPECT_GE(m_log.CountContaining("on write-protected image"), 7u);
}

TEST_F(ApplicationNewDiskTest, CopyAndMoveBetweenDocumentsRefreshBothLists)
{
    Menu().file.onNewDiskFromTemplate("Blank DD OFS.adf");
    // This pointer is used again after a second document is opened, so the test relies on
    // documents keeping their address when the list of documents grows.
    DiskDocument* source = m_app->GetActiveDocument();
    Menu().file.onNewDiskFromTemplate("Blank DD FFS.adf");
    DiskDocument* destination = m_app->GetActiveDocument();
    ASSERT_TRUE(source->adf.ImportFile(0, "one", std::vector<uint8_t>(1000, 1)));
    ASSERT_TRUE(source->adf.ImportFile(0, "two", std::vector<uint8_t>(2000, 2)));
    // The files were put straight into the image, past the file operations that refresh the list,
    // so the list has to be told to read the image again.
    m_app->UpdateDocumentViews(source, false);
    const uint32_t one = source->adf.FindFile(0, "one");
    const uint32_t two = source->adf.FindFile(0, "two");
    EXPECT_EQ(m_app->GetDocumentTransfer().TransferEntries(source->id, {one}, destination, 0, true), 1);
    // The last argument is the copy flag, so false moves the files. "one" is already there from
    // the copy before and arrives as "one (1)"; "two" keeps its name, and both count towards the
    // result.
    EXPECT_EQ(m_app->GetDocumentTransfer().TransferEntries(source->id, {one, two}, destination, 0, false), 2);
    auto names = [this](const DiskDocument* d) {
        std::vector<std::string> out;
        // The list also shows deleted files, which have to be left out when counting what a
        // directory still holds.
        for (const FileNode& node : m_app->FileListOf(d->id)->Root().children)
            if (!node.isDeleted) out.push_back(node.name);
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(names(destination), (std::vector<std::string>{"one", "one (1)", "two"}));
    EXPECT_TRUE(names(source).empty());
    // The moved files are found among the source's deleted files, as after any delete.
    ASSERT_FALSE(m_app->FileListOf(source->id)->Root().children.empty());
    EXPECT_TRUE(m_app->FileListOf(source->id)->Root().children.back().isDeleted);
    const std::string listing = SaveAndList(destination, "dest.adf");
    EXPECT_NE(listing.find("one (1)"), std::string::npos) << listing;
    EXPECT_TRUE(Logged("Moved 2 item(s) between documents"));
}

TEST_F(ApplicationNewDiskTest, TransfersWithAHostFolderGoThroughTheSameService)
{
    Menu().file.onNewDiskFromTemplate("Blank DD FFS.adf");
    DiskDocument* image = m_app->GetActiveDocument();
    ASSERT_TRUE(image->adf.ImportFile(0, "Readme", std::vector<uint8_t>(3000, 'r')));
    fs::create_directories(m_dir / "folder");
    // The name differs from the image's "Readme" only in case. Names are compared without regard
    // to case, as on an Amiga volume, so the copy becomes "Readme (1)" even on a host file system
    // that would keep the two apart.
    WriteBytes(m_dir / "folder" / "readme", {'x'});
    ASSERT_TRUE(m_app->OpenHostDirectoryDocument((m_dir / "folder").string(), false, std::nullopt, std::string()));
    DiskDocument* host = m_app->GetActiveDocument();
    ASSERT_EQ(host->kind, vsl::core::DocumentKind::HostDirectory);
    // The result of 1 counts the entry taken on, before its file is complete. The size can be
    // checked only after the queue has run dry.
    EXPECT_EQ(
        m_app->GetDocumentTransfer().TransferEntries(image->id, {image->adf.FindFile(0, "Readme")}, host, 0, true), 1);
    // The copy into the folder is written on the task queue; its end arrives as the frames deliver it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (m_app->GetTaskQueue().Busy() && std::chrono::steady_clock::now() < deadline) {
        m_app->RunFinishedTasks();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(Logged("Copied 1 item(s) between documents"));
    EXPECT_EQ(fs::file_size(m_dir / "folder" / "Readme (1)"), 3000u);
}

// A drag from one image's list onto another's with Shift held is labelled "Move"; its drop reaches
// the same cross-document road as a cut pasted there (the copy flag cleared). Afterwards the saved
// source no longer lists the entry, the saved destination does with the same bytes, and both
// volumes pass an independent check.
TEST_F(ApplicationNewDiskTest, DragLabelledMoveTakesTheEntryOutOfTheSource)
{
    Menu().file.onNewDiskFromTemplate("Blank DD OFS.adf");
    DiskDocument* source = m_app->GetActiveDocument();
    Menu().file.onNewDiskFromTemplate("Blank DD FFS.adf");
    DiskDocument* destination = m_app->GetActiveDocument();
    std::vector<uint8_t> bytes(5000);
    // Steps through all 256 byte values: 3, 10, 17 and so on, reaching 255 at i = 36 and wrapping
    // to 6 at i = 37. The 5000 bytes fill 11 OFS blocks of 488 data bytes but 10 FFS blocks of
    // 512, so the move has to repack the data.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    ASSERT_TRUE(source->adf.ImportFile(0, "Stays", std::vector<uint8_t>(100, 's')));
    ASSERT_TRUE(source->adf.ImportFile(0, "Goes", bytes));
    m_app->UpdateDocumentViews(source, false);
    EXPECT_STREQ(vsl::ui::FileListModel::DragActionVerb(static_cast<int32_t>(destination->id), 5, 5, source->id, true),
                 "Move");

    vsl::ui::FileListView& from = *m_app->FileListOf(source->id);
    from.ClearSelection();
    // The list selects entries by their header block number, which is what FindFile returns.
    from.Select(static_cast<int>(source->adf.FindFile(0, "Goes")));
    from.TriggerCut();
    m_app->FileListOf(destination->id)->TriggerPaste(0);

    const std::string sourceListing = SaveAndList(source, "source.adf", "-l");
    const std::string destinationListing = SaveAndList(destination, "destination.adf", "-l");
    EXPECT_EQ(sourceListing.find("Goes"), std::string::npos) << sourceListing;
    EXPECT_NE(sourceListing.find("Stays"), std::string::npos) << sourceListing;
    EXPECT_NE(destinationListing.find("Goes"), std::string::npos) << destinationListing;
    // -p sends the file's contents to standard output. Error output is dropped here, unlike in the
    // listings, because any extra text would spoil the byte comparison.
    EXPECT_EQ(Shell("unadf -p '" + (m_dir / "destination.adf").string() + "' Goes 2>/dev/null"),
              std::string(bytes.begin(), bytes.end()));
    for (const char* name : {"source.adf", "destination.adf"}) {
        std::ifstream in(m_dir / name, std::ios::binary);
        const std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const vsl::test::VolumeCheckResult check = vsl::test::CheckVolume(image);
        // The message after << is evaluated only when the expectation fails, so front() is called
        // only on a list that has an entry.
        EXPECT_TRUE(check.findings.empty()) << name << ": " << check.findings.front();
    }
    EXPECT_TRUE(Logged("Moved 1 item(s) between documents"));
}

// A Save button in the Advanced Find results asks for a path and writes the disk's bytes of that hit
// there; a cancelled chooser writes nothing.
TEST_F(ApplicationNewDiskTest, FindResultSaveWritesTheHitsBytes)
{
    Menu().file.onNewDiskFromTemplate("Blank DD OFS.adf");
    DiskDocument* document = m_app->GetActiveDocument();
    ASSERT_TRUE(document->adf.ImportFile(0, "Haystack", {'h', 'a', 'y', 'N', 'e', 'E', 'd', 'l', 'E', '!'}));
    m_app->UpdateDocumentViews(document, false);
    // The cast gives null both when no view has this identity and when it is of another type; the
    // assertion below covers both.
    auto* view =
        dynamic_cast<vsl::ui::DiskFindView*>(m_app->GetViews().FindByIdentity(vsl::ui::DiskFindView::kIdentity));
    ASSERT_NE(view, nullptr);
    vsl::ui::DiskFindView& find = *view;
    find.SetQuery("NeEdlE", vsl::ui::DiskFindView::Kind::Ascii, true);
    ASSERT_TRUE(find.Search());
    // The search runs as a background job, so its results exist only after the queue has delivered
    // them.
    Pump();
    ASSERT_EQ(find.GetResults().size(), 1u) << find.GetStatus();

    m_answer = {};
    find.SaveResult(0);
    Pump();
    // The search asked for no path, so the one request recorded is that of the cancelled save.
    ASSERT_EQ(m_requests.size(), 1u);
    EXPECT_EQ(m_requests.back().kind, HostPathRequest::Kind::SaveFile);
    EXPECT_EQ(m_requests.back().suggestedName, vsl::ui::DiskFindView::ProposedName(find.GetResults()[0]));
    EXPECT_FALSE(fs::exists(m_dir / "hit.bin"));

    const fs::path out = m_dir / "hit.bin";
    Choose({out.string()});
    find.SaveResult(0);
    Pump();
    std::ifstream in(out, std::ios::binary);
    // Only the six bytes of the hit are written, not the block or the ten-byte file around them.
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), "NeEdlE");
    EXPECT_TRUE(m_app->GetErrorBox().Message().empty()) << m_app->GetErrorBox().Message();
}

// The desktop chooser as a child process (a stand-in zenity on PATH): several chosen files come back
// in order among toolkit noise, a single choice is the last path line, and without any chooser
// program the answer says none could be started.
TEST(HostPathDialogTest, ChooserAnswersComeFromTheChildProcess)
{
    // Clears the hook so that Run starts a real child process instead of being answered by a test.
    vsl::ui::HostPathDialog::SetHook({});
    const fs::path dir = fs::temp_directory_path() / ("vsl_hostpath_" + std::to_string(getpid()));
    fs::create_directories(dir);
    // The script uses only echo, which the shell has built in, so it works while PATH holds
    // nothing but this folder. The stream has to be closed before the script is run, as Linux
    // refuses to execute a file that is open for writing; the temporary does that at the end of
    // the statement.
    std::ofstream(dir / "zenity") << "#!/bin/sh\necho 'Gtk-WARNING: noise'\necho /tmp/a\necho '/tmp/b c'\n";
    fs::permissions(dir / "zenity", fs::perms::owner_all);
    // Kept as a string of its own, because the pointer from getenv may no longer be valid once
    // setenv has changed the variable.
    const std::string oldPath = getenv("PATH") != nullptr ? getenv("PATH") : "";
    setenv("PATH", dir.c_str(), 1);
    HostPathRequest many;
    many.kind = HostPathRequest::Kind::OpenFiles;
    const vsl::ui::HostPathDialogResult files = vsl::ui::HostPathDialog::Run(many);
    HostPathRequest one;
    one.kind = HostPathRequest::Kind::SaveFile;
    one.suggestedName = "blocks.bin";
    const vsl::ui::HostPathDialogResult file = vsl::ui::HostPathDialog::Run(one);
    fs::remove(dir / "zenity");
    const vsl::ui::HostPathDialogResult none = vsl::ui::HostPathDialog::Run(one);
    // PATH is put back before the first expectation, so a failed check cannot leave later tests
    // with the altered one.
    setenv("PATH", oldPath.c_str(), 1);
    fs::remove_all(dir);

    EXPECT_EQ(files.answer.status, HostPathAnswer::Status::Chosen);
    EXPECT_EQ(files.answer.paths, (std::vector<std::string>{"/tmp/a", "/tmp/b c"}));
    EXPECT_EQ(file.answer.paths, std::vector<std::string>{"/tmp/b c"});
    EXPECT_TRUE(none.unavailable);
    EXPECT_EQ(none.answer.status, HostPathAnswer::Status::Failed);
    // A bare suggested name starts the chooser in the user's home folder, never in the program's own.
    const auto commands = vsl::ui::HostPathDialog::Commands(one);
    const char* home = getenv("HOME");
    ASSERT_NE(home, nullptr);
    const std::string filename = "--filename=" + (fs::path(home) / "blocks.bin").string();
    // The folder and the name must form one argument: with a home of /home/user it is
    // --filename=/home/user/blocks.bin.
    EXPECT_NE(std::find(commands[0].begin(), commands[0].end(), filename), commands[0].end());
}

}  // namespace

namespace {

// Reads a big-endian 32-bit number, the byte order of Amiga disks: 00 00 03 70 gives 880. The four
// bytes from at onwards must lie inside the image. The casts come before the shifts because a byte
// of 0x80 or more shifted by 24 would not fit a signed int.
uint32_t Long(const std::vector<uint8_t>& image, size_t at)
{
    return (uint32_t{image[at]} << 24) | (uint32_t{image[at + 1]} << 16) | (uint32_t{image[at + 2]} << 8) |
           image[at + 3];
}

// Lit pixels of a picture: the insert-disk screen is black but for a logo; a booted system fills it.
int LitPixels(const vsl::testing::CorePicture& picture)
{
    int count = 0;
    for (uint32_t p : picture.pixels) {
        const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        // The brightest of the three channels decides, so a pure blue pixel counts as much as a
        // white one. A value of 61 is lit, 60 is not.
        if (std::max({r, g, b}) > 60) ++count;
    }
    return count;
}

}  // namespace

// New Disk with "Bootable" and the first boot block offered: the standard boot block with the disk's
// own DOS type, the root block and a valid checksum, for OFS and FFS. The OFS disk, saved, boots on
// the built-in core past the insert-disk screen; the same disk without a boot block does not.
TEST_F(ApplicationNewDiskTest, BootableNewDiskGetsTheStandardBootBlockAndBootsOnTheBuiltInCore)
{
    const std::vector<std::string> names = Menu().file.bootBlockNames;
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), vsl::core::kStandardBootBlockName);
    struct Case {
        const char* templateName;
        uint8_t dosType;
    };
    std::vector<uint8_t> bootable;
    for (const Case& c : {Case{"Blank DD OFS.adf", 0}, Case{"Blank DD FFS.adf", 1}}) {
        SCOPED_TRACE(c.templateName);
        Menu().file.onCreateDisk(c.templateName, "Boot", true, names.front(), false);
        ASSERT_NE(m_app->GetActiveDocument(), nullptr) << m_app->GetErrorBox().Message();
        const std::vector<uint8_t> image = m_app->GetActiveDocument()->adf.GetImageContent();
        ASSERT_EQ(image.size(), 901120u);
        EXPECT_EQ(std::string(image.begin(), image.begin() + 3), "DOS");
        EXPECT_EQ(image[3], c.dosType);
        // Without this check, an image whose checksum was never written could go unnoticed as soon
        // as the computed value were zero as well.
        EXPECT_NE(Long(image, 4), 0u);
        EXPECT_EQ(Long(image, 4), vsl::core::amigafs::BootBlockChecksum(image.data()));
        // The root block lies in the middle of the disk: 901120 bytes are 1760 blocks of 512, and
        // half of that is 880.
        EXPECT_EQ(Long(image, 8), 880u);
        EXPECT_NE(Long(image, 12), 0u) << "no boot code";
        if (c.dosType == 0) bootable = image;
    }
    const std::string kCore = std::string(VSL_BINARY_DIR) + "/bin/emulation/puae_libretro.so";
    // Placed after the boot block checks, which need no ROM: they have already run for both file
    // systems when the test is reported as skipped.
    if (!fs::exists(std::string(VSL_BINARY_DIR) + "/bin/emulation/aros-amiga-m68k-rom.bin"))
        GTEST_SKIP() << "no AROS ROM in the build (scripts/setup.sh installs fs-uae)";
    std::vector<uint8_t> unbootable = bootable;
    // The DOS type in bytes 0 to 3 is kept and the checksum, root block number and code are
    // cleared. The volume behind the boot block is untouched, so the two disks differ only in
    // whether they can boot.
    std::fill(unbootable.begin() + 4, unbootable.begin() + 1024, 0);
    for (const auto& [name, image, boots] :
         {std::tuple{"bootable.adf", bootable, true}, std::tuple{"no-boot-code.adf", unbootable, false}}) {
        SCOPED_TRACE(name);
        WriteBytes(m_dir / name, image);
        // A new core for each image, so the second run starts from a cold machine and not from
        // what the first one left on the screen.
        vsl::testing::HeadlessCore core(kCore);
        ASSERT_TRUE(core.Loaded());
        core.SetSystemDirectory((fs::path(VSL_BINARY_DIR) / "tests").string());
        ASSERT_TRUE(core.Start((m_dir / name).string()));
        core.RunFrames(2500);  // 50 emulated seconds
        const int lit = LitPixels(core.Picture());
        // The two limits lie far apart: of 414720 pixels more than 248832 must be lit after a
        // boot, and fewer than 41472 without one. A picture in between fails either way. The
        // multiplication has to come first, since 6 / 10 alone is 0 in integers.
        if (boots)
            EXPECT_GT(lit, 720 * 576 * 6 / 10) << "the new disk did not boot";
        else
            EXPECT_LT(lit, 720 * 576 / 10) << "a disk without boot code left the insert-disk screen";
    }
}
