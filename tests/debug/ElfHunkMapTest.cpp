// The section-to-hunk map on ELF and hunk files made up here: which sections it pairs with which
// hunks, each refusal with its reason, placement onto running segments and the translations and
// texts that follow.
#include "core/debug/ElfHunkMap.h"
#include "tests/debug/ElfBuilder.h"

#include <gtest/gtest.h>

namespace {

using namespace vsl::core;
using vsl::testing::BuildElf;
using vsl::testing::DwarfBytes;
using vsl::testing::ElfSection;
using vsl::testing::Span;

using Bytes = std::vector<uint8_t>;

// The ELF flag bits SHF_ALLOC and SHF_EXECINSTR; the plain 1 in the section lists below is
// SHF_WRITE.
constexpr uint32_t kAlloc = 2;
constexpr uint32_t kExec = 4;

struct Hunk {
    uint32_t type;  // 0x3E9 code, 0x3EA data, 0x3EB BSS
    // May be any byte count. HunkFile rounds it up, so 10 here gives a hunk of 12 bytes.
    uint32_t bytes;
    bool chip = false;
};

// A load file whose header table gives each hunk its size rounded up to longs.
Bytes HunkFile(const std::vector<Hunk>& hunks)
{
    DwarfBytes f;
    // HUNK_HEADER, an empty list of resident libraries, the table size, and the first and last
    // hunk numbers. The list must not be empty, or the last number would wrap around.
    f.U32(0x3F3).U32(0).U32(uint32_t(hunks.size())).U32(0).U32(uint32_t(hunks.size() - 1));
    // Bit 30 of a size word asks for chip memory; the remaining low bits hold the size in longs.
    for (const Hunk& h : hunks) f.U32(((h.bytes + 3) / 4) | (h.chip ? 0x40000000u : 0));
    for (const Hunk& h : hunks) {
        const uint32_t longs = (h.bytes + 3) / 4;
        f.U32(h.type).U32(longs);
        // A BSS hunk states its length but carries no content.
        if (h.type != 0x3EB)
            for (uint32_t i = 0; i < longs; ++i) f.U32(0x4E714E71);
        f.U32(0x3F2);
    }
    return f.b;
}

// Five sections of which three need a hunk. With the default size, .text covers link addresses 0
// to 9, .data 0x100 to 0x107 and .bss 0x108 to 0x11B. Ten bytes is not a whole number of longs, so
// the .text hunk is larger than its section.
std::vector<ElfSection> ThreeSections(uint32_t textSize = 10)
{
    return {{".text", 1, kAlloc | kExec, 0, Bytes(textSize, 0x4E)},
            {".comment", 1, 0, 0, Bytes(5, 'x')},
            {".data", 1, kAlloc | 1, 0x100, Bytes(8, 1)},
            {".empty", 1, kAlloc, 0x200, {}},
            {".bss", 8, kAlloc | 1, 0x108, {}, 0, 0, 20}};
}

TEST(ElfHunkMapTest, PairsTheAllocatedSectionsWithTheLoadableHunksInOrder)
{
    ElfHunkMap map;
    // A marker value, to show that a successful build does not write to the error string.
    std::string error = "untouched";
    ASSERT_TRUE(map.BuildFromBytes(Span(BuildElf(ThreeSections())),
                                   Span(HunkFile({{0x3E9, 12}, {0x3EA, 8}, {0x3EB, 20}})), error));
    EXPECT_EQ(error, "untouched");
    ASSERT_EQ(map.sections.size(), 3u) << "the unallocated and the empty section need no hunk";
    const struct {
        const char* name;
        uint32_t link, size;
        bool bss;
    } kExpected[] = {{".text", 0, 10, false}, {".data", 0x100, 8, false}, {".bss", 0x108, 20, true}};
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(map.sections[k].name, kExpected[k].name);
        EXPECT_EQ(map.sections[k].linkAddress, kExpected[k].link);
        EXPECT_EQ(map.sections[k].size, kExpected[k].size);
        EXPECT_EQ(map.sections[k].bss, kExpected[k].bss);
        EXPECT_EQ(map.sections[k].hunkIndex, int32_t(k));
        EXPECT_FALSE(map.sections[k].placed);
    }
    EXPECT_FALSE(map.relocated);
    EXPECT_EQ(map.DescribeSections(), ".text                link 0x00000000  (not relocated)  size 10       \n"
                                      ".data                link 0x00000100  (not relocated)  size 8        \n"
                                      ".bss                 link 0x00000108  (not relocated)  size 20       \n");
    // Both texts need runtime addresses, so they stay empty until the map is relocated.
    EXPECT_EQ(map.AddSymbolFileArgs(), "");
    EXPECT_EQ(map.QOffsetsReply(), "");
    // Either byte order: EI_DATA other than 2 is little-endian.
    for (const uint8_t order : {0, 1, 3}) {
        Bytes little = BuildElf(ThreeSections(), false);
        // The fields are laid out little-endian in each round and only the identification byte
        // changes, so a reader that took 0 or 3 for big-endian would misread every offset.
        little[5] = order;
        ElfHunkMap m;
        EXPECT_TRUE(m.BuildFromBytes(Span(little), Span(HunkFile({{0x3E9, 12}, {0x3EA, 8}, {0x3EB, 20}})), error))
            << int(order) << ": " << error;
    }
    // The unwind tables libgcc's routines bring are loaded by nothing: they need no hunk.
    std::vector<ElfSection> withUnwind = ThreeSections();
    // Placed between .text and .data on purpose: if they counted, there would be five sections for
    // three hunks, and .data would no longer be at index 1.
    withUnwind.insert(withUnwind.begin() + 1,
                      {{".eh_frame_hdr", 1, kAlloc, 0x20, Bytes(20, 1)}, {".eh_frame", 1, kAlloc, 0x34, Bytes(56, 2)}});
    ElfHunkMap unwound;
    ASSERT_TRUE(unwound.BuildFromBytes(Span(BuildElf(withUnwind)),
                                       Span(HunkFile({{0x3E9, 12}, {0x3EA, 8}, {0x3EB, 20}})), error))
        << error;
    ASSERT_EQ(unwound.sections.size(), 3u);
    EXPECT_EQ(unwound.sections[1].name, ".data");
}

