// Saving from the file viewer into a disk image made by our library, checked with Debian's unadf:
// the new text lands in the image, a save that cannot fit or hits a write-protected disk leaves
// the old file byte for byte as it was, and host files are replaced whole.

#include "core/disk/AdfHandler.h"
#include "core/disk/content/DiskFileSaver.h"
#include "ui/viewers/ViewerLauncher.h"

#include "tests/audio/ModuleWriter.h"
#include "tests/disk/TestImages.h"
#include "tests/disk/UnadfCheck.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vsl::ui {
namespace {

namespace fs = std::filesystem;

// The bytes are copied one for one, with no terminating zero added.
std::vector<uint8_t> Bytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

// Each test starts from a fresh mounted image whose root holds the single file "readme". Edits go
// through the handler, and handler.Save() has to run before unadf can see them in the image file.
class ViewerDiskTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip or a failed ASSERT in SetUp also keeps the test body from running, so the tests
        // can rely on a mounted disk.
        if (!test::HaveProgram("unadf")) GTEST_SKIP() << "unadf is not installed";
        image = dir.Path() / "work.adf";
        ASSERT_TRUE(core::AdfHandler::CreateBlank(image.string(), "Viewers", false));
        ASSERT_TRUE(handler.Mount(image.string()));
        // Protection comes off before the first import, since a write-protected disk refuses
        // changes.
        handler.SetWriteProtected(false);
        ASSERT_TRUE(handler.ImportFile(0, "readme", Bytes("Old line one\nOld line two\n")));
        // Sets a recognisable protection value, so that a later save can be checked for carrying
        // it over.
        ASSERT_TRUE(handler.SetPermissions(handler.FindFile(0, "readme"), 0x10));
        ASSERT_TRUE(handler.Save());
    }

    // Reads from the image file and not from the handler, which makes it an independent witness of
    // what was really stored.
    std::string Unadf(const std::string& name) { return test::RunProgram({"unadf", "-p", image.string(), name}); }

    // Fills the disk with a file until fewer than `leave` blocks are free.
    void FillDisk(uint32_t leave)
    {
        // The loop asks about the next size before taking it, so it ends with the largest multiple
        // of 488 bytes that still leaves the wanted blocks. If not even one step fits, size stays
        // 0 and an empty file is imported.
        const uint32_t free = handler.GetFreeBlocks();
        uint64_t size = 0;
        while (handler.CalculateRequiredBlocks(size + 488) + leave <= free) size += 488;
        ASSERT_TRUE(handler.ImportFile(0, "filler", std::vector<uint8_t>(size_t(size), 0x55)));
        // Checks the real free count after the import instead of trusting the estimate. ASSERT
        // needs a function that returns void, as this one does.
        ASSERT_LE(handler.GetFreeBlocks(), leave);
    }

    // Members are destroyed in reverse order, so the handler goes before the folder that holds its
    // image.
    test::TempDir dir;
    fs::path image;
    core::AdfHandler handler;
};

TEST_F(ViewerDiskTest, EditedTextIsSavedIntoTheImage)
{
    // The launcher and the save path report into this same list, so one check for emptiness covers
    // both.
    std::vector<std::string> errors;
    int modified = 0;
    ViewerLauncher launcher;
    launcher.Init(nullptr, nullptr, nullptr, "", {[&](const std::string& m) { errors.push_back(m); }});
    const uint32_t header = handler.FindFile(0, "readme");
    const ViewerFile file = ViewerLauncher::DiskImageFile(
        handler, header, "readme", [&] { ++modified; }, [&](const std::string& m) { errors.push_back(m); });
    ASSERT_TRUE(launcher.Open(file));
    // Stops the test before front() would be called on an empty list.
    ASSERT_EQ(launcher.FileViewers().size(), 1u);
    FileViewer& viewer = *launcher.FileViewers().front();
    EXPECT_EQ(viewer.Text().GetText(), "Old line one\nOld line two\n");

    // Lines and columns count from zero, so the new text goes in front of the second line.
    viewer.Text().SetCursor({1, 0});
    // The editor holds UTF-8, where this letter is the two bytes C3 A4. On the disk it must be the
    // single byte E4, as the unadf check below expects.
    viewer.Text().Insert("New line \xC3\xA4\n");
    ASSERT_TRUE(viewer.Save()) << viewer.LastError();
    EXPECT_EQ(modified, 1);
    EXPECT_TRUE(errors.empty());
    // A save may give the file another header block, so it is looked up again. The viewer has to
    // follow, or its next save would name an entry that is gone.
    const uint32_t newHeader = handler.FindFile(0, "readme");
    EXPECT_EQ(viewer.Entry(), newHeader);
    // FindFile answers 0 for a name that is not there, so the save may leave no file of this name
    // in the root.
    EXPECT_EQ(handler.FindFile(0, ".vsl-save-1"), 0u);
    ASSERT_TRUE(handler.Save());
    EXPECT_EQ(Unadf("readme"), "Old line one\nNew line \xE4\nOld line two\n");
    size_t files = 0;
    test::CompareWithUnadf(handler, image, &files);
    // A count of one shows that the save replaced "readme" and left no second file beside it.
    EXPECT_EQ(files, 1u);
    // The protection bits of the old file carry over.
    const auto tree = handler.GetFileTree();
    ASSERT_EQ(tree.children.size(), 1u);
    EXPECT_EQ(tree.children[0].protection, 0x10u);

    // The next save uses the entry the first one returned.
    viewer.Text().MoveTextEnd(false);
    // The text ends with a newline, so "tail" becomes a last line of its own, and the save must
    // not add a newline after it.
    viewer.Text().Insert("tail");
    ASSERT_TRUE(viewer.Save());
    ASSERT_TRUE(handler.Save());
    EXPECT_EQ(Unadf("readme"), "Old line one\nNew line \xE4\nOld line two\ntail");
}

