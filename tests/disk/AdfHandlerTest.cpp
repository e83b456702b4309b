// The mounted handler: raw block mode, partitions, write protection, the modified-block overlay and the
// summaries.

#include "core/disk/AdfHandler.h"
#include "core/disk/amigafs/BlockLayout.h"
#include "core/disk/amigafs/Checksum.h"
#include "core/disk/amigafs/Endian.h"
#include "tests/disk/TestImages.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vsl::test {
namespace {

using core::AdfHandler;
using namespace core::amigafs;

// Drives AdfHandler through its public calls on real floppy images and a generated hard disk
// image, and checks what comes back through return values, summaries and log text. Mounting picks
// a view: a file system, or plain numbered blocks when no volume can be opened. On a partitioned
// disk, SelectPartition changes that view, and block numbers, totals and modified-block lists
// follow it. Writes need SetWriteProtected(false) first, and they stay in memory until a save. The
// tests share no state, because handlers are built anew and images are loaded or generated per
// test.
TEST(AdfHandler, NonDosImagesMountInRawBlockMode)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        // Separates two ways into raw mode: with false the device itself fails to mount, and only
        // then is the "opening in raw block mode" line expected. With true the device mounts but
        // yields no usable file system.
        bool deviceMounts;  // a floppy always has its one volume slot
    };
    std::vector<uint8_t> kick = ReadFileBytes(AdfDir() / "testffs.adf");
    std::memcpy(kick.data(), "KICK", 4);
    std::vector<uint8_t> badRoot = ReadFileBytes(AdfDir() / "testffs.adf");
    // Overwrites the first long of block 880, the root block of a DD floppy, so the boot block
    // still says DOS but the root is no longer recognised.
    PutLong(badRoot, 880, 0, 8);
    std::vector<Case> cases;
    cases.push_back({"game disk", kick, true});
    cases.push_back({"damaged root", badRoot, true});
    // 51200 bytes are 100 blocks, which matches no floppy size, and the filler holds no partition
    // table either.
    cases.push_back({"odd size", std::vector<uint8_t>(51200, 0x4E), false});
    cases.push_back({"unformatted RDB disk", HardDiskImage(false), true});
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        AdfHandler handler;
        // Taken before the move below, which leaves c.bytes with unspecified contents.
        const size_t size = c.bytes.size();
        ASSERT_TRUE(handler.Mount(std::move(c.bytes)));
        EXPECT_TRUE(handler.IsMounted());
        EXPECT_FALSE(handler.HasFileSystem());
        EXPECT_EQ(log.Count("opening in raw block mode"), c.deviceMounts ? 0u : 1u);
        EXPECT_EQ(handler.GetTotalBlocks(), size / 512);
        EXPECT_EQ(handler.ReadBlock(3).size(), 512u);
        // Blocks count from 0, so size / 512 is the first number past the end. Reading it must
        // give an empty vector, not a short or zero-filled block.
        EXPECT_TRUE(handler.ReadBlock(static_cast<uint32_t>(size / 512)).empty());
        EXPECT_EQ(handler.GetFileTree().children.size(), 0u);
        const auto info = handler.GetDiskInfo();
        EXPECT_EQ(info.volumeName, "Raw Device");
        EXPECT_EQ(info.fileSystem, "NDOS");
        EXPECT_EQ(info.totalBytes, size);
        // Without a bitmap nothing can be called free, so the whole device counts as used and
        // usage is 1.0.
        EXPECT_EQ(info.freeBytes, 0u);
        EXPECT_FLOAT_EQ(info.usage, 1.0f);
        EXPECT_FALSE(handler.GetRootBlockInfo().valid);
    }
}

