// The file-system library on its own: checksums, hashing, dates, device classification, the RDB
// partition chain, bitmaps and file block lists on damaged input.

#include "core/disk/amigafs/AmigaDate.h"
#include "core/disk/amigafs/Bitmap.h"
#include "core/disk/amigafs/BlockLayout.h"
#include "core/disk/amigafs/Checksum.h"
#include "core/disk/amigafs/Device.h"
#include "core/disk/amigafs/Endian.h"
#include "core/disk/amigafs/NameHash.h"
#include "core/disk/amigafs/VisitedBlocks.h"
#include "core/disk/amigafs/Volume.h"
#include "core/disk/amigafs/VolumeEditor.h"
#include "tests/disk/TestImages.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vsl::test {
namespace {

using namespace core::amigafs;

// A device straight over a byte vector, without the overlay.
struct VectorDevice {
    explicit VectorDevice(std::vector<uint8_t> bytes) : image(std::move(bytes))
    {
        SectorIo io;
        io.read = [this](uint32_t first, uint32_t count, uint8_t* dst) {
            if ((uint64_t{first} + count) * 512 > image.size()) return false;
            std::memcpy(dst, image.data() + size_t{first} * 512, size_t{count} * 512);
            return true;
        };
        io.write = [this](uint32_t first, uint32_t count, const uint8_t* src) {
            if ((uint64_t{first} + count) * 512 > image.size()) return false;
            std::memcpy(image.data() + size_t{first} * 512, src, size_t{count} * 512);
            return true;
        };
        device = std::make_unique<Device>("test", static_cast<uint32_t>(image.size() / 512), std::move(io));
    }
    std::vector<uint8_t> image;
    std::unique_ptr<Device> device;
};

TEST(AmigaFsChecksum, NormalAndBootChecksumsMatchKnownValues)
{
    std::vector<uint8_t> block(512, 0);
    PutBE32(block.data(), 2);
    EXPECT_EQ(NormalChecksum(block.data(), 20), 0xFFFFFFFEu);
    PutBE32(block.data() + 20, 0x12345678);  // the stored checksum itself does not count
    EXPECT_EQ(NormalChecksum(block.data(), 20), 0xFFFFFFFEu);

    // Longs whose sum wraps, the checksum's place anywhere a block keeps it; an offset that names no
    // long of the block leaves every long counted.
    // Every byte at its largest too, where each byte lane of the sum is fullest.
    std::vector<uint8_t> mixed(512);
    for (uint32_t off = 0; off < 512; off += 4) PutBE32(mixed.data() + off, 0x9E3779B9u * (off + 1));
    const std::vector<uint8_t> full(512, 0xFF);
    for (const std::vector<uint8_t>* longs : std::initializer_list<const std::vector<uint8_t>*>{&mixed, &full}) {
        for (uint32_t at : {0u, 20u, 504u, 508u, 2u, 512u, 0xFFFFFFFFu}) {
            uint32_t sum = 0;
            for (uint32_t off = 0; off < 512; off += 4) {
                if (off != at) sum += GetBE32(longs->data() + off);
            }
            EXPECT_EQ(NormalChecksum(longs->data(), at), 0u - sum)
                << "checksum at " << at << (longs == &full ? " of a block of 0xFF" : "");
        }
    }
    // A block held at any address: an image's bytes need not start on a vector boundary.
    std::vector<uint8_t> shifted(512 + 32);
    for (size_t start = 1; start < 32; start += 5) {
        std::copy(mixed.begin(), mixed.end(), shifted.begin() + static_cast<std::ptrdiff_t>(start));
        EXPECT_EQ(NormalChecksum(shifted.data() + start, 20), NormalChecksum(mixed.data(), 20)) << "at +" << start;
    }

    std::vector<uint8_t> boot(1024, 0);
    std::memcpy(boot.data(), "DOS\0", 4);
    PutBE32(boot.data() + 8, 880);
    EXPECT_EQ(BootBlockChecksum(boot.data()), 0xBBB0A98Fu);

    std::vector<uint8_t> carry(1024, 0);
    PutBE32(carry.data(), 0xFFFFFFFF);
    PutBE32(carry.data() + 8, 2);
    EXPECT_EQ(BootBlockChecksum(carry.data()), 0xFFFFFFFDu);
}

TEST(AmigaFsHash, PlainAndInternationalHashing)
{
    // Names that share a slot on the test disk ("same_hash" folder).
    EXPECT_EQ(HashName("file_1a", false), HashName("file_24", false));
    EXPECT_EQ(HashName("file_1a", false), HashName("file_5u", false));
    EXPECT_EQ(HashName("ABC", false), HashName("abc", false));
    // Only international mode folds accented letters; 247 (division sign) never folds.
    EXPECT_EQ(AmigaToUpper(0xE7, true), 0xC7);
    EXPECT_EQ(AmigaToUpper(0xE7, false), 0xE7);
    EXPECT_EQ(AmigaToUpper(0xF7, true), 0xF7);
    EXPECT_TRUE(NamesEqual("fran\xe7"
                           "ais",
                           "FRAN\xc7"
                           "AIS",
                           true));
    EXPECT_FALSE(NamesEqual("fran\xe7"
                            "ais",
                            "FRAN\xc7"
                            "AIS",
                            false));
    EXPECT_LT(HashName(std::string(30, 'z'), true), kHashTableSize);
}

TEST(AmigaFsDate, DaysSince1978)
{
    struct Case {
        uint32_t days;
        int32_t y, m, d;
    };
    for (const Case& c : {Case{0, 1978, 1, 1}, Case{365, 1979, 1, 1}, Case{789, 1980, 2, 29}, Case{8035, 2000, 1, 1},
                          Case{49999, 2114, 11, 23}}) {
        const CalendarDate date = DaysToDate(c.days);
        EXPECT_EQ(date.year, c.y) << c.days;
        EXPECT_EQ(date.month, c.m) << c.days;
        EXPECT_EQ(date.day, c.d) << c.days;
        EXPECT_EQ(DateToDays(c.y, c.m, c.d), c.days);
    }
    const DateStamp stamp = StampFromTime(static_cast<std::time_t>(2922) * 86400 + 3723);
    EXPECT_EQ(stamp.days, 0u);
    EXPECT_EQ(stamp.minutes, 62u);
    EXPECT_EQ(stamp.ticks, 150u);
}

TEST(AmigaFsDevice, ClassifiesBySizeAndRdb)
{
    struct Case {
        uint32_t blocks;
        DeviceClass cls;
        uint32_t sectors;
    };
    for (const Case& c :
         {Case{1760, DeviceClass::Floppy, 11}, Case{3520, DeviceClass::Floppy, 22}, Case{1782, DeviceClass::Floppy, 11},
          Case{1600, DeviceClass::HardFile, 1}, Case{100, DeviceClass::HardFile, 1}}) {
        VectorDevice dev(std::vector<uint8_t>(size_t{c.blocks} * 512, 0));
        EXPECT_EQ(dev.device->Class(), c.cls) << c.blocks;
        EXPECT_EQ(dev.device->GetGeometry().sectors, c.sectors) << c.blocks;
        // An empty floppy still has its one volume; an empty hardfile has none.
        EXPECT_EQ(dev.device->Mount(), c.cls == DeviceClass::Floppy) << c.blocks;
    }
    VectorDevice hd(HardDiskImage());
    EXPECT_EQ(hd.device->Class(), DeviceClass::HardDisk);
    ASSERT_TRUE(hd.device->Mount());
    ASSERT_EQ(hd.device->Volumes().size(), 6u);
    EXPECT_EQ(hd.device->Volumes()[0].name, "OFS");
    EXPECT_EQ(hd.device->Volumes()[0].firstBlock, 108u);
    EXPECT_EQ(hd.device->Volumes()[5].lastBlock, 42227u);
    EXPECT_EQ(hd.device->GetGeometry().cylinders, 782u);
}

TEST(AmigaFsDevice, PartitionChainLoopsAndStrayPointersEnd)
{
    std::vector<uint8_t> disk = HardDiskImage();
    // Second PART points back at the first: the chain must end after two partitions.
    const uint32_t secondPart = GetBE32(disk.data() + 512 + 16);
    PutLong(disk, secondPart, 16, 1);
    VectorDevice looped(disk);
    ASSERT_TRUE(looped.device->Mount());
    EXPECT_EQ(looped.device->Volumes().size(), 2u);

    // A partition list that starts outside the disk lists nothing, and a partition whose cylinders lie
    // beyond the disk is skipped.
    std::vector<uint8_t> stray = HardDiskImage();
    PutLong(stray, 0, 28, 0x7FFFFFFF);
    VectorDevice strayDev(stray);
    ASSERT_TRUE(strayDev.device->Mount());
    EXPECT_TRUE(strayDev.device->Volumes().empty());

    std::vector<uint8_t> huge = HardDiskImage();
    PutLong(huge, 1, 168, 0xFFFFFFF0);
    VectorDevice hugeDev(huge);
    ASSERT_TRUE(hugeDev.device->Mount());
    EXPECT_EQ(hugeDev.device->Volumes().size(), 5u);
}

TEST(AmigaFsBitmap, CountsQueriesAndWritesBack)
{
    VectorDevice dev(ReadFileBytes(AdfDir() / "testffs.adf"));
    ASSERT_TRUE(dev.device->Mount());
    auto vol = Volume::Mount(*dev.device, 0, false);
    ASSERT_TRUE(vol);
    EXPECT_TRUE(vol->IsFfs());
    EXPECT_TRUE(vol->HasDirCache());
    EXPECT_EQ(vol->Name(), "ffs_cache");
    const uint32_t free = vol->CountFreeBlocks();
    EXPECT_GT(free, 0u);
    EXPECT_LT(free, 1758u);
    EXPECT_FALSE(vol->IsBlockFree(vol->RootBlock()));
    EXPECT_FALSE(vol->IsBlockFree(0));
    EXPECT_FALSE(vol->IsBlockFree(1760));

    // Freeing a block and writing the bitmap back survives a remount, with a valid page checksum.
    uint32_t used = 0;
    for (uint32_t b = 1000; b < 1760 && !used; ++b) used = vol->IsBlockFree(b) ? 0 : b;
    ASSERT_NE(used, 0u);
    vol->GetBitmap().SetFree(used, true);
    EXPECT_TRUE(vol->GetBitmap().IsDirty());
    ASSERT_TRUE(vol->FlushBitmap());
    const uint32_t page = vol->GetBitmap().PageBlocks()[0];
    EXPECT_EQ(NormalChecksum(dev.image.data() + size_t{page} * 512, 0), GetBE32(dev.image.data() + size_t{page} * 512));
    auto again = Volume::Mount(*dev.device, 0, true);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->IsBlockFree(used));
    EXPECT_EQ(again->CountFreeBlocks(), free + 1);
    // A read-only volume refuses writes.
    std::vector<uint8_t> zero(512, 0);
    EXPECT_FALSE(again->WriteBlock(used, zero.data()));
}

