// The application's documents without a window: every image kind opening as a document, refusals
// that leave the open documents as they were, ids, switching, Save and Save As (checked on disk
// with unadf and unzip), closing with and without questions, and the hard-disk lock.

#include "app/Application.h"
#include "app/MenuContext.h"
#include "app/services/Logger.h"
#include "core/disk/DiskDocument.h"
#include "core/settings/PrivateFeaturesFlag.h"
#include "core/settings/ProfilePath.h"
#include "tests/PipeReleaser.h"
#include "tests/app/ShellOutput.h"
#include "tests/app/WorkerLogCapture.h"
#include "tests/app/ZevrokReadWait.h"
#include "tests/disk_import/TestImages.h"
#include "ui/bootblock/BootBlockPanel.h"
#include "ui/disk/BlockEditorView.h"
#include "ui/disk/FileListView.h"
#include "ui/menu/FileDialog.h"
#include "zevrok/ZevrokPack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using vsl::core::Application;
using vsl::core::DiskDocument;
using vsl::core::FileNode;
using vsl::ui::FileDialog;
using vsl::ui::FileDialogResult;

namespace {

const fs::path kAdfDir = fs::path(VSL_TESTDATA_DIR) / "adf";

using vsl::test::Shell;

// Names of a tree, depth first, with their folders ("dir/name").
void Names(const FileNode& node, const std::string& prefix, std::vector<std::string>& out)
{
    for (const FileNode& child : node.children) {
        out.push_back(prefix + child.name);
        Names(child, prefix + child.name + "/", out);
    }
}

std::vector<std::string> SortedNames(const FileNode& root)
{
    std::vector<std::string> names;
    Names(root, "", names);
    std::sort(names.begin(), names.end());
    return names;
}

class ApplicationDocumentsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() / ("vsl_docs_" + std::to_string(getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "profile");
        vsl::core::SetProfileFolder(m_dir / "profile");
        FileDialog::SetHook([this](FileDialog::Kind kind) {
            ++m_dialogCalls;
            m_dialogKinds.push_back(kind);
            return m_dialogAnswer;
        });
        m_app = std::make_unique<Application>();
        // After the application, which routes the log into its window.
        m_log.Start();
        m_app->GetUserPreferences().prefs.openImagesWriteProtected = false;
    }
    void TearDown() override
    {
        m_app.reset();
        FileDialog::SetHook({});
        m_log.Stop();
        vsl::core::SetProfileFolder({});
        fs::remove_all(m_dir);
    }

    fs::path Copy(const std::string& name, const std::string& as = {})
    {
        const fs::path target = m_dir / (as.empty() ? name : as);
        fs::copy_file(kAdfDir / name, target, fs::copy_options::overwrite_existing);
        fs::permissions(target, fs::perms::owner_write, fs::perm_options::add);
        return target;
    }
    fs::path Write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        vsl::test::WriteFile(m_dir / name, bytes);
        return m_dir / name;
    }
    bool Logged(const std::string& line) const { return m_log.Has(line); }
    std::vector<std::string> TreeOf(const DiskDocument* document) const
    {
        return SortedNames(m_app->FileListOf(document->id)->Root());
    }
    // The queued question's answers.
    vsl::ui::ConfirmationQueue& Questions() { return m_app->GetUnsavedChangesDialog().Queue(); }

    // A change through the library: a new folder in the root of the active document.
    void MakeChange(DiskDocument* document, const std::string& folder = "NEWDIR")
    {
        document->adf.SetWriteProtected(false);
        ASSERT_TRUE(document->adf.CreateDirectory(0, folder));
        ASSERT_TRUE(document->HasUnsavedChanges());
    }

    fs::path m_dir;
    vsl::test::WorkerLogCapture m_log;
    std::unique_ptr<Application> m_app;
    FileDialogResult m_dialogAnswer;
    int m_dialogCalls = 0;
    std::vector<FileDialog::Kind> m_dialogKinds;
};

TEST_F(ApplicationDocumentsTest, IdsAreNeverReusedAndTheNewestDocumentIsActive)
{
    EXPECT_TRUE(vsl::core::MenuContext::Make(*m_app).disk.diskDocuments.empty());
    EXPECT_EQ(m_app->GetActiveDocument(), nullptr);
    EXPECT_EQ(m_app->GetDocumentService().Find(7), nullptr);

    ASSERT_TRUE(m_app->LoadAdf(Copy("testffs.adf").string()));
    ASSERT_TRUE(m_app->LoadAdf(Copy("testofs.adf").string()));
    const auto& docs = m_app->GetDocumentService().Documents();
    ASSERT_EQ(docs.size(), 2u);
    EXPECT_EQ(docs[0]->id, 1u);
    EXPECT_EQ(docs[1]->id, 2u);
    EXPECT_EQ(m_app->GetActiveDocument(), docs[1].get());
    EXPECT_EQ(m_app->GetActiveDocument()->DisplayName(), "testofs.adf");
    EXPECT_EQ(m_app->GetDocumentService().Find(1), docs[0].get());

    m_app->CloseDocument(docs[0].get());
    ASSERT_TRUE(m_app->LoadAdf(Copy("blank.adf").string()));
    ASSERT_EQ(docs.size(), 2u);
    EXPECT_EQ(docs[1]->id, 3u);

    const auto infos = vsl::core::MenuContext::Make(*m_app).disk.diskDocuments;
    ASSERT_EQ(infos.size(), 2u);
    EXPECT_EQ(infos[0].displayName, "testofs.adf");
    EXPECT_FALSE(infos[0].isActive);
    EXPECT_TRUE(infos[1].isActive);
    EXPECT_EQ(infos[1].driveIndex, -1);
    EXPECT_FALSE(infos[1].isPartitioned);

    vsl::core::MenuContext::Make(*m_app).disk.onSelectDocument(2);
    EXPECT_EQ(m_app->GetActiveDocument()->id, 2u);
    vsl::core::MenuContext::Make(*m_app).disk.onSelectDocument(99);
    EXPECT_EQ(m_app->GetActiveDocument()->id, 2u);
    // The recent files name the newest first.
    EXPECT_EQ(m_app->GetUserPreferences().prefs.recentFiles.front(), (m_dir / "blank.adf").string());
}

