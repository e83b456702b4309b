// The in-memory device: geometry from the image size, bounds, the modified-block record, revert and
// saving.

#include "core/disk/MemoryDevice.h"

#include "core/disk/AdfHandler.h"
#include "tests/disk/TestImages.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>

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
    EXPECT_FALSE(dev.HasModifiedBlocks());
    EXPECT_FALSE(dev.IsBlockModified(1759));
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

// The modified record, kept as one mark a block, lists every block written and not put back, in order,
// whenever it is asked for: between writes, after reverts (at either end of a 64-block word and at the
// image's ends), after it is cleared and once the device is opened again.
TEST(MemoryDevice, ModifiedRecordListsTheBlocksWrittenAndNotPutBack)
{
    MemoryDevice dev;
    ASSERT_NE(dev.Open(std::vector<uint8_t>(901120, 3)), nullptr);
    EXPECT_FALSE(dev.HasModifiedBlocks());
    EXPECT_FALSE(dev.IsBlockModified(1760));  // past the image: never marked
    const std::vector<uint8_t> ones(1024, 1);
    std::set<uint32_t> expected;
    for (const uint32_t block : {0u, 63u, 1758u, 127u, 64u, 700u, 63u, 128u}) {
        ASSERT_TRUE(dev.WriteSector(block, 2, ones.data()));
        expected.insert({block, block + 1});
        EXPECT_EQ(dev.GetModifiedBlocks(), expected) << block;
        EXPECT_TRUE(dev.HasModifiedBlocks());
    }
    for (const uint32_t block : {64u, 0u, 1759u, 700u}) {
        ASSERT_TRUE(dev.RevertBlock(block));
        expected.erase(block);
        EXPECT_EQ(dev.GetModifiedBlocks(), expected) << block;
        EXPECT_FALSE(dev.IsBlockModified(block));
    }
    const std::vector<bool> flags = dev.GetBlockModificationStatus();
    for (uint32_t block = 0; block < 1760; ++block) EXPECT_EQ(flags[block], expected.count(block) != 0) << block;

    dev.ClearModifiedBlocks();
    EXPECT_FALSE(dev.HasModifiedBlocks());
    EXPECT_TRUE(dev.GetModifiedBlocks().empty());
    ASSERT_TRUE(dev.WriteSector(63, 1, ones.data()));
    EXPECT_EQ(dev.GetModifiedBlocks(), std::set<uint32_t>{63});

    ASSERT_NE(dev.Open(std::vector<uint8_t>(901120, 3)), nullptr);
    EXPECT_FALSE(dev.HasModifiedBlocks());
    EXPECT_FALSE(dev.IsBlockModified(63));
    EXPECT_TRUE(dev.GetModifiedBlocks().empty());
}

// Every written block keeps its own bytes as opened, whatever order blocks are first written in and
// however reads of the originals interleave with new writes; reverting puts each one back.
TEST(MemoryDevice, EveryWrittenBlockKeepsItsOwnBytesAsOpened)
{
    std::vector<uint8_t> image(901120);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i / 512 * 7 + i % 5);
    const auto asOpened = [&image](uint32_t block) {
        return std::vector<uint8_t>(image.begin() + block * 512, image.begin() + (block + 1) * 512);
    };
    MemoryDevice dev;
    ASSERT_NE(dev.Open(image), nullptr);
    const std::vector<uint8_t> ones(1024, 1);
    std::vector<uint32_t> written;
    for (uint32_t i = 0; i < 300; ++i) {
        const uint32_t block = (i * 677 + 13) % 1759;  // scattered; pairs overlap now and then
        ASSERT_TRUE(dev.WriteSector(block, 2, ones.data()));
        written.push_back(block);
        const uint32_t earlier = written[i / 2];
        EXPECT_EQ(dev.ReadBlockFromDisk(earlier), asOpened(earlier)) << earlier;
        EXPECT_EQ(dev.ReadBlockFromDisk(earlier + 1), asOpened(earlier + 1)) << earlier + 1;
    }
    for (uint32_t block : written) {
        EXPECT_EQ(dev.ReadBlockFromDisk(block), asOpened(block)) << block;
        EXPECT_TRUE(dev.IsBlockModified(block)) << block;
    }
    EXPECT_EQ(dev.ReadBlockFromDisk(1759), asOpened(1759));
    for (size_t i = 0; i < written.size(); i += 3) {
        ASSERT_TRUE(dev.RevertBlock(written[i]));
        EXPECT_FALSE(dev.IsBlockModified(written[i]));
        EXPECT_TRUE(std::equal(image.begin() + written[i] * 512, image.begin() + (written[i] + 1) * 512,
                               dev.GetData().begin() + written[i] * 512))
            << written[i];
    }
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