TEST(AdfHandler, DamagedImagesMountAndWalk)
{
    for (const char* name : {"cache_crash.adf", "g1a30c.adf"}) {
        AdfHandler handler;
        ASSERT_TRUE(handler.Mount(ReadFileBytes(AdfDir() / name)));
        ASSERT_TRUE(handler.HasFileSystem()) << name;
        const auto tree = handler.GetFileTree();
        EXPECT_FALSE(tree.children.empty()) << name;
        // The results are dropped on purpose: the point is that reading returns at all on damaged
        // chains. Every top-level node is tried, directories included.
        for (const auto& node : tree.children) handler.ReadFileContent(node.headerBlock);
        handler.GetAllBlockTypes();
        // Walking and classifying blocks are reads, so they must leave no trace in the
        // modified-block overlay.
        EXPECT_FALSE(handler.HasUnsavedChanges());
    }
    // g1a30c names a second bitmap page that is really a file header; only the one page a DD floppy
    // needs is read.
    AdfHandler g1;
    ASSERT_TRUE(g1.Mount(ReadFileBytes(AdfDir() / "g1a30c.adf")));
    EXPECT_EQ(g1.GetVolume()->GetBitmap().PageBlocks().size(), 1u);
    const auto tree = g1.GetFileTree();
    bool sawMed = false;
    for (const auto& node : tree.children) sawMed |= node.name == "MED3.00";
    EXPECT_TRUE(sawMed);
}

TEST(AdfHandler, PartitionsOfTheHardDisk)
{
    AdfHandler handler;
    ASSERT_TRUE(handler.Mount(HardDiskImage()));
    ASSERT_TRUE(handler.IsPartitionedDevice());
    ASSERT_TRUE(handler.HasFileSystem());
    const auto parts = handler.GetPartitions();
    ASSERT_EQ(parts.size(), 6u);
    const char* names[] = {"OFS", "OFS INTL", "OFS DirCache", "FFS", "FFS INTL", "FFS DirCache"};
    const char* types[] = {"DOS0", "DOS2", "DOS4", "DOS1", "DOS3", "DOS5"};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(parts[i].name, names[i]);
        EXPECT_EQ(parts[i].dosType, types[i]);
        EXPECT_TRUE(parts[i].isDos);
    }
    // Mount has already selected partition 0: it starts at device block 108, and the total is the
    // partition's 6156 blocks, not the disk's 42228.
    EXPECT_EQ(handler.GetPartitionOffset(), 108u);
    EXPECT_EQ(handler.GetTotalBlocks(), 6156u);

    LogCapture log;
    // Runs backwards so that partition 0 is the last one selected, which the log check and the
    // refused selections below start from.
    for (int i = 5; i >= 0; --i) {
        ASSERT_TRUE(handler.SelectPartition(i));
        EXPECT_EQ(handler.GetPartitionOffset(), parts[static_cast<size_t>(i)].firstBlock);
        const auto info = handler.GetDiskInfo();
        // The chain lists the three OFS types first (DOS0, DOS2, DOS4), then the FFS ones with odd
        // type numbers, so index 3 is the first FFS partition.
        EXPECT_EQ(info.fileSystem, i >= 3 ? "FFS" : "OFS");
        EXPECT_EQ(info.usedBytes + info.freeBytes, info.totalBytes);
        // The disk has 2 heads and 27 sectors, so 54 blocks make a cylinder: partition 0 has 6156
        // / 54 = 114.
        EXPECT_EQ(info.cylinders, static_cast<int32_t>(handler.GetTotalBlocks() / (2 * 27)));
        EXPECT_EQ(handler.GetFileTree().children.size(), 2u);  // Trashcan and its icon
    }
    EXPECT_TRUE(log.Contains("AdfWrapper: browsing partition 0 ("));
    // An index out of range is refused without losing the current partition, which is why
    // HasFileSystem still holds afterwards. Only -1 means the whole image; -2 is just another bad
    // index.
    EXPECT_FALSE(handler.SelectPartition(6));
    EXPECT_FALSE(handler.SelectPartition(-2));
    EXPECT_TRUE(handler.HasFileSystem());
    EXPECT_TRUE(handler.SelectPartition(-1));
    EXPECT_FALSE(handler.HasFileSystem());
    EXPECT_EQ(handler.GetTotalBlocks(), 42228u);
    EXPECT_EQ(handler.GetBlockModificationStatus().size(), 42228u);

    // DOS type bytes above 9 are shown in hex, a PFS-style id by its letters.
    std::vector<uint8_t> retyped = HardDiskImage();
    // The partition blocks sit at 1 to 6 in list order, so block 4 is index 3, block 2 index 1 and
    // block 3 index 2. Offset 192 holds the DOS type; its last byte 0x0A is 10, hence "DOS$0A",
    // while 9 still prints as a digit.
    PutLong(retyped, 4, 192, 0x444F530A);
    PutLong(retyped, 2, 192, 0x444F5309);
    PutLong(retyped, 3, 192, 0x50465303);
    // Offset 36 is the length byte of the partition's name. Zero makes the name empty, and the
    // list falls back to "Partition" and the index.
    retyped[1 * 512 + 36] = 0;  // unnamed partitions
    retyped[2 * 512 + 36] = 0;
    AdfHandler retypedHandler;
    ASSERT_TRUE(retypedHandler.Mount(retyped));
    const auto retypedParts = retypedHandler.GetPartitions();
    EXPECT_EQ(retypedParts[0].name, "Partition 0");
    EXPECT_EQ(retypedParts[1].name, "Partition 1");
    EXPECT_EQ(retypedParts[1].dosType, "DOS9");
    EXPECT_EQ(retypedParts[3].dosType, "DOS$0A");
    EXPECT_EQ(retypedParts[2].dosType, "PFS3");
    EXPECT_FALSE(retypedParts[2].isDos);

    AdfHandler blank;
    ASSERT_TRUE(blank.Mount(HardDiskImage(false)));
    // The list comes from the partition table, so it is complete even when no partition holds a
    // file system.
    EXPECT_EQ(blank.GetPartitions().size(), 6u);
    LogCapture blankLog;
    // Unlike an index out of range, this one is valid but cannot be mounted, and the handler ends
    // up on the whole image (-1).
    EXPECT_FALSE(blank.SelectPartition(2));
    EXPECT_EQ(blank.GetSelectedPartition(), -1);
    EXPECT_TRUE(
        blankLog.Contains("AdfWrapper: partition 2 has no filesystem adflib can mount; showing the whole image raw"));
}

