// The engine's memory map: a map laid out here from its format is read, its limits refuse it whole,
// a map being changed is marked, and the layout against the system's memory lists covers every byte.

#include "zevrok/DroskMemMap.h"
#include "zevrok/ZevrokMemoryOwner.h"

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

TEST(DroskMemMapTest, EntriesOverFreeChunksAreCountedInTheRegionsTheyReach)
{
    DroskMemHeader chip{"chip memory", 2, 0x1000, 0x2000, 0x300, {{0x1400, 0x200}, {0x1F00, 0x100}}};
    DroskMemHeader fast{"fast memory", 4, 0x200000, 0x210000, 0x1000, {{0x200000, 0x1000}}};
    const struct {
        const char* what;
        DroskMemMapEntry entry;
        uint32_t chipOverlaps, fastOverlaps;
    } cases[] = {
        {"before the first chunk", {0x1100, 0x300, 0, 0, 0, "a"}, 0, 0},
        {"into the first chunk", {0x1100, 0x301, 0, 0, 0, "a"}, 1, 0},
        {"inside a chunk", {0x1450, 0x10, 0, 0, 0, "a"}, 1, 0},
        {"from the end of a chunk", {0x1600, 0x100, 0, 0, 0, "a"}, 0, 0},
        {"over the chip region's end, outside its chunks past it", {0x1E00, 0x100, 0, 0, 0, "a"}, 0, 0},
        {"over the chip region's last chunk and past its end", {0x1E00, 0x400, 0, 0, 0, "a"}, 1, 0},
        {"in fast memory's free chunk", {0x200800, 0x10, 0, 0, 0, "a"}, 0, 1},
        {"across both regions' chunks", {0x1F80, 0x200000, 0, 0, 0, "a"}, 1, 1},
    };
    for (const auto& c : cases) {
        DroskMemMapTable table;
        table.entries = {c.entry};
        const std::vector<DroskMemRegion> rows = LayOutDroskMemory({chip, fast}, table);
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0].overlaps, c.chipOverlaps) << c.what;
        EXPECT_EQ(rows[1].overlaps, c.fastOverlaps) << c.what;
    }
}

TEST(DroskMemMapTest, AnOwnerIsTheListedProgramOfItsLetter)
{
    ZevrokMemoryState state;
    state.tags = {{"A\x10\x20\x30", "scroller"},
                  {"A\x01\x02\x03", "second A"},
                  {"B\xFF\xFE\xFD", ""},
                  {".\x40\x41\x42", "unprintable"}};
    const struct {
        uint16_t owner;
        const char* id;
        const char* shown;
        bool listed;
        uint8_t red, green, blue;
    } cases[] = {
        {'A', "A", "scroller", true, 0x10, 0x20, 0x30},
        {'B', "B", "B", true, 0xFF, 0xFE, 0xFD},
        {'C', "C", "C", false, 170, 170, 170},
        {'.', ".", "unprintable", true, 0x40, 0x41, 0x42},
        {0, "0", "0", false, 170, 170, 170},
        {65 + 256, "321", "321", false, 170, 170, 170},
        {' ', "32", "32", false, 170, 170, 170},
        {0x7F, "127", "127", false, 170, 170, 170},
    };
    for (const auto& c : cases) {
        const ZevrokMemoryOwner owner = ZevrokMemoryOwner::Of(state, c.owner);
        EXPECT_EQ(owner.id, c.id) << c.owner;
        EXPECT_EQ(owner.DisplayName(), c.shown) << c.owner;
        EXPECT_EQ(owner.listed, c.listed) << c.owner;
        EXPECT_EQ(std::vector<int>({owner.red, owner.green, owner.blue}), std::vector<int>({c.red, c.green, c.blue}))
            << c.owner;
    }
    std::vector<std::string> legend;
    for (const ZevrokMemoryOwner& owner : ZevrokMemoryOwner::Listed(state)) legend.push_back(owner.DisplayName());
    EXPECT_EQ(legend, (std::vector<std::string>{"scroller", "second A", "B", "unprintable"}));
}

}  // namespace
