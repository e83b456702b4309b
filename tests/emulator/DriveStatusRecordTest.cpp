// The drive status block the core exports, read through its record reader: a block of the wrong
// size is refused whole, each drive's fields come from its own record, and the built-in core's
// exported block has exactly the size the reader expects (read from the library's symbol table).

#include "emulator/DriveStatusRecord.h"
#include "emulator/AmigaEmulator.h"
#include "platform/SharedLibrary.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <utility>
#include <vector>

namespace {

using vsl::DriveStatusRecord;

TEST(DriveStatusRecordTest, ABlockTooSmallIsRefusedAndEachDriveReadsItsOwnRecord)
{
    std::vector<uint8_t> block(DriveStatusRecord::kBytes, 0);
    for (const size_t size : {size_t{0}, size_t{36}, DriveStatusRecord::kBytes - 1}) {
        const DriveStatusRecord refused(block.data(), size);
        EXPECT_FALSE(refused.IsValid()) << size;
        EXPECT_FALSE(refused.Drive(0).has_value()) << size;
    }
    EXPECT_FALSE(DriveStatusRecord(nullptr, DriveStatusRecord::kBytes).IsValid());

    // Drive n: motor on for odd drives, cylinder 10 + n, writing on drive 2, protected on drive 3,
    // a disk in drives 1 and 3; the header before the records holds noise that must not show.
    std::fill(block.begin(), block.begin() + DriveStatusRecord::kDriveBase, 0xFF);
    for (int drive = 0; drive < 4; ++drive) {
        uint8_t* record = block.data() + DriveStatusRecord::kDriveBase + drive * DriveStatusRecord::kDriveStride;
        record[DriveStatusRecord::kMotor] = drive % 2;
        record[DriveStatusRecord::kCylinder] = static_cast<uint8_t>(10 + drive);
        record[DriveStatusRecord::kWriting] = drive == 2;
        record[DriveStatusRecord::kWriteProtect] = drive == 3;
        record[DriveStatusRecord::kDiskPresent] = drive % 2;
    }
    const DriveStatusRecord status(block.data(), block.size() + 100);
    ASSERT_TRUE(status.IsValid());
    for (int drive = 0; drive < 4; ++drive) {
        SCOPED_TRACE(drive);
        const auto read = status.Drive(drive);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->motor, drive % 2 == 1);
        EXPECT_EQ(read->cylinder, 10 + drive);
        EXPECT_EQ(read->writing, drive == 2);
        EXPECT_EQ(read->writeProtected, drive == 3);
        EXPECT_EQ(read->diskInserted, drive % 2 == 1);
    }
    EXPECT_FALSE(status.Drive(-1).has_value());
    EXPECT_FALSE(status.Drive(4).has_value());

    // The CD lamp is a signed header byte, lit above zero; a refused block's lamp is dark.
    for (const auto& [value, lit] :
         {std::pair<uint8_t, bool>{0x00, false}, {0x01, true}, {0x7F, true}, {0x80, false}, {0xFF, false}}) {
        block[DriveStatusRecord::kCdLamp] = value;
        EXPECT_EQ(DriveStatusRecord(block.data(), block.size()).CdLampLit(), lit) << int(value);
        EXPECT_FALSE(DriveStatusRecord(block.data(), 36).CdLampLit()) << int(value);
    }
}

TEST(DriveStatusRecordTest, TheBuiltInCoreExportsABlockOfExactlyTheReadersSize)
{
    const std::string path =
        (std::filesystem::path(VSL_PROGRAM_DIR) / vsl::AmigaEmulator::GetDefaultCorePath()).lexically_normal().string();
    vsl::platform::SharedLibrary core;
    std::string error;
    ASSERT_TRUE(core.Open(path, error)) << error;
    EXPECT_EQ(core.SymbolSize("gui_data"), DriveStatusRecord::kBytes);
    EXPECT_EQ(core.SymbolSize("no_such_symbol"), 0u);
}

}  // namespace