TEST(AdfHandler, FloppyPartitionSelection)
{
    AdfHandler floppy;
    ASSERT_TRUE(floppy.Mount(ReadFileBytes(AdfDir() / "testffs.adf")));
    EXPECT_TRUE(floppy.GetPartitions().empty());
    // A floppy lists no partitions, yet index 0 is accepted as its single volume. The raw disk
    // below has no volume to select, so there the same index fails.
    EXPECT_TRUE(floppy.SelectPartition(0));
    EXPECT_FALSE(floppy.SelectPartition(1));
    std::vector<uint8_t> kick = ReadFileBytes(AdfDir() / "testffs.adf");
    std::memcpy(kick.data(), "KICK", 4);
    AdfHandler raw;
    ASSERT_TRUE(raw.Mount(kick));
    EXPECT_FALSE(raw.SelectPartition(0));
}

TEST(AdfHandler, WriteProtectionBlocksEveryChange)
{
    LogCapture log;
    AdfHandler handler;
    // Protection is on from construction, before any image is mounted, so a caller has to switch
    // it off explicitly.
    EXPECT_TRUE(handler.IsWriteProtected());
    const auto path = (AdfDir() / "testffs.adf").string();
    ASSERT_TRUE(handler.Mount(path));
    const std::vector<uint8_t> zero(512, 0);
    EXPECT_FALSE(handler.WriteBlock(900, zero));
    EXPECT_FALSE(handler.ClearBlock(900));
    EXPECT_FALSE(handler.RevertBlock(900));
    // The log lines prove the reason for the refusals; the false results alone could also come
    // from some other check, such as reverting a block that was never changed.
    EXPECT_TRUE(log.Contains("Blocked write block on write-protected image '" + path + "'"));
    EXPECT_TRUE(log.Contains("Blocked clear block on write-protected image"));
    EXPECT_TRUE(log.Contains("Blocked revert block on write-protected image"));
    EXPECT_FALSE(handler.HasUnsavedChanges());
}