TEST(AmigaFsBitmap, MissingPagesCountAsUsed)
{
    std::vector<uint8_t> image = ReadFileBytes(AdfDir() / "testffs.adf");
    PutLong(image, 880, kOffBitmapPages, 5000);  // outside the volume
    FixChecksum(image, 880);
    VectorDevice dev(image);
    ASSERT_TRUE(dev.device->Mount());
    auto vol = Volume::Mount(*dev.device, 0, true);
    ASSERT_TRUE(vol);
    EXPECT_EQ(vol->CountFreeBlocks(), 0u);
    EXPECT_FALSE(vol->IsBlockFree(1500));
}

// The scan over free blocks a long of the map at a time finds exactly the blocks the per-block test
// calls free: on a used floppy, with blocks at the ends of the map's longs and the volume's last block
// freed, and with a bitmap page missing (whose blocks count as used); from any block, aligned or not,
// up to and past the volume's end.
TEST(AmigaFsBitmap, FreeBitsSayWhatIsFreeSays)
{
    std::vector<uint8_t> missing = ReadFileBytes(AdfDir() / "testffs.adf");
    PutLong(missing, 880, kOffBitmapPages, 5000);  // outside the volume
    FixChecksum(missing, 880);
    const std::vector<std::vector<uint8_t>> images = {ReadFileBytes(AdfDir() / "testffs.adf"), missing};
    for (const bool freeEnds : {false, true}) {
        for (const std::vector<uint8_t>& image : images) {
            VectorDevice dev(image);
            ASSERT_TRUE(dev.device->Mount());
            auto vol = Volume::Mount(*dev.device, 0, false);
            ASSERT_TRUE(vol);
            Bitmap& bitmap = vol->GetBitmap();
            if (freeEnds) {
                for (uint32_t b : {2u, 33u, 34u, 1759u}) bitmap.SetFree(b, true);
            }
            size_t freeSeen = 0;
            for (uint32_t from = 0; from < 1760 + 40; ++from) {
                uint32_t expected = 0;
                for (uint32_t i = 0; i < 32; ++i) expected |= bitmap.IsFree(from + i) ? 1u << i : 0u;
                ASSERT_EQ(bitmap.FreeBits(from), expected) << from;
                freeSeen += expected != 0 ? 1 : 0;
            }
            EXPECT_EQ(freeSeen != 0, &image == &images[0]);  // the missing page leaves nothing to free
            EXPECT_EQ(bitmap.FreeBits(0xFFFFFFF0u), 0u);
        }
    }
}

