// The standard boot block written onto formatted floppies of both densities, and the refusals that
// leave an image as it was. That AROS really boots such a disk is shown by the core's disk tests.

#include "core/bootblock/StandardBootBlock.h"
#include "core/disk/AdfHandler.h"
#include "core/disk/BlockAnalyzer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

std::vector<uint8_t> Formatted(size_t bytes, bool ofs)
{
    vsl::core::AdfHandler handler;
    EXPECT_TRUE(handler.Mount(std::vector<uint8_t>(bytes, 0)));
    handler.SetWriteProtected(false);
    EXPECT_TRUE(handler.Format("Boot", ofs));
    return handler.GetImageContent();
}

uint32_t Long(const std::vector<uint8_t>& image, size_t at)
{
    return (uint32_t{image[at]} << 24) | (uint32_t{image[at + 1]} << 16) | (uint32_t{image[at + 2]} << 8) |
           image[at + 3];
}

TEST(StandardBootBlock, InstalledOnBothDensitiesWithTheRootBlockAndAValidChecksum)
{
    struct Case {
        size_t bytes;
        bool ofs;
        uint32_t root;
    } cases[] = {{901120, true, 880}, {901120, false, 880}, {1802240, false, 1760}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        std::vector<uint8_t> image = Formatted(c.bytes, c.ofs);
        const std::vector<uint8_t> before = image;
        std::string error;
        ASSERT_TRUE(vsl::core::InstallStandardBootBlock(image, error)) << error;
        EXPECT_EQ(std::memcmp(image.data(), "DOS", 3), 0);
        EXPECT_EQ(image[3], before[3]) << "the file-system flavour changed";
        EXPECT_EQ(Long(image, 8), c.root);
        EXPECT_TRUE(vsl::core::BlockAnalyzer::ValidateBootBlockChecksum(std::span<const uint8_t>(image.data(), 1024)));
        // FindResident through the library base, then the dos.library name.
        EXPECT_EQ(Long(image, 12), 0x43FA0018u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.data() + 38)), "dos.library");
        // Nothing past the boot blocks changed, and the volume still mounts.
        EXPECT_TRUE(std::equal(image.begin() + 1024, image.end(), before.begin() + 1024));
        vsl::core::AdfHandler handler;
        EXPECT_TRUE(handler.Mount(image));
    }
}

TEST(StandardBootBlock, RefusesImagesItCannotMakeBootableAndLeavesThemAlone)
{
    std::vector<std::vector<uint8_t>> images = {std::vector<uint8_t>(901119, 0), std::vector<uint8_t>(901120, 0),
                                                std::vector<uint8_t>(1802240, 0xA5)};
    images[1][0] = 'K';  // not "DOS"
    for (std::vector<uint8_t>& image : images) {
        SCOPED_TRACE(image.size());
        const std::vector<uint8_t> before = image;
        std::string error;
        EXPECT_FALSE(vsl::core::InstallStandardBootBlock(image, error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(image, before);
    }
}

}  // namespace