// Every kind the converter knows opens as a document showing the same files as the plain image.
TEST_F(ApplicationDocumentsTest, EveryImageKindOpensWithItsSourcesRecorded)
{
    const std::vector<uint8_t> adf = vsl::test::LoadTestAdf();
    const auto adfPath = Write("plain.adf", adf);
    ASSERT_TRUE(m_app->LoadAdf(adfPath.string()));
    const std::vector<std::string> expected = TreeOf(m_app->GetActiveDocument());
    ASSERT_FALSE(expected.empty());

    std::vector<vsl::test::ExtTrack> extTracks;
    for (unsigned t = 0; t < 160; ++t) {
        extTracks.push_back({false, std::vector<uint8_t>(adf.begin() + t * vsl::test::kTrackBytes,
                                                         adf.begin() + (t + 1) * vsl::test::kTrackBytes)});
    }
    struct Case {
        std::string file;
        std::vector<uint8_t> bytes;
        std::function<std::string(const DiskDocument&)> recorded;
        std::string log;
    };
    const std::vector<Case> cases = {
        {"disk.dms", vsl::test::MakeDms(adf, {}), [](const DiskDocument& d) { return d.dmsPath; },
         "Loaded disk from DMS: "},
        {"named.adf", vsl::test::MakeDms(adf, {{}, 1, "", ""}), [](const DiskDocument& d) { return d.dmsPath; },
         "Loaded disk from DMS: "},
        {"flux.scp", vsl::test::MakeScp(vsl::test::DiskCells(adf), {}), [](const DiskDocument& d) { return d.scpPath; },
         "Loaded disk from SuperCard Pro flux image: "},
        {"ext.adf", vsl::test::MakeExtAdf(extTracks), [](const DiskDocument& d) { return d.extAdfPath; },
         "Loaded disk from extended ADF (UAE-1ADF): "},
        {"pack.zip", vsl::test::MakeZip({{"readme.txt", {'h', 'i'}}, {"game.adf", adf}}),
         [](const DiskDocument& d) { return d.zipPath; }, "Loaded disk from ZIP: "},
        {"dmszip.zip", vsl::test::MakeZip({{"game.dms", vsl::test::MakeDms(adf, {})}}),
         [](const DiskDocument& d) { return d.dmsPath + "|" + d.zipPath; }, "Loaded disk from DMS: "},
    };
    for (const Case& c : cases) {
        const fs::path path = Write(c.file, c.bytes);
        const size_t before = m_app->GetDocumentService().Documents().size();
        ASSERT_TRUE(m_app->LoadAdf(path.string())) << c.file;
        ASSERT_EQ(m_app->GetDocumentService().Documents().size(), before + 1) << c.file;
        const DiskDocument* doc = m_app->GetActiveDocument();
        EXPECT_EQ(doc->path, path.string());
        EXPECT_EQ(TreeOf(doc), expected) << c.file;
        const std::string want = c.file == "dmszip.zip" ? path.string() + "|" + path.string() : path.string();
        EXPECT_EQ(c.recorded(*doc), want) << c.file;
        EXPECT_GT(m_log.CountStartingWith(c.log + path.string()), 0u) << c.file;
        EXPECT_EQ(m_app->FileListOf(doc->id)->Filename(), c.file);
    }
    const DiskDocument* zipDoc = m_app->GetDocumentService().Documents()[5].get();
    EXPECT_EQ(zipDoc->zipEntryName, "game.adf");
    EXPECT_TRUE(zipDoc->dmsPath.empty());
    EXPECT_EQ(m_app->GetDocumentService().Documents()[6]->zipEntryName, "game.dms");
    // Track-level sources keep their untouched bytes and per-track results.
    const DiskDocument* scpDoc = m_app->GetDocumentService().Documents()[3].get();
    EXPECT_EQ(scpDoc->sourceImageBytes, cases[2].bytes);
    EXPECT_FALSE(scpDoc->trackInfo.empty());
}

// A file that cannot become a disk: its message in the error box and the log, no new document,
// and the open documents as they were.
TEST_F(ApplicationDocumentsTest, DamagedOrUnknownFilesOpenNothingAndLeaveTheOthersAlone)
{
    ASSERT_TRUE(m_app->LoadAdf(Copy("testffs.adf").string()));
    DiskDocument* first = m_app->GetActiveDocument();
    const std::vector<std::string> before = TreeOf(first);
    const std::string notRecognised =
        "Not a recognized Amiga file format (expected HUNK executable or ADF/extended-ADF/DMS/IPF/SCP/ZIP disk image).";
    const std::string kIpf = "Could not open the IPF image 'disk.ipf': capsimg";
    std::vector<uint8_t> brokenDms = {'D', 'M', 'S', '!', 0, 1, 2, 3};
    std::vector<uint8_t> adf = vsl::test::LoadTestAdf();
    std::vector<uint8_t> bigProgram(1u << 20, 0x4E);
    bigProgram[0] = 0x00;
    bigProgram[1] = 0x00;
    bigProgram[2] = 0x03;
    bigProgram[3] = 0xF3;
    struct Case {
        std::string file;
        std::vector<uint8_t> bytes;
        std::string log;    // the line naming the failure
        std::string error;  // the error box; empty: the box stays as it was
    } cases[] = {
        {"broken.dms", brokenDms, "Download: failed to decompress DMS file 'broken.dms'", notRecognised},
        {"nested.zip", vsl::test::MakeZip({{"inner.zip", vsl::test::MakeZip({{"a.adf", adf}})}}),
         "Refusing to open a ZIP nested inside 'inner.zip'", notRecognised},
        {"empty.zip", vsl::test::MakeZip({{"notes.txt", {'x'}}, {"more.txt", {'y'}}}), "", notRecognised},
        // A program larger than any floppy cannot become one.
        {"program", bigProgram, "Download: failed to create bootable ADF from executable 'program'", notRecognised},
        {"empty.adf", {}, "", ""},
        {"noise.adf", std::vector<uint8_t>(3, 0x55), "", ""},
        // An IPF image is recognised; the box gives the plug-in's reason (missing here, or one that
        // cannot read these bytes), not an unknown format.
        {"disk.ipf", {'C', 'A', 'P', 'S', 0, 0, 0, 12}, "", kIpf},
    };
    for (const Case& c : cases) {
        m_app->GetErrorBox().ClearRequest();
        m_log.Clear();
        const fs::path path = Write(c.file, c.bytes);
        EXPECT_FALSE(m_app->LoadAdf(path.string())) << c.file;
        ASSERT_EQ(m_app->GetDocumentService().Documents().size(), 1u) << c.file;
        EXPECT_EQ(m_app->GetActiveDocument(), first);
        EXPECT_EQ(TreeOf(first), before);
        if (!c.log.empty()) {
            EXPECT_TRUE(Logged(c.log)) << c.file;
        }
        if (c.error == kIpf) {
            EXPECT_FALSE(Logged("Not a recognized Amiga file format: " + path.string()));
            // The box gives the reason the log gives.
            const std::string shown = m_app->GetErrorBox().Message();
            const std::string opening = "Could not open the IPF image 'disk.ipf': ";
            ASSERT_EQ(shown.rfind(opening, 0), 0u) << shown;
            EXPECT_TRUE(Logged("Failed to decode IPF file 'disk.ipf': " + shown.substr(opening.size()))) << shown;
            EXPECT_TRUE(m_app->GetErrorBox().IsRequested());
            EXPECT_EQ(m_app->GetErrorBox().Message().rfind(kIpf, 0), 0u) << m_app->GetErrorBox().Message();
            if (!fs::exists(fs::path(VSL_BINARY_DIR) / "bin" / "emulation" / "capsimg.so")) {
                EXPECT_NE(m_app->GetErrorBox().Message().find("emulation/capsimg.so"), std::string::npos)
                    << "where the plug-in goes";
            }
        } else if (c.error == notRecognised) {
            EXPECT_TRUE(Logged("Not a recognized Amiga file format: " + path.string())) << c.file;
            EXPECT_TRUE(m_app->GetErrorBox().IsRequested());
            EXPECT_EQ(m_app->GetErrorBox().Message(), notRecognised);
        } else {
            EXPECT_TRUE(Logged("Failed to mount ADF: " + path.string())) << c.file;
        }
    }
    m_log.Clear();
    EXPECT_FALSE(m_app->LoadAdf((m_dir / "missing.adf").string()));
    EXPECT_TRUE(Logged("Failed to open file: " + (m_dir / "missing.adf").string()));
    EXPECT_EQ(m_app->GetDocumentService().NextId(), 2u + std::size(cases) + 1);  // ids of failed loads are spent
}

