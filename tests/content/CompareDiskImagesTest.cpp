/*
 * Checks the per-track comparison of two disk images, whose results carry two masks in which bit s
 * stands for sector s of the track. One patterned disk is compared with itself, with a copy one
 * byte short, with an empty image and with a copy that has one flipped bit.
 */
#include "core/disk/content/CompareDiskImages.h"

#include <gtest/gtest.h>

#include <vector>

namespace vsl::core {
namespace {

constexpr size_t kDiskBytes = 901120;

std::vector<uint8_t> Pattern(size_t size)
{
    std::vector<uint8_t> bytes(size);
    // 512 × 7 is a multiple of 256, so without i / 512 all sectors would hold the same bytes.
    for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(i * 7 + i / 512);
    return bytes;
}

TEST(CompareDiskImages, SameDisksShorterDisksAndChangedSectors)
{
    const auto a = Pattern(kDiskBytes);
    for (const auto& r : CompareDiskImages(a, a, 160, 11, 512)) {
        EXPECT_EQ(r.differingSectors, 0u);
        EXPECT_EQ(r.missingSectors, 0u);
    }

    auto shorter = a;
    shorter.pop_back();
    // The lost byte belongs to sector 10 of track 159: a sector cut short counts as both missing
    // and differing.
    auto results = CompareDiskImages(a, shorter, 160, 11, 512);
    ASSERT_EQ(results.size(), 160u);
    for (size_t t = 0; t < 159; ++t) EXPECT_EQ(results[t].differingSectors, 0u) << t;
    EXPECT_EQ(results[159].differingSectors, 1u << 10);
    EXPECT_EQ(results[159].missingSectors, 1u << 10);

    results = CompareDiskImages({}, a, 160, 11, 512);
    for (const auto& r : results) {
        EXPECT_EQ(r.differingSectors, 0x7FFu);
        EXPECT_EQ(r.missingSectors, 0x7FFu);
    }

    // One changed byte in block 3 × 11 + 4 marks only that sector.
    auto changed = a;
    changed[(3 * 11 + 4) * 512 + 100] ^= 1;
    results = CompareDiskImages(a, changed, 160, 11, 512);
    for (size_t t = 0; t < 160; ++t) {
        EXPECT_EQ(results[t].differingSectors, t == 3 ? (1u << 4) : 0u) << t;
        EXPECT_EQ(results[t].missingSectors, 0u);
    }

    EXPECT_TRUE(CompareDiskImages(a, a, 0, 11, 512).empty());
    // A sector size of 0 compares nothing, so even the changed disk shows no difference.
    for (const auto& r : CompareDiskImages(a, changed, 160, 11, 0)) EXPECT_EQ(r.differingSectors, 0u);
    EXPECT_EQ(HashSector(nullptr, 0), 0xcbf29ce484222325ull);
    const uint8_t letter = 'a';
    EXPECT_EQ(HashSector(&letter, 1), 0xaf63dc4c8601ec8cull);
}

}  // namespace
}  // namespace vsl::core