// New blocks are the free ones from the root block to the volume's end, then from its start, in that
// order (the order the map says, block by block, before the allocation); a request for more blocks than
// are free takes none and leaves the map as it was. On a used floppy with blocks freed at the ends of
// the map's longs, on both sides of the root and at the volume's last block; a few blocks, and all.
TEST(AmigaFsEditor, AllocatesFreeBlocksFromTheRootOnThenFromTheStart)
{
    // Counts of 1, 3 and 7, then every free block, then one more than are free.
    constexpr size_t kFew[] = {1, 3, 7};
    for (size_t pick = 0; pick < 5; ++pick) {
        VectorDevice dev(ReadFileBytes(AdfDir() / "testffs.adf"));
        ASSERT_TRUE(dev.device->Mount());
        auto vol = Volume::Mount(*dev.device, 0, false);
        ASSERT_TRUE(vol);
        Bitmap& bitmap = vol->GetBitmap();
        for (uint32_t b : {2u, 33u, 34u, 63u, 64u, 879u, 881u, 911u, 912u, 1759u}) bitmap.SetFree(b, true);
        std::vector<uint32_t> order;
        for (uint32_t b = vol->RootBlock(); b < vol->BlockCount(); ++b)
            if (bitmap.IsFree(b)) order.push_back(b);
        for (uint32_t b = 0; b < vol->RootBlock(); ++b)
            if (bitmap.IsFree(b)) order.push_back(b);
        ASSERT_GT(order.size(), 10u);
        ASSERT_EQ(order.back(), 879u);
        std::vector<bool> before(vol->BlockCount());
        for (uint32_t b = 0; b < vol->BlockCount(); ++b) before[b] = bitmap.IsFree(b);
        const size_t count = pick < 3 ? kFew[pick] : order.size() + (pick - 3);

        VolumeEditor editor(*vol, 0);
        const auto blocks = editor.AllocateBlocks(static_cast<uint32_t>(count));
        if (count > order.size()) {
            EXPECT_FALSE(blocks) << count;
            for (uint32_t b = 0; b < vol->BlockCount(); ++b) ASSERT_EQ(bitmap.IsFree(b), before[b]) << b;
            continue;
        }
        ASSERT_TRUE(blocks) << count;
        EXPECT_EQ(*blocks, std::vector<uint32_t>(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(count)));
        for (uint32_t b : *blocks) EXPECT_FALSE(bitmap.IsFree(b)) << b;
        EXPECT_EQ(vol->CountFreeBlocks(), order.size() - count);
    }
}