TEST_F(ApplicationDocumentsTest, ExtensionRoadsIgnoreLetterCaseAndRefuseWhatThisBuildCannotRun)
{
    const fs::path upper = Copy("testffs.adf", "DISK.ADF");
    ASSERT_TRUE(m_app->LoadAdf(upper.string()));
    for (const char* name : {"game.7z", "game.ISO", "game.lha", "Game.Slave", "work.visl"}) {
        m_app->GetErrorBox().ClearRequest();
        EXPECT_FALSE(m_app->LoadAdf((m_dir / name).string())) << name;
        EXPECT_TRUE(m_app->GetErrorBox().IsRequested()) << name;
        EXPECT_FALSE(m_app->LoadDocumentExternal((m_dir / name).string(), false, false)) << name;
    }
    EXPECT_EQ(m_app->GetDocumentService().Documents().size(), 1u);
    // A tool load of an open path without reload switches to it and reads nothing.
    ASSERT_TRUE(m_app->LoadAdf(Copy("testofs.adf").string()));
    m_log.Clear();
    EXPECT_TRUE(m_app->LoadDocumentExternal(upper.string(), false, false));
    EXPECT_TRUE(Logged("Document already open: " + upper.string()));
    EXPECT_EQ(m_app->GetActiveDocument()->path, upper.string());
    EXPECT_EQ(m_app->GetDocumentService().Documents().size(), 2u);
}

TEST_F(ApplicationDocumentsTest, OpeningAnOpenPathAgainReplacesItAfterAskingAboutChanges)
{
    const fs::path path = Copy("testffs.adf");
    ASSERT_TRUE(m_app->LoadAdf(path.string()));
    ASSERT_TRUE(m_app->LoadAdf(path.string()));
    ASSERT_EQ(m_app->GetDocumentService().Documents().size(), 2u);
    m_app->ProcessPendingCloses();
    ASSERT_EQ(m_app->GetDocumentService().Documents().size(), 1u);
    DiskDocument* doc = m_app->GetActiveDocument();
    EXPECT_EQ(doc->id, 2u);

    MakeChange(doc);
    ASSERT_TRUE(m_app->LoadAdf(path.string()));  // handled: a question waits
    ASSERT_EQ(Questions().Size(), 1u);
    EXPECT_EQ(Questions().Front().name, "testffs.adf");
    Questions().AnswerCancel();
    EXPECT_EQ(m_app->GetErrorBox().Message(), "Load failed: 'testffs.adf' has unsaved changes that were not saved.");
    m_app->ProcessPendingCloses();
    ASSERT_EQ(m_app->GetDocumentService().Documents().size(), 1u);
    EXPECT_TRUE(m_app->GetActiveDocument()->HasUnsavedChanges());

    // A tool's load refuses to replace changes unless forced.
    m_log.Clear();
    EXPECT_FALSE(m_app->LoadDocumentExternal((m_dir / "other.adf").string(), false, true));
    EXPECT_TRUE(
        Logged("Load refused: active document '" + path.string() + "' has unsaved changes (pass force to replace)"));

    ASSERT_TRUE(m_app->LoadAdf(path.string()));
    Questions().AnswerDontSave();
    m_app->ProcessPendingCloses();
    ASSERT_EQ(m_app->GetDocumentService().Documents().size(), 1u);
    EXPECT_FALSE(m_app->GetActiveDocument()->HasUnsavedChanges());
    EXPECT_EQ(m_app->GetActiveDocument()->id, 3u);
}

// Save writes the file in place through a temporary file; unadf lists the change.
TEST_F(ApplicationDocumentsTest, SaveWritesThePlainImageInPlace)
{
    const fs::path path = Copy("testofs.adf", "work.adf");
    ASSERT_TRUE(m_app->LoadAdf(path.string()));
    DiskDocument* doc = m_app->GetActiveDocument();
    MakeChange(doc);
    ASSERT_TRUE(m_app->SaveAdf());
    EXPECT_TRUE(Logged("ADF saved successfully"));
    EXPECT_FALSE(doc->HasUnsavedChanges());
    EXPECT_EQ(m_dialogCalls, 0);
    EXPECT_NE(Shell("unadf -r -l '" + path.string() + "'").find("NEWDIR/"), std::string::npos);
    for (const auto& entry : fs::directory_iterator(m_dir)) {
        EXPECT_EQ(entry.path().filename().string().find("vsltmp"), std::string::npos) << entry.path();
    }
    // Saving again without changes writes the same bytes.
    const auto bytes = vsl::test::ReadFile(path);
    ASSERT_TRUE(m_app->SaveAdf());
    EXPECT_EQ(vsl::test::ReadFile(path), bytes);
}

// Another program replaced the image after it was opened: Save asks first. Cancel writes nothing,
// Save As keeps both, Overwrite writes over it; the question's answers are the dialog's own.
TEST_F(ApplicationDocumentsTest, SaveOfAFileChangedByAnotherProgramAsksBeforeWriting)
{
    using Choice = vsl::ui::FileChangedDialog::Choice;
    const fs::path path = Copy("testofs.adf", "work.adf");
    ASSERT_TRUE(m_app->LoadAdf(path.string()));
    DiskDocument* doc = m_app->GetActiveDocument();
    MakeChange(doc);
    const fs::path other = Copy("testffs.adf", "other.adf");
    fs::rename(other, path);
    const auto theirs = vsl::test::ReadFile(path);
    auto& question = m_app->GetFileChangedDialog();

    EXPECT_FALSE(m_app->SaveAdf());
    ASSERT_TRUE(question.IsAsking());
    EXPECT_EQ(question.Path(), path.string());
    question.Answer(Choice::Cancel);
    EXPECT_FALSE(question.IsAsking());
    EXPECT_EQ(vsl::test::ReadFile(path), theirs);
    EXPECT_TRUE(doc->HasUnsavedChanges());

    // Save As: the chosen file gets our image, the changed one stays theirs.
    EXPECT_FALSE(m_app->SaveAdf());
    ASSERT_TRUE(question.IsAsking());
    m_dialogAnswer.status = FileDialogResult::Status::Chosen;
    m_dialogAnswer.path = (m_dir / "mine.adf").string();
    question.Answer(Choice::SaveAs);
    EXPECT_EQ(vsl::test::ReadFile(path), theirs);
    EXPECT_NE(Shell("unadf -r -l '" + (m_dir / "mine.adf").string() + "'").find("NEWDIR/"), std::string::npos);
    EXPECT_EQ(doc->path, (m_dir / "mine.adf").string());

    // The saved-as file is replaced too; this time the user overwrites it.
    MakeChange(doc, "SECOND");
    fs::rename(Copy("testffs.adf", "other.adf"), m_dir / "mine.adf");
    EXPECT_FALSE(m_app->SaveAdf());
    ASSERT_TRUE(question.IsAsking());
    question.Answer(Choice::Overwrite);
    EXPECT_FALSE(doc->HasUnsavedChanges());
    EXPECT_NE(Shell("unadf -r -l '" + (m_dir / "mine.adf").string() + "'").find("SECOND/"), std::string::npos);
    EXPECT_TRUE(m_app->SaveAdf()) << "saving in place works again afterwards";
}

// A file the host does not let us write opens write-protected; a Save forced past that refuses with
// a sentence and leaves the file as it was.
TEST_F(ApplicationDocumentsTest, AFileWithoutWritePermissionOpensWriteProtectedAndSaveRefuses)
{
    const fs::path path = Copy("testofs.adf", "locked.adf");
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
                    fs::perm_options::replace);
    const auto before = vsl::test::ReadFile(path);
    ASSERT_TRUE(m_app->LoadAdf(path.string()));
    DiskDocument* doc = m_app->GetActiveDocument();
    EXPECT_TRUE(doc->adf.IsWriteProtected());
    MakeChange(doc);
    EXPECT_FALSE(m_app->SaveAdf());
    EXPECT_NE(m_app->GetErrorBox().Message().find("write-protected"), std::string::npos)
        << m_app->GetErrorBox().Message();
    EXPECT_EQ(vsl::test::ReadFile(path), before);
    EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_FALSE(m_app->GetFileChangedDialog().IsAsking());
}

