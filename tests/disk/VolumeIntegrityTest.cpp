// Refused and failed changes leave the volume exactly as it was, on sound and damaged volumes alike;
// deleted files are restored and scrubbed only where that is safe. The volume checker of the tests
// judges every result independently of the library.

#include "core/disk/AdfHandler.h"
#include "core/disk/amigafs/BlockLayout.h"
#include "core/disk/amigafs/Checksum.h"
#include "core/disk/amigafs/Endian.h"
#include "core/disk/amigafs/Formatter.h"
#include "core/disk/amigafs/VolumeEditor.h"
#include "tests/disk/TestImages.h"
#include "tests/disk/TestVolumes.h"
#include "tests/disk/VolumeChecker.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace vsl::test {
namespace {

using core::AdfHandler;
using namespace core::amigafs;

constexpr uint32_t kRoot = 880;

std::vector<std::string> Findings(const AdfHandler& handler)
{
    return CheckVolume(handler.GetImageContent()).findings;
}

std::vector<uint8_t> Bytes(size_t n, char c)
{
    return std::vector<uint8_t>(n, static_cast<uint8_t>(c));
}

TEST(VolumeIntegrity, ImportRefusedForLackOfCacheRoomLeavesNothingLinked)
{
    AdfHandler handler = Fresh(5);  // FFS with directory cache
    // Eight records of 30-character names fill the root's one cache block; a ninth needs a second.
    for (char c = 'a'; c < 'h'; ++c) ASSERT_TRUE(handler.ImportFile(0, std::string(30, c), Bytes(10, c)));
    const uint32_t free = handler.GetVolume()->CountFreeBlocks();
    ASSERT_TRUE(handler.ImportFile(0, std::string(30, 'h'), Bytes(SizeForBlocks(handler, free - 3), 'h')));
    ASSERT_EQ(handler.GetVolume()->CountFreeBlocks(), 3u);
    ASSERT_TRUE(Findings(handler).empty());

    // Header and two data blocks fit, the cache block they need as well does not.
    const std::vector<uint8_t> before = handler.GetImageContent();
    EXPECT_FALSE(handler.ImportFile(0, std::string(30, 'i'), Bytes(1024, 'i')));
    EXPECT_EQ(handler.GetImageContent(), before);
    EXPECT_EQ(handler.GetVolume()->CountFreeBlocks(), 3u);
    EXPECT_EQ(handler.FindFile(0, std::string(30, 'i')), 0u);
    // What is left still takes a smaller file, which gets the blocks the refused one did not keep.
    ASSERT_TRUE(handler.ImportFile(0, std::string(30, 'j'), Bytes(512, 'j')));
    EXPECT_TRUE(Findings(handler).empty());
}

TEST(VolumeIntegrity, RenameRefusedForLackOfCacheRoomKeepsTheOldName)
{
    AdfHandler handler = Fresh(5);
    Volume& vol = *handler.GetVolume();
    // 4 x 96 + 56 + 26 bytes of records: one cache block, 22 bytes short of full.
    for (char c = 'a'; c < 'e'; ++c) {
        ASSERT_TRUE(handler.ImportFile(0, std::string(30, c), Bytes(10, c)));
        std::string error;
        VolumeEditor editor(vol, 0);
        ASSERT_TRUE(editor.SetComment(handler.FindFile(0, std::string(30, c)), std::string(40, 'c'), error)) << error;
    }
    ASSERT_TRUE(handler.ImportFile(0, std::string(30, 'e'), Bytes(10, 'e')));
    ASSERT_TRUE(handler.ImportFile(0, "x", Bytes(10, 'x')));
    UseAllFreeBlocks(handler);
    const std::vector<uint8_t> before = handler.GetImageContent();
    const auto baseline = Findings(handler);

    EXPECT_FALSE(handler.RenameFile(0, 0, "x", std::string(30, 'y')));
    EXPECT_EQ(handler.GetImageContent(), before);
    EXPECT_NE(handler.FindFile(0, "x"), 0u);
    EXPECT_EQ(Findings(handler), baseline);
    // The same rename to a name that still fits the block goes through.
    EXPECT_TRUE(handler.RenameFile(0, 0, "x", "yy"));
    EXPECT_EQ(Findings(handler), baseline);
}

// A hash slot of `dir` that leads into a loop before any real member.
void DamageSlotOf(AdfHandler& handler, uint32_t dir, const std::string& name)
{
    std::vector<uint8_t> d = handler.ReadBlock(dir);
    std::vector<uint8_t> junk(kBlockSize, 0);
    PutBE32(junk.data() + kOffType, kTypeHeader);
    PutBE32(junk.data() + kOffHashChain, 2);  // itself
    PutBlock(handler, 2, junk);
    // The slot of the name, found by trying the hash through the library's own finder is circular, so
    // point every empty slot at the loop: whatever slot the name falls in is damaged.
    (void)name;
    for (uint32_t slot = 0; slot < kHashTableSize; ++slot) {
        if (GetBE32(d.data() + kOffTable + slot * 4) == 0) PutBE32(d.data() + kOffTable + slot * 4, 2);
    }
    PutBlock(handler, dir, d);
    handler.InvalidateBlockTypesCache();
}

TEST(VolumeIntegrity, MoveIntoADamagedChainLeavesTheEntryWhereItWas)
{
    for (uint8_t dosType : {0, 1, 5}) {
        SCOPED_TRACE(int(dosType));
        AdfHandler handler = Fresh(dosType);
        ASSERT_TRUE(handler.CreateDirectory(0, "target"));
        ASSERT_TRUE(handler.ImportFile(0, "mover", Bytes(2000, 'm')));
        const uint32_t target = handler.FindFile(0, "target");
        DamageSlotOf(handler, target, "mover");
        const std::vector<uint8_t> before = handler.GetImageContent();

        EXPECT_FALSE(handler.MoveFile(0, "mover", target, ""));
        EXPECT_EQ(handler.GetImageContent(), before);
        EXPECT_NE(handler.FindFile(0, "mover"), 0u);
        // Creating there is refused the same way, and keeps no blocks.
        const uint32_t free = handler.GetVolume()->CountFreeBlocks();
        EXPECT_FALSE(handler.ImportFile(target, "new", Bytes(3000, 'n')));
        EXPECT_FALSE(handler.CreateDirectory(target, "newdir"));
        EXPECT_EQ(handler.GetVolume()->CountFreeBlocks(), free);
        EXPECT_EQ(handler.GetImageContent(), before);
    }
}

TEST(VolumeIntegrity, DeletingADirectoryThatHoldsAHardLinkedFileRemovesNothing)
{
    for (uint8_t dosType : {0, 1, 5}) {
        SCOPED_TRACE(int(dosType));
        AdfHandler handler = Fresh(dosType);
        ASSERT_TRUE(handler.CreateDirectory(0, "dir"));
        const uint32_t dir = handler.FindFile(0, "dir");
        ASSERT_TRUE(handler.ImportFile(dir, "aaa", Bytes(700, 'a')));
        ASSERT_TRUE(handler.ImportFile(dir, "linked", Bytes(900, 'l')));
        ASSERT_TRUE(handler.ImportFile(dir, "zzz", Bytes(100, 'z')));
        ASSERT_TRUE(handler.CreateDirectory(dir, "sub"));
        ASSERT_TRUE(handler.ImportFile(handler.FindFile(dir, "sub"), "deep", Bytes(600, 'd')));
        MakeHardLink(handler, kRoot, "link", handler.FindFile(dir, "linked"));
        ASSERT_EQ(Findings(handler), std::vector<std::string>{});
        const std::vector<uint8_t> before = handler.GetImageContent();

        EXPECT_FALSE(handler.DeleteFile(0, "dir"));
        EXPECT_EQ(handler.GetImageContent(), before);
        EXPECT_TRUE(Findings(handler).empty());
        // Without the link the directory goes as a whole.
        ASSERT_TRUE(handler.DeleteFile(0, "link"));
        EXPECT_TRUE(handler.DeleteFile(0, "dir"));
        EXPECT_TRUE(Findings(handler).empty());
    }
}

TEST(VolumeIntegrity, RefusedCreateKeepsNoBlocks)
{
    AdfHandler handler = Fresh(1);
    ASSERT_TRUE(handler.ImportFile(0, "taken", Bytes(10, 't')));
    const std::vector<uint8_t> before = handler.GetImageContent();
    const uint32_t free = handler.GetVolume()->CountFreeBlocks();
    struct Case {
        std::string name;
        size_t size;
    };
    for (const Case& c : {Case{"taken", 10}, Case{"TAKEN", 10}, Case{"bad/name", 10}, Case{std::string(31, 'x'), 10},
                          Case{"huge", 2000000}}) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(handler.ImportFile(0, c.name, Bytes(c.size, 'q')));
        EXPECT_EQ(handler.GetVolume()->CountFreeBlocks(), free);
        EXPECT_EQ(handler.GetImageContent(), before);
    }
}