TEST(AdfHandler, OverlayOnAPartitionUsesPartitionRelativeNumbers)
{
    AdfHandler handler;
    ASSERT_TRUE(handler.Mount(HardDiskImage()));
    handler.SetWriteProtected(false);
    ASSERT_TRUE(handler.SelectPartition(3));
    const uint32_t offset = handler.GetPartitionOffset();
    const std::vector<uint8_t> ones(512, 1);
    const std::vector<uint8_t> before = handler.ReadBlock(10);
    ASSERT_TRUE(handler.WriteBlock(10, ones));
    EXPECT_TRUE(handler.IsBlockModified(10));
    EXPECT_EQ(handler.GetModifiedBlocks(), std::set<uint32_t>{10});
    const auto flags = handler.GetBlockModificationStatus();
    ASSERT_EQ(flags.size(), handler.GetTotalBlocks());
    EXPECT_TRUE(flags[10]);
    // The image buffer covers the whole disk, so the partition's start must be added: block 10
    // here is device block offset + 10. Widening to size_t comes before the multiplication by 512.
    EXPECT_EQ(handler.GetImageContent()[(size_t{offset} + 10) * 512], 1);
    // ReadBlock sees the overlay, while ReadBlockFromDisk keeps returning the bytes as they were
    // mounted.
    EXPECT_EQ(handler.ReadBlockFromDisk(10), before);

    ASSERT_TRUE(handler.RevertBlock(10));
    EXPECT_FALSE(handler.IsBlockModified(10));
    EXPECT_FALSE(handler.HasUnsavedChanges());
    EXPECT_EQ(handler.ReadBlock(10), before);

    // The whole-image view shows the same change at its device block.
    ASSERT_TRUE(handler.WriteBlock(0, ones));
    ASSERT_TRUE(handler.SelectPartition(-1));
    // Block 0 of the partition is reported as block offset once the whole image is shown: numbers
    // are translated for the current view, not stored per partition.
    EXPECT_EQ(handler.GetModifiedBlocks(), std::set<uint32_t>{offset});
    EXPECT_TRUE(handler.GetBlockModificationStatus()[offset]);
}

TEST(AdfHandler, BlockWritesCheckSizesAndRefreshTheVolume)
{
    LogCapture log;
    AdfHandler handler;
    ASSERT_TRUE(handler.Mount(ReadFileBytes(AdfDir() / "testffs.adf")));
    handler.SetWriteProtected(false);
    EXPECT_FALSE(handler.WriteBlock(900, std::vector<uint8_t>(511, 0)));
    EXPECT_TRUE(log.Contains("WriteBlock: data size 511 doesn't match block size 512"));
    EXPECT_FALSE(handler.WriteBlock(900, std::vector<uint8_t>(513, 0)));
    EXPECT_TRUE(log.Contains("WriteBlock: data size 513 doesn't match block size 512"));

    // A raw change of the root's name and of a bitmap bit reaches the mounted volume at once.
    const uint32_t freeBefore = handler.GetFreeBlocks();
    std::vector<uint8_t> root = handler.ReadBlock(880);
    // The old name "ffs_cache" is longer, so its tail stays in the block as "Workcache"; the
    // length of 4 is what cuts it to "Work".
    root[kOffNameLen] = 4;
    std::memcpy(root.data() + kOffName, "Work", 4);
    PutBE32(root.data() + kOffChecksum, 0);
    // The name change alters the block's sum, so the checksum is redone before writing.
    // NormalChecksum leaves the long at kOffChecksum out of the sum.
    PutBE32(root.data() + kOffChecksum, core::amigafs::NormalChecksum(root.data(), kOffChecksum));
    ASSERT_TRUE(handler.WriteBlock(880, root));
    EXPECT_EQ(handler.GetVolume()->Name(), "Work");
    EXPECT_EQ(handler.GetDiskInfo().volumeName, "Work");
    const uint32_t page = handler.GetRootBlockInfo().bitmapPages[0];
    ASSERT_TRUE(handler.ClearBlock(page));
    // A set bitmap bit means free, so a zeroed page marks its blocks as used. Its checksum still
    // fits, since a block of zeros sums to 0. One page covers a DD floppy, so the count drops to
    // 0.
    EXPECT_EQ(handler.GetFreeBlocks(), 0u);
    ASSERT_TRUE(handler.RevertBlock(page));
    handler.InvalidateBlockTypesCache();
    EXPECT_EQ(handler.GetFreeBlocks(), freeBefore);

    AdfHandler raw;
    std::vector<uint8_t> kick = ReadFileBytes(AdfDir() / "testffs.adf");
    std::memcpy(kick.data(), "KICK", 4);
    ASSERT_TRUE(raw.Mount(kick));
    raw.SetWriteProtected(false);
    EXPECT_FALSE(raw.WriteBlock(3, std::vector<uint8_t>(100, 0)));
    EXPECT_TRUE(log.Contains("WriteBlock: data size 100 doesn't match block size 512"));
    ASSERT_TRUE(raw.WriteBlock(3, std::vector<uint8_t>(512, 9)));
    EXPECT_EQ(raw.GetModifiedBlocks(), std::set<uint32_t>{3});
    // Raw mode accepts a full-size WriteBlock, but ClearBlock is refused there even with
    // protection off.
    EXPECT_FALSE(raw.ClearBlock(3));
}