TEST(AmigaFsVolume, RefusesWhatIsNotAVolume)
{
    std::vector<uint8_t> image = ReadFileBytes(AdfDir() / "testffs.adf");
    std::vector<uint8_t> kick = image;
    std::memcpy(kick.data(), "KICK", 4);
    VectorDevice kickDev(kick);
    ASSERT_TRUE(kickDev.device->Mount());
    EXPECT_FALSE(Volume::Mount(*kickDev.device, 0, true));

    std::vector<uint8_t> noRoot = image;
    PutLong(noRoot, 880, kOffSecType, 2);
    VectorDevice noRootDev(noRoot);
    ASSERT_TRUE(noRootDev.device->Mount());
    EXPECT_FALSE(Volume::Mount(*noRootDev.device, 0, true));
    EXPECT_FALSE(Volume::Mount(*noRootDev.device, 1, true));
}

TEST(AmigaFsVolume, FindsEntriesThroughTheirHashChain)
{
    VectorDevice dev(ReadFileBytes(AdfDir() / "testofs.adf"));
    ASSERT_TRUE(dev.device->Mount());
    auto vol = Volume::Mount(*dev.device, 0, true);
    ASSERT_TRUE(vol);
    EXPECT_TRUE(vol->IsInternational());
    EXPECT_EQ(vol->FindEntry(vol->RootBlock(), "moon.gif"), std::optional<uint32_t>(884));
    // International mode folds the accented letter, so the upper-case name finds the file.
    EXPECT_EQ(vol->FindEntry(vol->RootBlock(), "FRAN\xc7"
                                               "AIS"),
              std::optional<uint32_t>(882));
    EXPECT_FALSE(vol->FindEntry(vol->RootBlock(), "missing").has_value());
}

