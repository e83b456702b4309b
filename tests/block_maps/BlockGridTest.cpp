// The block grid's layout, selection and menu rules, and the four maps' colours, texts and keys,
// without a window: the grid's actions are driven through the same member functions its frame
// calls.

#include "ui/disk/BlockMapView.h"
#include "ui/disk/FlagMapView.h"
#include "ui/shell/ColorManager.h"

#include <gtest/gtest.h>

namespace {

using vsl::ui::BlockGridViewBase;
using vsl::ui::FlagMapView;

// The geometry the tests share: 80 cylinders × 2 heads × 11 sectors = 1760 blocks, 22 of them to a
// cylinder.
vsl::core::DiskInfo Floppy()
{
    vsl::core::DiskInfo info;
    info.cylinders = 80;
    info.heads = 2;
    info.sectors = 11;
    return info;
}

// The maps take their colours from the process's colour table, which reads the colour files relative
// to the working folder: the repository's are read into it instead, wherever the build folder is.
const vsl::ui::ColorManager& RepositoryColors()
{
    vsl::ui::ColorManager& colors = vsl::ui::ColorManager::Instance();
    // Assigning into the instance keeps its address, so the returned reference and the maps see
    // the new colours. They stay in place for later tests in the same process.
    colors = vsl::ui::ColorManager(VSL_SOURCE_DIR);
    return colors;
}

// Keeps what the grid reports, one list per callback, in the order of the calls, so that tests can
// check both the values and how often they came. The callbacks hold this object's address, so it
// must not be copied or moved once wired.
struct Recorder {
    void Wire(BlockGridViewBase& grid)
    {
        grid.SetOnBlockSelected([this](uint32_t b) { shown.push_back(b); });
        grid.SetOnBlocksSelected([this](const std::set<uint32_t>& s) { selections.push_back(s); });
        grid.SetOnClearBlock([this](uint32_t b) { cleared.push_back(b); });
        grid.SetOnSaveBlocks([this](const std::set<uint32_t>& s) { saved.push_back(s); });
        grid.SetOnInsertBinary([this](uint32_t b) { inserted.push_back(b); });
    }
    std::vector<uint32_t> shown, cleared, inserted;
    std::vector<std::set<uint32_t>> selections, saved;
};

// Checks the layout arithmetic: one row per cylinder, the sectors of head 0 and then those of head
// 1, with block numbers rising by one from cell to cell.
TEST(BlockGridTest, CellsRunAlongARowHeadByHead)
{
    FlagMapView map(FlagMapView::ChangeMap());
    map.SetData(Floppy(), std::vector<bool>(1760, false));
    const float s = 1.0f;
    // The width adds up as 40 left of the cells, 22 cells of 30, 12 between the heads and 21 gaps
    // of 2, which makes 754.
    map.LayoutCells(ImVec2(0, 0), 40 + 22 * 30.0f + 12 + 21 * 2, s);  // room for cells 30 wide
    const auto& cells = map.GetCellRects();
    ASSERT_EQ(cells.size(), 1760u);
    for (uint32_t i = 0; i < cells.size(); ++i) ASSERT_EQ(cells[i].block, i);
    EXPECT_FLOAT_EQ(cells[0].minX, 40);
    EXPECT_FLOAT_EQ(cells[0].maxX - cells[0].minX, 30);
    EXPECT_FLOAT_EQ(cells[0].maxY - cells[0].minY, 10);
    EXPECT_FLOAT_EQ(cells[1].minX - cells[0].maxX, 2);
    // Block 11 is the first sector of head 1, so the usual gap of 2 and the head gap of 12 add up
    // to 14.
    EXPECT_FLOAT_EQ(cells[11].minX - cells[10].maxX, 14);  // cell gap + head gap
    // A cell 10 high and a gap of 2 put the second row at 12.
    EXPECT_FLOAT_EQ(cells[22].minY, 12);                   // cylinder 1
    EXPECT_FLOAT_EQ(cells[22].minX, 40);
    // Block 25 is cylinder 1, head 0, sector 3. Its left and lower edges still belong to it, while
    // one unit past the right edge lies in the gap and hits no block.
    EXPECT_EQ(map.GetBlockAtPosition(ImVec2(cells[25].minX, cells[25].maxY)), 25u);  // edges count
    EXPECT_EQ(map.GetBlockAtPosition(ImVec2(cells[25].maxX + 1, cells[25].minY)), BlockGridViewBase::kNoBlock);

    map.LayoutCells(ImVec2(0, 0), 100, 2.0f);  // far too narrow: cells keep 10 s
    // The least width of 10 is scaled too: 10 × 2.0 = 20.
    EXPECT_FLOAT_EQ(map.GetCellRects()[0].maxX - map.GetCellRects()[0].minX, 20);

    vsl::core::DiskInfo none = Floppy();
    // A geometry without heads must give no cells at all, even though 1760 flags come with it.
    none.heads = 0;
    map.SetData(none, std::vector<bool>(1760, false));
    map.LayoutCells(ImVec2(0, 0), 800, 1.0f);
    EXPECT_TRUE(map.GetCellRects().empty());
}

// A drag selects everything between the block it began on and the last block it reached, in either
// direction, and the callback hears of it only when the drag ends.
TEST(BlockGridTest, DraggingSelectsARunOfBlocksReportedOnceOnRelease)
{
    FlagMapView map(FlagMapView::ChangeMap());
    map.SetData(Floppy(), std::vector<bool>(1760, false));
    Recorder rec;
    rec.Wire(map);
    map.BeginDrag(30);
    map.DragTo(12);
    map.DragTo(BlockGridViewBase::kNoBlock);  // off the cells: the selection stays
    // The range runs from the starting block 30 down to 5, both included: 26 blocks. The earlier
    // stop at 12 leaves no trace.
    map.DragTo(5);
    EXPECT_TRUE(rec.selections.empty());
    map.EndDrag();
    ASSERT_EQ(rec.selections.size(), 1u);
    EXPECT_EQ(rec.selections[0].size(), 26u);
    EXPECT_EQ(*rec.selections[0].begin(), 5u);
    EXPECT_EQ(*rec.selections[0].rbegin(), 30u);
    map.EndDrag();  // no drag: no second report
    EXPECT_EQ(rec.selections.size(), 1u);
}

// Follows which block each menu action takes: inserting prefers the selection, clearing one block
// keeps to the right-clicked one, and clearing goes through a request and a confirmation.
TEST(BlockGridTest, MenuActionsUseTheSelectionOrTheRightClickedBlock)
{
    FlagMapView map(FlagMapView::ChangeMap());
    map.SetData(Floppy(), std::vector<bool>(1760, false));
    Recorder rec;
    rec.Wire(map);
    // A right click reports the block as shown and also remembers it as the target for later
    // actions.
    map.ContextClick(40);
    EXPECT_EQ(rec.shown, std::vector<uint32_t>{40});
    // With nothing selected the target is the clicked block 40. With 7, 3 and 9 selected it is the
    // lowest of them, 3.
    map.InsertBinary();
    map.SetSelectedBlocks({7, 3, 9});
    map.InsertBinary();
    EXPECT_EQ(rec.inserted, (std::vector<uint32_t>{40, 3}));

    map.RequestClearBlock();  // the right-clicked block even with a selection
    EXPECT_TRUE(map.IsConfirmRequested());
    map.ConfirmClear();
    EXPECT_EQ(rec.cleared, std::vector<uint32_t>{40});

    rec.cleared.clear();
    map.SetSelectedBlocks({9, 3, 7});
    map.RequestClearSelection();
    EXPECT_TRUE(map.ClearsWholeSelection());
    map.ConfirmClear();
    // The clear callback runs once per block in ascending order, whatever order the selection was
    // given in, and the selection survives it.
    EXPECT_EQ(rec.cleared, (std::vector<uint32_t>{3, 7, 9}));
    EXPECT_EQ(map.GetSelectedBlocks(), (std::set<uint32_t>{3, 7, 9}));

    // Saving differs from clearing: the whole set goes out in a single call.
    map.SaveSelection();
    ASSERT_EQ(rec.saved.size(), 1u);
    EXPECT_EQ(rec.saved[0], (std::set<uint32_t>{3, 7, 9}));
    map.DeselectAll();
    EXPECT_TRUE(map.GetSelectedBlocks().empty());
    ASSERT_FALSE(rec.selections.empty());
    // Deselecting is reported as well, as an empty set.
    EXPECT_TRUE(rec.selections.back().empty());
    map.SaveSelection();  // nothing selected: nothing saved
    EXPECT_EQ(rec.saved.size(), 1u);

    // No callbacks: every action is a no-op.
    FlagMapView bare(FlagMapView::ChangeMap());
    bare.ContextClick(1);
    bare.SetSelectedBlocks({1});
    bare.InsertBinary();
    bare.SaveSelection();
    bare.RequestClearSelection();
    bare.ConfirmClear();
    bare.ClearSelection();
    EXPECT_TRUE(bare.GetSelectedBlocks().empty());
}

// New data resets the view even when the disk's shape is unchanged, and a drag in progress is
// dropped with it.
TEST(BlockGridTest, NewDataDropsSelectionHighlightsAndTheCurrentBlock)
{
    FlagMapView map(FlagMapView::ChangeMap());
    map.SetData(Floppy(), std::vector<bool>(1760, false));
    map.SetSelectedBlocks({1, 2});
    map.SetHighlightedBlocks({5, 5, 6});
    // Highlights form a set, so the repeated 5 counts once.
    EXPECT_EQ(map.GetHighlightedBlocks().size(), 2u);
    map.SetCurrentBlock(9);
    map.BeginDrag(3);
    map.SetData(Floppy(), std::vector<bool>(1760, true));
    EXPECT_TRUE(map.GetSelectedBlocks().empty());
    EXPECT_TRUE(map.GetHighlightedBlocks().empty());
    EXPECT_EQ(map.GetCurrentBlock(), BlockGridViewBase::kNoBlock);
    EXPECT_FALSE(map.IsDragging());
}

// Each map gets entries for only its first two blocks, so that higher block numbers show what a
// block without data looks like.
TEST(BlockGridTest, EachMapColoursAndDescribesItsBlocks)
{
    const auto& colors = RepositoryColors();
    vsl::core::DiskInfo info = Floppy();

    vsl::ui::FlagMapView changes(FlagMapView::ChangeMap());
    EXPECT_FALSE(changes.HasData());
    changes.SetData(info, {false, true});
    EXPECT_EQ(changes.GetBlockColor(1), 0xFF3264FFu);
    EXPECT_EQ(changes.GetBlockColor(0), 0xFF3C3C3Cu);
    // Block 2 exists on the disk but has no flag, so it takes the colour for unknown blocks
    // instead of the unchanged one.
    EXPECT_EQ(changes.GetBlockColor(2), 0xFF404040u);
    EXPECT_EQ(changes.GetBlockStatusText(1), "Status: Modified");
    EXPECT_EQ(changes.GetBlockStatusText(0), "Status: Unchanged");
    EXPECT_EQ(changes.GetBlockStatusText(5), "Status: Unknown");
    ASSERT_EQ(changes.GetLegendItems().size(), 2u);
    EXPECT_EQ(changes.GetLegendItems()[1].label, "Modified");

    vsl::ui::FlagMapView ndos(vsl::ui::FlagMapView::NdosMap());
    // Here a set flag means an empty block, whereas in the other two flag maps it means modified
    // or used.
    ndos.SetData(info, {true, false});
    EXPECT_EQ(ndos.GetBlockStatusText(0), "Status: Empty (00)");
    EXPECT_EQ(ndos.GetBlockStatusText(1), "Status: Used (Data)");
    EXPECT_EQ(ndos.GetBlockColor(0), colors.GetBlockColor("NDOS_Empty"));
    EXPECT_EQ(ndos.GetBlockColor(9), 0xFF404040u);
    EXPECT_EQ(ndos.GetLegendItems()[0].label, "Free (All 0s)");

    vsl::ui::FlagMapView bitmap(vsl::ui::FlagMapView::DiskBitmap());
    EXPECT_STREQ(bitmap.GetEmptyMessage(), "No volume mounted or bitmap unavailable.");
    bitmap.SetData(info, {true, false});
    EXPECT_EQ(bitmap.GetBlockColor(0), colors.GetBlockColor("Bitmap_Used"));
    EXPECT_EQ(bitmap.GetBlockStatusText(1), "Status: Free");

    vsl::ui::BlockMapView types;
    types.SetData(info, {"BootBlock", "NoSuchType"});
    EXPECT_EQ(types.GetBlockStatusText(0), "Type: BootBlock");
    EXPECT_EQ(types.GetBlockStatusText(7), "Type: Unknown");
    // A type name missing from the colour table gets the table's missing colour. A block past the
    // end of the list gets the unknown grey instead.
    EXPECT_EQ(types.GetBlockColor(1), vsl::ui::ColorManager::kMissingBlockColor);
    EXPECT_EQ(types.GetBlockColor(7), 0xFF404040u);
    // The key keeps the fixed order and only types the colour table knows.
    std::vector<std::string> order = {"Free",     "T_DATA",     "T_HEADER",    "T_LIST",   "T_DIRC",
                                      "ST_ROOT",  "ST_USERDIR", "ST_FILE",     "ST_LFILE", "ST_LDIR",
                                      "ST_LSOFT", "BootBlock",  "BitmapBlock", "Bad",      "Unknown"};
    // Built from the loaded table, so the test does not depend on which types the colour files
    // define, only on their order.
    std::vector<std::string> expected;
    for (const auto& label : order)
        if (colors.HasBlockColor(label)) expected.push_back(label);
    std::vector<std::string> legend;
    for (const auto& item : types.GetLegendItems()) legend.push_back(item.label);
    EXPECT_EQ(legend, expected);
}

}  // namespace