// A compressed floppy the host does not let us write opens write-protected as a plain one does: the
// file list says so, an edit is refused, a save refuses and the file stays byte for byte as gzip made it.
TEST_F(ApplicationDocumentsTest, AReadOnlyCompressedFloppyOpensWriteProtectedAndStaysAsItWas)
{
    const fs::path packed = m_dir / "locked.adz";
    Shell("gzip -c '" + (kAdfDir / "testofs.adf").string() + "' > '" + packed.string() + "'");
    Shell("cp '" + packed.string() + "' '" + (m_dir / "before.adz").string() + "'");
    fs::permissions(packed, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
                    fs::perm_options::replace);
    ASSERT_TRUE(m_app->LoadAdf(packed.string())) << m_app->GetErrorBox().Message();
    DiskDocument* doc = m_app->GetActiveDocument();
    ASSERT_EQ(doc->path, packed.string());
    EXPECT_TRUE(doc->adf.IsWriteProtected());
    EXPECT_TRUE(m_app->FileListOf(doc->id)->IsWriteProtected());
    EXPECT_FALSE(doc->adf.CreateDirectory(0, "NEWDIR")) << "an edit went into a read-only file's document";
    EXPECT_FALSE(doc->HasUnsavedChanges());
    // Forced past the protection, the save still leaves the file alone.
    MakeChange(doc);
    EXPECT_FALSE(m_app->SaveAdf());
    EXPECT_EQ(Shell("cmp '" + packed.string() + "' '" + (m_dir / "before.adz").string() + "' && echo same"), "same\n");
    EXPECT_EQ(
        Shell("gunzip -c '" + packed.string() + "' | cmp - '" + (kAdfDir / "testofs.adf").string() + "' && echo same"),
        "same\n");
}

// A pipe named as a document is refused at once with a sentence; nothing waits for a writer.
TEST_F(ApplicationDocumentsTest, APipeGivenAsADocumentIsRefusedWithoutBlocking)
{
    const fs::path fifo = m_dir / "pipe.adf";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    vsl::test::PipeReleaser releaser(fifo);
    const bool loaded = m_app->LoadAdf(fifo.string());
    const bool released = releaser.Finish();
    EXPECT_FALSE(loaded);
    EXPECT_FALSE(released) << "the open waited for a writer";
    EXPECT_NE(m_app->GetErrorBox().Message().find("pipe"), std::string::npos) << m_app->GetErrorBox().Message();
}

TEST_F(ApplicationDocumentsTest, SaveOfAZipDocumentRewritesOnlyItsEntry)
{
    const std::vector<uint8_t> adf = vsl::test::LoadTestAdf();
    const std::vector<uint8_t> other = {'k', 'e', 'e', 'p'};
    const fs::path zip =
        Write("pack.zip", vsl::test::MakeZip({{"readme.txt", other}, {"game.adf", adf}, {"extra/notes.txt", {'n'}}}));
    ASSERT_TRUE(m_app->LoadAdf(zip.string()));
    DiskDocument* doc = m_app->GetActiveDocument();
    MakeChange(doc);
    ASSERT_TRUE(m_app->SaveAdf());
    EXPECT_TRUE(Logged("Updated game.adf in " + zip.string()));
    EXPECT_FALSE(doc->HasUnsavedChanges());
    const std::string listing = Shell("unzip -l '" + zip.string() + "'");
    for (const char* name : {"readme.txt", "game.adf", "extra/notes.txt"}) {
        EXPECT_NE(listing.find(name), std::string::npos) << name << "\n" << listing;
    }
    EXPECT_EQ(Shell("unzip -p '" + zip.string() + "' readme.txt"), "keep");
    Shell("cd '" + m_dir.string() + "' && unzip -o -q pack.zip game.adf -d out");
    EXPECT_NE(Shell("unadf -r -l '" + (m_dir / "out" / "game.adf").string() + "'").find("NEWDIR/"), std::string::npos);
    // No bare image was written over the archive.
    EXPECT_EQ(Shell("head -c 2 '" + zip.string() + "'"), "PK");

    // An archive that lost the entry gets it added back.
    Shell("cd '" + m_dir.string() + "' && zip -q -d pack.zip game.adf");
    MakeChange(doc, "SECOND");
    ASSERT_TRUE(m_app->SaveAdf());
    EXPECT_NE(Shell("unzip -l '" + zip.string() + "'").find("game.adf"), std::string::npos);

    // An archive that cannot be opened any more: refused, the changes stay unsaved.
    MakeChange(doc, "THIRD");
    fs::remove(zip);
    m_app->GetErrorBox().ClearRequest();
    EXPECT_FALSE(m_app->SaveAdf());
    EXPECT_EQ(m_app->GetErrorBox().Message(), "Failed to open ZIP archive for saving.");
    EXPECT_TRUE(doc->HasUnsavedChanges());
    EXPECT_FALSE(fs::exists(zip));
}

// Converted sources are never written over: Save asks for a new file, and the document follows it.
TEST_F(ApplicationDocumentsTest, ConvertedSourcesGoToSaveAsAndAreNeverOverwritten)
{
    const std::vector<uint8_t> adf = vsl::test::LoadTestAdf();
    const std::vector<uint8_t> dms = vsl::test::MakeDms(adf, {});
    const std::vector<uint8_t> scp = vsl::test::MakeScp(vsl::test::DiskCells(adf), {});
    const fs::path dmsPath = Write("game.dms", dms);
    const fs::path scpPath = Write("game.scp", scp);

    ASSERT_TRUE(m_app->LoadAdf(dmsPath.string()));
    DiskDocument* doc = m_app->GetActiveDocument();
    MakeChange(doc);
    m_dialogAnswer.status = FileDialogResult::Status::Cancelled;
    EXPECT_FALSE(m_app->SaveAdf());
    EXPECT_TRUE(Logged("DMS files are read-only. Redirecting to Save As ADF..."));
    EXPECT_TRUE(Logged("Save As cancelled."));
    EXPECT_EQ(m_dialogKinds, std::vector<FileDialog::Kind>{FileDialog::Kind::SaveAdf});
    EXPECT_EQ(vsl::test::ReadFile(dmsPath), dms);
    EXPECT_TRUE(doc->HasUnsavedChanges());

    m_dialogAnswer = {FileDialogResult::Status::Chosen, (m_dir / "saved.adf").string(), ""};
    ASSERT_TRUE(m_app->SaveAdf());
    EXPECT_EQ(vsl::test::ReadFile(dmsPath), dms);
    EXPECT_EQ(doc->path, (m_dir / "saved.adf").string());
    EXPECT_TRUE(doc->dmsPath.empty());
    EXPECT_EQ(m_app->FileListOf(doc->id)->Filename(), "saved.adf");
    EXPECT_NE(Shell("unadf -r -l '" + (m_dir / "saved.adf").string() + "'").find("NEWDIR/"), std::string::npos);
    // Now a plain file: saved in place without asking.
    MakeChange(doc, "AGAIN");
    const int calls = m_dialogCalls;
    ASSERT_TRUE(m_app->SaveAdf());
    EXPECT_EQ(m_dialogCalls, calls);
    EXPECT_NE(Shell("unadf -r -l '" + (m_dir / "saved.adf").string() + "'").find("AGAIN/"), std::string::npos);

    // A flux image keeps asking after Save As: its source record stays.
    ASSERT_TRUE(m_app->LoadAdf(scpPath.string()));
    doc = m_app->GetActiveDocument();
    MakeChange(doc);
    m_dialogAnswer = {FileDialogResult::Status::Chosen, (m_dir / "flux.adf").string(), ""};
    ASSERT_TRUE(m_app->SaveAdf());
    EXPECT_TRUE(Logged("Preservation images are read-only. Redirecting to Save As ADF..."));
    MakeChange(doc, "AGAIN");
    const int before = m_dialogCalls;
    m_dialogAnswer.status = FileDialogResult::Status::Cancelled;
    EXPECT_FALSE(m_app->SaveAdf());
    EXPECT_EQ(m_dialogCalls, before + 1);
    EXPECT_EQ(vsl::test::ReadFile(scpPath), scp);
}

