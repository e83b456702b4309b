// The per-frame translation between link-time and runtime addresses: through a relocated section map
// (built from the fixture's ELF and its hunk file, placed on segments made up here), and without one
// as an offset into the first running segment; and whether call frames can be unwound.
#include "core/debug/SourceDebugContext.h"
#include "core/debug/DebugFrame.h"
#include "core/debug/ElfHunkMap.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using vsl::core::AmigaSegment;
using vsl::core::SourceDebugContext;

TEST(SourceDebugContextTest, WithoutAMapALinkAddressIsAnOffsetIntoTheFirstSegment)
{
    SourceDebugContext context;
    EXPECT_FALSE(context.ToLink(0x00C01234));
    EXPECT_FALSE(context.ToRuntime(0));
    context.segments = {{0x00C01234, 0x100}, {0x00200000, 0x1000}};
    struct Case {
        uint32_t runtime;
        std::optional<uint32_t> link;
    };
    for (const Case& c : {Case{0x00C01234, 0}, Case{0x00C01333, 0xFF}, Case{0x00C01334, std::nullopt},
                          Case{0x00C01233, std::nullopt}, Case{0x00200010, std::nullopt}}) {
        SCOPED_TRACE(c.runtime);
        EXPECT_EQ(context.ToLink(c.runtime), c.link);
    }
    EXPECT_EQ(context.ToRuntime(0xFF), 0x00C01333u);
    EXPECT_EQ(context.ToRuntime(0), 0x00C01234u);
    EXPECT_FALSE(context.ToRuntime(0x100));
    // A segment at the top of the address space: the end does not wrap round to low addresses.
    context.segments = {{0xFFFFFF00, 0x100}};
    EXPECT_EQ(context.ToLink(0xFFFFFFFF), 0xFFu);
    EXPECT_FALSE(context.ToLink(0x10));
}

TEST(SourceDebugContextTest, ARelocatedMapTranslatesAndFramesUnwindWithAMapOrSegments)
{
    const fs::path elf = fs::path(VSL_DEBUGINFO_PROGRAMS) / "o2.elf";
    const fs::path hunks = fs::path(VSL_DEBUGINFO_PROGRAMS) / "o2";
    if (!fs::exists(elf) || !fs::exists(hunks)) GTEST_SKIP() << "the m68k fixture programs are not built";
    vsl::core::ElfHunkMap map;
    std::string error;
    ASSERT_TRUE(map.Build(elf.string(), hunks.string(), error)) << error;
    vsl::core::DebugFrame frames;
    ASSERT_TRUE(frames.LoadFromElf(elf.string()));
    ASSERT_FALSE(frames.fdes().empty());

    SourceDebugContext context;
    context.frames = &frames;
    EXPECT_FALSE(context.CanUnwind()) << "call frames but nowhere to place them";
    context.hunkMap = &map;
    EXPECT_TRUE(context.CanUnwind()) << "a map, not relocated yet";
    // Not relocated: the first segment translates.
    context.segments = {{0x00C01234, 0x100}};
    EXPECT_EQ(context.ToLink(0x00C01240), 0x0Cu);

    // One segment per section, 64 KiB apart, each the section's size (a size of 0 is not checked).
    std::vector<AmigaSegment> placed;
    for (size_t k = 0; k < map.sections.size(); ++k)
        placed.push_back({static_cast<uint32_t>(0x00300000 + 0x10000 * k), 0});
    ASSERT_TRUE(map.Relocate(placed, error)) << error;
    ASSERT_TRUE(map.relocated);
    const uint32_t link = map.sections.front().linkAddress;
    EXPECT_EQ(context.ToRuntime(link), map.ToRuntime(link));
    ASSERT_TRUE(context.ToRuntime(link).has_value());
    EXPECT_EQ(context.ToLink(*context.ToRuntime(link)), link);
    EXPECT_NE(context.ToRuntime(link), std::optional<uint32_t>(link + 0x00C01234)) << "the map, not the segment";

    context.hunkMap = nullptr;
    EXPECT_TRUE(context.CanUnwind()) << "segments alone";
    context.frames = nullptr;
    EXPECT_FALSE(context.CanUnwind());
}

}  // namespace
