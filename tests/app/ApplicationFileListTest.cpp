// A disk image's file list driven through its actions as the dialogs and menus confirm them, with
// the application behind it: the saved image checked with unadf and an independent volume check,
// a write-protected image refusing every change with its message and keeping its bytes, dialogs and
// the clipboard that never act on an entry other than the one they were given, and failed moves.

#include "app/Application.h"
#include "app/services/Logger.h"
#include "core/disk/DiskDocument.h"
#include "core/settings/ProfilePath.h"
#include "tests/app/ShellOutput.h"
#include "tests/app/WorkerLogCapture.h"
#include "tests/disk/VolumeChecker.h"
#include "ui/disk/FileListView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using vsl::core::Application;
using vsl::core::DiskDocument;
using vsl::core::FileNode;
using vsl::ui::FileListView;

namespace {

const fs::path kAdfDir = fs::path(VSL_TESTDATA_DIR) / "adf";

using vsl::test::Shell;

std::string ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// unadf -r -l's entry lines, sorted; with the dates (columns 9 to 30) left out when asked.
std::vector<std::string> Listing(const fs::path& image, bool dates)
{
    std::vector<std::string> lines;
    std::istringstream in(Shell("unadf -r -l '" + image.string() + "' 2>/dev/null"));
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() <= 31 || line[13] != '/' || line[16] != '/') continue;
        lines.push_back(dates ? line : line.substr(0, 9) + line.substr(31));
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

std::string UnadfContent(const fs::path& image, const std::string& path)
{
    return Shell("unadf -p '" + image.string() + "' '" + path + "' 2>/dev/null");
}

const FileNode* Named(const FileNode& folder, const std::string& name)
{
    for (const FileNode& child : folder.children) {
        if (child.name == name) return &child;
    }
    return nullptr;
}

class ApplicationFileListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (Shell("command -v unadf").empty()) GTEST_SKIP() << "unadf is not installed";
        m_dir = fs::temp_directory_path() / ("vsl_filelist_" + std::to_string(getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "profile");
        vsl::core::SetProfileFolder(m_dir / "profile");
        m_app = std::make_unique<Application>();
        m_log.Start();
        m_app->GetUserPreferences().prefs.openImagesWriteProtected = false;
        vsl::ui::FileListModel::Clipboard() = {};
    }
    void TearDown() override
    {
        m_app.reset();
        m_log.Stop();
        vsl::core::SetProfileFolder({});
        if (!m_dir.empty()) fs::remove_all(m_dir);
    }

    DiskDocument* Open(const std::string& name, const std::string& as)
    {
        const fs::path target = m_dir / as;
        fs::copy_file(kAdfDir / name, target, fs::copy_options::overwrite_existing);
        fs::permissions(target, fs::perms::owner_write, fs::perm_options::add);
        EXPECT_TRUE(m_app->LoadAdf(target.string()));
        return m_app->GetActiveDocument();
    }
    static void SelectOnly(FileListView& list, uint32_t key)
    {
        list.ClearSelection();
        list.Select(static_cast<int>(key));
    }
    bool Logged(const std::string& line) const { return m_log.Has(line); }

    fs::path m_dir;
    std::unique_ptr<Application> m_app;
    vsl::test::WorkerLogCapture m_log;
};

