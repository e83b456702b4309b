// Faults built into copies of the sound test images: each is found, with the block it concerns.

#include "core/disk/VolumeDamage.h"
#include "core/validation/DiskValidator.h"
#include "tests/disk/TestImages.h"
#include "tests/validation/ImageEdit.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

namespace vsl::core {
namespace {

using test::FixChecksum;
using test::GetLong;
using test::PutLong;

constexpr uint32_t kRoot = 880;

struct Checked {
    ValidationResult result;
    std::vector<const ValidationIssue*> With(const std::string& message) const
    {
        std::vector<const ValidationIssue*> found;
        for (const auto& issue : result.issues)
            if (issue.message == message) found.push_back(&issue);
        return found;
    }
    const ValidationIssue* One(const std::string& message) const
    {
        const auto found = With(message);
        EXPECT_EQ(found.size(), 1u) << message;
        return found.empty() ? nullptr : found.front();
    }
};

Checked Validate(const std::vector<uint8_t>& image)
{
    AdfHandler handler;
    EXPECT_TRUE(handler.Mount(image));
    Checked c{DiskValidator::Validate(handler)};
    EXPECT_TRUE(c.result.validated);
    EXPECT_EQ(handler.GetImageContent(), image);  // validation never writes
    EXPECT_FALSE(handler.HasUnsavedChanges());
    return c;
}

// testofs.adf and the blocks of its big OFS file.
struct Ofs {
    std::vector<uint8_t> image = test::ReadFileBytes(test::AdfDir() / "testofs.adf");
    uint32_t moon = 0;   // MOON.GIF's header
    uint32_t small = 0;  // the one-byte file's header
    uint32_t first = 0;  // MOON.GIF's first and second data blocks
    uint32_t second = 0;
    Ofs()
    {
        AdfHandler handler;
        EXPECT_TRUE(handler.Mount(image));
        const FileNode tree = handler.GetFileTree();
        moon = test::FindHeader(tree, "MOON.GIF");
        for (const auto& child : tree.children)
            if (child.headerBlock != moon) small = child.headerBlock;
        first = GetLong(image, moon, 16);
        second = GetLong(image, first, 16);
        EXPECT_NE(moon, 0u);
        EXPECT_NE(small, 0u);
        EXPECT_NE(second, 0u);
    }
};

TEST(DamagedImages, BadRootChecksum)
{
    Ofs d;
    PutLong(d.image, kRoot, 20, GetLong(d.image, kRoot, 20) + 1);
    const Checked c = Validate(d.image);
    const ValidationIssue* issue = c.One("Root block checksum invalid");
    ASSERT_NE(issue, nullptr);
    EXPECT_EQ(issue->severity, ValidationSeverity::Error);
    EXPECT_EQ(issue->block, kRoot);
    EXPECT_TRUE(issue->repairable);
    EXPECT_EQ(issue->details.rfind("Checksum verification failed. Sum: 0x00000001, Stored checksum: 0x", 0), 0u)
        << issue->details;
    EXPECT_TRUE(c.With("Root block checksum valid").empty());
}

TEST(DamagedImages, BrokenOfsDataChain)
{
    Ofs d;
    PutLong(d.image, d.second, 16, 0);
    FixChecksum(d.image, d.second);
    const Checked c = Validate(d.image);
    const ValidationIssue* issue = c.One("OFS data chain truncated");
    ASSERT_NE(issue, nullptr);
    EXPECT_EQ(issue->block, d.moon);
    EXPECT_EQ(issue->details, "File 'MOON.GIF' header claims 72 data blocks, but only 2 are reachable via next_data "
                              "chain. Chain ends at block " +
                                  std::to_string(d.second));
    EXPECT_TRUE(c.With("Block chains valid").empty());
    EXPECT_GE(c.result.errorCount, 1);
}

TEST(DamagedImages, CrossLinkedBlock)
{
    Ofs d;
    const uint32_t ownData = GetLong(d.image, d.small, 308);
    PutLong(d.image, d.small, 308, d.first);
    PutLong(d.image, d.small, 16, d.first);
    FixChecksum(d.image, d.small);
    const Checked c = Validate(d.image);
    const ValidationIssue* issue = c.One("Block referenced by multiple files");
    ASSERT_NE(issue, nullptr);
    EXPECT_EQ(issue->severity, ValidationSeverity::Error);
    EXPECT_EQ(issue->category, ValidationCategory::CrossLinkedBlock);
    EXPECT_EQ(issue->block, d.first);
    const std::string a = std::to_string(d.moon), b = std::to_string(d.small);
    EXPECT_TRUE(issue->details == "Block " + std::to_string(d.first) + " is claimed by file headers: " + a + ", " + b ||
                issue->details == "Block " + std::to_string(d.first) + " is claimed by file headers: " + b + ", " + a)
        << issue->details;
    EXPECT_TRUE(c.With("No cross-linked blocks").empty());
    // The small file's own block is left allocated with nothing pointing at it.
    const ValidationIssue* orphan = c.One("1 orphaned blocks found");
    ASSERT_NE(orphan, nullptr);
    EXPECT_EQ(orphan->block, ownData);
}

TEST(DamagedImages, OrphanBlock)
{
    Ofs d;
    const uint32_t bitmap = GetLong(d.image, kRoot, 316);
    AdfHandler before;
    ASSERT_TRUE(before.Mount(d.image));
    uint32_t freeBlock = 1000;
    while (freeBlock < 1760 && !before.IsBlockFree(freeBlock)) ++freeBlock;
    ASSERT_LT(freeBlock, 1760u);
    std::fill_n(d.image.begin() + static_cast<std::ptrdiff_t>(freeBlock) * 512, 512, 0);
    test::SetBitmapFree(d.image, bitmap, freeBlock, false);
    const Checked c = Validate(d.image);
    const ValidationIssue* issue = c.One("1 orphaned blocks found");
    ASSERT_NE(issue, nullptr);
    EXPECT_EQ(issue->severity, ValidationSeverity::Warning);
    EXPECT_EQ(issue->category, ValidationCategory::OrphanedBlock);
    EXPECT_EQ(issue->block, freeBlock);
    EXPECT_EQ(issue->details,
              "Blocks: " + std::to_string(freeBlock) + ". These are allocated but not referenced by any file.");
    EXPECT_TRUE(issue->repairable);
    // An empty block allocated for nothing is also wasted space.
    const ValidationIssue* wasted = c.One("1 blocks allocated but zero-filled");
    ASSERT_NE(wasted, nullptr);
    EXPECT_EQ(wasted->block, freeBlock);
}

TEST(DamagedImages, EntryInTheWrongHashSlot)
{
    Ofs d;
    uint32_t slot = 0;
    while (slot < 72 && GetLong(d.image, kRoot, 24 + slot * 4) != d.moon) ++slot;
    ASSERT_LT(slot, 72u);
    ASSERT_EQ(GetLong(d.image, d.moon, 496), 0u);  // alone in its chain
    uint32_t other = (slot + 1) % 72;
    while (GetLong(d.image, kRoot, 24 + other * 4) != 0) other = (other + 1) % 72;
    PutLong(d.image, kRoot, 24 + slot * 4, 0);
    PutLong(d.image, kRoot, 24 + other * 4, d.moon);
    FixChecksum(d.image, kRoot);
    const Checked c = Validate(d.image);
    const ValidationIssue* issue = c.One("Entry in wrong hash slot");
    ASSERT_NE(issue, nullptr);
    EXPECT_EQ(issue->severity, ValidationSeverity::Error);
    EXPECT_EQ(issue->category, ValidationCategory::DirectoryHash);
    EXPECT_EQ(issue->block, d.moon);
    EXPECT_NE(issue->details.find("slot " + std::to_string(other)), std::string::npos) << issue->details;
    EXPECT_NE(issue->details.find("belongs in slot " + std::to_string(slot)), std::string::npos) << issue->details;
    EXPECT_TRUE(c.With("Directory hash tables valid").empty());
}

TEST(DamagedImages, BitmapMarksUsedBlocksFree)
{
    Ofs d;
    const uint32_t bitmap = GetLong(d.image, kRoot, 316);
    test::SetBitmapFree(d.image, bitmap, d.second, true);
    test::SetBitmapFree(d.image, bitmap, d.small, true);
    const Checked c = Validate(d.image);
    const auto issues = c.With("Block in use marked free");
    ASSERT_EQ(issues.size(), 2u);
    std::set<uint32_t> blocks;
    for (const auto* issue : issues) {
        EXPECT_EQ(issue->severity, ValidationSeverity::Error);
        EXPECT_EQ(issue->category, ValidationCategory::Bitmap);
        EXPECT_TRUE(issue->repairable);
        blocks.insert(issue->block);
    }
    EXPECT_EQ(blocks, (std::set<uint32_t>{d.second, d.small}));
    for (const auto* issue : issues) {
        const bool moon = issue->block == d.second;
        EXPECT_NE(issue->details.find(moon ? "'MOON.GIF'" : "'fran"), std::string::npos) << issue->details;
    }
    // Reported one by one, not again among the deleted-file remnants.
    EXPECT_EQ(c.One("No bitmap/content mismatches") != nullptr, true);
}

TEST(DamagedImages, FileStructureFaults)
{
    struct Case {
        const char* name;
        std::function<void(Ofs&)> damage;
        const char* message;
        std::function<uint32_t(const Ofs&)> block;
        std::function<std::string(const Ofs&)> details;
    };
    const Case cases[] = {
        {"sequence number",
         [](Ofs& d) {
             PutLong(d.image, d.second, 8, 7);
             FixChecksum(d.image, d.second);
         },
         "Data block sequence number mismatch", [](const Ofs& d) { return d.second; },
         [](const Ofs& d) {
             return "File 'MOON.GIF' block " + std::to_string(d.second) + " has seq_num 7, expected 2";
         }},
        {"loop",
         [](Ofs& d) {
             PutLong(d.image, d.second, 16, d.first);
             FixChecksum(d.image, d.second);
         },
         "Circular block chain detected", [](const Ofs& d) { return d.first; },
         [](const Ofs& d) {
             return "File 'MOON.GIF' has a loop in its data block chain at block " + std::to_string(d.first);
         }},
        {"data type",
         [](Ofs& d) {
             PutLong(d.image, d.second, 0, 16);
             FixChecksum(d.image, d.second);
         },
         "Invalid block type in data chain", [](const Ofs& d) { return d.second; },
         [](const Ofs& d) {
             return "File 'MOON.GIF' chain block " + std::to_string(d.second) +
                    " has type 16 instead of 8 (T_DATA). Chain broken at block 2 of 72";
         }},
        {"parent",
         [](Ofs& d) {
             PutLong(d.image, d.moon, 500, 881);
             FixChecksum(d.image, d.moon);
         },
         "Parent pointer mismatch", [](const Ofs& d) { return d.moon; },
         [](const Ofs&) { return std::string("File 'MOON.GIF' parent is 881, expected 880"); }},
        {"header checksum", [](Ofs& d) { PutLong(d.image, d.moon, 20, GetLong(d.image, d.moon, 20) ^ 1); },
         "File header checksum invalid", [](const Ofs& d) { return d.moon; },
         [](const Ofs& d) {
             char text[64];
             std::snprintf(text, sizeof text, "File 'MOON.GIF' checksum failed. Stored: 0x%08X",
                           GetLong(d.image, d.moon, 20));
             return std::string(text);
         }},
        {"data owner",
         [](Ofs& d) {
             PutLong(d.image, d.second, 4, d.small);
             FixChecksum(d.image, d.second);
         },
         "Data block header mismatch", [](const Ofs& d) { return d.second; },
         [](const Ofs& d) {
             return "Block " + std::to_string(d.second) + " points to header " + std::to_string(d.small) +
                    ", expected " + std::to_string(d.moon);
         }},
        {"extension loop",
         [](Ofs& d) {
             const uint32_t ext = GetLong(d.image, d.moon, 504);
             PutLong(d.image, ext, 504, ext);
             FixChecksum(d.image, ext);
         },
         "Extension chain too long or circular", [](const Ofs& d) { return d.moon; },
         [](const Ofs&) { return std::string("File 'MOON.GIF' has suspiciously long extension chain"); }},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        Ofs d;
        tc.damage(d);
        const Checked c = Validate(d.image);
        const ValidationIssue* issue = c.One(tc.message);
        ASSERT_NE(issue, nullptr);
        EXPECT_EQ(issue->block, tc.block(d));
        EXPECT_EQ(issue->details, tc.details(d));
        // No summary line of an error's own kind says that all is well beside it.
        for (const ValidationIssue& other : c.result.issues) {
            if (issue->severity != ValidationSeverity::Error) break;
            const bool allWell = other.message.rfind("All ", 0) == 0 || other.message.ends_with(" valid");
            EXPECT_FALSE(other.severity == ValidationSeverity::Ok && other.category == issue->category && allWell)
                << "\"" << other.message << "\" beside \"" << tc.message << "\"";
        }
    }
}

TEST(DamagedImages, InvalidHashEntryInADirectory)
{
    auto image = test::ReadFileBytes(test::AdfDir() / "testffs.adf");
    AdfHandler handler;
    ASSERT_TRUE(handler.Mount(image));
    const FileNode tree = handler.GetFileTree();
    const FileNode* dir = nullptr;
    for (const auto& child : tree.children)
        if (child.isDirectory && !dir) dir = &child;
    ASSERT_NE(dir, nullptr);
    const uint32_t block = dir->headerBlock;
    uint32_t slot = 5;
    while (GetLong(image, block, 24 + slot * 4) != 0) ++slot;
    PutLong(image, block, 24 + slot * 4, 0xFFFFFFFFu);
    FixChecksum(image, block);
    const Checked c = Validate(image);
    const ValidationIssue* issue = c.One("Invalid hash table entry");
    ASSERT_NE(issue, nullptr);
    EXPECT_EQ(issue->block, block);
    EXPECT_EQ(issue->details,
              "Directory '" + dir->name + "' has invalid hash entry -1 at slot " + std::to_string(slot));
    EXPECT_TRUE(c.With("Directory hash tables valid").empty());
}

// Every fault the document's banner names of a volume (VolumeDamage) is a line of the validator at
// the same block: a bitmap page or the root block with a wrong checksum, a bitmap page the root
// names past the end of the disk, and the crashed image of the test data as it is.
TEST(DamagedImages, EveryFaultTheBannerNamesIsALineOfTheValidator)
{
    struct Case {
        const char* what;
        const char* image;
        std::function<void(std::vector<uint8_t>&, uint32_t bitmap)> damage;
        std::string banner;       // the banner's sentence for the fault
        std::string validator;    // the validator's line for it
        bool bitmapBlock = true;  // the line concerns the bitmap page (else the root)
    };
    const Case cases[] = {
        {"a bitmap page whose checksum is off by one", "testffs.adf",
         [](std::vector<uint8_t>& image, uint32_t bitmap) { PutLong(image, bitmap, 0, GetLong(image, bitmap, 0) + 1); },
         "Bitmap block {} has a wrong checksum: the free-space map may be wrong.",
         "Bitmap block {} has a wrong checksum"},
        {"a bitmap page with a bit changed and its checksum kept", "testofs.adf",
         [](std::vector<uint8_t>& image, uint32_t bitmap) {
             PutLong(image, bitmap, 40, GetLong(image, bitmap, 40) ^ 4);
         },
         "Bitmap block {} has a wrong checksum: the free-space map may be wrong.",
         "Bitmap block {} has a wrong checksum"},
        {"the root block's checksum", "testffs.adf",
         [](std::vector<uint8_t>& image, uint32_t) { PutLong(image, kRoot, 20, GetLong(image, kRoot, 20) + 1); },
         "The root block ({}) has a wrong checksum.", "Root block checksum invalid", false},
        {"the crashed disk of the test data", "cache_crash.adf", [](std::vector<uint8_t>&, uint32_t) {},
         "Bitmap block {} has a wrong checksum: the free-space map may be wrong.",
         "Bitmap block {} has a wrong checksum"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> image = test::ReadFileBytes(test::AdfDir() / c.image);
        // The root names its first bitmap page at byte 316.
        const uint32_t bitmap = GetLong(image, kRoot, 316);
        ASSERT_GT(bitmap, 0u);
        c.damage(image, bitmap);
        const uint32_t block = c.bitmapBlock ? bitmap : kRoot;
        AdfHandler handler;
        ASSERT_TRUE(handler.Mount(image));
        const std::vector<std::string> faults = VolumeDamage::OfVolume(*handler.GetVolume());
        EXPECT_NE(std::find(faults.begin(), faults.end(), fmt::format(fmt::runtime(c.banner), block)), faults.end())
            << ::testing::PrintToString(faults);
        const Checked checked = Validate(image);
        const ValidationIssue* line = checked.One(fmt::format(fmt::runtime(c.validator), block));
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->severity, ValidationSeverity::Error);
        EXPECT_EQ(line->block, block);
        EXPECT_EQ(checked.With("Bitmap block checksums valid").empty(), c.bitmapBlock);
    }
    // And the sound images name none, on either side.
    for (const char* name : {"testofs.adf", "testffs.adf"}) {
        AdfHandler handler;
        ASSERT_TRUE(handler.Mount(test::ReadFileBytes(test::AdfDir() / name)));
        EXPECT_TRUE(VolumeDamage::OfVolume(*handler.GetVolume()).empty()) << name;
        const Checked checked = Validate(test::ReadFileBytes(test::AdfDir() / name));
        EXPECT_EQ(checked.With("Bitmap block checksums valid").size(), 1u) << name;
    }
}

// Every entry the file list marks damaged (its tooltip's sentence) is an error of the validator in
// the same words, at the block the fault is in; the banner's volume faults make the run an unhealthy
// one. The table: the damaged images of the test data as they are (one of them an OFS-INTL floppy on
// which AROS wrote a file with no data-block headers) and faults built into the sound images that the
// validator's own chain walks do not see (a data block's checksum, its owner), beside the sound ones.
TEST(DamagedImages, EveryEntryTheListMarksDamagedIsAnErrorOfTheValidator)
{
    struct Case {
        const char* what;
        const char* image;
        std::function<void(Ofs&)> damage;  // on testofs.adf's blocks; none for an image as it is
        size_t damaged;                    // entries the list marks
    };
    const Case cases[] = {
        {"AROS's file on an OFS-INTL floppy", "guest-written.adf", nullptr, 1},
        {"the crashed disk of the test data", "cache_crash.adf", nullptr, 0},
        {"the crashed bitmap of the test data", "g1a30c.adf", nullptr, 0},
        {"a data block's checksum", "testofs.adf",
         [](Ofs& d) { PutLong(d.image, d.second, 20, GetLong(d.image, d.second, 20) ^ 1); }, 1},
        {"a data block owned by another file", "testofs.adf",
         [](Ofs& d) {
             PutLong(d.image, d.second, 4, d.small);
             FixChecksum(d.image, d.second);
         },
         1},
        {"a header's checksum", "testofs.adf",
         [](Ofs& d) { PutLong(d.image, d.moon, 20, GetLong(d.image, d.moon, 20) ^ 1); }, 1},
        {"sound OFS", "testofs.adf", nullptr, 0},
        {"sound FFS", "testffs.adf", nullptr, 0},
        {"sound links", "links.adf", nullptr, 0},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.what);
        std::vector<uint8_t> image;
        if (tc.damage) {
            Ofs d;
            tc.damage(d);
            image = d.image;
        } else {
            image = test::ReadFileBytes(test::AdfDir() / tc.image);
        }
        AdfHandler handler;
        ASSERT_TRUE(handler.Mount(image));
        const FileNode tree = handler.GetFileTree();
        std::vector<const FileNode*> marked;
        const std::function<void(const FileNode&)> collect = [&](const FileNode& node) {
            if (!node.damage.empty()) marked.push_back(&node);
            for (const FileNode& child : node.children) collect(child);
        };
        collect(tree);
        EXPECT_EQ(marked.size(), tc.damaged);
        const std::string banner = VolumeDamage::Summary(*handler.GetVolume(), tree);
        const Checked c = Validate(image);
        for (const FileNode* node : marked) {
            const std::string details = "File '" + node->name + "': " + node->damage;
            std::vector<const ValidationIssue*> found;
            for (const ValidationIssue& issue : c.result.issues)
                if (issue.details == details) found.push_back(&issue);
            ASSERT_EQ(found.size(), 1u) << details;
            EXPECT_EQ(found.front()->severity, ValidationSeverity::Error) << details;
        }
        if (!banner.empty()) {
            EXPECT_GT(c.result.errorCount, 0) << banner;
        } else {
            EXPECT_TRUE(c.With("File does not read whole").empty());
            EXPECT_TRUE(c.With("Link does not read whole").empty());
        }
    }