TEST(VolumeIntegrity, ScrubNeverActsThroughAParentFieldOrOnALinkedHeader)
{
    struct Case {
        const char* what;
        bool redirectParent;  // the header's parent names another directory holding the same name
        bool markHeaderFree;  // the bitmap calls the live header free
    };
    for (const Case& c : {Case{"parent names another directory", true, false}, Case{"bitmap damaged", false, true}}) {
        SCOPED_TRACE(c.what);
        AdfHandler handler = Fresh(1);
        ASSERT_TRUE(handler.ImportFile(0, "same", Bytes(1500, 'r')));
        ASSERT_TRUE(handler.CreateDirectory(0, "dir"));
        const uint32_t dir = handler.FindFile(0, "dir");
        ASSERT_TRUE(handler.ImportFile(dir, "same", Bytes(1500, 'd')));
        const uint32_t victim = handler.FindFile(dir, "same");
        if (c.redirectParent) {
            std::vector<uint8_t> h = handler.ReadBlock(victim);
            PutBE32(h.data() + kOffParent, kRoot);
            PutBlock(handler, victim, h);
        }
        if (c.markHeaderFree) {
            handler.GetVolume()->GetBitmap().SetFree(victim, true);
            ASSERT_TRUE(handler.GetVolume()->FlushBitmap());
        }
        handler.InvalidateBlockTypesCache();
        const std::vector<uint8_t> before = handler.GetImageContent();
        EXPECT_FALSE(handler.ScrubFile(victim));
        EXPECT_EQ(handler.GetImageContent(), before);
        EXPECT_EQ(handler.ReadFileContent(handler.FindFile(0, "same")), std::string(1500, 'r'));
        EXPECT_EQ(handler.ReadFileContent(victim), std::string(1500, 'd'));
    }
}