// The three two-colour maps are one class with three settings: each keeps its own title, empty
// text, legend order and words.
TEST(BlockGridTest, TheThreeFlagMapsDifferOnlyInTheirSettings)
{
    // One row of expectations per map; setStatus is the text for a block whose flag is true.
    struct Case {
        vsl::ui::FlagMapView::Settings settings;
        const char* title;
        const char* empty;
        std::vector<std::string> legend;
        std::string setStatus;
    };
    const Case cases[] = {
        {FlagMapView::NdosMap(),
         "NDOS Map",
         "No volume mounted.",
         {"Free (All 0s)", "Used (Data)"},
         "Status: Empty (00)"},
        {FlagMapView::DiskBitmap(),
         "Disk Bitmap",
         "No volume mounted or bitmap unavailable.",
         {"Free", "Used"},
         "Status: Used"},
        {FlagMapView::ChangeMap(), "Change Map", "No volume mounted.", {"Unchanged", "Modified"}, "Status: Modified"},
    };
    // Called for its effect on the shared colour table; the returned reference is not needed here.
    RepositoryColors();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        FlagMapView map(c.settings);
        EXPECT_STREQ(map.GetWindowTitle(), c.title);
        EXPECT_STREQ(map.GetEmptyMessage(), c.empty);
        EXPECT_FALSE(map.HasData());
        // Block 0 has its flag set and block 1 does not, so one call covers both states.
        map.SetData(Floppy(), {true, false});
        EXPECT_TRUE(map.HasData());
        std::vector<std::string> legend;
        for (const auto& item : map.GetLegendItems()) legend.push_back(item.label);
        EXPECT_EQ(legend, c.legend);
        EXPECT_EQ(map.GetBlockStatusText(0), c.setStatus);
        // The exact colours do not matter here, only that the two states can be told apart.
        EXPECT_NE(map.GetBlockColor(0), map.GetBlockColor(1));
    }
}