// A name that is not a file the document was read from never becomes a file in the working folder.
TEST_F(ApplicationDocumentsTest, DocumentsWithoutARealFileSaveThroughSaveAs)
{
    ASSERT_TRUE(m_app->LoadAdf(Copy("testffs.adf").string()));
    DiskDocument* doc = m_app->GetActiveDocument();
    const fs::path cwd = fs::current_path();
    fs::current_path(m_dir);
    for (const std::string name : {"[Floppy Disk]", "download.adf", ""}) {
        doc->path = name;
        doc->forceUnsaved = true;
        m_dialogAnswer.status = FileDialogResult::Status::Cancelled;
        const int calls = m_dialogCalls;
        EXPECT_FALSE(m_app->SaveAdf()) << name;
        EXPECT_EQ(m_dialogCalls, calls + 1) << name;
        if (!name.empty()) {
            EXPECT_FALSE(fs::exists(m_dir / name)) << name;
        }
    }
    m_dialogAnswer = {FileDialogResult::Status::Chosen, (m_dir / "named.adf").string(), ""};
    EXPECT_TRUE(m_app->SaveAdf());
    EXPECT_FALSE(doc->HasUnsavedChanges());
    fs::current_path(cwd);
    // Save As into a folder that does not exist: refused, the document keeps its path.
    MakeChange(doc);
    m_dialogAnswer = {FileDialogResult::Status::Chosen, (m_dir / "no" / "such.adf").string(), ""};
    m_app->GetErrorBox().ClearRequest();
    EXPECT_FALSE(m_app->SaveAdfAs());
    EXPECT_EQ(m_app->GetErrorBox().Message(), "Failed to save ADF file to:\n" + (m_dir / "no" / "such.adf").string());
    EXPECT_EQ(doc->path, (m_dir / "named.adf").string());
    EXPECT_TRUE(doc->HasUnsavedChanges());
}

TEST_F(ApplicationDocumentsTest, CloseAsksAboutChangesAndCancelKeepsTheDocument)
{
    ASSERT_TRUE(m_app->LoadAdf(Copy("testffs.adf").string()));
    ASSERT_TRUE(m_app->LoadAdf(Copy("testofs.adf").string()));
    ASSERT_TRUE(m_app->LoadAdf(Copy("blank.adf").string()));
    const auto& docs = m_app->GetDocumentService().Documents();

    // Closing the active one of three activates the last; closing the last activates the first.
    m_app->SwitchActiveDocument(docs[1].get());
    m_app->CloseAdf();
    ASSERT_EQ(docs.size(), 2u);
    EXPECT_EQ(m_app->GetActiveDocument()->path, (m_dir / "blank.adf").string());
    m_app->CloseAdf();
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(m_app->GetActiveDocument()->path, (m_dir / "testffs.adf").string());

    MakeChange(docs[0].get());
    m_app->CloseAdf();
    ASSERT_EQ(Questions().Size(), 1u);
    Questions().AnswerCancel();
    m_app->ProcessPendingCloses();
    EXPECT_EQ(docs.size(), 1u);

    // The file list's own close button asks the same way.
    m_app->FileListOf(docs[0]->id)->Close();
    ASSERT_TRUE(m_app->FileListOf(docs[0]->id)->TakeCloseRequest());
    m_app->CloseAdf();
    Questions().AnswerDontSave();
    EXPECT_EQ(docs.size(), 1u);  // closes at the end of the frame
    m_app->ProcessPendingCloses();
    EXPECT_TRUE(docs.empty());
    EXPECT_EQ(m_app->GetActiveDocument(), nullptr);
    EXPECT_FALSE(vsl::core::MenuContext::Make(*m_app).hasFileLoaded);
}

TEST_F(ApplicationDocumentsTest, CloseAllAsksForEachChangedDocumentInListOrder)
{
    for (const char* name : {"testffs.adf", "testofs.adf", "blank.adf"})
        ASSERT_TRUE(m_app->LoadAdf(Copy(name).string()));
    const auto& docs = m_app->GetDocumentService().Documents();
    MakeChange(docs[0].get());
    MakeChange(docs[2].get());

    m_app->CloseAllAdf();
    ASSERT_EQ(Questions().Size(), 2u);
    EXPECT_EQ(Questions().Front().name, "testffs.adf");
    m_app->ProcessPendingCloses();  // the unchanged one goes while the questions wait
    ASSERT_EQ(docs.size(), 2u);
    Questions().AnswerCancel();  // drops the second question too
    EXPECT_TRUE(Questions().Empty());
    m_app->ProcessPendingCloses();
    EXPECT_EQ(docs.size(), 2u);

    // Save on the first (a real save of a document that is not active), Don't Save on the second.
    m_app->CloseAllAdf();
    Questions().AnswerSave();
    Questions().AnswerDontSave();
    m_app->ProcessPendingCloses();
    EXPECT_TRUE(docs.empty());
    EXPECT_NE(Shell("unadf -r -l '" + (m_dir / "testffs.adf").string() + "'").find("NEWDIR/"), std::string::npos);
    EXPECT_EQ(Shell("unadf -r -l '" + (m_dir / "blank.adf").string() + "'").find("NEWDIR/"), std::string::npos);
}

TEST_F(ApplicationDocumentsTest, QuitAsksForEveryChangedDocument)
{
    for (const char* name : {"testffs.adf", "testofs.adf", "blank.adf"})
        ASSERT_TRUE(m_app->LoadAdf(Copy(name).string()));
    const auto& docs = m_app->GetDocumentService().Documents();
    EXPECT_FALSE(m_app->HasUnsavedChanges());
    MakeChange(docs[1].get());
    MakeChange(docs[2].get());
    EXPECT_TRUE(m_app->HasUnsavedChanges());
    m_app->RequestExit();
    EXPECT_FALSE(m_app->IsExitConfirmed());
    ASSERT_EQ(Questions().Size(), 2u);
    Questions().AnswerDontSave();
    EXPECT_FALSE(m_app->IsExitConfirmed());
    Questions().AnswerCancel();
    EXPECT_FALSE(m_app->IsExitConfirmed());

    m_app->RequestExit();
    Questions().AnswerSave();  // writes testofs.adf
    EXPECT_FALSE(m_app->IsExitConfirmed());
    Questions().AnswerDontSave();
    EXPECT_TRUE(m_app->IsExitConfirmed());
    EXPECT_NE(Shell("unadf -r -l '" + (m_dir / "testofs.adf").string() + "'").find("NEWDIR/"), std::string::npos);
}