    // The AROS-written file as the user met it: block 1250's first long is the text ("gues"), so the
    // walk of the OFS chain stops there, and the list's sentence names the same block.
    const Checked guest = Validate(test::ReadFileBytes(test::AdfDir() / "guest-written.adf"));
    const ValidationIssue* chain = guest.One("Invalid block type in data chain");
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(chain->block, 1250u);
    EXPECT_EQ(chain->details, fmt::format("File 'guest.txt' chain block 1250 has type {} instead of 8 (T_DATA). Chain "
                                          "broken at block 1 of 1",
                                          static_cast<int32_t>(0x67756573)));
    const ValidationIssue* whole = guest.One("File does not read whole");
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->block, 1250u);
    EXPECT_EQ(whole->category, ValidationCategory::DataBlock);
    EXPECT_EQ(whole->details, "File 'guest.txt': Data block 1250 (1 of 1) does not belong to this file.");
    EXPECT_TRUE(guest.With("Block chains valid").empty());
}

// Files whose data blocks hold no OFS header at all (the bytes from the block's first byte on, as AROS
// writes them on OFS-INTL disks) are named for the note on a disk the machine wrote; files damaged
// otherwise, FFS volumes and sound ones are not. The block is read here as the test sees it: its first
// long is the text, not the type 8 of an OFS data block.
TEST(DamagedImages, FilesWithoutOfsDataHeadersAreNamedForTheMachineWriteNote)
{
    const std::vector<uint8_t> guest = test::ReadFileBytes(test::AdfDir() / "guest-written.adf");
    ASSERT_EQ(guest[3], 2) << "an OFS-INTL floppy";
    ASSERT_EQ(std::string(guest.begin() + 1250 * 512, guest.begin() + 1250 * 512 + 6), "guest\n");
    struct Case {
        const char* what;
        std::vector<uint8_t> image;
        std::vector<std::string> named;
        bool aros;  // the note says what AROS does to OFS-INTL disks
    };
    std::vector<uint8_t> dos0 = guest;
    dos0[3] = 0;
    Ofs raw;  // MOON.GIF's second data block overwritten with plain bytes
    std::fill(raw.image.begin() + raw.second * 512, raw.image.begin() + raw.second * 512 + 512, uint8_t{'x'});
    Ofs checksum;  // a data block whose header is there, with a wrong checksum
    PutLong(checksum.image, checksum.second, 20, GetLong(checksum.image, checksum.second, 20) ^ 1);
    const Case cases[] = {
        {"AROS's write on OFS-INTL", guest, {"guest.txt"}, true},
        {"the same blocks on plain OFS", dos0, {"guest.txt"}, false},
        {"a block of plain bytes in a long file (testofs.adf is OFS-INTL too)", raw.image, {"MOON.GIF"}, true},
        {"a data block with a wrong checksum", checksum.image, {}, false},
        {"sound OFS", test::ReadFileBytes(test::AdfDir() / "testofs.adf"), {}, false},
        {"sound FFS", test::ReadFileBytes(test::AdfDir() / "testffs.adf"), {}, false},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.what);
        AdfHandler handler;
        ASSERT_TRUE(handler.Mount(tc.image));
        const FileNode tree = handler.GetFileTree();
        EXPECT_EQ(VolumeDamage::HeaderlessFiles(*handler.GetVolume(), tree), tc.named);
        const std::string note = VolumeDamage::MachineWriteNote(*handler.GetVolume(), tree);
        if (tc.named.empty()) {
            EXPECT_EQ(note, "");
            continue;
        }
        EXPECT_EQ(note.rfind("The emulated Amiga wrote " + tc.named.front() + " with no OFS data-block headers", 0), 0u)
            << note;
        EXPECT_EQ(note.find("AROS's file system writes OFS-INTL (DOS\\2) disks this way") != std::string::npos, tc.aros)
            << note;
    }
}

}  // namespace
}  // namespace vsl::core