// A change puts back exactly what it wrote, nested or one after another on the same volume: an inner
// change that commits hands its blocks to the outer one, one that is undone puts back only its own
// (blocks and bitmap), and a change after an undone one still keeps the bytes of what it writes.
TEST(AmigaFsVolume, ChangesPutBackWhatTheyWrote)
{
    VectorDevice dev(ReadFileBytes(AdfDir() / "testffs.adf"));
    ASSERT_TRUE(dev.device->Mount());
    auto vol = Volume::Mount(*dev.device, 0, false);
    ASSERT_TRUE(vol);
    const std::vector<uint8_t> opened = dev.image;
    const uint32_t freeBefore = vol->CountFreeBlocks();
    const auto filled = [](uint8_t value) { return std::vector<uint8_t>(512, value); };
    const auto now = [&dev](uint32_t block) {
        return std::vector<uint8_t>(dev.image.begin() + block * 512, dev.image.begin() + (block + 1) * 512);
    };
    const auto before = [&opened](uint32_t block) {
        return std::vector<uint8_t>(opened.begin() + block * 512, opened.begin() + (block + 1) * 512);
    };
    const uint32_t a = 1000;
    const uint32_t b = 1001;
    const uint32_t c = 1700;
    const uint32_t d = 3;
    {
        Volume::Change outer(*vol);
        ASSERT_TRUE(vol->WriteBlock(a, filled(1).data()));
        {
            Volume::Change inner(*vol);
            ASSERT_TRUE(vol->WriteBlock(a, filled(2).data()));
            ASSERT_TRUE(vol->WriteBlock(b, filled(2).data()));
            inner.Commit();
        }
        {
            Volume::Change inner(*vol);
            ASSERT_TRUE(vol->WriteBlock(b, filled(3).data()));
            ASSERT_TRUE(vol->WriteBlock(c, filled(3).data()));
            vol->GetBitmap().SetFree(c, !vol->IsBlockFree(c));
        }
        EXPECT_EQ(now(a), filled(2));
        EXPECT_EQ(now(b), filled(2));
        EXPECT_EQ(now(c), before(c));
        EXPECT_EQ(vol->CountFreeBlocks(), freeBefore);
        EXPECT_TRUE(vol->InChange());
    }
    EXPECT_EQ(dev.image, opened);
    {
        Volume::Change first(*vol);
        ASSERT_TRUE(vol->WriteBlock(a, filled(4).data()));
        first.Commit();
    }
    {
        Volume::Change second(*vol);
        ASSERT_TRUE(vol->WriteBlock(a, filled(5).data()));
        ASSERT_TRUE(vol->WriteBlock(b, filled(5).data()));
        ASSERT_TRUE(vol->WriteBlock(d, filled(5).data()));
    }
    EXPECT_EQ(now(a), filled(4));
    EXPECT_EQ(now(b), before(b));
    EXPECT_EQ(now(d), before(d));
    EXPECT_FALSE(vol->InChange());
}