// A new folder whose name the folder already holds (AmigaDOS names ignore case on an international
// volume) is refused in the error box with the volume's reason, and the image stays byte for byte as
// it was; the name free of a clash is then made, and unadf lists it in the saved image.
TEST_F(ApplicationFileListTest, ANewFolderNameTakenIsRefusedInTheErrorBoxAndChangesNothing)
{
    DiskDocument* doc = Open("testofs.adf", "work.adf");
    ASSERT_NE(doc, nullptr);
    FileListView& list = *m_app->FileListOf(doc->id);
    const std::vector<uint8_t> before = doc->adf.GetImageContent();
    struct Refusal {
        const char* name;
        const char* reason;
    };
    const Refusal refusals[] = {
        {"MOON.GIF", "The folder was not made. \"MOON.GIF\" already exists."},
        {"moon.gif", "The folder was not made. \"moon.gif\" already exists."},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        m_app->GetErrorBox().ClearRequest();
        list.TriggerNewFolder();
        list.SetTypedName(refusal.name);
        list.ConfirmNewFolder();
        ASSERT_TRUE(m_app->GetErrorBox().IsRequested()) << "the refusal is only in the log";
        EXPECT_EQ(m_app->GetErrorBox().Message(), refusal.reason);
        EXPECT_TRUE(doc->adf.GetImageContent() == before) << "a refused folder changed the image";
        EXPECT_FALSE(doc->HasUnsavedChanges());
    }

    m_app->GetErrorBox().ClearRequest();
    list.TriggerNewFolder();
    list.SetTypedName("Pictures");
    ASSERT_TRUE(list.ConfirmNewFolder());
    EXPECT_FALSE(m_app->GetErrorBox().IsRequested()) << m_app->GetErrorBox().Message();
    ASSERT_TRUE(m_app->SaveAdf());
    const std::string listing = Shell("unadf -l '" + (m_dir / "work.adf").string() + "'");
    EXPECT_NE(listing.find("Pictures/"), std::string::npos) << listing;
    EXPECT_NE(listing.find("MOON.GIF"), std::string::npos) << listing;
}