TEST_F(ViewerDiskTest, SavesThatCannotFitOrAreRefusedKeepTheOldFile)
{
    // At most two blocks stay free, while the 3000 characters added below need at least six blocks
    // of 512 bytes.
    FillDisk(2);
    ASSERT_TRUE(handler.Save());
    // Taken after the filler was saved, so any later difference would come from the refused saves.
    const auto imageBefore = test::ReadFileBytes(image);
    const uint32_t header = handler.FindFile(0, "readme");
    const std::string before = handler.ReadFileContent(header);

    std::vector<std::string> errors;
    const ViewerFile file = ViewerLauncher::DiskImageFile(
        handler, header, "readme", [] {}, [&](const std::string& m) { errors.push_back(m); });
    // This viewer is fed by hand. Its one link to the disk is the save callback of the ViewerFile,
    // so the refusal under test comes from there.
    FileViewer viewer;
    viewer.SetContent(before);
    viewer.SetFileMetadata(file.entry, file.parent, file.name);
    viewer.SetOnSaveCallback(file.save);
    viewer.Text().MoveTextEnd(false);
    viewer.Text().Insert(std::string(3000, 'x'));
    EXPECT_FALSE(viewer.Save());
    // A refused save reports once, and that one message holds both the reason and the outcome.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Not enough space on disk."), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("Save cancelled."), std::string::npos) << errors[0];
    // The edit stays unsaved and the entry stays the old one, so the user loses nothing and can
    // try again.
    EXPECT_TRUE(viewer.IsUnsaved());
    EXPECT_EQ(viewer.Entry(), header);
    EXPECT_EQ(handler.FindFile(0, "readme"), header);
    EXPECT_EQ(handler.ReadFileContent(header), before);
    ASSERT_TRUE(handler.Save());
    // Comparing the whole image catches more than the file's text: blocks marked as used or
    // changed directory data would show here too.
    EXPECT_EQ(test::ReadFileBytes(image), imageBefore);
    EXPECT_EQ(Unadf("readme"), before);

    // A write-protected disk refuses before anything is written.
    handler.SetWriteProtected(true);
    std::string error;
    // Replace returns the new header block, or 0 with the reason in error.
    EXPECT_EQ(core::DiskFileSaver::Replace(handler, 0, "readme", Bytes("new"), error), 0u);
    EXPECT_NE(error.find("write-protected"), std::string::npos);
    handler.SetWriteProtected(false);
    // A name that is not in the folder is refused as well: Replace does not create files.
    EXPECT_EQ(core::DiskFileSaver::Replace(handler, 0, "gone", Bytes("new"), error), 0u);
    EXPECT_EQ(handler.ReadFileContent(header), before);
    const fs::path after = dir.Path() / "after.adf";
    // Writing to a second file shows the handler's own state is unchanged, without relying on the
    // image saved earlier.
    ASSERT_TRUE(handler.SaveAs(after.string()));
    EXPECT_EQ(test::ReadFileBytes(after), imageBefore);
}