TEST(ElfHunkMapTest, RefusesWithTheReasonAndLeavesTheMapEmpty)
{
    const Bytes good = BuildElf(ThreeSections());
    const Bytes hunks = HunkFile({{0x3E9, 12}, {0x3EA, 8}, {0x3EB, 20}});
    // One byte less than the 52-byte ELF header, though the magic is intact.
    Bytes short51(good.begin(), good.begin() + 51);
    Bytes wide = good;
    // Byte 4 is the file class, where 2 means 64-bit.
    wide[4] = 2;
    Bytes entries39 = good;
    // Bytes 46 and 47 hold the section header entry size, big-endian here; 39 is one less than a
    // full ELF32 entry.
    entries39[46] = 0;
    entries39[47] = 39;
    Bytes noHeaders = good;
    // Bytes 48 and 49 hold the number of section headers.
    noHeaders[48] = noHeaders[49] = 0;
    // Only the name suffix asks for chip RAM; the type and flags are those of an ordinary data
    // section.
    const std::vector<ElfSection> chipSections = {{".text", 1, kAlloc | kExec, 0, Bytes(4, 0)},
                                                  {".data_MEMF_CHIP", 1, kAlloc | 1, 0x10, Bytes(8, 0)}};
    const struct {
        const char* what;
        Bytes elf;
        Bytes executable;
        std::string reason;
    } kCases[] = {
        {"51 bytes", short51, hunks, "not an ELF file"},
        {"64-bit", wide, hunks, "only 32-bit ELF is supported"},
        {"39-byte entries", entries39, hunks, "ELF has no section headers"},
        {"no section headers", noHeaders, hunks, "ELF has no section headers"},
        {"nothing allocated", BuildElf({{".comment", 1, 0, 0, Bytes(4, 1)}}), hunks, "ELF has no allocated sections"},
        {"not a hunk file", good, Bytes(16, 0), "could not parse executable: "},
        {"two hunks", good, HunkFile({{0x3E9, 12}, {0x3EA, 8}}),
         "section/hunk count mismatch: ELF has 3 allocated sections but the executable has 2 loadable hunks"},
        {"a hunk of 8 bytes", good, HunkFile({{0x3E9, 8}, {0x3EA, 8}, {0x3EB, 20}}),
         "section/hunk size mismatch at index 0: section .text is 10 bytes but hunk 0 is 8"},
        {"a hunk of 32 bytes", good, HunkFile({{0x3E9, 32}, {0x3EA, 8}, {0x3EB, 20}}),
         "section/hunk size mismatch at index 0: section .text is 10 bytes but hunk 0 is 32"},
        {"a BSS hunk too small", good, HunkFile({{0x3E9, 12}, {0x3EA, 8}, {0x3EB, 16}}),
         "section/hunk size mismatch at index 2: section .bss is 20 bytes but hunk 2 is 16"},
        {"chip asked, not given", BuildElf(chipSections), HunkFile({{0x3E9, 4}, {0x3EA, 8}}),
         "section/hunk placement mismatch at index 1: .data_MEMF_CHIP expects chip RAM but the hunk says otherwise"},
        {"chip given, not asked", good, HunkFile({{0x3E9, 12}, {0x3EA, 8, true}, {0x3EB, 20}}),
         "section/hunk placement mismatch at index 1: .data expects any RAM but the hunk says otherwise"},
    };
    for (const auto& c : kCases) {
        ElfHunkMap map;
        std::string error;
        // The map is first filled by a good build, so the empty list checked below proves that a
        // refusal drops the earlier result as well.
        ASSERT_TRUE(map.BuildFromBytes(Span(good), Span(hunks), error));
        EXPECT_FALSE(map.BuildFromBytes(Span(c.elf), Span(c.executable), error)) << c.what;
        // Only the beginning is compared, because the executable parse error goes on with the
        // parser's own text.
        EXPECT_EQ(error.substr(0, c.reason.size()), c.reason) << c.what;
        EXPECT_TRUE(map.sections.empty()) << c.what;
    }
    // Hunk sizes from 12 to 28 bytes hold a 10-byte section.
    for (uint32_t size = 12; size <= 28; size += 4) {
        // The upper end is tight: 28 bytes pass here, while the table above has 32 refused for the
        // same section.
        ElfHunkMap map;
        std::string error;
        EXPECT_TRUE(map.BuildFromBytes(Span(good), Span(HunkFile({{0x3E9, size}, {0x3EA, 8}, {0x3EB, 20}})), error))
            << size << ": " << error;
    }
    ElfHunkMap chip;
    std::string error;
    ASSERT_TRUE(
        chip.BuildFromBytes(Span(BuildElf(chipSections)), Span(HunkFile({{0x3E9, 4}, {0x3EA, 8, true}})), error));
    EXPECT_TRUE(chip.sections[1].chip);
}

