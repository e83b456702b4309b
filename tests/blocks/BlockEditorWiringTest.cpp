// The block window wired to the active document: with none, nothing is read and every answer is
// false; with one, each call reaches its handler and tells the program which views to refresh.

#include "ui/disk/BlockEditorWiring.h"
#include "core/disk/AdfHandler.h"
#include "core/disk/DefinitionManager.h"
#include "tests/disk/TestImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;
using vsl::core::AdfHandler;
using vsl::ui::BlockEditorHost;
using vsl::ui::BlockEditorView;
using vsl::ui::BlockEditorWiring;

namespace {

struct Program {
    AdfHandler* active = nullptr;
    int changeMapRefreshes = 0;
    int mapRefreshes = 0;
    int documentRefreshes = 0;
    std::vector<std::tuple<uint32_t, uint32_t, std::vector<uint32_t>>> shown;
    BlockEditorHost host;
    vsl::core::DefinitionManager definitions{VSL_SOURCE_DIR};  // the repository's, wherever the build is
    BlockEditorView view;

    Program()
    {
        host.activeHandler = [this] { return active; };
        host.refreshChangeMap = [this] { ++changeMapRefreshes; };
        host.refreshBlockMaps = [this] { ++mapRefreshes; };
        host.refreshDocumentViews = [this] { ++documentRefreshes; };
        host.blockShown = [this](uint32_t b, uint32_t header, const std::vector<uint32_t>& blocks) {
            shown.emplace_back(b, header, blocks);
        };
        view.SetDefinitionManager(&definitions);
        BlockEditorWiring::Wire(view, host);
    }
};

TEST(BlockEditorWiring, WithoutADocumentNothingIsReadAndEveryAnswerIsFalse)
{
    Program program;
    program.view.GoToBlock(880);
    EXPECT_TRUE(program.view.GetData().empty());
    EXPECT_FALSE(program.view.IsCurrentBlockModified());
    EXPECT_FALSE(program.view.IsCurrentBlockCached());
    uint8_t byte = 1;
    program.view.OnWrite(0, &byte, 1);
    program.view.RevertCurrentBlock();
    program.view.RestoreCurrentFile();
    EXPECT_TRUE(program.shown.empty());
    EXPECT_EQ(program.changeMapRefreshes + program.mapRefreshes + program.documentRefreshes, 0);
}

TEST(BlockEditorWiring, TheActiveDocumentAnswersAndTheMapsFollowTheFile)
{
    vsl::test::TempDir dir;
    const auto image = dir.Path() / "testofs.adf";
    fs::copy_file(vsl::test::AdfDir() / "testofs.adf", image);
    AdfHandler handler;
    ASSERT_TRUE(handler.Mount(image.string()));
    handler.SetWriteProtected(false);
    Program program;
    program.active = &handler;

    const uint32_t header = handler.FindFile(0, "MOON.GIF");
    const std::vector<uint32_t> fileBlocks = handler.GetFileBlocks(header);
    ASSERT_GT(fileBlocks.size(), 2u);
    // A data block and an extension block belong to the file, the root to none.
    const uint32_t data = fileBlocks[1];
    const uint32_t extension = fileBlocks.back();
    for (uint32_t block : {header, data, extension}) {
        program.view.GoToBlock(block);
        ASSERT_FALSE(program.shown.empty());
        EXPECT_EQ(std::get<0>(program.shown.back()), block);
        EXPECT_EQ(std::get<1>(program.shown.back()), header) << block;
        EXPECT_EQ(std::get<2>(program.shown.back()), fileBlocks);
    }
    program.view.GoToBlock(880);
    EXPECT_EQ(std::get<1>(program.shown.back()), 0u);
    EXPECT_TRUE(std::get<2>(program.shown.back()).empty());

    // A stored write refreshes the change map only; a revert every map.
    uint8_t byte = 'W';
    program.view.OnWrite(440, &byte, 1);
    EXPECT_EQ(program.changeMapRefreshes, 1);
    EXPECT_EQ(program.mapRefreshes, 0);
    EXPECT_TRUE(program.view.IsCurrentBlockModified());
    EXPECT_TRUE(program.view.IsCurrentBlockCached());
    program.view.RevertCurrentBlock();
    EXPECT_EQ(program.mapRefreshes, 1);
    EXPECT_FALSE(program.view.IsCurrentBlockModified());

    // Refused on a write-protected image: nothing refreshed, nothing changed.
    handler.SetWriteProtected(true);
    const auto before = handler.GetImageContent();
    program.view.OnWrite(440, &byte, 1);
    program.view.RevertCurrentBlock();
    EXPECT_EQ(program.changeMapRefreshes, 1);
    EXPECT_EQ(program.mapRefreshes, 1);
    EXPECT_EQ(handler.GetImageContent(), before);
    EXPECT_EQ(program.view.GetData(), handler.ReadBlock(880));

    // The document goes away: the window reads nothing.
    program.active = nullptr;
    program.view.GoToBlock(880);
    EXPECT_TRUE(program.view.GetData().empty());
}

TEST(BlockEditorWiring, ADocumentSwitchFeedsItsLayoutAndShowsItsRememberedBlock)
{
    struct Case {
        const char* image;
        bool ffs;
    } cases[] = {{"testofs.adf", false}, {"testffs.adf", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image);
        AdfHandler handler;
        ASSERT_TRUE(handler.Mount((vsl::test::AdfDir() / c.image).string()));
        Program program;
        program.active = &handler;
        BlockEditorWiring::ShowDocument(program.view, &handler, 1500);
        EXPECT_EQ(program.view.GetTotalBlocks(), 1760u);
        EXPECT_EQ(program.view.GetRootBlock(), 880u);
        EXPECT_EQ(program.view.GetCurrentBlock(), 1500u);
        EXPECT_TRUE(program.view.GetHexState().ReadOnly);  // images open write-protected
        // An unused block is shown as file data on the fast file system only.
        const uint32_t zero = 1700;
        ASSERT_TRUE(handler.IsBlockFree(zero));
        handler.SetWriteProtected(false);
        ASSERT_TRUE(handler.WriteBlock(zero, std::vector<uint8_t>(512, 0)));
        handler.SetWriteProtected(true);
        program.view.GoToBlock(zero);
        EXPECT_EQ(program.view.GetDefinitionName(), c.ffs ? "definitions/datablock_ffs.json" : "");
        handler.SetWriteProtected(false);
        BlockEditorWiring::ShowDocument(program.view, &handler, 880);
        EXPECT_FALSE(program.view.GetHexState().ReadOnly);
    }
    Program program;
    BlockEditorWiring::ShowDocument(program.view, nullptr, 880);
    EXPECT_TRUE(program.view.GetData().empty());
    EXPECT_EQ(program.view.GetTotalBlocks(), 0u);
}

TEST(BlockEditorWiring, AChangedDocumentIsShownAgainKeepingItsBlockOrItsRememberedOne)
{
    vsl::test::TempDir dir;
    const auto image = dir.Path() / "testofs.adf";
    fs::copy_file(vsl::test::AdfDir() / "testofs.adf", image);
    AdfHandler handler;
    ASSERT_TRUE(handler.Mount(image.string()));
    handler.SetWriteProtected(false);
    Program program;
    program.active = &handler;
    BlockEditorWiring::ShowDocument(program.view, &handler, 882);
    // A block changed behind the window's back is re-read, with a new history entry.
    std::vector<uint8_t> changed = handler.ReadBlock(882);
    changed[100] ^= 0xFF;
    ASSERT_TRUE(handler.WriteBlock(882, changed));
    BlockEditorWiring::ReloadDocument(program.view, handler, true, 0);
    EXPECT_EQ(program.view.GetData(), changed);
    EXPECT_EQ(program.view.GetHistory(), (std::vector<uint32_t>{882, 882}));
    // A block past the end is brought back to the last one.
    program.view.GoToBlock(5000);
    BlockEditorWiring::ReloadDocument(program.view, handler, true, 0);
    EXPECT_EQ(program.view.GetCurrentBlock(), 1759u);
    BlockEditorWiring::ReloadDocument(program.view, handler, false, 881);
    EXPECT_EQ(program.view.GetCurrentBlock(), 881u);
}

}  // namespace

