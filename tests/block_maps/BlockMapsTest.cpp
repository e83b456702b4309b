// The four maps wired as the program wires them, over a real copy of testffs.adf: one selection
// shared by all maps, "Save Blocks" against dd, the change map after writes and a save, and the
// block window's find (wrap, backward, hex) and track mode over the same image.

#include "ui/disk/BlockMaps.h"
#include "core/disk/AdfHandler.h"
#include "core/disk/DefinitionManager.h"
#include "core/disk/DiskSearcher.h"
#include "tests/disk/TestImages.h"
#include "tests/disk_search/GrepHits.h"
#include "ui/disk/BlockEditorView.h"
#include "ui/disk/BlockEditorWiring.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using vsl::core::AdfHandler;
using vsl::core::DiskSearcher;
using vsl::ui::BlockEditorView;
using Bytes = std::vector<uint8_t>;

// Ties one handler, the four maps and the block window together through host callbacks that
// capture the fixture. They read its members when called, not when set, so a test can change a
// path or the protection just before an operation. Each test mounts its own copy in its own
// temporary directory, so no write reaches another test.
class BlockMapsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_image = m_dir.Path() / "testffs.adf";
        fs::copy_file(vsl::test::AdfDir() / "testffs.adf", m_image);
        // The shared image is read-only; the copy is writable, as a user's image is (Save refuses read-only files).
        fs::permissions(m_image, fs::perms::owner_write, fs::perm_options::add);
        ASSERT_TRUE(m_handler.Mount(m_image.string()));
        // The writing tests need this off; the test of refused operations turns it on again after
        // the setup.
        m_handler.SetWriteProtected(false);
        m_host.activeHandler = [this] { return &m_handler; };
        m_host.showBlock = [this](uint32_t block) { m_view.GoToBlock(block); };
        m_host.shownBlock = [this] { return m_view.GetCurrentBlock(); };
        // An empty path stands for a chooser the user cancelled; a test that wants a file sets the
        // member first.
        m_host.askSavePath = [this] { return m_savePath; };
        m_host.askOpenPath = [this] { return m_openPath; };
        // Errors are collected instead of shown, so a test can check both that a refusal was
        // reported and that a success was silent.
        m_host.showError = [this](const std::string& message) { m_errors.push_back(message); };
        m_maps.Wire(m_host);
        m_maps.RefreshAll();

        m_editorHost.activeHandler = [this] { return &m_handler; };
        // These callbacks carry the window's edits and moves to the maps. The tests rely on them:
        // after a byte is typed or a block is shown they look at the maps without refreshing them.
        m_editorHost.refreshChangeMap = [this] { m_maps.RefreshChanges(); };
        m_editorHost.refreshBlockMaps = [this] { m_maps.RefreshAfterRevert(); };
        m_editorHost.blockShown = [this](uint32_t block, uint32_t, const std::vector<uint32_t>& fileBlocks) {
            m_maps.ShowBlock(block, fileBlocks);
        };
        m_view.SetDefinitionManager(&m_definitions);
        vsl::ui::BlockEditorWiring::Wire(m_view, m_editorHost);
        vsl::ui::BlockEditorWiring::ShowDocument(m_view, &m_handler, 0);
        m_searcher.Configure(m_handler);
        m_view.SetDiskSearcher(&m_searcher);
    }
    // Reads the colour of each cell, so it checks what the map shows and not only what the handler
    // recorded. The bound is the floppy's 1760 blocks of 512 bytes, 901120 in all.
    std::set<uint32_t> ChangedCells()
    {
        std::set<uint32_t> cells;
        auto& changes = m_maps.Changes();
        for (uint32_t block = 0; block < 1760; ++block)
            if (changes.GetBlockColor(block) == vsl::ui::FlagMapView::kModifiedColor) cells.insert(block);
        return cells;
    }

    vsl::test::TempDir m_dir;
    fs::path m_image;
    AdfHandler m_handler;
    vsl::ui::BlockMapsHost m_host;
    vsl::ui::BlockMaps m_maps;
    vsl::ui::BlockEditorHost m_editorHost;
    vsl::core::DefinitionManager m_definitions{VSL_SOURCE_DIR};  // the repository's, wherever the build is
    BlockEditorView m_view;
    DiskSearcher m_searcher;
    std::string m_savePath;
    std::string m_openPath;
    std::vector<std::string> m_errors;
};