// A hard disk opened from its file reads its blocks when they are needed: it lists, edits, reverts and
// saves exactly as the same bytes opened from memory do, and GetData gives the whole image.
TEST(MemoryDevice, ALargeFileIsReadWhenNeededAndBehavesLikeItsBytes)
{
    TempDir dir;
    const std::vector<uint8_t> image = HardDiskImage();
    ASSERT_GT(image.size(), MemoryDevice::kReadWholeBytes);
    const auto path = dir.Path() / "disk.hdd";
    WriteFileBytes(path, image);

    MemoryDevice fromFile;
    MemoryDevice fromBytes;
    ASSERT_NE(fromFile.Open(path.string()), nullptr);
    ASSERT_NE(fromBytes.Open(std::vector<uint8_t>(image)), nullptr);
    EXPECT_EQ(fromFile.GetTotalBlocks(), fromBytes.GetTotalBlocks());
    const uint32_t last = fromFile.GetTotalBlocks() - 1;
    // Reads across chunk ends and at both ends of the image.
    for (uint32_t first : {0u, 127u, 128u, 1000u, last - 300, last - 1}) {
        const uint32_t count = std::min(200u, fromFile.GetTotalBlocks() - first);
        std::vector<uint8_t> a(size_t{count} * 512);
        std::vector<uint8_t> b(a.size());
        ASSERT_TRUE(fromFile.ReadSector(first, count, a.data())) << first;
        ASSERT_TRUE(fromBytes.ReadSector(first, count, b.data())) << first;
        EXPECT_EQ(a, b) << first;
    }
    EXPECT_FALSE(fromFile.ReadSector(last, 2, std::vector<uint8_t>(1024).data()));

    // A write into a chunk not read yet keeps the block as opened.
    std::vector<uint8_t> ones(1024, 0x11);
    ASSERT_TRUE(fromFile.WriteSector(20000, 2, ones.data()));
    ASSERT_TRUE(fromBytes.WriteSector(20000, 2, ones.data()));
    EXPECT_EQ(fromFile.ReadBlockFromDisk(20001),
              std::vector<uint8_t>(image.begin() + 20001 * 512, image.begin() + 20002 * 512));
    EXPECT_EQ(fromFile.ReadBlockFromDisk(30000), fromBytes.ReadBlockFromDisk(30000));
    ASSERT_TRUE(fromFile.RevertBlock(20000));
    ASSERT_TRUE(fromBytes.RevertBlock(20000));
    EXPECT_EQ(fromFile.GetModifiedBlocks(), fromBytes.GetModifiedBlocks());

    const auto saved = dir.Path() / "saved.hdd";
    ASSERT_TRUE(fromFile.SaveAs(saved.string())) << fromFile.LastSaveError();
    EXPECT_EQ(ReadFileBytes(saved), fromBytes.GetData());
    EXPECT_EQ(fromFile.GetData(), fromBytes.GetData());
    // Once whole, the device goes on as before.
    ASSERT_TRUE(fromFile.WriteSector(5, 1, ones.data()));
    std::vector<uint8_t> back(512);
    ASSERT_TRUE(fromFile.ReadSector(5, 1, back.data()));
    EXPECT_EQ(back, std::vector<uint8_t>(512, 0x11));
    EXPECT_EQ(fromFile.ReadBlockFromDisk(5), std::vector<uint8_t>(image.begin() + 5 * 512, image.begin() + 6 * 512));
}

// A stretch of blocks asked for in place from a hard disk opened from its file has every chunk it
// crosses read first; a stretch that is empty or runs past the end is refused.
TEST(MemoryDevice, AStretchOfBlocksInPlaceHasEveryChunkItCrossesRead)
{
    TempDir dir;
    const std::vector<uint8_t> image = HardDiskImage();
    const auto path = dir.Path() / "disk.hdd";
    WriteFileBytes(path, image);
    MemoryDevice fromFile;
    ASSERT_NE(fromFile.Open(path.string()), nullptr);
    const uint32_t blocks = fromFile.GetTotalBlocks();
    // 64 KiB chunks are 128 blocks: a stretch from the block before a chunk that holds data (not zeros,
    // which a chunk never read could also hold) crosses into it.
    uint32_t chunk = 128;
    while (chunk + 128 < blocks &&
           std::all_of(image.begin() + int64_t{chunk} * 512, image.begin() + int64_t{chunk + 128} * 512,
                       [](uint8_t byte) { return byte == 0; }))
        chunk += 128;
    ASSERT_LT(chunk + 128, blocks);
    for (const auto& [first, count] : {std::pair{chunk - 1, 129u}, std::pair{0u, 1u}, std::pair{blocks - 300, 300u}}) {
        const uint8_t* bytes = fromFile.SectorsInPlace(first, count);
        ASSERT_NE(bytes, nullptr) << first;
        EXPECT_TRUE(std::equal(bytes, bytes + size_t{count} * 512, image.begin() + int64_t{first} * 512)) << first;
    }
    EXPECT_EQ(fromFile.SectorsInPlace(5, 0), nullptr);
    EXPECT_EQ(fromFile.SectorsInPlace(blocks - 1, 2), nullptr);
    EXPECT_EQ(fromFile.SectorsInPlace(blocks, 1), nullptr);
}