// The keys of the tracker document beside a disk count as the disk's own changes: closing the disk
// asks (Cancel keeps the document and both files as they were), quitting asks, and Save writes the
// keys into the tracker document (read back by Python) and leaves the image as it was.
TEST_F(ApplicationDocumentsTest, UnsavedTrackerKeysAreAskedAboutAsTheDisksOwnChanges)
{
    struct PrivateFeatures {
        PrivateFeatures() { vsl::core::PrivateFeaturesFlag() = true; }
        ~PrivateFeatures() { vsl::core::PrivateFeaturesFlag() = false; }
    } on;
    const fs::path adf = Copy("testffs.adf", "demo.adf");
    const fs::path keys = m_dir / "demo.zevrok";
    std::ofstream(keys) << R"({"zevrok": 1, "production": "demo",
        "manifest": {"hash": "0x1234abcd", "groups": [{"name": "g0"}],
                     "tracks": [{"name": "level", "group": "g0", "type": "int", "min": -100, "max": 100}]},
        "keys": {}})";
    ASSERT_TRUE(m_app->LoadAdf(adf.string()));
    ASSERT_TRUE(vsl::test::FinishZevrokRead(*m_app));
    const std::shared_ptr<vsl::core::ZevrokPack> pack = m_app->GetZevrokDocument().Pack();
    ASSERT_TRUE(pack) << m_app->GetZevrokDocument().Error();
    std::string error;
    ASSERT_TRUE(pack->SetKey("level", 0, 0, 3, 0, 42, "step", &error, "key", 0)) << error;
    const auto read = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string image = read(adf), document = read(keys);
    const auto& docs = m_app->GetDocumentService().Documents();
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_FALSE(docs[0]->HasUnsavedChanges());
    EXPECT_TRUE(m_app->HasUnsavedChanges());
    EXPECT_TRUE(vsl::core::MenuContext::Make(*m_app).hasUnsavedChanges) << "Exit would not ask";

    m_app->CloseAdf();
    ASSERT_EQ(Questions().Size(), 1u) << "the close did not ask";
    EXPECT_EQ(Questions().Front().name, "demo.zevrok (the keys of demo.adf)");
    Questions().AnswerCancel();
    m_app->ProcessPendingCloses();
    EXPECT_EQ(docs.size(), 1u);
    m_app->RequestExit();
    ASSERT_EQ(Questions().Size(), 1u) << "quitting did not ask";
    Questions().AnswerCancel();
    EXPECT_FALSE(m_app->IsExitConfirmed());
    EXPECT_TRUE(read(adf) == image);
    EXPECT_EQ(read(keys), document);

    m_app->CloseAdf();
    ASSERT_EQ(Questions().Size(), 1u);
    Questions().AnswerSave();
    m_app->ProcessPendingCloses();
    EXPECT_TRUE(docs.empty());
    EXPECT_TRUE(read(adf) == image) << "saving the keys wrote the image";
    EXPECT_EQ(Shell("python3 -c 'import json, sys\n"
                    "print([k[\"value\"] for k in json.load(open(sys.argv[1]))[\"keys\"][\"level\"]])' '" +
                    keys.string() + "'"),
              "[42]\n");
    EXPECT_FALSE(m_app->HasUnsavedChanges());
}

TEST_F(ApplicationDocumentsTest, WriteProtectionReachesTheFileListAndTheLog)
{
    m_app->GetUserPreferences().prefs.openImagesWriteProtected = true;
    ASSERT_TRUE(m_app->LoadAdf(Copy("testffs.adf").string()));
    DiskDocument* doc = m_app->GetActiveDocument();
    EXPECT_TRUE(doc->adf.IsWriteProtected());
    EXPECT_TRUE(m_app->FileListOf(doc->id)->IsWriteProtected());
    EXPECT_FALSE(m_app->FileListOf(doc->id)->Capabilities().canWrite);
    EXPECT_FALSE(doc->adf.CreateDirectory(0, "REFUSED"));

    m_app->SetDocumentWriteProtected(doc->id, false);
    EXPECT_FALSE(doc->adf.IsWriteProtected());
    EXPECT_TRUE(m_app->FileListOf(doc->id)->Capabilities().canWrite);
    EXPECT_TRUE(m_app->FileListOf(doc->id)->Capabilities().canRename);
    EXPECT_TRUE(Logged("Image '" + doc->path + "' is now writable"));
    m_app->SetDocumentWriteProtected(doc->id, true);
    EXPECT_TRUE(Logged("Image '" + doc->path + "' is now write-protected"));
    m_app->SetDocumentWriteProtected(42, false);  // unknown: nothing
    EXPECT_TRUE(doc->adf.IsWriteProtected());
}

// A floppy image cut short (by head -c) opens as what it is: no hard disk's partition selector, and a
// line that gives its length as stat counts it and the blocks of a floppy it lacks; a whole floppy
// and a small file named as a hardfile have no such line.
TEST_F(ApplicationDocumentsTest, AFloppyImageCutShortSaysHowShortItIs)
{
    struct Case {
        const char* name;
        uint64_t bytes;
        bool rootMissing;
    };
    for (const Case& c :
         {Case{"half.adf", 449536, true}, Case{"odd.adf", 300001, true}, Case{"most.adf", 1000 * 512, false}}) {
        SCOPED_TRACE(c.name);
        const fs::path path = m_dir / c.name;
        Shell("head -c " + std::to_string(c.bytes) + " '" + (kAdfDir / "testffs.adf").string() + "' > '" +
              path.string() + "'");
        const uint64_t size = std::stoull(Shell("stat -c %s '" + path.string() + "'"));
        const uint64_t blocks = size / 512;
        ASSERT_TRUE(m_app->LoadAdf(path.string()));
        const DiskDocument* doc = m_app->GetActiveDocument();
        const vsl::ui::FileListView* list = m_app->FileListOf(doc->id);
        EXPECT_TRUE(list->PartitionChoices().empty()) << list->PartitionChoices().front().label;
        const std::string& notice = list->ShortImageNotice();
        EXPECT_NE(notice.find("cut short: it holds " + std::to_string(size) + " bytes (" + std::to_string(blocks) +
                              " blocks, 0-" + std::to_string(blocks - 1) + ") of the 901120 bytes (1760 blocks)"),
                  std::string::npos)
            << notice;
        EXPECT_NE(notice.find("blocks " + std::to_string(blocks) + " to 1759 are missing"), std::string::npos)
            << notice;
        EXPECT_EQ(notice.find("root block 880") != std::string::npos, c.rootMissing) << notice;
        EXPECT_FALSE(vsl::core::MenuContext::Make(*m_app).disk.diskDocuments.back().isPartitioned);
    }
    ASSERT_TRUE(m_app->LoadAdf(Copy("testffs.adf").string()));
    EXPECT_EQ(m_app->FileListOf(m_app->GetActiveDocument()->id)->ShortImageNotice(), "");
    // A file named as a hardfile is one, however small: its partition is offered.
    Shell("head -c 449536 '" + (kAdfDir / "testffs.adf").string() + "' > '" + (m_dir / "small.hdf").string() + "'");
    ASSERT_TRUE(m_app->LoadAdf((m_dir / "small.hdf").string()));
    const vsl::ui::FileListView* hardfile = m_app->FileListOf(m_app->GetActiveDocument()->id);
    EXPECT_EQ(hardfile->ShortImageNotice(), "");
    EXPECT_EQ(hardfile->PartitionChoices().size(), 2u);
}