TEST_F(BlockMapsTest, ASelectionInOneMapShowsInAllAndSavesAsDdCutsIt)
{
    if (!vsl::test::HaveProgram("dd")) GTEST_SKIP() << "dd is not installed";
    for (auto* map : m_maps.All()) EXPECT_TRUE(map->HasData());
    auto& types = m_maps.Types();
    // Dragged backwards on purpose: from 882 to 880 must select the same cells as from 880 to 882,
    // both ends included.
    types.BeginDrag(882);
    types.DragTo(880);
    types.EndDrag();
    for (auto* map : m_maps.All()) EXPECT_EQ(map->GetSelectedBlocks(), (std::set<uint32_t>{880, 881, 882}));

    m_savePath = (m_dir.Path() / "blocks.bin").string();
    // Saved from another map than the one dragged in, so the selection has to be truly shared for
    // the file to come out right.
    m_maps.Ndos().SaveSelection();
    const fs::path dd = m_dir.Path() / "dd.bin";
    // Starts as a failure, so a run that reports no exit status cannot pass for a good one.
    int status = -1;
    // Cuts bytes 450560 to 452095, that is 880 * 512 and the 1536 bytes from there, as a reference
    // made without the program's own code.
    vsl::test::RunProgram({"dd", "if=" + m_image.string(), "of=" + dd.string(), "bs=512", "skip=880", "count=3"},
                          &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(vsl::test::ReadFileBytes(m_savePath), vsl::test::ReadFileBytes(dd));
    EXPECT_TRUE(m_errors.empty());

    // A cancelled chooser writes nothing.
    m_savePath.clear();
    fs::remove(dd);
    // Cancelling is not a failure, so no error may be reported.
    m_maps.Bitmap().SaveSelection();
    EXPECT_TRUE(m_errors.empty());

    m_maps.Changes().DeselectAll();
    for (auto* map : m_maps.All()) EXPECT_TRUE(map->GetSelectedBlocks().empty());
}

TEST_F(BlockMapsTest, TheChangeMapMarksExactlyTheBlocksWritten)
{
    EXPECT_TRUE(ChangedCells().empty());
    // A byte typed in the block window.
    m_view.GoToBlock(1000);
    // Flipping all bits gives a value that surely differs from the present one, so the write is a
    // real change whatever the image holds there.
    const uint8_t value = static_cast<uint8_t>(m_view.GetData()[100] ^ 0xFF);
    m_view.OnWrite(100, &value, 1);
    EXPECT_EQ(ChangedCells(), std::set<uint32_t>{1000});

    // A host file written over blocks from the maps' menu.
    const fs::path source = m_dir.Path() / "in.bin";
    // 1100 bytes are two full blocks and 76 bytes of a third, so blocks 1300 to 1302 must be
    // marked although the last is only partly overwritten.
    vsl::test::WriteFileBytes(source, Bytes(1100, 0x42));
    m_openPath = source.string();
    // The block clicked is where the insertion starts; InsertBinary itself takes no block here.
    m_maps.Types().ContextClick(1300);
    m_maps.Types().InsertBinary();
    EXPECT_TRUE(m_errors.empty());
    EXPECT_EQ(ChangedCells(), (std::set<uint32_t>{1000, 1300, 1301, 1302}));
    EXPECT_EQ(m_view.GetCurrentBlock(), 1300u);
    EXPECT_EQ(m_view.GetData(), Bytes(512, 0x42));

    // A confirmed clear of a selection.
    m_maps.Bitmap().SetSelectedBlocks({1000 + 10, 1000 + 11});
    // Clearing takes two calls, the request and its confirmation, like the menu item and the
    // dialog's button.
    m_maps.Bitmap().RequestClearSelection();
    m_maps.Bitmap().ConfirmClear();
    EXPECT_EQ(ChangedCells(), (std::set<uint32_t>{1000, 1010, 1011, 1300, 1301, 1302}));

    // The change map is exactly what the file on disk now differs in after a save.
    const Bytes before = vsl::test::ReadFileBytes(m_image);
    // Kept now because the record of changes is cleared further down. The comparison also needs
    // each marked block to have held other bytes before; a block rewritten with its old content
    // would not differ on disk.
    const std::set<uint32_t> marked = ChangedCells();
    ASSERT_TRUE(m_handler.Save());
    const Bytes after = vsl::test::ReadFileBytes(m_image);
    std::set<uint32_t> differing;
    // Compares block by block, for example bytes 512000 to 512511 for block 1000. Both files must
    // hold all 1760 blocks.
    for (uint32_t block = 0; block < 1760; ++block)
        if (!std::equal(before.begin() + block * 512, before.begin() + (block + 1) * 512, after.begin() + block * 512))
            differing.insert(block);
    EXPECT_EQ(differing, marked);
    // This goes straight to the handler, not through the window or the maps, so the test refreshes
    // the change map itself.
    m_handler.ClearModifiedState();
    m_maps.RefreshChanges();
    EXPECT_TRUE(ChangedCells().empty());
}

TEST_F(BlockMapsTest, RefusedOperationsOnAWriteProtectedImageChangeNothing)
{
    m_handler.SetWriteProtected(true);
    const fs::path source = m_dir.Path() / "in.bin";
    vsl::test::WriteFileBytes(source, Bytes(100, 1));
    // A real, readable file, so that the insertion is refused for the protection and not for a
    // missing source.
    m_openPath = source.string();
    m_maps.ClearBlock(900);
    m_maps.InsertBinary(900);
    // One error for each of the two refused calls.
    EXPECT_EQ(m_errors.size(), 2u);
    EXPECT_TRUE(ChangedCells().empty());
    EXPECT_EQ(vsl::test::ReadFileBytes(m_image), vsl::test::ReadFileBytes(vsl::test::AdfDir() / "testffs.adf"));
}

TEST_F(BlockMapsTest, TheShownBlockAndItsFileAreMarkedOnEveryMap)
{
    const uint32_t header = m_handler.FindFile(0, "secret.S");
    // Zero serves as "not found", which is unambiguous because block 0 belongs to the boot block
    // and cannot be a file header.
    ASSERT_NE(header, 0u);
    m_view.GoToBlock(header);
    const auto blocks = m_handler.GetFileBlocks(header);
    ASSERT_FALSE(blocks.empty());
    for (auto* map : m_maps.All()) {
        EXPECT_EQ(map->GetCurrentBlock(), header);
        // Compared as sets, so the order in which the handler lists the file's blocks does not
        // matter.
        EXPECT_EQ(map->GetHighlightedBlocks(), std::set<uint32_t>(blocks.begin(), blocks.end()));
    }
}

TEST_F(BlockMapsTest, FindStepsThroughTheGrepHitsAndWraps)
{
    if (!vsl::test::HaveProgram("grep")) GTEST_SKIP() << "grep is not installed";
    const auto hits = vsl::test::GrepOffsets(m_image, "openlib");
    ASSERT_GE(hits.size(), 2u);
    m_view.SetSearchType(BlockEditorView::SearchType::Ascii);
    m_view.SetAsciiSearchText("openlib");
    m_view.GoToBlock(0);
    // Runs one step past the last hit: with two hits the expected indices are 0, 1 and 0 again,
    // which proves the wrap and leaves the first hit current for the backward step below.
    for (size_t i = 0; i <= hits.size(); ++i) {
        m_view.FindNext();
        const auto& hit = m_view.GetSearchHit();
        ASSERT_TRUE(hit.active);
        EXPECT_EQ(uint64_t(hit.block) * 512 + hit.offset, hits[i % hits.size()]) << i;
        EXPECT_EQ(hit.length, 7u);
        EXPECT_EQ(m_view.GetCurrentBlock(), hit.block);
    }
    // Backward from the first hit wraps to the last.
    m_view.FindPrevious();
    EXPECT_EQ(uint64_t(m_view.GetSearchHit().block) * 512 + m_view.GetSearchHit().offset, hits.back());

    // The hit shows as one yellow range on its block.
    m_view.ApplyHoverHighlight();
    m_view.ApplySearchHighlight();
    const auto& ranges = m_view.GetHexState().HighlightRanges;
    ASSERT_FALSE(ranges.empty());
    EXPECT_EQ(ranges.back().From, static_cast<int>(hits.back() % 512));
    // The end is inclusive: seven characters starting at offset n end at n + 6.
    EXPECT_EQ(ranges.back().To, static_cast<int>(hits.back() % 512 + 6));
    EXPECT_EQ(ranges.back().Flags, 60);

    // A failed search leaves the hit where it was.
    const auto before = m_view.GetSearchHit();
    m_view.SetAsciiSearchText("no such text anywhere");
    m_view.FindNext();
    EXPECT_EQ(m_view.GetSearchHit().block, before.block);
    EXPECT_EQ(m_view.GetSearchHit().offset, before.offset);
}

TEST_F(BlockMapsTest, HexFindComparesBytesExactlyAndContextTakesAPattern)
{
    // "DOS" starts the boot block; lower-case hex must not find it even with case folding on.
    m_view.SetCaseSensitive(false);
    m_view.SetSearchContext({0x44, 0x4F, 0x53}, false, BlockEditorView::SearchType::Hex);
    EXPECT_EQ(m_view.GetHexSearchText(), "44 4F 53");
    // Byte 511 of block 1759 is offset 901119, the end of the image, so the next match can only
    // come from wrapping to block 0.
    m_view.HighlightSearchResult(1759, 511, 1);  // continue from the disk's last byte
    m_view.FindNext();
    EXPECT_EQ(m_view.GetSearchHit().block, 0u);
    EXPECT_EQ(m_view.GetSearchHit().offset, 0u);
    // Backward from offset 0 of block 0: from the last byte of the last block, so the last "DOS".
    const Bytes image = vsl::test::ReadFileBytes(m_image);
    uint64_t lastDos = 0;
    // Written as i + 3 <= size because size - 3 would wrap round to a huge unsigned number for an
    // image under three bytes. Each match overwrites the one before, so the last one remains.
    for (size_t i = 0; i + 3 <= image.size(); ++i)
        if (image[i] == 'D' && image[i + 1] == 'O' && image[i + 2] == 'S') lastDos = i;
    m_view.FindPrevious();
    EXPECT_EQ(uint64_t(m_view.GetSearchHit().block) * 512 + m_view.GetSearchHit().offset, lastDos);

    m_view.SetHexSearchText("64 6f 73");
    std::vector<uint64_t> lower;
    for (size_t i = 0; i + 3 <= image.size(); ++i)
        if (image[i] == 0x64 && image[i + 1] == 0x6F && image[i + 2] == 0x73) lower.push_back(i);
    // The image starts with "DOS", so offset 0 cannot match the lower-case bytes and the first hit
    // is the same whether the search begins at or after it.
    m_view.HighlightSearchResult(0, 0, 0);
    m_view.FindNext();
    if (lower.empty()) {
        EXPECT_EQ(m_view.GetSearchHit().offset, 0u);  // nothing found: unchanged
    } else {
        const auto& hit = m_view.GetSearchHit();
        EXPECT_EQ(uint64_t(hit.block) * 512 + hit.offset, lower.front());
    }

    // A hit of length 0 decorates one byte.
    m_view.HighlightSearchResult(3, 10, 0);
    m_view.ApplyHoverHighlight();
    m_view.ApplySearchHighlight();
    EXPECT_EQ(m_view.GetHexState().HighlightRanges.back().From, 10);
    // With an inclusive end, a length of 0 would otherwise give a range ending at 9, before its
    // own start.
    EXPECT_EQ(m_view.GetHexState().HighlightRanges.back().To, 10);

    // No searcher: nothing happens.
    m_view.SetDiskSearcher(nullptr);
    m_view.SetAsciiSearchText("openlib");
    m_view.SetSearchType(BlockEditorView::SearchType::Ascii);
    m_view.FindNext();
    EXPECT_EQ(m_view.GetSearchHit().block, 3u);
}

TEST_F(BlockMapsTest, TrackModeShowsTheSectorsOfTheTrackAndSide)
{
    // With 11 sectors to a track, 885 = 80 * 11 + 5: the track starts at block 880 and the current
    // block is panel 5.
    m_view.GoToBlock(885);
    m_view.SetTrackMode(true);
    const auto& sectors = m_view.GetTrackSectors();
    ASSERT_EQ(sectors.size(), 11u);
    for (uint32_t i = 0; i < 11; ++i) EXPECT_EQ(sectors[i].block, 880 + i);
    EXPECT_TRUE(sectors[5].bytes.empty());  // the current block shows the window's own bytes
    EXPECT_EQ(sectors[0].bytes, m_handler.ReadBlock(880));
    EXPECT_EQ(sectors[0].typeLabel, m_handler.AnalyzeBlock(880, m_handler.ReadBlock(880)).primaryTypeLabel);
    EXPECT_FALSE(sectors[0].hexState.HighlightRanges.empty());  // the root block's structure
    EXPECT_FALSE(m_view.DrawsFieldBorders());
    m_view.GoToBlock(882);
    ASSERT_EQ(m_view.GetTrackSectors().size(), 11u);
    // 882 lies on the same track, 882 - 882 % 11 = 880, so the first panel stays the same.
    EXPECT_EQ(m_view.GetTrackSectors()[0].block, 880u);

    // Block 880 is sector 0 of track 80, and with two heads track 80 is cylinder 40, head 0.
    EXPECT_EQ(m_view.SectorHeader(880, "T_HEADER"), "Block 880  |  Cylinder 40  Head 0  Sector 0  |  T_HEADER");
    // For block 1 the label passed in gives way to the boot block's.
    EXPECT_EQ(m_view.SectorHeader(1, "x"), "Block 1  |  Cylinder 0  Head 0  Sector 1  |  Boot block");

    m_view.SetGeometry(2, 22);
    m_view.SetDiskLayout(1760, 880);
    m_view.GoToBlock(1759);
    ASSERT_EQ(m_view.GetTrackSectors().size(), 22u);
    // With 22 sectors, 1759 - 1759 % 22 = 1738, so the last track runs from 1738 to 1759.
    EXPECT_EQ(m_view.GetTrackSectors().front().block, 1738u);
    m_view.SetDiskLayout(1750, 880);
    m_view.GoToBlock(1745);
    // The disk now ends inside the track: it still starts at 1738, but only blocks 1738 to 1749
    // exist, which makes 12 panels instead of 22.
    ASSERT_EQ(m_view.GetTrackSectors().size(), 12u);
    EXPECT_EQ(m_view.GetTrackSectors().back().block, 1749u);

    // A hardfile's geometry: no panels, and the window keeps its field borders.
    m_view.SetGeometry(4, 32);
    m_view.GoToBlock(100);
    EXPECT_TRUE(m_view.GetTrackSectors().empty());
    EXPECT_FALSE(m_view.TrackModeAvailable());
    // Track mode is still switched on here, so the borders depend on whether panels can be shown
    // and not on the switch alone.
    EXPECT_TRUE(m_view.DrawsFieldBorders());
    m_view.SetTrackMode(false);
    m_view.SetGeometry(2, 11);
    m_view.GoToBlock(100);
    // The floppy geometry is back, so this time the list is empty because the mode is off.
    EXPECT_TRUE(m_view.GetTrackSectors().empty());
}

}  // namespace