namespace {

uint32_t Long(const std::vector<uint8_t>& bytes, size_t at)
{
    return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
}

}  // namespace

// A bitmap page opened straight away (as the validator's block button does) is known as one, with
// the root never shown: its checksum can be fixed at offset 0, and the fix is the sum the page
// needs. Another disk shown next brings its own pages, never the last one's.
TEST(BlockEditorWiring, ABitmapPageOpenedStraightAwayIsFixedAsOne)
{
    std::vector<uint8_t> image = vsl::test::ReadFileBytes(vsl::test::AdfDir() / "testffs.adf");
    const uint32_t page = Long(image, 880 * 512 + 316);
    ASSERT_GT(page, 0u);
    image[size_t(page) * 512 + 3] ^= 1;  // its checksum, off by one
    AdfHandler damaged;
    ASSERT_TRUE(damaged.Mount(image));
    damaged.SetWriteProtected(false);
    Program program;
    program.active = &damaged;
    BlockEditorWiring::ShowDocument(program.view, &damaged, page);
    EXPECT_EQ(program.view.GetBitmapBlocks(), std::vector<uint32_t>{page});
    EXPECT_EQ(program.view.GetDefinitionName(), "definitions/bitmap.json");
    ASSERT_TRUE(program.view.CanFixChecksum());
    program.view.FixChecksum();
    const std::vector<uint8_t> fixed = damaged.ReadBlock(page);
    uint32_t sum = 0;
    for (size_t at = 0; at < 512; at += 4) sum += Long(fixed, at);
    EXPECT_EQ(sum, 0u) << "the page's longwords must sum to 0";
    EXPECT_FALSE(program.view.CanFixChecksum());

    AdfHandler empty;
    ASSERT_TRUE(empty.Mount((vsl::test::AdfDir() / "blank.adf").string()));
    program.active = &empty;
    BlockEditorWiring::ShowDocument(program.view, &empty, 0);
    const std::vector<uint8_t> root = empty.ReadBlock(880);
    EXPECT_EQ(program.view.GetBitmapBlocks(), std::vector<uint32_t>{Long(root, 316)});
    program.active = nullptr;
    BlockEditorWiring::ShowDocument(program.view, nullptr, 0);
    EXPECT_TRUE(program.view.GetBitmapBlocks().empty());
}

