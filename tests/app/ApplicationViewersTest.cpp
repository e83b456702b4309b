// Files of an open document opened as a double-click opens them, without a window: the text file in
// the file viewer (edited, saved into the document, the document saved, unadf shows the new text),
// the module in the player, the executable in the hunk viewer; a DMS document's file list carries
// the archive's tabs; closing the document closes its viewers.

#include "app/Application.h"
#include "app/services/Logger.h"
#include "core/disk/DiskDocument.h"
#include "core/settings/ProfilePath.h"
#include "tests/app/ShellOutput.h"
#include "tests/audio/ModuleWriter.h"
#include "tests/disk_import/TestImages.h"
#include "ui/disk/FileListView.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using vsl::core::Application;
using vsl::core::DiskDocument;
using vsl::core::FileNode;

namespace {

std::vector<uint8_t> Bytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

using vsl::test::Shell;

// Looks at the direct children only, not deeper, and compares names exactly; with duplicates the
// first wins. The pointer refers into the tree passed in, so that tree must outlive it; nullptr
// means there is no such name, which callers check before they dereference.
const FileNode* Child(const FileNode& root, const std::string& name)
{
    for (const FileNode& child : root.children) {
        if (child.name == name) return &child;
    }
    return nullptr;
}

class ApplicationViewersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test's name go into the path, so tests running at the same time
        // in separate processes don't share a folder.
        dir = fs::temp_directory_path() / ("vsl_viewers_" + std::to_string(getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids are reused, so a folder left by a run that was cut short may still be here.
        fs::remove_all(dir);
        fs::create_directories(dir / "profile");
        // The profile folder and the audio driver are set before the Application is constructed,
        // so nothing it does from its constructor on can come before them.
        vsl::core::SetProfileFolder(dir / "profile");
        // SDL's dummy driver plays without a sound device, so the player also works on a machine
        // that has none.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        app = std::make_unique<Application>();
        app->GetUserPreferences().prefs.openImagesWriteProtected = false;
    }
    void TearDown() override
    {
        // The application goes first, while its profile folder is still set and on the disk; the
        // folder is deleted last.
        app.reset();
        vsl::core::Logger::SetCallback({});
        vsl::core::SetProfileFolder({});
        fs::remove_all(dir);
    }

    fs::path dir;
    std::unique_ptr<Application> app;
};

TEST_F(ApplicationViewersTest, DoubleClickedFilesOpenInTheirViewersAndTextIsSavedIntoTheDisk)
{
    const fs::path image = dir / "files.adf";
    {
        // The inner scope ends the handler's life before the application opens the same image.
        vsl::core::AdfHandler maker;
        ASSERT_TRUE(vsl::core::AdfHandler::CreateBlank(image.string(), "Files", false));
        ASSERT_TRUE(maker.Mount(image.string()));
        maker.SetWriteProtected(false);
        // Parent 0 puts the file at the top of the disk, where Child() looks for it below.
        ASSERT_TRUE(maker.ImportFile(0, "readme", Bytes("First line\nSecond line\n")));
        ASSERT_TRUE(maker.ImportFile(0, "mod.song", vsl::test::WriteTestModule()));
        const std::vector<uint8_t> hunk = {0, 0, 3, 0xF3, 0,    0,    0,    0,    0, 0, 0, 1,   0, 0,
                                           0, 0, 0, 0,    0,    0,    0,    0,    0, 1, 0, 0,   3, 0xE9,
                                           0, 0, 0, 1,    0x4E, 0x75, 0x4E, 0x75, 0, 0, 3, 0xF2};
        ASSERT_TRUE(maker.ImportFile(0, "prog", hunk));
        ASSERT_TRUE(maker.Save());
    }
    ASSERT_TRUE(app->LoadDocumentExternal(image.string(), false, false));
    DiskDocument* document = app->GetActiveDocument();
    ASSERT_NE(document, nullptr);
    ASSERT_TRUE(app->FileListOf(document->id));
    // The viewer's Save() further down writes into this document, so it is unlocked here.
    document->adf.SetWriteProtected(false);
    auto& launcher = app->GetDocumentViewers().Launcher();
    // A copy of the tree, taken before any edit: the nodes handed to OpenFile stay valid whatever
    // the list does, but after the save this copy is out of date and the tree has to be fetched
    // again.
    const FileNode root = app->FileListOf(document->id)->Root();

    ASSERT_NE(Child(root, "readme"), nullptr);
    app->FileListOf(document->id)->OpenFile(*Child(root, "readme"));
    // The size checks are assertions because front() on an empty list would be undefined.
    ASSERT_EQ(launcher.FileViewers().size(), 1u);
    app->FileListOf(document->id)->OpenFile(*Child(root, "mod.song"));
    ASSERT_EQ(launcher.AudioPlayers().size(), 1u);
    app->FileListOf(document->id)->OpenFile(*Child(root, "prog"));
    ASSERT_EQ(launcher.HunkViewers().size(), 1u);
    EXPECT_TRUE(launcher.HunkViewers().front()->Result().valid);

    vsl::ui::FileViewer& viewer = *launcher.FileViewers().front().viewer;
    // Insert() works at the cursor; the text expected from unadf has the new line last.
    viewer.Text().MoveTextEnd(false);
    viewer.Text().Insert("Third line\n");
    // This save reaches the open document only, which then counts as changed; SaveAdf() below
    // brings it to the image file.
    ASSERT_TRUE(viewer.Save()) << viewer.LastError();
    EXPECT_TRUE(document->HasUnsavedChanges());
    // The file list shows the file under its new header block.
    ASSERT_NE(Child(app->FileListOf(document->id)->Root(), "readme"), nullptr);
    EXPECT_EQ(Child(app->FileListOf(document->id)->Root(), "readme")->headerBlock, viewer.Entry());
    ASSERT_TRUE(app->SaveAdf());  // the active document
    // unadf reads the image from the host independently of the program's own code. Its messages
    // are dropped, so the comparison sees the file's text alone; without the tool the output is
    // empty and the check fails.
    EXPECT_EQ(Shell("unadf -p '" + image.string() + "' readme 2>/dev/null"), "First line\nSecond line\nThird line\n");

    // Playback runs when the document closes, so the last check shows that closing stopped it.
    launcher.AudioPlayers().front()->PlayPressed();
    EXPECT_TRUE(app->GetDocumentViewers().Audio().IsPlaying());
    app->CloseAdf();
    // The lists are checked only after the pending closes are processed. From here on `document`
    // and `viewer` must not be used; `launcher` belongs to the application and still can be.
    app->ProcessPendingCloses();
    EXPECT_TRUE(app->GetDocumentService().Documents().empty());
    EXPECT_TRUE(launcher.FileViewers().empty());
    EXPECT_TRUE(launcher.AudioPlayers().empty());
    EXPECT_TRUE(launcher.HunkViewers().empty());
    EXPECT_FALSE(app->GetDocumentViewers().Audio().IsPlaying());
}

TEST_F(ApplicationViewersTest, DmsDocumentsShowTheArchiveTabs)
{
    vsl::test::DmsOptions options;
    options.mode = 1;
    // Two cylinders go into the archive, so its track list must have two entries.
    options.cylinders = {0, 1};
    const fs::path path = dir / "game.dms";
    vsl::test::WriteFile(path, vsl::test::MakeDms(vsl::test::LoadTestAdf(), options));
    ASSERT_TRUE(app->LoadDocumentExternal(path.string(), false, false));
    DiskDocument* document = app->GetActiveDocument();
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->dmsPath, path.string());
    const vsl::ui::DmsView* tabs = app->GetDocumentViewers().DmsViewOf(document->id);
    ASSERT_NE(tabs, nullptr);
    EXPECT_TRUE(tabs->HasData());
    EXPECT_EQ(tabs->Info().tracks.size(), 2u);
}

}  // namespace