// A folder made, a file renamed, a file cut and pasted into the folder, a file copied from a second
// document with copy and paste, a file deleted and restored from "[Deleted Files]", its protection
// bits set, the image saved: unadf lists exactly those changes, every file's bytes are what they
// were, and the bitmap matches the blocks in use.
TEST_F(ApplicationFileListTest, ActionsChangeExactlyWhatTheyNameAndTheSavedVolumeIsSound)
{
    DiskDocument* other = Open("testffs.adf", "other.adf");
    DiskDocument* doc = Open("testofs.adf", "work.adf");
    ASSERT_NE(doc, nullptr);
    ASSERT_NE(other, nullptr);
    FileListView& list = *m_app->FileListOf(doc->id);
    const fs::path image = m_dir / "work.adf";
    const std::vector<std::string> before = Listing(image, true);
    const std::string moon = UnadfContent(image, "MOON.GIF");
    ASSERT_EQ(moon.size(), 173847u);

    // New folder in the root.
    EXPECT_TRUE(list.CanCreateNewFolder());
    list.TriggerNewFolder();
    list.SetTypedName("Pictures");
    ASSERT_TRUE(list.ConfirmNewFolder());
    const FileNode* folder = Named(list.Root(), "Pictures");
    ASSERT_NE(folder, nullptr);
    const uint32_t folderKey = folder->headerBlock;

    // Rename MOON.GIF.
    SelectOnly(list, Named(list.Root(), "MOON.GIF")->headerBlock);
    ASSERT_TRUE(list.CanRename());
    list.TriggerRename();
    list.SetTypedName("Moon.gif");
    ASSERT_TRUE(list.ConfirmRename());
    ASSERT_NE(Named(list.Root(), "Moon.gif"), nullptr);
    EXPECT_TRUE(Logged("Renamed 'MOON.GIF' to 'Moon.gif'"));

    // Cut "français" (Latin-1 bytes) and paste it into the folder: a move.
    const std::string francais = "fran\xe7"
                                 "ais";
    SelectOnly(list, Named(list.Root(), francais)->headerBlock);
    list.TriggerCut();
    list.TriggerPaste(folderKey);
    EXPECT_EQ(Named(list.Root(), francais), nullptr);
    ASSERT_NE(Named(*Named(list.Root(), "Pictures"), francais), nullptr);
    EXPECT_TRUE(Logged("Moved 1 items"));

    // Copy secret.S from the other document, paste into the root of this one.
    FileListView& otherList = *m_app->FileListOf(other->id);
    SelectOnly(otherList, Named(otherList.Root(), "secret.S")->headerBlock);
    otherList.TriggerCopy();
    ASSERT_TRUE(list.CanPaste());
    list.TriggerPaste(0);
    ASSERT_NE(Named(list.Root(), "secret.S"), nullptr);
    EXPECT_TRUE(Logged("Copied 1 item(s) between documents"));
    EXPECT_NE(Named(otherList.Root(), "secret.S"), nullptr);
    EXPECT_FALSE(other->HasUnsavedChanges());

    // Delete Moon.gif, then restore it from "[Deleted Files]".
    const uint32_t moonKey = Named(list.Root(), "Moon.gif")->headerBlock;
    SelectOnly(list, moonKey);
    ASSERT_TRUE(list.CanDelete());
    list.TriggerDelete();
    ASSERT_TRUE(list.ConfirmDelete());
    EXPECT_EQ(Named(list.Root(), "Moon.gif"), nullptr);
    const FileNode* deleted = Named(list.Root(), vsl::ui::kDeletedFilesName);
    ASSERT_NE(deleted, nullptr);
    ASSERT_NE(Named(*deleted, "Moon.gif"), nullptr);
    SelectOnly(list, Named(*deleted, "Moon.gif")->headerBlock);
    ASSERT_TRUE(list.CanRestore());
    list.TriggerRestore();
    m_app->RefreshRequestedDocuments();
    ASSERT_NE(Named(list.Root(), "Moon.gif"), nullptr);
    EXPECT_EQ(Named(list.Root(), vsl::ui::kDeletedFilesName), nullptr);

    // Protection bits of the restored file: Script set, Delete forbidden.
    SelectOnly(list, Named(list.Root(), "Moon.gif")->headerBlock);
    ASSERT_TRUE(list.CanSetPermissions());
    list.TriggerPermissions();
    list.SetPermissionBox(1, true);
    list.SetPermissionBox(7, false);
    ASSERT_TRUE(list.ConfirmPermissions());
    EXPECT_EQ(Named(list.Root(), "Moon.gif")->protection, 0x41u);

    ASSERT_TRUE(m_app->SaveAdf());
    const std::vector<std::string> after = Listing(image, false);
    const std::vector<std::string> want = [] {
        std::vector<std::string> lines = {
            "         Pictures/",
            "      1  Pictures/fran\xe7"
            "ais",
            " 173847  Moon.gif, comment of MOON.GIF",
            "   1092  secret.S",
        };
        std::sort(lines.begin(), lines.end());
        return lines;
    }();
    EXPECT_EQ(after, want);
    // The untouched and moved entries keep their dates.
    const std::vector<std::string> dated = Listing(image, true);
    for (const std::string& line : before) {
        if (line.find("fran") != std::string::npos) {
            EXPECT_NE(std::find(dated.begin(), dated.end(), line.substr(0, 31) + "Pictures/" + line.substr(31)),
                      dated.end())
                << line;
        }
    }
    EXPECT_EQ(UnadfContent(image, "Moon.gif"), moon);
    EXPECT_EQ(UnadfContent(image, "secret.S"), UnadfContent(m_dir / "other.adf", "secret.S"));
    EXPECT_EQ(UnadfContent(image, "Pictures/" + francais), UnadfContent(kAdfDir / "testofs.adf", francais));

    const std::string bytes = ReadBytes(image);
    const vsl::test::VolumeCheckResult check = vsl::test::CheckVolume(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    EXPECT_TRUE(check.findings.empty()) << check.findings.front();
    EXPECT_EQ(check.files, 3u);
    EXPECT_EQ(check.directories, 2u);  // the root and Pictures
    // The protection bits as unadf's own library reads them: a listing line is not enough, so the
    // header block is read straight from the file (bits at byte 320 of the header block).
    const uint32_t header = Named(list.Root(), "Moon.gif")->headerBlock;
    const auto* raw = reinterpret_cast<const unsigned char*>(bytes.data() + header * 512 + 320);
    EXPECT_EQ((raw[0] << 24) | (raw[1] << 16) | (raw[2] << 8) | raw[3], 0x41);
}

// Every change on a write-protected image is refused with the message naming the operation; the
// image's bytes stay as they were and it is not marked changed.
TEST_F(ApplicationFileListTest, WriteProtectedImageRefusesEveryChangeWithItsMessage)
{
    DiskDocument* other = Open("testofs.adf", "other.adf");
    DiskDocument* doc = Open("testffs.adf", "locked.adf");
    ASSERT_NE(doc, nullptr);
    FileListView& list = *m_app->FileListOf(doc->id);
    // One entry deleted first, so that restore and scrub have something to act on.
    const FileNode* secret = Named(list.Root(), "secret.S");
    ASSERT_NE(secret, nullptr);
    ASSERT_TRUE(doc->adf.DeleteFile(static_cast<uint32_t>(secret->parentBlock), "secret.S"));
    ASSERT_TRUE(m_app->SaveAdf());
    m_app->UpdateDocumentViews(doc, false);
    m_app->SetDocumentWriteProtected(doc->id, true);
    const std::vector<uint8_t> image = doc->adf.GetImageContent();
    const std::string onDisk = ReadBytes(m_dir / "locked.adf");

    // The list offers none of them.
    list.Select(static_cast<int>(Named(list.Root(), "emptyfile")->headerBlock));
    EXPECT_FALSE(list.CanCreateNewFolder());
    EXPECT_FALSE(list.CanDelete());
    EXPECT_FALSE(list.CanRename());
    EXPECT_FALSE(list.CanScrub());
    EXPECT_FALSE(list.CanSetPermissions());
    EXPECT_FALSE(list.CanCut());

    // Each confirmation is still refused by the application, as a drop or a shortcut could reach it.
    const uint32_t file = Named(list.Root(), "emptyfile")->headerBlock;
    const FileNode* deletedFolder = Named(list.Root(), vsl::ui::kDeletedFilesName);
    ASSERT_NE(deletedFolder, nullptr);
    const uint32_t gone = Named(*deletedFolder, "secret.S")->headerBlock;
    const FileNode* otherFile = Named(m_app->FileListOf(other->id)->Root(), "MOON.GIF");
    ASSERT_NE(otherFile, nullptr);
    struct Attempt {
        const char* operation;
        std::function<void()> run;
    };
    const std::vector<Attempt> attempts = {
        {"create directory",
         [&] {
             list.TriggerNewFolder();
             list.SetTypedName("New");
             list.ConfirmNewFolder();
         }},
        {"rename",
         [&] {
             SelectOnly(list, file);
             list.TriggerRename();
             list.SetTypedName("x");
             list.ConfirmRename();
         }},
        {"delete",
         [&] {
             SelectOnly(list, file);
             list.TriggerDelete();
             list.ConfirmDelete();
         }},
        {"set permissions",
         [&] {
             SelectOnly(list, file);
             list.TriggerPermissions();
             list.SetPermissionBox(0, true);
             list.ConfirmPermissions();
         }},
        {"scrub",
         [&] {
             SelectOnly(list, gone);
             list.TriggerScrub();
             list.ConfirmScrub();
         }},
        {"restore",
         [&] {
             SelectOnly(list, gone);
             list.TriggerRestore();
         }},
        {"move",
         [&] {
             // A cut taken before the lock.
             vsl::ui::FileListModel::Clipboard() = {doc->id, {file}, {{0, file, "emptyfile"}}, true};
             list.TriggerPaste(Named(list.Root(), "dir_1")->headerBlock);
         }},
        {"copy",
         [&] {
             SelectOnly(*m_app->FileListOf(other->id), otherFile->headerBlock);
             m_app->FileListOf(other->id)->TriggerCopy();
             list.TriggerPaste(0);
         }},
    };
    for (const Attempt& attempt : attempts) {
        m_app->ShowError("");
        attempt.run();
        EXPECT_NE(m_app->GetErrorBox().Message().find(std::string("Blocked ") + attempt.operation +
                                                      " on write-protected image 'locked.adf'"),
                  std::string::npos)
            << attempt.operation << ": " << m_app->GetErrorBox().Message();
        EXPECT_EQ(doc->adf.GetImageContent(), image) << attempt.operation;
        EXPECT_FALSE(doc->HasUnsavedChanges()) << attempt.operation;
    }
    EXPECT_EQ(ReadBytes(m_dir / "locked.adf"), onDisk);
    EXPECT_FALSE(other->HasUnsavedChanges());
}

// A dialog or the clipboard holds its entries by key, parent and name: when the tree changed in
// between, they act on nothing rather than on whatever entry now has that key.
TEST_F(ApplicationFileListTest, DialogsAndClipboardNeverActOnAnotherEntryAfterARebuild)
{
    DiskDocument* other = Open("testffs.adf", "other.adf");
    DiskDocument* doc = Open("testofs.adf", "work.adf");
    FileListView& list = *m_app->FileListOf(doc->id);
    const uint32_t moon = Named(list.Root(), "MOON.GIF")->headerBlock;

    // Delete asked for MOON.GIF; meanwhile it was renamed elsewhere (the block editor, a tool).
    SelectOnly(list, moon);
    list.TriggerDelete();
    ASSERT_TRUE(doc->adf.RenameFile(0, moon, "MOON.GIF", "Kept.gif"));
    m_app->UpdateDocumentViews(doc, false);
    EXPECT_FALSE(list.ConfirmDelete());
    EXPECT_NE(Named(list.Root(), "Kept.gif"), nullptr);

    // Rename and permissions held for Kept.gif; it is moved away and another file takes its name.
    SelectOnly(list, moon);
    list.TriggerRename();
    list.TriggerPermissions();
    ASSERT_TRUE(doc->adf.CreateDirectory(0, "Sub"));
    ASSERT_TRUE(doc->adf.MoveFile(0, "Kept.gif", doc->adf.FindFile(0, "Sub"), ""));
    m_app->UpdateDocumentViews(doc, false);
    list.SetTypedName("Other");
    EXPECT_FALSE(list.ConfirmRename());
    list.SetPermissionBox(0, true);
    EXPECT_FALSE(list.ConfirmPermissions());
    EXPECT_EQ(Named(*Named(list.Root(), "Sub"), "Kept.gif")->protection, 0u);

    // A copied entry renamed in its document before the paste: nothing is pasted.
    FileListView& otherList = *m_app->FileListOf(other->id);
    const uint32_t secret = Named(otherList.Root(), "secret.S")->headerBlock;
    SelectOnly(otherList, secret);
    otherList.TriggerCopy();
    ASSERT_TRUE(other->adf.RenameFile(0, secret, "secret.S", "renamed.S"));
    m_app->UpdateDocumentViews(other, false);
    EXPECT_FALSE(list.CanPaste());
    const std::vector<uint8_t> image = doc->adf.GetImageContent();
    list.TriggerPaste(0);
    EXPECT_EQ(doc->adf.GetImageContent(), image);
}

// A move that fails says why in the error box and leaves the image as it was.
TEST_F(ApplicationFileListTest, FailedMoveIsReportedAndChangesNothing)
{
    DiskDocument* doc = Open("testofs.adf", "work.adf");
    FileListView& list = *m_app->FileListOf(doc->id);
    ASSERT_TRUE(doc->adf.CreateDirectory(0, "Sub"));
    const uint32_t sub = doc->adf.FindFile(0, "Sub");
    ASSERT_TRUE(doc->adf.ImportFile(sub, "MOON.GIF", std::vector<uint8_t>{1, 2, 3}));
    m_app->UpdateDocumentViews(doc, false);
    const std::vector<uint8_t> image = doc->adf.GetImageContent();
    SelectOnly(list, Named(list.Root(), "MOON.GIF")->headerBlock);
    list.TriggerCut();
    list.TriggerPaste(sub);
    // The volume says why.
    EXPECT_EQ(m_app->GetErrorBox().Message(),
              "Failed to move 1 item(s):\n\n  'MOON.GIF' already exists in the destination folder.\n");
    EXPECT_TRUE(Logged("Move failed for 1 item(s)"));
    EXPECT_EQ(doc->adf.GetImageContent(), image);
}

// Copying more than the destination holds is refused with the space message; nothing is written.
TEST_F(ApplicationFileListTest, PasteLargerThanTheFreeSpaceIsRefused)
{
    DiskDocument* source = Open("testofs.adf", "source.adf");
    DiskDocument* doc = Open("testofs.adf", "full.adf");
    // Fill the destination until a copy of MOON.GIF no longer fits.
    FileListView& sourceList = *m_app->FileListOf(source->id);
    SelectOnly(sourceList, Named(sourceList.Root(), "MOON.GIF")->headerBlock);
    sourceList.TriggerCopy();
    for (int i = 0; i < 3; ++i) m_app->FileListOf(doc->id)->TriggerPaste(0);
    ASSERT_TRUE(m_app->GetErrorBox().Message().empty()) << m_app->GetErrorBox().Message();
    const std::vector<uint8_t> image = doc->adf.GetImageContent();
    const size_t files = m_app->FileListOf(doc->id)->Root().children.size();
    m_app->FileListOf(doc->id)->TriggerPaste(0);
    EXPECT_EQ(m_app->GetErrorBox().Message(), vsl::core::AdfHandler::InsufficientSpaceMessage("Copy", 362, 306));
    EXPECT_EQ(doc->adf.GetImageContent(), image);
    EXPECT_EQ(m_app->FileListOf(doc->id)->Root().children.size(), files);
}

}  // namespace

