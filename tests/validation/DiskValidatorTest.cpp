/*
 * Runs DiskValidator over stored disk images, a hard file built in memory and copies of a floppy
 * with a few bytes changed. The usual path is to edit the byte vector, repair the checksum where
 * the edit should be the sole flaw, mount it in a new AdfHandler, and call Validate or a single
 * stage. Messages and Find then pick findings out of the result by their exact text, so the
 * wording and the order of findings are part of what is tested. ExpectOnlyTrueFindings holds the
 * rules shared by the volumes that are expected to be sound.
 */
#include "core/validation/DiskValidator.h"
#include "core/disk/amigafs/Checksum.h"
#include "core/disk/amigafs/Endian.h"
#include "tests/disk/TestImages.h"
#include "tests/validation/ImageEdit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>

namespace vsl::core {
namespace {

using test::FixChecksum;
using test::GetLong;
using test::PutLong;
using Sev = ValidationSeverity;

// Keeps the order of the issues, so comparing the returned list also checks the order in which the
// stages report. With problemsOnly, Ok and Info are dropped: g1a30c.adf has an Info about its root
// block and still gives an empty list.
std::vector<std::string> Messages(const ValidationResult& r, bool problemsOnly)
{
    std::vector<std::string> out;
    for (const auto& i : r.issues)
        if (!problemsOnly || i.severity == Sev::Warning || i.severity == Sev::Error) out.push_back(i.message);
    return out;
}

// The whole message has to match, including a number in it such as "12 orphaned blocks found". The
// pointer leads into r.issues, so it is good for as long as r lives and its list is not changed.
const ValidationIssue* Find(const ValidationResult& r, const std::string& message)
{
    for (const auto& i : r.issues)
        if (i.message == message) return &i;
    return nullptr;
}

void ExpectCountsMatch(const ValidationResult& r)
{
    // The severity value is the index, which relies on Ok, Info, Warning and Error being 0 to 3 in
    // that order. A result holding some other severity must not be passed in.
    int counts[4] = {};
    for (const auto& i : r.issues) ++counts[static_cast<int>(i.severity)];
    EXPECT_EQ(r.passedCount, counts[0]);
    EXPECT_EQ(r.infoCount, counts[1]);
    EXPECT_EQ(r.warningCount, counts[2]);
    EXPECT_EQ(r.errorCount, counts[3]);
}

std::set<uint32_t> DeletedHeaders(const AdfHandler& handler)
{
    std::set<uint32_t> blocks;
    for (const auto& node : handler.GetDeletedFiles()) blocks.insert(node.headerBlock);
    return blocks;
}

// Checks a sound volume's result: every problem reported is one the image really has.
void ExpectOnlyTrueFindings(const AdfHandler& handler, const ValidationResult& r, const std::string& what)
{
    SCOPED_TRACE(what);
    EXPECT_TRUE(r.validated);
    ExpectCountsMatch(r);
    EXPECT_EQ(r.errorCount, 0);
    const std::set<uint32_t> deleted = DeletedHeaders(handler);
    for (const auto& i : r.issues) {
        // Info passes without a look. Errors were ruled out by the count above, so warnings are
        // what is left to judge.
        if (i.severity != Sev::Warning) continue;
        if (i.message.find("free blocks still contain block-like data") != std::string::npos) {
            // Remnants of deleted files or of an earlier format: the first one listed is free, holds a
            // typed block, and is a deleted file's header when the undelete list knows it.
            EXPECT_TRUE(handler.IsBlockFree(i.block)) << i.details;
            const int32_t type = DiskValidator::ReadS32(handler.ReadBlock(i.block), 0);
            EXPECT_TRUE(type == 2 || type == 8 || type == 16 || type == 33) << i.details;
            // The undelete list is asked just for a block that has -3 at offset 508 and its own
            // number at offset 4. Other remnants pass on their type alone.
            if (DiskValidator::ReadS32(handler.ReadBlock(i.block), 508) == -3 &&
                DiskValidator::ReadU32(handler.ReadBlock(i.block), 4) == i.block) {
                EXPECT_TRUE(deleted.count(i.block)) << i.details;
            }
            continue;
        }
        // A warning other than the remnants one fails the test here, with its text, so a new kind
        // of warning has to be allowed for above on purpose.
        ADD_FAILURE() << i.message << ": " << i.details;
    }
    // A stage that was skipped would give no warning either. Asking for the positive lines proves
    // that these checks ran and passed.
    EXPECT_NE(Find(r, "No orphaned blocks"), nullptr);
    EXPECT_NE(Find(r, "No cross-linked blocks"), nullptr);
    EXPECT_NE(Find(r, "Block chains valid"), nullptr);
    EXPECT_NE(Find(r, "Directory hash tables valid"), nullptr);
    EXPECT_NE(Find(r, "Bitmap block checksums valid"), nullptr);
}

TEST(DiskValidator, SoundFloppiesHaveNoFalseFindings)
{
    for (const char* name :
         {"testofs.adf", "testffs.adf", "testhd.adf", "links.adf", "test_link_chains.adf", "win32-names.adf"}) {
        AdfHandler handler;
        ASSERT_TRUE(handler.Mount(test::ReadFileBytes(test::AdfDir() / name)));
        const ValidationResult r = DiskValidator::Validate(handler);
        ExpectOnlyTrueFindings(handler, r, name);
        unsigned used = 0, free = 0;
        // sscanf returns 2 when both numbers were read, so a change in the wording of the details
        // fails here and not in the sums below. For a floppy of 1760 blocks the two numbers must
        // add up to 1758.
        ASSERT_EQ(std::sscanf(Find(r, "Bitmap block allocation")->details.c_str(),
                              "%u blocks allocated, %u blocks free", &used, &free),
                  2);
        EXPECT_EQ(used + free, handler.GetTotalBlocks() - 2);  // blocks 0 and 1 are in neither
        EXPECT_EQ(free, handler.GetFreeBlocks());
    }
}

TEST(DiskValidator, TheImagesWithKnownFlawsReportJustThose)
{
    // problems is the full list of warnings and errors in the order reported, so one finding too
    // many fails just like one that is absent.
    struct Case {
        const char* image;
        std::vector<std::string> problems;
    } cases[] = {
        // Its boot checksum really is wrong: the machine would not boot it.
        {"blank.adf", {"Boot block checksum mismatch"}},
        {"g1a30c.adf", {}},
        // Its bitmap block's longwords sum to 0xFF000100, as the document's banner says.
        {"cache_crash.adf",
         {"Unknown filesystem type", "Bitmap block 881 has a wrong checksum", "16 orphaned blocks found"}},
    };
    for (const Case& c : cases) {
        AdfHandler handler;
        ASSERT_TRUE(handler.Mount(test::ReadFileBytes(test::AdfDir() / c.image)));
        const ValidationResult r = DiskValidator::Validate(handler);
        EXPECT_EQ(Messages(r, true), c.problems) << c.image;
        ExpectCountsMatch(r);
    }
    {
        AdfHandler crashed;
        ASSERT_TRUE(crashed.Mount(test::ReadFileBytes(test::AdfDir() / "cache_crash.adf")));
        const ValidationResult r = DiskValidator::Validate(crashed);
        const ValidationIssue* bitmap = Find(r, "Bitmap block 881 has a wrong checksum");
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(bitmap->severity, Sev::Error);
        EXPECT_EQ(bitmap->block, 881u);
        EXPECT_NE(bitmap->details.find("0xFF000100"), std::string::npos) << bitmap->details;
        // The positive line may not stand beside the error about the same bitmap block.
        EXPECT_EQ(Find(r, "Bitmap block checksums valid"), nullptr);
    }
    AdfHandler handler;
    ASSERT_TRUE(handler.Mount(test::ReadFileBytes(test::AdfDir() / "g1a30c.adf")));
    const ValidationResult result = DiskValidator::Validate(handler);
    // This finding is Info, which is why the table above can expect an empty problem list for the
    // same image.
    const ValidationIssue* root = Find(result, "Non-standard root block location");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->severity, Sev::Info);
    EXPECT_EQ(root->details, "Root block at 879, expected 880");
}

TEST(DiskValidator, EveryPartitionOfTheHardDiskIsSound)
{
    AdfHandler handler;
    ASSERT_TRUE(handler.Mount(test::HardDiskImage()));
    const auto parts = handler.GetPartitions();
    ASSERT_EQ(parts.size(), 6u);
    for (size_t i = 0; i < parts.size(); ++i) {
        // The selection changes which volume the handler reads, so it has to come before Validate
        // and before the block reads made by ExpectOnlyTrueFindings.
        ASSERT_TRUE(handler.SelectPartition(static_cast<int>(i)));
        const ValidationResult r = DiskValidator::Validate(handler);
        ExpectOnlyTrueFindings(handler, r, "partition " + std::to_string(i) + " " + parts[i].dosType);
    }
}

// Directory-cache blocks are allocated but named by no file: they must not count as orphans.
TEST(DiskValidator, DirectoryCacheBlocksAreNotOrphans)
{
    AdfHandler handler;
    ASSERT_TRUE(handler.Mount(test::ReadFileBytes(test::AdfDir() / "testffs.adf")));
    size_t caches = 0;
    // Starts at 2 because blocks 0 and 1 hold the boot block. A cache block counts when it is
    // allocated and has type 33 in its first longword.
    for (uint32_t b = 2; b < handler.GetTotalBlocks(); ++b) {
        const auto data = handler.ReadBlock(b);
        if (!handler.IsBlockFree(b) && DiskValidator::ReadS32(data, 0) == 33) ++caches;
    }
    ASSERT_GT(caches, 1u);  // the image really has them
    const ValidationResult r = DiskValidator::Validate(handler);
    EXPECT_NE(Find(r, "No orphaned blocks"), nullptr);
    EXPECT_NE(Find(r, "No wasted allocated blocks"), nullptr);
}

// A hard file large enough to need 26 bitmap pages: the 26th is listed by a bitmap extension block.
std::vector<uint8_t> ExtendedBitmapHardfile(uint32_t& extBlock, uint32_t& lastPage)
{
    using namespace amigafs;
    // The size is picked to go just past what the root block can list. One page maps 127 longwords
    // of 32 bits, or 4064 blocks, and 25 pages reach 101600 blocks, while 103998 have to be
    // mapped.
    constexpr uint32_t kBlocks = 104000;
    std::vector<uint8_t> image(size_t{kBlocks} * 512, 0);
    auto block = [&image](uint32_t n) { return image.data() + size_t{n} * 512; };
    std::memcpy(block(0), "DOS\x01", 4);
    // Root is (2 + 103999) / 2 = 52000. The pages follow at 52001 to 52026 and the extension block
    // sits at 52027, so the metadata is one run of 28 blocks.
    const uint32_t root = (2 + kBlocks - 1) / 2;
    const uint32_t pages = (kBlocks - 2 + 4063) / 4064;
    EXPECT_EQ(pages, 26u);
    extBlock = root + 1 + pages;
    lastPage = root + pages;
    std::set<uint32_t> used{root, extBlock};
    for (uint32_t p = 0; p < pages; ++p) used.insert(root + 1 + p);
    for (uint32_t p = 0; p < pages; ++p) {
        uint8_t* page = block(root + 1 + p);
        for (uint32_t i = 0; i < 127; ++i) {
            uint32_t word = 0;
            for (uint32_t bit = 0; bit < 32; ++bit) {
                // A set bit means free, and bit 0 of the first page stands for block 2. Block
                // 52000, the root, falls in page 12, longword 100, bit 30, which stays 0 because
                // the block is in use. Bits past the last block also stay 0, so nothing beyond the
                // end is offered as free.
                const uint64_t b = 2 + uint64_t{p} * 4064 + i * 32 + bit;
                if (b < kBlocks && !used.count(static_cast<uint32_t>(b))) word |= 1u << bit;
            }
            PutBE32(page + 4 + i * 4, word);
        }
        // The checksum fills the first longword and covers the map, so it is computed after the
        // 127 longwords are in place.
        PutBE32(page, NormalChecksum(page, 0));
    }
    uint8_t* r = block(root);
    PutBE32(r, 2);
    PutBE32(r + 12, 72);
    PutBE32(r + 312, 0xFFFFFFFFu);
    // Offsets 316 to 415 have room for 25 page numbers. The 26th can be reached solely through the
    // extension block named at 416.
    for (uint32_t p = 0; p < 25; ++p) PutBE32(r + 316 + p * 4, root + 1 + p);
    PutBE32(r + 416, extBlock);
    r[432] = 3;
    std::memcpy(r + 433, "Big", 3);
    PutBE32(r + 508, 1);
    // Has to be the last write to the root block, since a later change to a field would make the
    // sum wrong.
    PutBE32(r + 20, NormalChecksum(r, 20));
    // The first longword of the extension block names the last page; the rest stays zero, so no
    // further page is listed.
    PutBE32(block(extBlock), lastPage);
    return image;
}

TEST(DiskValidator, BitmapExtensionBlocksAndTheirPagesAreNotOrphans)
{
    uint32_t ext = 0, lastPage = 0;
    AdfHandler handler;
    ASSERT_TRUE(handler.Mount(ExtendedBitmapHardfile(ext, lastPage)));
    ASSERT_TRUE(handler.HasFileSystem());
    // If either block were marked free it could not be reported as an orphan, and the test would
    // prove nothing.
    ASSERT_FALSE(handler.IsBlockFree(ext));
    ASSERT_FALSE(handler.IsBlockFree(lastPage));
    const ValidationResult r = DiskValidator::Validate(handler);
    ExpectOnlyTrueFindings(handler, r, "hard file");
    EXPECT_NE(Find(r, "No wasted allocated blocks"), nullptr);  // an all-used page may well be zero
    // 28 is the root, 26 pages and the extension block; 104000 - 2 - 28 leaves 103970.
    EXPECT_EQ(Find(r, "Bitmap block allocation")->details, "28 blocks allocated, 103970 blocks free");
}

TEST(DiskValidator, WithoutADisk)
{
    AdfHandler none;
    const ValidationResult r = DiskValidator::Validate(none);
    EXPECT_FALSE(r.validated);
    // Validation stops at once: one error and no findings from later stages, with validated left
    // false.
    ASSERT_EQ(r.issues.size(), 1u);
    EXPECT_EQ(r.issues[0].message, "No disk mounted");
    EXPECT_EQ(r.issues[0].details, "Cannot validate - no disk is currently mounted.");
    EXPECT_EQ(r.issues[0].category, ValidationCategory::BootBlock);
    EXPECT_EQ(r.errorCount, 1);
}

TEST(DiskValidator, RawImageWithoutAFileSystem)
{
    AdfHandler handler;
    // 901120 bytes are 1760 blocks of 512. Mounting succeeds even though there is no file system,
    // so Validate has to get through its stages without a root block.
    ASSERT_TRUE(handler.Mount(std::vector<uint8_t>(901120, 0)));
    ASSERT_FALSE(handler.HasFileSystem());
    const ValidationResult r = DiskValidator::Validate(handler);
    EXPECT_TRUE(r.validated);
    // The type byte is judged apart from the signature: here it is 0, which lies in 0-5, so it
    // counts as valid although "DOS" is absent. Stages with nothing to walk still report success
    // over 0 files.
    EXPECT_EQ(
        Messages(r, false),
        (std::vector<std::string>{"Non-standard DOS type", "Filesystem type valid", "Boot block empty (no boot code)",
                                  "No root block found", "Block usage data size mismatch", "File structure scanned",
                                  "All file headers valid", "All header checksums valid", "Directory hash tables valid",
                                  "Block chains valid", "No cross-linked blocks"}));
    EXPECT_EQ(Find(r, "Block usage data size mismatch")->details, "Expected 1760 blocks.");
    EXPECT_EQ(Find(r, "File structure scanned")->details, "0 files, 0 directories validated");
    EXPECT_EQ(Find(r, "No root block found")->block, 0u);
}

TEST(DiskValidator, BootBlockStage)
{
    const auto original = test::ReadFileBytes(test::AdfDir() / "testofs.adf");
    // The field is set to zero first, so the new sum is taken without the old checksum in the
    // image. Call it after the other edits to the boot block, because those bytes are part of the
    // sum.
    auto bootChecksum = [](std::vector<uint8_t>& image) {
        amigafs::PutBE32(image.data() + 4, 0);
        amigafs::PutBE32(image.data() + 4, amigafs::BootBlockChecksum(image.data()));
    };
    // The test floppy's second block holds a test pattern, which the machine never runs.
    const std::string kPatternOnly =
        "Non-bootable disk: its second block holds 512 non-zero bytes, which the machine does not run";
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> edit;
        // An empty message accepts whatever finding stands in that place, and empty details leave
        // the details unchecked. The number of entries counts in either case.
        std::vector<std::pair<std::string, std::string>> expected;  // message, details of the stage
    };
    // The cases also mark where the checksum begins to matter. Storing 1 at offset 4 gives a
    // mismatch although no code was added, while 881 at offset 8 by itself still reads as no boot
    // code.
    const Case cases[] = {
        {"plain",
         [](std::vector<uint8_t>&) {},
         {{"DOS signature valid", "Boot block starts with 'DOS'"},
          {"Filesystem type valid", "Filesystem: OFS-INTL"},
          {"Boot block has no boot code", kPatternOnly}}},
        {"KICK",
         [](std::vector<uint8_t>& im) { std::memcpy(im.data(), "KICK", 4); },
         {{"Non-standard DOS type", "Boot block does not start with 'DOS'. Type: KIC"},
          {"Unknown filesystem type", "Filesystem type byte is 75, expected 0-5."},
          {"Boot block has no boot code", kPatternOnly}}},
        {"flags 7",
         [](std::vector<uint8_t>& im) { im[3] = 7; },
         {{"DOS signature valid", "Boot block starts with 'DOS'"},
          {"Unknown filesystem type", "Filesystem type byte is 7, expected 0-5."},
          {"Boot block has no boot code", kPatternOnly}}},
        {"code, bad checksum",
         [&](std::vector<uint8_t>& im) {
             // Type byte 1 gives FFS, and one non-zero byte at offset 100 is enough to count as
             // boot code. The third finding is left open here, since its text holds a computed
             // checksum; it is checked after the loop.
             im[3] = 1;
             im[100] = 0x4E;
             bootChecksum(im);
             amigafs::PutBE32(im.data() + 4, 0x12345678);
         },
         {{"DOS signature valid", "Boot block starts with 'DOS'"}, {"Filesystem type valid", "Filesystem: FFS"}, {}}},
        {"both blocks empty",
         [](std::vector<uint8_t>& im) { std::fill(im.begin() + 512, im.begin() + 1024, uint8_t(0)); },
         {{"DOS signature valid", ""},
          {"Filesystem type valid", ""},
          {"Boot block empty (no boot code)", "Non-bootable disk, which is normal"}}},
        {"bytes only in the second block",
         [](std::vector<uint8_t>& im) {
             // The test pattern is wiped first, so the 616 - 600 = 16 bytes written next are the
             // whole count given in the details.
             std::fill(im.begin() + 512, im.begin() + 1024, uint8_t(0));
             std::fill(im.begin() + 600, im.begin() + 616, uint8_t(0x4E));
         },
         {{"DOS signature valid", ""},
          {"Filesystem type valid", ""},
          {"Boot block has no boot code",
           "Non-bootable disk: its second block holds 16 non-zero bytes, which the machine does not run"}}},
        {"zero code, stored checksum",
         [](std::vector<uint8_t>& im) { amigafs::PutBE32(im.data() + 4, 1); },
         {{"DOS signature valid", ""}, {"Filesystem type valid", ""}, {"Boot block checksum mismatch", ""}}},
        {"root 881",
         [](std::vector<uint8_t>& im) { amigafs::PutBE32(im.data() + 8, 881); },
         {{"DOS signature valid", ""},
          {"Filesystem type valid", ""},
          {"Boot block has no boot code", ""},
          {"Non-standard root block location", "Root block at 881, expected 880"}}},
        {"root 880, good checksum",
         [&](std::vector<uint8_t>& im) {
             // The root number goes in before the checksum, which covers it. As 880 is the
             // expected place, no fourth finding about the root location follows.
             amigafs::PutBE32(im.data() + 8, 880);
             bootChecksum(im);
         },
         {{"DOS signature valid", ""}, {"Filesystem type valid", ""}, {"Boot block checksum valid", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new copy for each case, so that edits do not pile up from one case to the next.
        auto image = original;
        c.edit(image);
        AdfHandler handler;
        ASSERT_TRUE(handler.Mount(image));
        ValidationResult r;
        // Calls the one stage directly, so the list holds nothing from the others and can be
        // compared by position.
        DiskValidator::ValidateBootBlock(handler, r);
        ASSERT_EQ(r.issues.size(), c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(r.issues[i].block, 0u);
            EXPECT_EQ(r.issues[i].category, ValidationCategory::BootBlock);
            if (c.expected[i].first.empty()) continue;
            EXPECT_EQ(r.issues[i].message, c.expected[i].first);
            if (!c.expected[i].second.empty()) {
                EXPECT_EQ(r.issues[i].details, c.expected[i].second);
            }
        }
    }
    // A wrong checksum names the stored value first, the expected one second, and is repairable.
    auto image = original;
    image[3] = 1;
    image[100] = 0x4E;
    bootChecksum(image);
    // Read before the next line overwrites it; this is the value the details must show as
    // expected.
    const uint32_t good = amigafs::GetBE32(image.data() + 4);
    amigafs::PutBE32(image.data() + 4, 0x12345678);
    AdfHandler handler;
    ASSERT_TRUE(handler.Mount(image));
    ValidationResult r;
    DiskValidator::ValidateBootBlock(handler, r);
    ASSERT_EQ(r.issues.size(), 3u);
    EXPECT_EQ(r.issues[2].message, "Boot block checksum mismatch");
    EXPECT_EQ(r.issues[2].severity, Sev::Warning);
    EXPECT_TRUE(r.issues[2].repairable);
    char details[64];
    std::snprintf(details, sizeof details, "Stored: 0x12345678, Expected: 0x%08X", good);
    EXPECT_EQ(r.issues[2].details, details);
}

TEST(DiskValidator, RootBlockStage)
{
    auto image = test::ReadFileBytes(test::AdfDir() / "testofs.adf");
    {
        AdfHandler handler;
        ASSERT_TRUE(handler.Mount(image));
        ValidationResult r;
        DiskValidator::ValidateRootBlock(handler, r);
        EXPECT_EQ(Messages(r, false),
                  (std::vector<std::string>{"Root block primary type valid", "Root block secondary type valid",
                                            "Root block checksum valid", "Bitmap flag valid", "Volume name present"}));
        for (const auto& i : r.issues) EXPECT_EQ(i.block, 880u);
        // Index 4 is the volume name because the list compared above fixes the order of the five
        // findings.
        EXPECT_EQ(r.issues[4].details, "Volume name: testofs");
    }
    PutLong(image, 880, 312, 0);
    // Without a repaired checksum the root block would have a second flaw, and the flag would not
    // be tested on its own.
    FixChecksum(image, 880);
    AdfHandler handler;
    ASSERT_TRUE(handler.Mount(image));
    ValidationResult r;
    DiskValidator::ValidateRootBlock(handler, r);
    const ValidationIssue* flag = Find(r, "Bitmap flag indicates invalid state");
    ASSERT_NE(flag, nullptr);
    EXPECT_EQ(flag->severity, Sev::Warning);
    PutLong(image, 880, 312, 5);  // any non-zero flag passes
    FixChecksum(image, 880);
    AdfHandler again;
    ASSERT_TRUE(again.Mount(image));
    ValidationResult r2;
    DiskValidator::ValidateRootBlock(again, r2);
    EXPECT_NE(Find(r2, "Bitmap flag valid"), nullptr);
}

TEST(DiskValidator, ListsAtMostTenBlocksThenDots)
{
    auto image = test::ReadFileBytes(test::AdfDir() / "testofs.adf");
    // The root block's first bitmap pointer, at offset 316, names the page that is edited below.
    const uint32_t bitmap = GetLong(image, 880, 316);
    AdfHandler before;
    ASSERT_TRUE(before.Mount(image));
    std::vector<uint32_t> picked;
    // Twelve blocks are two more than the list shows. They are taken from the free ones, so no
    // file's data is wiped and none of them is named by a file.
    for (uint32_t b = 1000; picked.size() < 12 && b < 1760; ++b)
        if (before.IsBlockFree(b)) picked.push_back(b);
    ASSERT_EQ(picked.size(), 12u);
    for (uint32_t b : picked) {
        std::fill_n(image.begin() + static_cast<std::ptrdiff_t>(b) * 512, 512, 0);
        // Zero-filled and allocated makes a block wasted; allocated without an owner makes it an
        // orphan. The same twelve blocks therefore appear in both findings.
        test::SetBitmapFree(image, bitmap, b, false);
    }
    AdfHandler handler;
    ASSERT_TRUE(handler.Mount(image));
    const ValidationResult r = DiskValidator::Validate(handler);
    const ValidationIssue* wasted = Find(r, "12 blocks allocated but zero-filled");
    ASSERT_NE(wasted, nullptr);
    std::string list;
    for (size_t i = 0; i < 10; ++i) list += (i ? ", " : "") + std::to_string(picked[i]);
    // Three dots stand for the two blocks left out, and the fourth ends the sentence. The message
    // still gives the full count of 12.
    EXPECT_EQ(wasted->details, "Blocks: " + list + ".... These may be wasted space or pending writes.");
    EXPECT_EQ(wasted->block, picked[0]);
    EXPECT_NE(Find(r, "12 orphaned blocks found"), nullptr);
}

TEST(DiskValidator, NamesAndReads)
{
    EXPECT_EQ(DiskValidator::GetSeverityName(Sev::Ok), "OK");
    EXPECT_EQ(DiskValidator::GetSeverityName(static_cast<Sev>(9)), "Unknown");
    EXPECT_EQ(DiskValidator::GetCategoryName(ValidationCategory::CrossLinkedBlock), "Cross-linked Block");
    EXPECT_EQ(DiskValidator::GetCategoryName(static_cast<ValidationCategory>(9)), "Unknown");
    const std::vector<uint8_t> data{0xFF, 0xFF, 0xFF, 0xFE, 1};
    EXPECT_EQ(DiskValidator::ReadU32(data, 0), 0xFFFFFFFEu);
    EXPECT_EQ(DiskValidator::ReadS32(data, 0), -2);
    // A longword at offset 2 would need bytes 2 to 5, but the vector ends at byte 4. A read that
    // does not fit entirely gives 0, as does one far past the end.
    EXPECT_EQ(DiskValidator::ReadU32(data, 2), 0u);
    EXPECT_EQ(DiskValidator::ReadU32(data, 99), 0u);
    ValidationResult r;
    // A severity outside the four known values is still stored as an issue but raises none of the
    // counters.
    DiskValidator::AddIssue(r, static_cast<Sev>(7), ValidationCategory::Bitmap, 3, "m", "d", true);
    EXPECT_EQ(r.issues.size(), 1u);
    EXPECT_EQ(r.passedCount + r.infoCount + r.warningCount + r.errorCount, 0);
}

}  // namespace
}  // namespace vsl::core
