// The engine's memory map: a map laid out here from its format is read, its limits refuse it whole,
// a map being changed is marked, and the layout against the system's memory lists covers every byte.

#include "zevrok/DroskMemMap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

using namespace vsl::core;

constexpr uint32_t kMapBase = 0x20000;
constexpr uint32_t kMap = kMapBase + 0x100;

struct Memory {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(0x10000);
    void Put16(uint32_t at, uint16_t v)
    {
        bytes[at - kMapBase] = uint8_t(v >> 8);
        bytes[at - kMapBase + 1] = uint8_t(v);
    }
    void Put32(uint32_t at, uint32_t v)
    {
        Put16(at, uint16_t(v >> 16));
        Put16(at + 2, uint16_t(v));
    }
    ZevrokRead Reader()
    {
        return [this](uint32_t a, uint8_t* out, uint32_t n) {
            if (a < kMapBase || uint64_t(a) + n > kMapBase + bytes.size()) return false;
            std::memcpy(out, &bytes[a - kMapBase], n);
            return true;
        };
    }
    void Map(uint16_t capacity, uint16_t count, uint16_t generation = 4)
    {
        std::memcpy(&bytes[kMap - kMapBase], "MMAP", 4);
        Put16(kMap + 4, 1);
        Put16(kMap + 6, 32);
        Put16(kMap + 8, capacity);
        Put16(kMap + 10, count);
        Put16(kMap + 12, count);
        Put16(kMap + 16, generation);
        Put32(kMap + 20, 99);
    }
    void Entry(int i, uint32_t address, uint32_t size, uint16_t owner, uint8_t flags, const char* name)
    {
        const uint32_t at = kMap + 24 + 32 * i;
        Put32(at, address);
        Put32(at + 4, size);
        Put16(at + 8, owner);
        bytes[at + 11 - kMapBase] = flags;
        std::memcpy(&bytes[at + 12 - kMapBase], name, std::min<size_t>(20, std::strlen(name)));
    }
};

TEST(DroskMemMapTest, ReadsAndRefuses)
{
    const std::vector<ZevrokRam> rams = {{kMapBase, 0x10000}};
    Memory m;
    m.Map(8, 4);
    m.Entry(0, 0x3000, 0x100, 2, 0, "copper");
    m.Entry(1, 0x1000, 0x80, 0, 3, "screen\x01");
    m.Entry(2, 0x5000, 0, 1, 0, "empty");
    m.Entry(3, 0xFFFFFF00u, 0x200, 1, 0, "wraps");
    DroskMemMapTable table;
    ASSERT_EQ(ReadDroskMemMap(m.Reader(), rams, kMap, table), 0);
    ASSERT_EQ(table.entries.size(), 2u);
    EXPECT_EQ(table.entries[0].Label(), "screen.");
    EXPECT_TRUE(table.entries[0].Chip());
    EXPECT_EQ(table.entries[1].Label(), "2:copper");
    EXPECT_EQ(table.changes, 99u);
    Memory odd;
    odd.Map(8, 1, 5);
    EXPECT_EQ(ReadDroskMemMap(odd.Reader(), rams, kMap, table), 2);
    EXPECT_TRUE(table.changing);
    const std::pair<const char*, std::function<void(Memory&)>> bad[] = {
        {"capacity 0", [](Memory& x) { x.Map(0, 0); }},
        {"capacity 5000", [](Memory& x) { x.Map(5000, 0); }},
        {"count above capacity", [](Memory& x) { x.Map(2, 3); }},
        {"entry size 16",
         [](Memory& x) {
             x.Map(2, 1);
             x.Put16(kMap + 6, 16);
         }},
        {"slots past the RAM", [](Memory& x) { x.Map(4096, 1); }},
        {"magic",
         [](Memory& x) {
             x.Map(2, 1);
             x.bytes[kMap - kMapBase] = 'X';
         }},
    };
    for (const auto& [what, change] : bad) {
        Memory x;
        change(x);
        DroskMemMapTable t;
        t.present = true;
        EXPECT_EQ(ReadDroskMemMap(x.Reader(), rams, kMap, t), 1) << what;
        EXPECT_FALSE(t.present) << what;
    }
    EXPECT_EQ(ReadDroskMemMap(m.Reader(), rams, kMap + 1, table), 1);
}

TEST(DroskMemMapTest, LayoutCoversTheRegion)
{
    DroskMemMapTable table;
    table.entries = {
        {0x1100, 0x100, 0, 0, 0, "a"}, {0x1180, 0x100, 0, 0, 0, "overlaps a"}, {0x1800, 0x100, 0, 0, 0, "b"}};
    DroskMemHeader header{"chip memory", 2, 0x1000, 0x2000, 0x500, {{0x1400, 0x200}, {0x1C00, 0x800}}};
    const std::vector<DroskMemRegion> rows =
        LayOutDroskMemory({header, DroskMemHeader{"empty", 0, 5, 5, 0, {}}}, table);
    ASSERT_EQ(rows.size(), 1u);
    const DroskMemRegion& r = rows[0];
    EXPECT_TRUE(r.chip);
    EXPECT_EQ(r.freeChunks, 2u);
    EXPECT_EQ(r.largestFree, 0x400u) << "the second chunk clipped to the region";
    uint32_t at = 0x1000;
    for (const DroskMemSpan& s : r.spans) {
        EXPECT_EQ(s.start, at) << "a hole or an overlap in the layout";
        at = s.end;
    }
    EXPECT_EQ(at, 0x2000u);
    EXPECT_EQ(r.allocated, 0x180u + 0x100u);
    EXPECT_EQ(r.untracked, 0x1000u - 0x600u - 0x280u);
}

}  // namespace