// A refused rename shows the names in the error box and the log as the list shows them: the
// volume's names are ISO 8859-1, the interface's text UTF-8. The volume keeps both files; a delete
// logs the name in UTF-8 too.
TEST_F(ApplicationFileListTest, ARefusedRenameNamesItsFilesInUtf8)
{
    DiskDocument* doc = Open("testofs.adf", "names.adf");
    ASSERT_NE(doc, nullptr);
    FileListView& list = *m_app->FileListOf(doc->id);
    const std::string francaisOnDisk = "fran\xe7"
                                       "ais";
    struct Case {
        std::string from;   // as the volume stores it
        std::string typed;  // as the user types it
        std::string shown;  // the whole error box
        std::string logged;
    };
    const Case cases[] = {
        {"MOON.GIF",
         "fran\xc3\xa7"
         "ais",
         "Could not rename 'MOON.GIF' to 'fran\xc3\xa7"
         "ais'.\n\"fran\xc3\xa7"
         "ais\" already exists.",
         "Failed to rename 'MOON.GIF' to 'fran\xc3\xa7"
         "ais'"},
        {francaisOnDisk, "MOON.GIF",
         "Could not rename 'fran\xc3\xa7"
         "ais' to 'MOON.GIF'.\n\"MOON.GIF\" already exists.",
         "Failed to rename 'fran\xc3\xa7"
         "ais' to 'MOON.GIF'"},
    };
    for (const Case& c : cases) {
        m_app->GetErrorBox().ClearRequest();
        const FileNode* entry = Named(list.Root(), c.from);
        ASSERT_NE(entry, nullptr) << c.typed;
        SelectOnly(list, entry->headerBlock);
        ASSERT_TRUE(list.CanRename());
        list.TriggerRename();
        list.SetTypedName(c.typed);
        list.ConfirmRename();
        EXPECT_TRUE(m_app->GetErrorBox().IsRequested()) << c.typed;
        EXPECT_EQ(m_app->GetErrorBox().Message(), c.shown);
        EXPECT_TRUE(Logged(c.logged)) << c.logged;
        EXPECT_NE(Named(list.Root(), "MOON.GIF"), nullptr);
        EXPECT_NE(Named(list.Root(), francaisOnDisk), nullptr);
    }

    // Deleting it logs its name as the list shows it, and no line of the log holds the raw byte.
    SelectOnly(list, Named(list.Root(), francaisOnDisk)->headerBlock);
    ASSERT_TRUE(list.CanDelete());
    list.TriggerDelete();
    ASSERT_TRUE(list.ConfirmDelete());
    EXPECT_EQ(Named(list.Root(), francaisOnDisk), nullptr);
    EXPECT_TRUE(Logged("Deleted: fran\xc3\xa7"
                       "ais"));
    for (const std::string& line : m_log.Lines()) {
        EXPECT_EQ(line.find(francaisOnDisk), std::string::npos) << ::testing::PrintToString(line);
    }
}