TEST(VolumeIntegrity, RestoreIntoADeletedDirectoryIsRefusedWithItsReason)
{
    AdfHandler handler = Fresh(0);
    ASSERT_TRUE(handler.CreateDirectory(0, "gone"));
    const uint32_t dir = handler.FindFile(0, "gone");
    ASSERT_TRUE(handler.ImportFile(dir, "orphan", Bytes(800, 'o')));
    const uint32_t file = handler.FindFile(dir, "orphan");
    ASSERT_TRUE(handler.DeleteFile(0, "gone"));
    const std::vector<uint8_t> before = handler.GetImageContent();

    LogCapture log;
    EXPECT_FALSE(handler.RestoreDeletedFile(file));
    EXPECT_TRUE(log.Contains("'gone' was deleted")) << (log.lines.empty() ? "" : log.lines.back());
    EXPECT_EQ(handler.GetImageContent(), before);
    EXPECT_TRUE(Findings(handler).empty());
}

TEST(VolumeIntegrity, RestoreNeverMakesANameThatEqualsALiveOneIgnoringCase)
{
    for (uint8_t dosType : {1, 3}) {
        SCOPED_TRACE(int(dosType));
        AdfHandler handler = Fresh(dosType);
        const std::string name = dosType == 3 ? "Caf\xe9" : "Readme";
        const std::string live = dosType == 3 ? "CAF\xc9" : "README";
        ASSERT_TRUE(handler.ImportFile(0, name, Bytes(600, 'a')));
        ASSERT_TRUE(handler.ImportFile(0, "other", Bytes(10, 'b')));
        const uint32_t file = handler.FindFile(0, name);
        ASSERT_TRUE(handler.DeleteFile(0, name));
        // Renamed rather than created, so the deleted file's blocks stay free.
        ASSERT_TRUE(handler.RenameFile(0, 0, "other", live));
        ASSERT_TRUE(handler.RestoreDeletedFile(file));
        EXPECT_EQ(handler.FindFile(0, name + "_1"), file);
        EXPECT_TRUE(Findings(handler).empty());
    }
}

TEST(VolumeIntegrity, MountRefusesFoldersDevicesAndOversizedImagesWithAReason)
{
    TempDir dir;
    const std::string big = (dir.Path() / "huge.hdf").string();
    {
        const int fd = ::open(big.c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        // Sparse: nothing is written, the size alone is beyond any volume.
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(int64_t{1} << 42)), 0);
        ::close(fd);
    }
    for (const std::string& path : {dir.Path().string(), std::string("/dev/zero"), big}) {
        SCOPED_TRACE(path);
        LogCapture log;
        AdfHandler handler;
        EXPECT_FALSE(handler.Mount(path));
        EXPECT_FALSE(handler.IsMounted());
        EXPECT_TRUE(log.Contains("cannot be opened as a disk image")) << (log.lines.empty() ? "" : log.lines.back());
    }
}

}  // namespace
}  // namespace vsl::test
