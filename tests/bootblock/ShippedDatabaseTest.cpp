// The boot-block database and library shipped beside the program: every boot block our own formatter
// writes and every boot block of the shared test images is identified, and the library holds the
// standard ones byte for byte.

#include "core/bootblock/BootBlockLibrary.h"
#include "core/bootblock/BrainFile.h"
#include "core/bootblock/StandardBootBlock.h"
#include "core/disk/AdfHandler.h"
#include "core/disk/MemoryDevice.h"
#include "core/disk/amigafs/Formatter.h"
#include "tests/disk/TestImages.h"

#include <gtest/gtest.h>

namespace vsl::core {
namespace {

namespace fs = std::filesystem;

// The folder is found through a path fixed at build time, so the result does not depend on the
// directory the tests are started from.
fs::path ShippedFolder()
{
    return fs::path(VSL_SOURCE_DIR) / "bootblocks";
}

// Gives every test its own copy. A failed load is recorded without stopping, and the empty
// database returned then makes the checks that follow fail too.
BrainFile LoadShipped()
{
    BrainFile brain;
    EXPECT_TRUE(brain.LoadDatabase((ShippedFolder() / "brainfile.json").string()));
    return brain;
}

// Copies 512 bytes without a range check, so the caller must make sure that offset + 512 lies
// inside the image.
std::vector<uint8_t> BlockOf(const std::vector<uint8_t>& image, size_t offset)
{
    return std::vector<uint8_t>(image.begin() + static_cast<std::ptrdiff_t>(offset),
                                image.begin() + static_cast<std::ptrdiff_t>(offset + 512));
}

// Ties three things together for each flavour: the bytes the formatter writes, the database entry
// they are identified as, and the library file which that entry names.
TEST(ShippedDatabase, IdentifiesEveryBootBlockOurFormatterWrites)
{
    const BrainFile brain = LoadShipped();
    BootBlockLibrary lib;
    // Takes the folder above "bootblocks", the same base that the entries' "File" values start
    // from.
    lib.Load(fs::path(VSL_SOURCE_DIR));
    // Indexed by the flavour number passed to the formatter, so the order must follow types 0 to
    // 5.
    const char* names[] = {"OFS", "FFS", "OFS-INTL", "FFS-INTL", "OFS-DC", "FFS-DC"};
    for (uint8_t type = 0; type <= 5; ++type) {
        AdfHandler handler;
        ASSERT_TRUE(handler.Mount(std::vector<uint8_t>(901120, 0)));
        // The device belongs to the handler, which therefore has to stay alive while the blocks
        // are read back.
        amigafs::Device& device = *handler.GetDevice();
        std::string error;
        ASSERT_TRUE(amigafs::Formatter::FormatFloppy(device, "Empty", type, 0, error)) << error;
        std::vector<uint8_t> b0(512), b1(512);
        ASSERT_TRUE(device.ReadBlock(0, b0.data()));
        ASSERT_TRUE(device.ReadBlock(1, b1.data()));
        const BootBlockInfo info = brain.IdentifyBootBlock(b0, b1);
        EXPECT_TRUE(info.identified) << names[type] << " " << info.crc32;
        EXPECT_EQ(info.classCode, "s");
        // The brackets make the match exact: "(OFS)" is not found inside "(OFS-INTL)", where "OFS"
        // alone would be.
        EXPECT_NE(info.name.find(std::string("(") + names[type] + ")"), std::string::npos) << info.name;
        EXPECT_FALSE(info.bootable);
        // The library file the entry names holds exactly these blocks.
        ASSERT_EQ(info.file.rfind("bootblocks/", 0), 0u) << info.file;
        const std::string stem = fs::path(info.file).stem().string();
        std::vector<uint8_t> both = b0;
        both.insert(both.end(), b1.begin(), b1.end());
        EXPECT_EQ(lib.Read(stem), both) << info.file;
        // Looking the entry up by file stem must lead to the same entry as identifying it by
        // content.
        EXPECT_EQ(brain.FindByName(stem).name, info.name);
    }
}

// Formats, installs and identifies for two sizes and six flavours, twelve combinations. The
// flavour byte is part of the summed data, so the CRC differs between flavours while the name must
// stay the same.
TEST(ShippedDatabase, NamesTheStandardBootBlockWeInstallOnEveryFlavourAndDensity)
{
    const BrainFile brain = LoadShipped();
    for (const size_t bytes : {size_t{901120}, size_t{1802240}}) {
        for (uint8_t type = 0; type <= 5; ++type) {
            // The cast to int prints the flavour as a number; a uint8_t would be streamed as a
            // character.
            SCOPED_TRACE(testing::Message() << bytes << " bytes, flavour " << int(type));
            AdfHandler handler;
            ASSERT_TRUE(handler.Mount(std::vector<uint8_t>(bytes, 0)));
            std::string error;
            ASSERT_TRUE(amigafs::Formatter::FormatFloppy(*handler.GetDevice(), "Boot", type, 0, error)) << error;
            std::vector<uint8_t> image = handler.GetImageContent();
            // Works on the copied image in place, not on the handler, so the blocks are taken from
            // that copy afterwards.
            ASSERT_TRUE(InstallStandardBootBlock(image, error)) << error;
            const BootBlockInfo info = brain.IdentifyBootBlock(BlockOf(image, 0), BlockOf(image, 512));
            EXPECT_TRUE(info.identified) << info.crc32;
            EXPECT_EQ(info.name, kStandardBootBlockName);
            EXPECT_TRUE(info.bootable);
        }
    }
}

TEST(ShippedDatabase, IdentifiesTheBootBlocksOfTheTestImages)
{
    const BrainFile brain = LoadShipped();
    for (const auto& entry : fs::directory_iterator(test::AdfDir())) {
        if (entry.path().extension() != ".adf") continue;
        const auto image = test::ReadFileBytes(entry.path());
        // Guards the two BlockOf calls below, which read up to byte 1024.
        ASSERT_GE(image.size(), 1024u);
        const BootBlockInfo info = brain.IdentifyBootBlock(BlockOf(image, 0), BlockOf(image, 512));
        EXPECT_TRUE(info.identified) << entry.path().filename() << " " << info.crc32;
        EXPECT_FALSE(info.isVirus) << entry.path().filename();
        EXPECT_NE(info.className, "Unknown") << entry.path().filename();
    }
    // Every partition of the hard disk.
    AdfHandler handler;
    ASSERT_TRUE(handler.Mount(test::HardDiskImage()));
    const auto parts = handler.GetPartitions();
    ASSERT_EQ(parts.size(), 6u);
    for (size_t i = 0; i < parts.size(); ++i) {
        // Blocks 0 and 1 are read relative to the selected partition, so the selection has to come
        // before the reads.
        ASSERT_TRUE(handler.SelectPartition(static_cast<int>(i)));
        const BootBlockInfo info = brain.IdentifyBootBlock(handler.ReadBlock(0), handler.ReadBlock(1));
        EXPECT_TRUE(info.identified) << "partition " << i << " " << info.crc32;
    }
}

TEST(ShippedDatabase, EveryEntryIsWellFormed)
{
    const BrainFile brain = LoadShipped();
    ASSERT_FALSE(brain.Entries().empty());
    for (const auto& e : brain.Entries()) {
        EXPECT_FALSE(e.name.empty());
        EXPECT_NE(BrainFile::GetClassName(e.classCode), "Unknown") << e.name;
        uint32_t crc = 0;
        // An entry needs at least one usable key: a CRC text that parses to something other than
        // zero, or a pattern. With neither, nothing could ever lead to it by content.
        EXPECT_TRUE((BrainFile::ParseCrcText(e.crc, crc) && crc != 0) || !e.recog.empty()) << e.name;
        if (!e.file.empty()) {
            EXPECT_TRUE(fs::is_regular_file(fs::path(VSL_SOURCE_DIR) / e.file)) << e.file;
        }
    }
    // The file is kept in the form the program writes, so a save after an add changes only that entry.
    test::TempDir dir;
    // Saved to a temporary folder, so the shipped file is only read and stays available for the
    // comparison.
    BrainFile copy = LoadShipped();
    ASSERT_TRUE(copy.SaveDatabase((dir.Path() / "brainfile.json").string()));
    EXPECT_EQ(test::ReadFileBytes(dir.Path() / "brainfile.json"),
              test::ReadFileBytes(ShippedFolder() / "brainfile.json"));
}

// Changes bytes that the pattern does not look at, so the CRC is unknown but the code is still
// recognised, then changes one that it does look at.
TEST(ShippedDatabase, RecognisesInstallCodeByPatternWhenTheCrcIsUnknown)
{
    const BrainFile brain = LoadShipped();
    auto image = test::ReadFileBytes(test::AdfDir() / "blank.adf");
    image[3] = 1;  // another file system, same code
    // Byte 700 is in the second block, at 700 - 512 = 188. It alters the sum and leaves the code
    // alone.
    image[700] = 0x55;
    const BootBlockInfo info = brain.IdentifyBootBlock(BlockOf(image, 0), BlockOf(image, 512));
    EXPECT_TRUE(info.identified);
    EXPECT_EQ(info.name, "AmigaDOS install boot block (Kickstart 2.0)");
    EXPECT_TRUE(info.bootable);
    // Flips the lowest bit of a byte just past the 12-byte header. Neither CRC nor pattern fits
    // after that, and the result is unidentified.
    image[14] ^= 1;  // the code itself differs
    EXPECT_FALSE(brain.IdentifyBootBlock(BlockOf(image, 0), BlockOf(image, 512)).identified);
}

}  // namespace
}  // namespace vsl::core