TEST(ElfHunkMapTest, RelocatesOntoSegmentsAndTranslatesBothWays)
{
    ElfHunkMap map;
    std::string error;
    ASSERT_TRUE(map.BuildFromBytes(Span(BuildElf(ThreeSections())),
                                   Span(HunkFile({{0x3E9, 12}, {0x3EA, 8}, {0x3EB, 20}})), error));
    // A copy to compare with, since each refused relocation below runs on the same map.
    const ElfHunkMap before = map;
    const struct {
        const char* what;
        std::vector<AmigaSegment> segments;
        std::string reason;
    } kRefused[] = {
        {"two segments",
         {{0x1000, 12}, {0x2000, 8}},
         "segment count mismatch: mapped 3 sections but the running process has 2 segments"},
        {"a small segment",
         {{0x1000, 12}, {0x2000, 4}, {0x3000, 20}},
         "segment 1 is 4 bytes, too small for section .data (8)"},
        {"a large segment",
         {{0x1000, 12}, {0x2000, 8}, {0x3000, 40}},
         "segment 2 is 40 bytes, too large for section .bss (20)"},
    };
    for (const auto& c : kRefused) {
        // The second case fails at segment 1 and the third at segment 2, after earlier segments
        // have matched. The unchanged description shows that no section was placed on the way to
        // the refusal.
        EXPECT_FALSE(map.Relocate(c.segments, error)) << c.what;
        EXPECT_EQ(error, c.reason);
        EXPECT_FALSE(map.relocated);
        EXPECT_EQ(map.DescribeSections(), before.DescribeSections()) << "a refused relocation changes nothing";
    }
    ElfHunkMap empty;
    EXPECT_FALSE(empty.Relocate({}, error));
    EXPECT_EQ(error, "no section map has been built");

    // The .data segment reports 0 bytes and is still accepted, although 4 bytes were refused
    // above. The .bss segment is 8 bytes larger than its section, which is within the slack,
    // unlike the 40 bytes above.
    ASSERT_TRUE(map.Relocate({{0x21c50, 12}, {0x2a3f8, 0}, {0x2a6e0, 28}}, error)) << error;
    EXPECT_TRUE(map.relocated);
    // Each range is probed at its edges: 9 is the last byte of .text and 10 the first beyond it;
    // .bss ends at 0x108 + 20 = 0x11C, so 0x11B maps to 0x2a6e0 + 0x13 = 0x2a6f3 and 0x11C to
    // nothing.
    const struct {
        uint32_t link;
        std::optional<uint32_t> runtime;
    } kLinks[] = {{0, 0x21c50},     {9, 0x21c59},     {10, std::nullopt},    {0x100, 0x2a3f8},      {0x107, 0x2a3ff},
                  {0x108, 0x2a6e0}, {0x11B, 0x2a6f3}, {0x11C, std::nullopt}, {0x5000, std::nullopt}};
    for (const auto& l : kLinks) {
        EXPECT_EQ(map.ToRuntime(l.link), l.runtime) << std::hex << l.link;
        if (l.runtime) {
            EXPECT_EQ(map.ToLink(*l.runtime), std::optional<uint32_t>(l.link)) << std::hex << l.link;
        }
    }
    // This address is inside the 12-byte segment but beyond the 10-byte section, so it is padding
    // with no link address.
    EXPECT_FALSE(map.ToLink(0x21c50 + 10).has_value());
    EXPECT_EQ(map.AddSymbolFileArgs(), "-s .text 0x21c50 -s .data 0x2a3f8 -s .bss 0x2a6e0");
    // Here the addresses are hexadecimal without the 0x prefix that the symbol-file arguments
    // carry.
    EXPECT_EQ(map.QOffsetsReply(), "Text=21c50;Data=2a3f8;Bss=2a6e0");
    EXPECT_EQ(map.DescribeSections().substr(0, map.DescribeSections().find('\n') + 1),
              ".text                link 0x00000000  runtime 0x00021c50  size 10       \n");

    // Sections installed from an ELF alone and placed one at a time; overlaps go to the first.
    std::vector<MappedSection> list = map.sections;
    // Its link range 0 to 3 lies within that of .text, which makes the overlap tested below. It
    // comes in already marked as placed, and SetSections has to drop that mark.
    list.push_back({".text.hot", 0, 4, false, false, -1, 0x9000, true});
    map.SetSections(list);
    EXPECT_FALSE(map.relocated);
    EXPECT_FALSE(map.sections[3].placed);
    map.Place(3, 0x9000);
    // Index 99 is beyond the four entries and must be ignored.
    map.Place(99, 0x1234);
    // One placed section is enough for the map to count as relocated.
    EXPECT_TRUE(map.relocated);
    // .text also covers address 2 and comes first in the list, but it is not placed yet, so the
    // lookup passes over it to .text.hot.
    EXPECT_EQ(map.ToRuntime(2), std::optional<uint32_t>(0x9002));
    EXPECT_FALSE(map.ToRuntime(0x100).has_value()) << ".data is not placed";
    map.Place(0, 0x500);
    EXPECT_EQ(map.ToRuntime(2), std::optional<uint32_t>(0x502)) << "the first section in list order wins";
    // .data and .bss are listed although they are not placed: SetSections cleared their marks but
    // kept the runtime addresses copied from the earlier relocation.
    EXPECT_EQ(map.AddSymbolFileArgs(), "-s .text 0x500 -s .data 0x2a3f8 -s .bss 0x2a6e0 -s .text.hot 0x9000");
    EXPECT_EQ(map.QOffsetsReply(), "") << ".text.hot has no place in qOffsets";
    map.Clear();
    EXPECT_TRUE(map.sections.empty());
    EXPECT_FALSE(map.relocated);
}

}  // namespace
