// The Blitter Operations window's choice of row for a scrubbed beam position and its names of blits.

#include "ui/debugger/BlitterView.h"

#include <gtest/gtest.h>

using vsl::core::BlitRecord;
using vsl::ui::BlitterView;

namespace {

BlitRecord Blit(uint32_t start, uint32_t cycles, uint16_t bltcon0 = 0x09F0, uint16_t bltcon1 = 0)
{
    BlitRecord record;
    record.startLRef = start;
    record.cycles = cycles;
    record.event.bltcon0 = bltcon0;
    record.event.bltcon1 = bltcon1;
    record.lineMode = (bltcon1 & 1) != 0;
    return record;
}

}  // namespace

TEST(BlitterView, ABeamPositionSelectsTheBlitRunningThereElseTheLatestBeforeIt)
{
    EXPECT_EQ(BlitterView::RowForLRef({}, 100), -1);
    // Two blits, the second overlapping a third that starts at the same place.
    const std::vector<BlitRecord> records = {Blit(1000, 200), Blit(5000, 100), Blit(5000, 40)};
    const struct {
        uint32_t lref;
        int row;
    } cases[] = {
        {10, 0},    // before the first blit: the first
        {1000, 0},  // its start
        {1200, 0},  // its last colour clock
        {3000, 0},  // between blits: the earlier one
        {5050, 1},  // inside the second (listed first among those running)
        {9000, 2},  // after the last: the later of the two starting together
    };
    for (const auto& c : cases) EXPECT_EQ(BlitterView::RowForLRef(records, c.lref), c.row) << c.lref;

    BlitterView view(nullptr, nullptr);
    view.SetHighlightLRef(5050);  // no profiler: nothing to select
    EXPECT_EQ(view.SelectedRow(), -1);
}

TEST(BlitterView, BlitsAreNamedByTheirExactControlWords)
{
    const struct {
        uint16_t bltcon0, bltcon1;
        const char* name;
    } cases[] = {{0x09F0, 0x0000, "copy"},  {0x19F0, 0x0000, "\xE2\x80\x94"},  // a shift makes it no preset
                 {0x09F0, 0x000A, "fill"},  {0x09F0, 0x0012, "xfill"},        {0x0FCA, 0x0000, "\xE2\x80\x94"},
                 {0x0100, 0x0000, "clear"}, {0x0BCA, 0x0041, "line"}};
    for (const auto& c : cases) EXPECT_EQ(BlitterView::OperationName(Blit(0, 1, c.bltcon0, c.bltcon1)), c.name);
    EXPECT_EQ(BlitterView::FormatHex16(0x09F0), "$09F0");
}