// The six-partition hard disk, compressed: write-protected, one choice per partition plus the
// whole image, a partition switch shows that partition's files, and Save asks for a new file.
TEST_F(ApplicationDocumentsTest, CompressedHardDiskOpensWithItsPartitions)
{
    const fs::path hdz = m_dir / "disk.hdz";
    fs::copy_file(kAdfDir / "a590_WD93028XA_6parts.hdd.gz", hdz);
    ASSERT_TRUE(m_app->LoadAdf(hdz.string()));
    DiskDocument* doc = m_app->GetActiveDocument();
    EXPECT_EQ(doc->hdzPath, hdz.string());
    EXPECT_TRUE(doc->adf.IsWriteProtected());
    const auto& choices = m_app->FileListOf(doc->id)->PartitionChoices();
    ASSERT_EQ(choices.size(), 7u);
    EXPECT_EQ(choices[0].label.rfind("Whole image (", 0), 0u);
    EXPECT_NE(choices[1].label.find("  (blocks "), std::string::npos) << choices[1].label;
    EXPECT_EQ(m_app->FileListOf(doc->id)->CurrentPartition(), 0);
    EXPECT_TRUE(vsl::core::MenuContext::Make(*m_app).disk.diskDocuments[0].isPartitioned);

    std::vector<std::vector<std::string>> trees;
    for (int p = 0; p < 6; ++p) {
        m_app->SelectDocumentPartition(doc, p);
        EXPECT_EQ(m_app->FileListOf(doc->id)->CurrentPartition(), p);
        trees.push_back(TreeOf(doc));
    }
    m_app->SelectDocumentPartition(doc, -1);
    EXPECT_EQ(m_app->FileListOf(doc->id)->CurrentPartition(), -1);
    EXPECT_FALSE(m_app->GetErrorBox().IsRequested());

    m_dialogAnswer.status = FileDialogResult::Status::Cancelled;
    doc->forceUnsaved = true;
    EXPECT_FALSE(m_app->SaveAdf());
    EXPECT_TRUE(Logged("Vislanto: document came from a .hdz - redirecting to Save As"));

    // Not compressed: the same partitions, writable as the setting says.
    Shell("gzip -dc '" + hdz.string() + "' > '" + (m_dir / "disk.hdf").string() + "'");
    ASSERT_TRUE(m_app->LoadAdf((m_dir / "disk.hdf").string()));
    DiskDocument* plain = m_app->GetActiveDocument();
    EXPECT_FALSE(plain->adf.IsWriteProtected());
    EXPECT_EQ(m_app->FileListOf(plain->id)->PartitionChoices().size(), 7u);
    EXPECT_EQ(TreeOf(plain), trees[0]);

    // Too small to hold a block, damaged compression: refused with their messages.
    Write("tiny.hdf", std::vector<uint8_t>(511, 0));
    EXPECT_FALSE(m_app->LoadAdf((m_dir / "tiny.hdf").string()));
    EXPECT_EQ(m_app->GetErrorBox().Message(), "The hardfile is smaller than one block.");
    auto gz = vsl::test::ReadFile(hdz);
    gz.resize(gz.size() / 2);
    Write("cut.hdz", gz);
    EXPECT_FALSE(m_app->LoadAdf((m_dir / "cut.hdz").string()));
    EXPECT_EQ(m_app->GetErrorBox().Message().rfind("The compressed hardfile is damaged: ", 0), 0u)
        << m_app->GetErrorBox().Message();
    EXPECT_EQ(m_app->GetDocumentService().Documents().size(), 2u);
}

// Each partition of an RDB hard disk has a boot block of its own: after a partition switch the Block
// window's footer names that partition's, by the CRC-32 Python's zlib takes of the two blocks at the
// partition's first block, found by reading the RDB as its format describes (RDSK, then the PART
// list's DosEnvec: low cylinder x surfaces x blocks per track); the whole image names block 0's.
TEST_F(ApplicationDocumentsTest, TheBlockFooterNamesTheBootBlockOfThePartitionShown)
{
    const fs::path hdf = m_dir / "disk.hdf";
    Shell("gzip -dc '" + (kAdfDir / "a590_WD93028XA_6parts.hdd.gz").string() + "' > '" + hdf.string() + "'");
    const std::string script = R"PY(
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
def long(block, offset):
    return struct.unpack_from('>L', data, block * 512 + offset)[0]
rdb = next(b for b in range(16) if data[b * 512:b * 512 + 4] == b'RDSK')
part = long(rdb, 28)
crcs = []
while part != 0xFFFFFFFF:
    env = 128
    surfaces, per_track, low = long(part, env + 12), long(part, env + 20), long(part, env + 36)
    start = low * surfaces * per_track * 512
    crcs.append('%08X' % (zlib.crc32(data[start:start + 1024]) & 0xFFFFFFFF))
    part = long(part, 16)
print('%08X' % (zlib.crc32(data[0:1024]) & 0xFFFFFFFF))
print('\n'.join(crcs))
)PY";
    {
        std::ofstream(m_dir / "bootcrc.py") << script;
    }
    std::istringstream lines(Shell("python3 '" + (m_dir / "bootcrc.py").string() + "' '" + hdf.string() + "'"));
    std::vector<std::string> expected;
    for (std::string line; std::getline(lines, line);) expected.push_back(line);
    ASSERT_EQ(expected.size(), 7u) << "the RDB reader found " << expected.size() << " lines";

    ASSERT_TRUE(m_app->LoadAdf(hdf.string()));
    DiskDocument* doc = m_app->GetActiveDocument();
    const auto footer = [&] {
        const vsl::core::BootBlockInfo& shown = m_app->GetBlockEditor().GetBootBlockPanel().Shown();
        const auto texts = vsl::ui::BootBlockPanel::TextsFor(shown);
        return texts.first + texts.second + " / " + shown.name;
    };
    std::vector<std::string> seen;
    for (int p = 0; p < 6; ++p) {
        m_app->SelectDocumentPartition(doc, p);
        EXPECT_EQ(m_app->GetBlockEditor().GetBootBlockPanel().Shown().crc32, expected[size_t(p) + 1])
            << "partition " << p << ": " << footer();
        EXPECT_NE(footer().find("CRC32: " + expected[size_t(p) + 1]), std::string::npos) << footer();
        seen.push_back(footer());
    }
    // Six file systems, six boot blocks, each named for its file system ("... (FFS-INTL)"): no footer
    // is left over from the partition before.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());
    m_app->SelectDocumentPartition(doc, -1);
    EXPECT_EQ(m_app->GetBlockEditor().GetBootBlockPanel().Shown().crc32, expected[0]) << footer();
}

// While the machine has the hard-disk image read-write the document is locked, Save refuses, and
// once the machine lets go the copy here never goes over the guest's writes.
TEST_F(ApplicationDocumentsTest, HardDiskLockedWhileTheMachineWritesIt)
{
    Shell("gzip -dc '" + (kAdfDir / "a590_WD93028XA_6parts.hdd.gz").string() + "' > '" + (m_dir / "disk.hdf").string() +
          "'");
    const std::string path = (m_dir / "disk.hdf").string();
    ASSERT_TRUE(m_app->LoadAdf(path));
    DiskDocument* doc = m_app->GetActiveDocument();
    ASSERT_FALSE(doc->adf.IsWriteProtected());

    Application::HardDriveMounts mounts;
    m_app->hardDriveMounts = [&mounts] { return mounts; };
    vsl::core::DiskInfo info;
    m_app->UpdateHardfileDocumentRuntime(doc, info);
    EXPECT_FALSE(doc->inEmulator);

    mounts.running = true;
    mounts.generation = 1;
    // Named by another spelling of the same file.
    mounts.units[1] = {true, true, false, (m_dir / "." / "disk.hdf").string(), 5, 7, 2};
    m_app->UpdateHardfileDocumentRuntime(doc, info);
    EXPECT_TRUE(doc->inEmulator);
    EXPECT_TRUE(doc->adf.IsWriteProtected());
    EXPECT_EQ(doc->runtimeStatus, "DH1: in the emulator, read-write");
    EXPECT_EQ(info.writeCount, 7u);
    EXPECT_FALSE(m_app->FileListOf(doc->id)->WriteProtectLockReason().empty());
    EXPECT_FALSE(m_app->FileListOf(doc->id)->Capabilities().canEditOutsideMachine);
    m_log.Clear();
    m_app->UpdateHardfileDocumentRuntime(doc, info);
    // Logged once (the image's identifier may still be logging its hash from its own thread).
    EXPECT_EQ(m_log.CountContaining("is locked while the emulator has it read-write"), 0u);
    doc->forceUnsaved = true;
    m_app->GetErrorBox().ClearRequest();
    EXPECT_FALSE(m_app->SaveAdf());
    EXPECT_EQ(m_app->GetErrorBox().Message(), doc->lockMessage);
    EXPECT_EQ(m_dialogCalls, 0);

    mounts.running = false;
    m_app->UpdateHardfileDocumentRuntime(doc, info);
    EXPECT_FALSE(doc->adf.IsWriteProtected());
    EXPECT_TRUE(m_app->FileListOf(doc->id)->WriteProtectLockReason().empty());
    const auto bytes = vsl::test::ReadFile(path);
    m_dialogAnswer.status = FileDialogResult::Status::Cancelled;
    EXPECT_FALSE(m_app->SaveAdf());
    EXPECT_EQ(m_dialogCalls, 1);
    EXPECT_EQ(vsl::test::ReadFile(path), bytes);

    // A read-only mount only shows where the image is.
    mounts.running = true;
    mounts.generation = 2;
    mounts.units[1].readOnly = true;
    m_app->UpdateHardfileDocumentRuntime(doc, info);
    EXPECT_EQ(doc->runtimeStatus, "DH1: in the emulator, read-only");
    EXPECT_FALSE(doc->adf.IsWriteProtected());
}