TEST(AmigaFsVolume, FileBlockListsStopAtDamage)
{
    std::vector<uint8_t> image = ReadFileBytes(AdfDir() / "testffs.adf");
    VectorDevice good(image);
    ASSERT_TRUE(good.device->Mount());
    auto vol = Volume::Mount(*good.device, 0, true);
    const auto mod = vol->FindEntry(vol->RootBlock(), "mod.And.DistantCall");
    ASSERT_TRUE(mod.has_value());
    FileBlocks blocks;
    ASSERT_TRUE(vol->GetFileBlocks(*mod, blocks));
    EXPECT_EQ(blocks.data.size(), (145360u + 511) / 512);
    EXPECT_EQ(blocks.extensions.size(), 3u);  // 284 blocks: 72 in the header, then 72 per extension

    // An extension chain that points back at its own first block ends there.
    const uint32_t firstExt = blocks.extensions[0];
    PutLong(image, firstExt, kOffExtension, firstExt);
    VectorDevice looped(image);
    ASSERT_TRUE(looped.device->Mount());
    auto loopedVol = Volume::Mount(*looped.device, 0, true);
    FileBlocks loopedBlocks;
    ASSERT_TRUE(loopedVol->GetFileBlocks(*mod, loopedBlocks));
    EXPECT_EQ(loopedBlocks.extensions.size(), 1u);
    EXPECT_EQ(loopedBlocks.data.size(), 144u);

    // A size of 4 GiB lists no more than the tables hold.
    PutLong(image, *mod, kOffByteSize, 0xFFFFFFFF);
    VectorDevice huge(image);
    ASSERT_TRUE(huge.device->Mount());
    auto hugeVol = Volume::Mount(*huge.device, 0, true);
    FileBlocks hugeBlocks;
    ASSERT_TRUE(hugeVol->GetFileBlocks(*mod, hugeBlocks));
    EXPECT_EQ(hugeBlocks.data.size(), 144u);
}

// Chain walks end on a loop however long the chain before it: the first blocks are remembered in
// place, the rest in a set, and a block seen in either part ends the walk.
TEST(AmigaFsVisitedBlocks, RepeatsAreFoundBeforeAndAfterTheSpill)
{
    for (const uint32_t length : {1u, 47u, 48u, 49u, 500u}) {
        VisitedBlocks visited;
        for (uint32_t i = 0; i < length; ++i) ASSERT_TRUE(visited.Insert(1000 + i * 7)) << length << " " << i;
        for (uint32_t i = 0; i < length; ++i) EXPECT_FALSE(visited.Insert(1000 + i * 7)) << length << " " << i;
        EXPECT_TRUE(visited.Insert(3)) << length;
        EXPECT_FALSE(visited.Insert(3)) << length;
    }
}

}  // namespace
}  // namespace vsl::test
