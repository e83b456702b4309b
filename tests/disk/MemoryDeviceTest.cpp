// The in-memory device: geometry from the image size, bounds, the modified-block record, revert and
// saving.

#include "core/disk/MemoryDevice.h"
#include "tests/disk/TestImages.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace vsl::test {
namespace {

using core::MemoryDevice;

TEST(MemoryDevice, BlocksAndSectorsPerTrackFollowTheImageSize)
{
    struct Case {
        size_t bytes;
        uint32_t blocks;
        uint32_t sectors;
    };
    for (const Case& c : {Case{901120, 1760, 11}, Case{1802240, 3520, 22}, Case{51200, 100, 11}, Case{819200, 1600, 10},
                          Case{1000, 1, 11}}) {
        MemoryDevice dev;
        ASSERT_NE(dev.Open(std::vector<uint8_t>(c.bytes, 0)), nullptr);
        EXPECT_EQ(dev.GetTotalBlocks(), c.blocks) << c.bytes;
        EXPECT_EQ(dev.GetSectorsPerTrack(), c.sectors) << c.bytes;
        EXPECT_TRUE(dev.IsBlockCached(0));
    }
}

TEST(MemoryDevice, DeviceNamesCountOpensFromBytes)
{
    MemoryDevice dev;
    ASSERT_NE(dev.Open(std::vector<uint8_t>(512, 0)), nullptr);
    const std::string first = dev.GetDeviceName();
    ASSERT_EQ(first.rfind("memory:buffer_", 0), 0u);
    const int n = std::stoi(first.substr(14));
    dev.Open(std::vector<uint8_t>(512, 0));
    EXPECT_EQ(dev.GetDeviceName(), fmt::format("memory:buffer_{}", n + 1));
}

TEST(MemoryDevice, OutOfBoundsAndEmptyBuffersAreRefused)
{
    LogCapture log;
    MemoryDevice dev;
    ASSERT_NE(dev.Open(std::vector<uint8_t>(901120, 7)), nullptr);
    std::vector<uint8_t> buf(1024, 0);
    EXPECT_FALSE(dev.ReadSector(1759, 2, buf.data()));
    EXPECT_TRUE(log.Contains("MemoryDevice: Read out of bounds: sector=1759, size=2"));
    EXPECT_FALSE(dev.WriteSector(1759, 2, buf.data()));
    EXPECT_TRUE(log.Contains("MemoryDevice: Write out of bounds: sector=1759, size=2"));
    EXPECT_TRUE(dev.GetModifiedBlocks().empty());
    EXPECT_EQ(dev.GetData()[1759 * 512], 7);

    EXPECT_EQ(dev.Open(std::vector<uint8_t>{}), nullptr);
    EXPECT_TRUE(log.Contains("MemoryDevice: Cannot open empty buffer"));
    EXPECT_FALSE(dev.IsOpen());
}

TEST(MemoryDevice, OverlayRecordsWritesAndRevertsToTheBytesAsOpened)
{
    TempDir dir;
    MemoryDevice dev;
    std::vector<uint8_t> image(901120, 0);
    image[5 * 512] = 0x55;
    ASSERT_NE(dev.Open(image), nullptr);
    const std::vector<uint8_t> ones(512, 1);
    ASSERT_TRUE(dev.WriteSector(5, 1, ones.data()));
    ASSERT_TRUE(dev.WriteSector(5, 1, ones.data()));
    EXPECT_EQ(dev.GetModifiedBlocks().size(), 1u);
    EXPECT_TRUE(dev.IsBlockModified(5));
    EXPECT_TRUE(dev.GetBlockModificationStatus()[5]);
    EXPECT_EQ(dev.ReadBlockFromDisk(5)[0], 0x55);

    // Saving keeps the pristine copy: the disk view stays as opened until the next open.
    LogCapture log;
    EXPECT_FALSE(dev.Save());
    EXPECT_TRUE(log.Contains("MemoryDevice: No file to save"));
    const auto path = dir.Path() / "saved.adf";
    ASSERT_TRUE(dev.SaveAs(path.string()));
    EXPECT_EQ(ReadFileBytes(path)[5 * 512], 1);
    dev.ClearModifiedBlocks();
    EXPECT_EQ(dev.ReadBlockFromDisk(5)[0], 0x55);

    ASSERT_TRUE(dev.WriteSector(5, 1, ones.data()));
    ASSERT_TRUE(dev.RevertBlock(5));
    EXPECT_EQ(dev.GetData()[5 * 512], 0x55);
    EXPECT_TRUE(dev.GetModifiedBlocks().empty());
    EXPECT_TRUE(dev.RevertBlock(6));
    // Nothing but the saved file was left in the folder (no temporary files).
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path())) ++files;
    EXPECT_EQ(files, 1u);
}

TEST(MemoryDevice, OpensFilesAndReportsMissingOnes)
{
    LogCapture log;
    MemoryDevice dev;
    EXPECT_EQ(dev.Open(std::string("/nonexistent/x.adf")), nullptr);
    EXPECT_TRUE(log.Contains("MemoryDevice: Failed to open file: /nonexistent/x.adf"));
    const auto path = (AdfDir() / "blank.adf").string();
    ASSERT_NE(dev.Open(path), nullptr);
    EXPECT_EQ(dev.GetFilePath(), path);
    EXPECT_EQ(dev.GetDeviceName(), "memory:" + path);
    EXPECT_TRUE(log.Contains("MemoryDevice: Loaded " + path + " (1760 blocks) into memory buffer"));
}

}  // namespace
}  // namespace vsl::test