// Fix on a locked disk changes nothing and says in the window that the disk must be unlocked first;
// unlocked, the same Fix mends the block and the sentence goes.
TEST(BlockEditorWiring, FixOnALockedDiskSaysToUnlockItAndChangesNothing)
{
    std::vector<uint8_t> image = vsl::test::ReadFileBytes(vsl::test::AdfDir() / "testffs.adf");
    image[880 * 512 + 20] ^= 1;  // the root block's checksum, off by one
    AdfHandler locked;
    ASSERT_TRUE(locked.Mount(image));
    locked.SetWriteProtected(true);
    Program program;
    program.active = &locked;
    BlockEditorWiring::ShowDocument(program.view, &locked, 880);
    ASSERT_TRUE(program.view.CanFixChecksum());
    program.view.FixChecksum();
    EXPECT_EQ(program.view.WriteRefusal(),
              "The block was not changed: the disk is write-protected. Unlock it first (the lock beside its files), "
              "then try again.");
    EXPECT_EQ(locked.GetImageContent(), image);
    EXPECT_FALSE(locked.HasUnsavedChanges());
    EXPECT_TRUE(program.view.CanFixChecksum()) << "the block still shows its wrong checksum";
    EXPECT_EQ(program.changeMapRefreshes, 0);

    locked.SetWriteProtected(false);
    program.view.FixChecksum();
    EXPECT_EQ(program.view.WriteRefusal(), "");
    EXPECT_FALSE(program.view.CanFixChecksum());
    uint32_t sum = 0;
    for (size_t at = 0; at < 512; at += 4) sum += Long(locked.ReadBlock(880), at);
    EXPECT_EQ(sum, 0u);
}
