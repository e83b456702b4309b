// The floppy drive's MFM tracks: every sector of a track built from an image decodes back (through
// the write path) into the same bytes on a blank disk, for double- and high-density disks alike; a
// damaged sector and a write-protected disk are refused without touching the image.

#include "amigacore/floppy/FloppyDrive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

using vsl::builtin::FloppyDrive;

std::vector<uint8_t> RandomImage(size_t bytes, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> image(bytes);
    for (uint8_t& b : image) b = static_cast<uint8_t>(random());
    return image;
}

void MoveTo(FloppyDrive& drive, int cylinder, int side)
{
    for (int i = 0; i < FloppyDrive::kMaxCylinder; ++i) drive.Step(true);
    for (int i = 0; i < cylinder; ++i) drive.Step(false);
    drive.SetSide(side);
}

TEST(FloppyTrackTest, TracksDecodeBackIntoTheSameSectors)
{
    struct Case {
        size_t bytes;
        int sectors;
    };
    for (const Case c : {Case{FloppyDrive::kDdBytes, 11}, Case{FloppyDrive::kHdBytes, 22}}) {
        SCOPED_TRACE(c.sectors);
        FloppyDrive source(true), target(true);
        std::string error;
        const std::vector<uint8_t> image = RandomImage(c.bytes, 7);
        ASSERT_TRUE(source.Insert(image, false, error)) << error;
        ASSERT_TRUE(target.Insert(std::vector<uint8_t>(c.bytes, 0), false, error)) << error;
        for (const auto& [cylinder, side] : {std::pair{0, 0}, std::pair{0, 1}, std::pair{40, 1}, std::pair{79, 0}}) {
            MoveTo(source, cylinder, side);
            MoveTo(target, cylinder, side);
            const std::vector<uint16_t>& track = source.TrackStream();
            ASSERT_EQ(static_cast<int>(track.size()), source.TrackWords());
            EXPECT_EQ(std::count(track.begin(), track.end(), FloppyDrive::kSyncWord), 2 * c.sectors);
            // An MFM stream never has two 1 bits side by side, nor more than three 0 bits in a row
            // (the sync words break the clock rule on purpose and are left out).
            for (size_t i = 0; i + 1 < track.size(); ++i) {
                if (track[i] == FloppyDrive::kSyncWord || track[i + 1] == FloppyDrive::kSyncWord) continue;
                const uint32_t pair = (uint32_t{track[i]} << 16) | track[i + 1];
                ASSERT_EQ(pair & (pair >> 1), 0u) << "adjacent ones at word " << i;
            }
            std::vector<int> taken = target.WriteTrack(track);
            std::sort(taken.begin(), taken.end());
            ASSERT_EQ(static_cast<int>(taken.size()), c.sectors);
            const size_t trackBytes = static_cast<size_t>(c.sectors) * 512;
            const size_t at = static_cast<size_t>(cylinder * 2 + side) * trackBytes;
            EXPECT_TRUE(std::equal(image.begin() + at, image.begin() + at + trackBytes, target.Image().begin() + at));
        }
        EXPECT_TRUE(target.TakeDirty());
        EXPECT_FALSE(target.TakeDirty());
    }
}

TEST(FloppyTrackTest, DamagedSectorsAndProtectedDisksAreRefused)
{
    FloppyDrive source(true), target(true), locked(true);
    std::string error;
    ASSERT_TRUE(source.Insert(RandomImage(FloppyDrive::kDdBytes, 3), false, error));
    const std::vector<uint8_t> blank(FloppyDrive::kDdBytes, 0);
    ASSERT_TRUE(target.Insert(blank, false, error));
    ASSERT_TRUE(locked.Insert(blank, true, error));
    std::vector<uint16_t> track = source.TrackStream();
    // One flipped data bit in sector 0's data area: its checksum no longer holds.
    track[2 + 2 + 4 + 16 + 4 + 4 + 100] ^= 0x0001;
    const std::vector<int> taken = target.WriteTrack(track);
    EXPECT_EQ(taken.size(), 10u);
    EXPECT_EQ(std::find(taken.begin(), taken.end(), 0), taken.end());
    EXPECT_TRUE(std::all_of(target.Image().begin(), target.Image().begin() + 512, [](uint8_t b) { return b == 0; }));

    EXPECT_TRUE(locked.WriteTrack(source.TrackStream()).empty());
    EXPECT_EQ(locked.Image(), blank);
    EXPECT_FALSE(locked.TakeDirty());

    // Images of other sizes are refused and leave the drive as it was.
    EXPECT_FALSE(target.Insert(std::vector<uint8_t>(1000), false, error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(target.HasDisk());
}

// Each clock cell of a track is 1 exactly where the data cells before and after it are both 0, across
// word boundaries too (the sync words, which break the rule on purpose, give only their last cell as
// the one before the next word). With the data cells decoding back into the sectors (above), this
// pins every bit of the track down.
TEST(FloppyTrackTest, EveryClockCellIsSetExactlyBetweenTwoZeroDataCells)
{
    FloppyDrive drive(true);
    std::string error;
    // Random bytes, and runs of zeros and ones, whose words have the most and the fewest clock cells.
    std::vector<uint8_t> image = RandomImage(FloppyDrive::kDdBytes, 11);
    std::fill(image.begin() + 11 * 512 * 3, image.begin() + 11 * 512 * 4, 0x00);
    std::fill(image.begin() + 11 * 512 * 5, image.begin() + 11 * 512 * 6, 0xFF);
    ASSERT_TRUE(drive.Insert(image, false, error)) << error;
    for (const auto& [cylinder, side] : {std::pair{0, 0}, std::pair{1, 1}, std::pair{2, 1}, std::pair{39, 0}}) {
        SCOPED_TRACE(cylinder * 2 + side);
        MoveTo(drive, cylinder, side);
        const std::vector<uint16_t>& track = drive.TrackStream();
        int previous = 0;  // the data cell before the track's first word
        int checked = 0;
        for (size_t i = 0; i < track.size(); ++i) {
            const uint16_t word = track[i];
            if (word != FloppyDrive::kSyncWord) {
                for (int cell = 7; cell >= 0; --cell) {
                    const int data = (word >> (2 * cell)) & 1;
                    const int clock = (word >> (2 * cell + 1)) & 1;
                    ASSERT_EQ(clock, (previous | data) ? 0 : 1) << "word " << i << " cell " << cell;
                    previous = data;
                    ++checked;
                }
            } else {
                previous = word & 1;
            }
        }
        EXPECT_GT(checked, 8 * 6000);
    }
}

}  // namespace