TEST(AdfHandler, SummariesOfAFloppy)
{
    AdfHandler handler;
    ASSERT_TRUE(handler.Mount(ReadFileBytes(AdfDir() / "testffs.adf")));
    const auto info = handler.GetDiskInfo();
    EXPECT_EQ(info.volumeName, "ffs_cache");
    EXPECT_EQ(info.fileSystem, "FFS");
    EXPECT_EQ(info.cylinders, 80);
    EXPECT_EQ(info.heads, 2);
    EXPECT_EQ(info.sectors, 11);
    // 80 cylinders * 2 heads * 11 sectors * 512 bytes.
    EXPECT_EQ(info.totalBytes, 901120u);
    EXPECT_EQ(info.usedBytes + info.freeBytes, info.totalBytes);

    const auto root = handler.GetRootBlockInfo();
    EXPECT_TRUE(root.valid);
    EXPECT_EQ(root.rootBlock, 880u);
    EXPECT_EQ(root.hashTable.size(), 72u);
    // The number of page slots in the root block, not of pages in use; a DD floppy fills just one.
    EXPECT_EQ(root.bitmapPages.size(), 25u);
    EXPECT_EQ(root.bitmapFlag, -1);
    // Amiga dates count days from 1 January 1978, so no earlier year can appear.
    EXPECT_GE(root.created[0], 1978);

    AdfHandler hd;
    ASSERT_TRUE(hd.Mount(ReadFileBytes(AdfDir() / "testhd.adf")));
    EXPECT_EQ(hd.GetDiskInfo().sectors, 22);
    // The root sits in the middle of the volume: 3520 blocks / 2 = 1760, as 1760 / 2 = 880 on a DD
    // disk.
    EXPECT_EQ(hd.GetRootBlockInfo().rootBlock, 1760u);
}

TEST(AdfHandler, SaveAndMoveKeepTheImage)
{
    // Declared first so that it is destroyed last, after the handlers that use a file inside it.
    TempDir dir;
    LogCapture log;
    AdfHandler empty;
    EXPECT_FALSE(empty.Save());
    EXPECT_TRUE(log.Contains("No device mounted, cannot save"));

    AdfHandler handler;
    ASSERT_TRUE(handler.Mount(ReadFileBytes(AdfDir() / "testofs.adf")));
    handler.SetWriteProtected(false);
    ASSERT_TRUE(handler.WriteBlock(1500, std::vector<uint8_t>(512, 3)));
    const auto path = (dir.Path() / "copy.adf").string();
    ASSERT_TRUE(handler.SaveAs(path));
    // The handler was mounted from bytes and had no path; SaveAs gives it one, which the plain
    // Save at the end relies on.
    EXPECT_EQ(handler.GetFilePath(), path);
    handler.ClearModifiedState();
    EXPECT_FALSE(handler.HasUnsavedChanges());
    // ClearModifiedState drops the change marks, not the data: the image in memory still holds the
    // written block and equals the saved file.
    EXPECT_EQ(ReadFileBytes(path), handler.GetImageContent());

    AdfHandler moved(std::move(handler));
    EXPECT_TRUE(moved.HasFileSystem());
    // A new handler starts protected, so false here shows that the setting travels with the move.
    EXPECT_FALSE(moved.IsWriteProtected());
    EXPECT_FALSE(handler.IsMounted());  // NOLINT(bugprone-use-after-move): moved-from state is defined
    AdfHandler assigned;
    assigned = std::move(moved);
    // Reading the tree after a second move checks that the mounted volume still reaches its image
    // in the new owner.
    EXPECT_EQ(assigned.GetFileTree().children.size(), 2u);
    EXPECT_TRUE(assigned.Save());
}

}  // namespace
}  // namespace vsl::test