// Opening and closing many documents one after another keeps nothing of them.
TEST_F(ApplicationDocumentsTest, TwentyOpenCloseCyclesLeaveNoDocumentsBehind)
{
    const fs::path path = Copy("testffs.adf");
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(m_app->LoadAdf(path.string()));
        m_app->CloseAdf();
    }
    EXPECT_TRUE(m_app->GetDocumentService().Documents().empty());
    EXPECT_TRUE(m_app->GetPendingClose().empty());
    EXPECT_EQ(m_app->GetDocumentService().NextId(), 21u);
    EXPECT_TRUE(m_app->GetPanelDocking().Members(vsl::ui::PanelDocking::kDocumentsPanelId).empty());
}

}  // namespace

// Saving a document that is not the active one (the quit questions' Save) writes that document,
// in place or through Save As, and leaves the active document, its block editor and its list as they
// were; a save the user cancels writes nothing.
TEST_F(ApplicationDocumentsTest, SavingAnotherDocumentLeavesTheActiveOneAlone)
{
    using Choice = vsl::ui::FileChangedDialog::Choice;
    const fs::path plain = Copy("testofs.adf", "plain.adf");
    const std::vector<uint8_t> adf = vsl::test::ReadFile(kAdfDir / "testffs.adf");
    const fs::path packed = Write("packed.dms", vsl::test::MakeDms(adf, {}));
    ASSERT_TRUE(m_app->LoadAdf(plain.string()));
    DiskDocument* first = m_app->GetActiveDocument();
    ASSERT_TRUE(m_app->LoadAdf(packed.string()));
    DiskDocument* second = m_app->GetActiveDocument();
    ASSERT_TRUE(m_app->LoadAdf(Copy("blank.adf").string()));
    DiskDocument* active = m_app->GetActiveDocument();
    MakeChange(first);
    MakeChange(second, "PACKED");
    const uint32_t shownBlock = m_app->GetBlockEditor().GetCurrentBlock();
    const std::vector<std::string> activeTree = TreeOf(active);

    m_app->RequestExit();
    ASSERT_EQ(Questions().Size(), 2u);
    Questions().AnswerSave();
    EXPECT_NE(Shell("unadf -r -l '" + plain.string() + "'").find("NEWDIR/"), std::string::npos);
    EXPECT_FALSE(first->HasUnsavedChanges());
    EXPECT_EQ(m_app->GetActiveDocument(), active);
    // The DMS cannot be written back: Save As asks for a file, and the chosen one gets the image.
    m_dialogAnswer.status = FileDialogResult::Status::Chosen;
    m_dialogAnswer.path = (m_dir / "unpacked.adf").string();
    Questions().AnswerSave();
    EXPECT_NE(Shell("unadf -r -l '" + (m_dir / "unpacked.adf").string() + "'").find("PACKED/"), std::string::npos);
    EXPECT_EQ(second->path, (m_dir / "unpacked.adf").string());
    EXPECT_TRUE(m_app->IsExitConfirmed());
    EXPECT_EQ(m_app->GetActiveDocument(), active);
    EXPECT_EQ(m_app->GetBlockEditor().GetCurrentBlock(), shownBlock);
    EXPECT_EQ(TreeOf(active), activeTree);

    // Another program changed the first file meanwhile: its save asks, and a cancel writes nothing.
    MakeChange(first, "LATER");
    fs::rename(Copy("testffs.adf", "theirs.adf"), plain);
    const std::vector<uint8_t> theirs = vsl::test::ReadFile(plain);
    m_app->RequestExit();
    ASSERT_EQ(Questions().Size(), 1u);
    Questions().AnswerSave();
    ASSERT_TRUE(m_app->GetFileChangedDialog().IsAsking());
    m_app->GetFileChangedDialog().Answer(Choice::Cancel);
    EXPECT_EQ(vsl::test::ReadFile(plain), theirs);
    EXPECT_TRUE(first->HasUnsavedChanges());
    EXPECT_EQ(m_app->GetActiveDocument(), active);
}

// Catalogue image bytes already in memory open at once as the active document, its list showing the
// files unadf lists and the catalogue as its origin; bytes that hold no image open nothing and leave
// the open documents as they were. The log follows each step.
TEST_F(ApplicationDocumentsTest, CatalogueBytesInMemoryOpenAsTheActiveDocument)
{
    ASSERT_TRUE(m_app->LoadAdf(Copy("testofs.adf").string()));
    DiskDocument* first = m_app->GetActiveDocument();
    const fs::path image = Copy("testffs.adf");
    const std::vector<uint8_t> bytes = vsl::test::ReadFile(image);
    const std::string name = "Tools (1992)(Maker).adf";

    ASSERT_TRUE(m_app->LoadAdfFromTosec(bytes, name));
    const auto& docs = m_app->GetDocumentService().Documents();
    ASSERT_EQ(docs.size(), 2u);
    DiskDocument* opened = m_app->GetActiveDocument();
    ASSERT_EQ(opened, docs[1].get());
    EXPECT_EQ(opened->DisplayName(), name);
    EXPECT_EQ(opened->sourceUrl, name);
    EXPECT_EQ(opened->adf.GetImageContent(), bytes);
    EXPECT_EQ(opened->demosceneSource.Label(), "TOSEC");
    EXPECT_EQ(m_app->FileListOf(opened->id)->GetDemosceneSource().kind, "tosec");
    EXPECT_TRUE(Logged("TOSEC: loading " + name + " (901120 bytes) as in-memory document"));
    EXPECT_TRUE(Logged("TOSEC: mounted '" + name + "' as in-memory document"));
    // The list shows the folders unadf finds in the same bytes.
    const std::string listing = Shell("unadf -l '" + image.string() + "'");
    const std::vector<std::string> tree = TreeOf(opened);
    for (const char* folder : {"dir_1", "same_hash"}) {
        EXPECT_NE(listing.find(std::string(folder) + "/"), std::string::npos) << listing;
        EXPECT_NE(std::find(tree.begin(), tree.end(), folder), tree.end()) << folder;
    }
    EXPECT_FALSE(TreeOf(opened).empty());

    EXPECT_FALSE(m_app->LoadAdfFromTosec(std::vector<uint8_t>(3000, 'x'), "broken.zip"));
    EXPECT_TRUE(Logged("TOSEC: failed to prepare ADF for 'broken.zip'"));
    EXPECT_EQ(docs.size(), 2u);
    EXPECT_EQ(m_app->GetActiveDocument(), opened);
    EXPECT_EQ(docs[0].get(), first);
}