TEST_F(ViewerDiskTest, HostFilesAreReplacedWholeAndReadOnlyFoldersOfferNoSave)
{
    const fs::path path = dir.Path() / "notes.txt";
    test::WriteFileBytes(path, Bytes("one\r\ntwo\r\n"));
    int changed = 0;
    // The entry number 12 is just passed through: a host file gets no new entry on saving, so the
    // viewer must still hold 12 afterwards.
    const ViewerFile file = ViewerLauncher::HostFile(path, 12, false, [&] { ++changed; });
    ViewerLauncher launcher;
    launcher.Init(nullptr, nullptr, nullptr, "", {});
    ASSERT_TRUE(launcher.OpenFileViewer(file));
    FileViewer& viewer = *launcher.FileViewers().front();
    viewer.Text().MoveTextEnd(false);
    viewer.Text().Insert("three");
    ASSERT_TRUE(viewer.Save());
    EXPECT_EQ(viewer.Entry(), 12u);
    EXPECT_EQ(changed, 1);
    // The CR LF pairs survive the trip through the editor, and no line end is added after the last
    // line.
    EXPECT_EQ(test::ReadFileBytes(path), Bytes("one\r\ntwo\r\nthree"));
    // A finished save may leave no temporary file next to the target.
    for (const auto& entry : fs::directory_iterator(dir.Path())) {
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
    }

    const ViewerFile readOnly = ViewerLauncher::HostFile(path, 12, true, {});
    // An empty save function is how a file from a read-only folder says that it cannot be saved.
    EXPECT_FALSE(static_cast<bool>(readOnly.save));
}

TEST_F(ViewerDiskTest, FailedOpensReportAndMakeNoViewer)
{
    ASSERT_TRUE(handler.ImportFile(0, "empty", {}));
    // Ten bytes: the long 0x000003F3 that starts a load file, a zero long, and half of the next
    // one. The file is recognised as an executable but breaks off inside its header.
    ASSERT_TRUE(handler.ImportFile(0, "short", {0, 0, 3, 0xF3, 0, 0, 0, 0, 0, 0}));
    ASSERT_TRUE(handler.ImportFile(0, "mod.test", test::WriteTestModule()));
    std::vector<std::string> errors;
    // Declared before the launcher, so it outlives the players that use it.
    core::AudioEngine engine;
    engine.InitNull();
    ViewerLauncher launcher;
    launcher.Init(nullptr, nullptr, &engine, "", {[&](const std::string& m) { errors.push_back(m); }});
    // The header is looked up at each call, and both callbacks are empty, so every message below
    // comes through the launcher's own error callback.
    auto file = [&](const char* name) {
        return ViewerLauncher::DiskImageFile(handler, handler.FindFile(0, name), name, {}, {});
    };
    EXPECT_FALSE(launcher.OpenImageViewer(file("empty")));
    EXPECT_FALSE(launcher.OpenHunkViewer(file("empty")));
    EXPECT_FALSE(launcher.OpenAudioPlayer(file("empty")));
    // Each failed open reports exactly once, and an empty file counts as unreadable for these
    // three viewers.
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[0], "Failed to read file: empty");
    EXPECT_FALSE(launcher.OpenHunkViewer(file("readme")));
    EXPECT_EQ(errors.back(), "Not a valid Amiga executable:\nreadme");
    EXPECT_FALSE(launcher.OpenImageViewer(file("readme")));
    // rfind with position 0 tests for a prefix, so whatever follows the file name in the message
    // may vary.
    EXPECT_EQ(errors.back().rfind("Failed to decode image:\nreadme", 0), 0u);
    EXPECT_FALSE(launcher.OpenAudioPlayer(file("readme")));
    EXPECT_NE(errors.back().find("The file format may not be supported."), std::string::npos);
    EXPECT_TRUE(launcher.ImageViewers().empty());
    EXPECT_TRUE(launcher.AudioPlayers().empty());

    // A cut hunk file still opens and shows the parse error; an empty file opens as empty text.
    ASSERT_TRUE(launcher.Open(file("short")));
    ASSERT_EQ(launcher.HunkViewers().size(), 1u);
    // Unlike the text file refused above, a file with the right start gets a viewer even though
    // its parse result is not valid.
    EXPECT_FALSE(launcher.HunkViewers()[0]->Result().valid);
    ASSERT_TRUE(launcher.OpenFileViewer(file("empty")));
    EXPECT_EQ(launcher.FileViewers().back()->Text().GetText(), "");
    ViewerFile module = file("mod.test");
    // Just the module gets this owner, so closing owner 7 below must leave the hunk viewer and the
    // text viewer open.
    module.owner = 7;
    ASSERT_TRUE(launcher.Open(module));
    EXPECT_EQ(launcher.AudioPlayers().size(), 1u);
    // Playback has to be running before the close, or the check that the engine stopped would
    // prove nothing.
    launcher.AudioPlayers().front()->PlayPressed();
    EXPECT_TRUE(engine.IsPlaying());
    // Closing the document closes its viewers (and the module they played); others stay.
    launcher.CloseViewersOf(7);
    EXPECT_TRUE(launcher.AudioPlayers().empty());
    EXPECT_FALSE(engine.IsPlaying());
    EXPECT_EQ(launcher.HunkViewers().size(), 1u);
}

}  // namespace
}  // namespace vsl::ui
