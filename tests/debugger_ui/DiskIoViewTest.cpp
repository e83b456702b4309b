// The Disk I/O window's cells for a transfer: the decoded sectors and the flags.

#include "ui/debugger/DiskIoView.h"

#include <gtest/gtest.h>

using vsl::core::DiskRecord;
using vsl::ui::DiskIoView;

TEST(DiskIoView, SectorAndFlagCellsSayWhatTheTransferHolds)
{
    const auto record = [](bool write, int decoded, int valid, bool standard, bool persisted, bool evicted) {
        DiskRecord r;
        r.event.direction = write ? 3 : 1;
        r.event.words = 6400;
        r.sectors.resize(size_t(decoded));
        r.sectorsChecksumOk = valid;
        r.standardTrack = standard;
        r.persisted = persisted;
        r.payloadEvicted = evicted;
        return r;
    };
    const struct {
        DiskRecord r;
        const char* sectors;
        const char* flags;
    } cases[] = {
        {record(false, 0, 0, false, false, false), "-", ""},
        {record(false, 11, 11, true, false, false), "11 ok", ""},
        {record(false, 11, 9, false, false, true), "9/11", "payload-evicted "},
        {record(true, 11, 11, true, true, false), "11 ok", "persisted "},
        {record(true, 11, 11, true, false, true), "11 ok", "not-persisted payload-evicted "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DiskIoView::SectorsText(c.r), c.sectors);
        EXPECT_EQ(DiskIoView::FlagsText(c.r), c.flags);
        EXPECT_EQ(DiskIoView::Bytes(c.r), 12800u);
    }
}