// Every partition of the hard disk, given a file of 300,000 bytes, lists and reads the same from its
// file (blocks read as they are needed, data blocks taken in stretches across chunk ends) as from its
// bytes, and the big file reads back as it was written, undamaged.
TEST(MemoryDevice, AHardDiskOpenedFromItsFileReadsEveryFileAsFromItsBytes)
{
    std::vector<uint8_t> written(300000);
    for (size_t i = 0; i < written.size(); ++i) written[i] = uint8_t(i * 7 + i / 509);
    core::AdfHandler fromBytes;
    ASSERT_TRUE(fromBytes.Mount(HardDiskImage()));
    fromBytes.SetWriteProtected(false);
    const auto partitions = fromBytes.GetPartitions();
    ASSERT_EQ(partitions.size(), 6u);
    for (const auto& p : partitions) {
        ASSERT_TRUE(fromBytes.SelectPartition(p.index));
        ASSERT_TRUE(fromBytes.ImportFile(0, "big", written)) << p.name;
    }
    TempDir dir;
    const auto path = dir.Path() / "disk.hdd";
    WriteFileBytes(path, fromBytes.GetImageContent());
    core::AdfHandler fromFile;
    ASSERT_TRUE(fromFile.Mount(path.string()));
    size_t files = 0;
    for (const auto& p : partitions) {
        ASSERT_TRUE(fromFile.SelectPartition(p.index));
        ASSERT_TRUE(fromBytes.SelectPartition(p.index));
        const core::FileNode a = fromFile.GetFileTree();
        const core::FileNode b = fromBytes.GetFileTree();
        std::vector<std::pair<const core::FileNode*, const core::FileNode*>> pending{{&a, &b}};
        while (!pending.empty()) {
            const auto [x, y] = pending.back();
            pending.pop_back();
            ASSERT_EQ(x->children.size(), y->children.size()) << p.name << " " << y->name;
            for (size_t i = 0; i < x->children.size(); ++i) {
                const core::FileNode& cx = x->children[i];
                const core::FileNode& cy = y->children[i];
                EXPECT_EQ(cx.name, cy.name);
                EXPECT_EQ(cx.damage, cy.damage) << cy.name;
                if (cy.isDirectory) {
                    pending.emplace_back(&cx, &cy);
                    continue;
                }
                const std::string bytes = fromFile.ReadFileContent(cx.headerBlock);
                EXPECT_EQ(bytes, fromBytes.ReadFileContent(cy.headerBlock)) << p.name << " " << cy.name;
                if (cy.name == "big") {
                    EXPECT_EQ(cx.damage, "") << p.name;
                    EXPECT_TRUE(bytes == std::string(written.begin(), written.end())) << p.name;
                    ++files;
                }
            }
        }
    }
    EXPECT_EQ(files, partitions.size());
}

// A file another program changes in place while it is open would give blocks of two images: the blocks
// not read yet are refused, saving is refused, and the file keeps the other program's bytes.
TEST(MemoryDevice, ALargeFileChangedInPlaceAfterOpeningIsNeverMixedIn)
{
    TempDir dir;
    std::vector<uint8_t> image = HardDiskImage();
    const auto path = dir.Path() / "disk.hdd";
    WriteFileBytes(path, image);
    MemoryDevice dev;
    ASSERT_NE(dev.Open(path.string()), nullptr);
    std::vector<uint8_t> block(512);
    ASSERT_TRUE(dev.ReadSector(0, 1, block.data()));
    EXPECT_EQ(block, std::vector<uint8_t>(image.begin(), image.begin() + 512));

    // Changed in place: same file, new bytes and a new modification time.
    std::vector<uint8_t> changed = image;
    std::fill(changed.begin() + 20000 * 512, changed.begin() + 20001 * 512, 0xEE);
    {
        std::FILE* f = std::fopen(path.c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        std::fseek(f, 20000 * 512, SEEK_SET);
        std::fwrite(changed.data() + 20000 * 512, 1, 512, f);
        std::fclose(f);
        const struct timespec times[2] = {{0, UTIME_OMIT}, {1234567, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
    LogCapture log;
    EXPECT_FALSE(dev.ReadSector(20000, 1, block.data()));
    EXPECT_TRUE(log.Contains("was changed by another program since it was opened"));
    // What was read before stays readable.
    ASSERT_TRUE(dev.ReadSector(0, 1, block.data()));
    EXPECT_EQ(block, std::vector<uint8_t>(image.begin(), image.begin() + 512));
    EXPECT_FALSE(dev.SaveAs((dir.Path() / "copy.hdd").string()));
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "copy.hdd"));
    EXPECT_FALSE(dev.Save());
    EXPECT_EQ(ReadFileBytes(path), changed);
    EXPECT_TRUE(dev.GetData().empty());
}

}  // namespace
}  // namespace vsl::test
