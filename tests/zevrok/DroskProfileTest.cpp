// The demo engine's PROFILE block read from bytes laid out here by the block's format: big-endian
// header, frame counters and a linked list of section records. What a damaged, looping or cut-off
// block reads as, and where the reader stops a long list.

#include "zevrok/DroskProfile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace vsl::core;

constexpr uint32_t kProfileBase = 0x1000;

// RAM at $1000 holding a PROFILE block at $1000, its counters at $1020 and sections from $1100 on
// (128 bytes apart, each name 64 bytes after its record).
struct ProfileRam {
    std::vector<uint8_t> ram = std::vector<uint8_t>(0x1000, 0);

    void Word(uint32_t address, uint16_t value)
    {
        ram[address - kProfileBase] = uint8_t(value >> 8);
        ram[address - kProfileBase + 1] = uint8_t(value);
    }
    void Long(uint32_t address, uint32_t value)
    {
        Word(address, uint16_t(value >> 16));
        Word(address + 2, uint16_t(value));
    }
    static uint32_t Section(int index) { return kProfileBase + 0x100 + uint32_t(index) * 128; }
    void Header(uint16_t linesPer2Fields, int sections)
    {
        std::memcpy(&ram[0], "PRF1", 4);
        Word(kProfileBase + 4, 1);
        Word(kProfileBase + 6, 250);
        Word(kProfileBase + 8, linesPer2Fields);
        Word(kProfileBase + 10, 1);
        Long(kProfileBase + 12, kProfileBase + 0x20);
        Long(kProfileBase + 16, sections > 0 ? Section(0) : 0);
        Word(kProfileBase + 0x20 + 10, 17);         // rendered
        Word(kProfileBase + 0x20 + 14, 250);        // last fields
        Long(kProfileBase + 0x20 + 22, 123456789);  // total rendered
        for (int i = 0; i < sections; ++i) {
            const uint32_t record = Section(i);
            Name(i, "s" + std::to_string(i));
            Long(record + 4, i + 1 < sections ? Section(i + 1) : 0);
            Long(record + 18, 5);            // window count
            Long(record + 32, uint32_t(i));  // last count
            Word(record + 36, uint16_t(300 + i));
        }
    }
    void Name(int index, const std::string& name)
    {
        const uint32_t at = Section(index) + 64;
        Long(Section(index), at);
        std::memset(&ram[at - kProfileBase], 0, 32);
        std::memcpy(&ram[at - kProfileBase], name.data(), std::min<size_t>(name.size(), 32));
    }
    bool Read(DroskProfileStats& stats, uint32_t address = kProfileBase, uint32_t size = 0x1000)
    {
        const ZevrokRead read = [this](uint32_t at, uint8_t* buffer, uint32_t length) {
            if (at < kProfileBase || at + length > kProfileBase + ram.size()) return false;
            std::memcpy(buffer, &ram[at - kProfileBase], length);
            return true;
        };
        return ReadDroskProfile(read, {{kProfileBase, size}}, address, stats);
    }
};

TEST(DroskProfile, AValidBlockReadsWithItsSectionsInListOrder)
{
    ProfileRam block;
    block.Header(625, 2);
    DroskProfileStats stats;
    ASSERT_TRUE(block.Read(stats));
    EXPECT_TRUE(stats.present);
    EXPECT_EQ(stats.blockAddress, kProfileBase);
    EXPECT_EQ(stats.windowFields, 250);
    EXPECT_EQ(stats.rendered, 17);
    EXPECT_EQ(stats.lastFields, 250);
    EXPECT_EQ(stats.totalRendered, 123456789u);
    ASSERT_EQ(stats.sections.size(), 2u);
    EXPECT_EQ(stats.sections[1].name, "s1");
    EXPECT_EQ(stats.sections[1].lastLines, 301);
    EXPECT_EQ(stats.sections[1].windowCount, 5u);
    EXPECT_FALSE(stats.sectionsTruncated);
}

TEST(DroskProfile, DamagedLoopingOrCutOffBlocksReadAsNotPresent)
{
    const struct {
        const char* what;
        void (*damage)(ProfileRam&);
        bool present;
    } cases[] = {
        {"619 lines", [](ProfileRam& b) { b.Word(kProfileBase + 8, 619); }, false},
        {"620 lines", [](ProfileRam& b) { b.Word(kProfileBase + 8, 620); }, true},
        {"630 lines", [](ProfileRam& b) { b.Word(kProfileBase + 8, 630); }, true},
        {"631 lines", [](ProfileRam& b) { b.Word(kProfileBase + 8, 631); }, false},
        {"version 2", [](ProfileRam& b) { b.Word(kProfileBase + 4, 2); }, false},
        {"magic", [](ProfileRam& b) { b.ram[3] = '2'; }, false},
        {"no counters", [](ProfileRam& b) { b.Long(kProfileBase + 12, 0); }, false},
        {"odd counters", [](ProfileRam& b) { b.Long(kProfileBase + 12, kProfileBase + 0x21); }, false},
        {"a loop", [](ProfileRam& b) { b.Long(ProfileRam::Section(2) + 4, ProfileRam::Section(1)); }, false},
        {"a name of 31", [](ProfileRam& b) { b.Name(1, std::string(31, 'n')); }, true},
        {"a name of 32 without its NUL", [](ProfileRam& b) { b.Name(1, std::string(32, 'n')); }, false},
        {"an empty name", [](ProfileRam& b) { b.Name(1, ""); }, false},
        {"a control character", [](ProfileRam& b) { b.Name(1, "a\tb"); }, false},
        {"a name outside RAM", [](ProfileRam& b) { b.Long(ProfileRam::Section(1), 0x200000); }, false},
    };
    for (const auto& c : cases) {
        ProfileRam block;
        block.Header(625, 3);
        c.damage(block);
        DroskProfileStats stats;
        EXPECT_EQ(block.Read(stats), c.present) << c.what;
        EXPECT_EQ(stats.present, c.present) << c.what;
        if (!c.present) {
            EXPECT_TRUE(stats.sections.empty()) << c.what;
            EXPECT_EQ(stats.totalRendered, 0u) << c.what;
        }
    }
    ProfileRam odd;
    odd.Header(625, 1);
    DroskProfileStats stats;
    EXPECT_FALSE(odd.Read(stats, kProfileBase + 1));
    EXPECT_FALSE(odd.Read(stats, 0));
    // The last record one byte short of the RAM's end.
    ProfileRam shortRam;
    shortRam.Header(625, 2);
    EXPECT_FALSE(shortRam.Read(stats, kProfileBase, ProfileRam::Section(1) + 37 - kProfileBase));
    EXPECT_TRUE(shortRam.Read(stats, kProfileBase, ProfileRam::Section(1) + 128 - kProfileBase));
}

TEST(DroskProfile, SixteenSectionsAreKeptAndASeventeenthMarksTheListCut)
{
    ProfileRam sixteen;
    sixteen.Header(625, 16);
    DroskProfileStats stats;
    ASSERT_TRUE(sixteen.Read(stats));
    EXPECT_EQ(stats.sections.size(), 16u);
    EXPECT_FALSE(stats.sectionsTruncated);
    ProfileRam seventeen;
    seventeen.Header(625, 17);
    ASSERT_TRUE(seventeen.Read(stats));
    EXPECT_EQ(stats.sections.size(), 16u);
    EXPECT_TRUE(stats.sectionsTruncated);
    EXPECT_EQ(stats.sections.back().name, "s15");
}

}  // namespace
