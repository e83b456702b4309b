// The tracker block reader over a machine's RAM laid out here field by field from the block's
// format: what it decodes, every limit that makes a block invalid (nothing of it is then kept), the
// optional tables behind the flags, and the scan that finds a block whose address nobody gave.

#include "zevrok/ZevrokBlock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

using namespace vsl::core;

// The RAM covers 0x10000 to 0x2FFFF. Addresses in the block are machine addresses, so an index
// into the bytes is always the address minus kBase.
constexpr uint32_t kBase = 0x10000;
constexpr uint32_t kSize = 0x20000;

// Big endian memory for the tests, with the reader function and range list that the block code
// asks for.
struct Ram {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(kSize);
    int reads = 0;

    // Works at odd addresses too, which the odd address case relies on. The address must lie
    // inside the RAM, as it isn't checked.
    void Put16(uint32_t at, uint16_t v)
    {
        bytes[at - kBase] = uint8_t(v >> 8);
        bytes[at - kBase + 1] = uint8_t(v);
    }
    void Put32(uint32_t at, uint32_t v)
    {
        Put16(at, uint16_t(v >> 16));
        Put16(at + 2, uint16_t(v));
    }
    // Copies just the string's own length and adds no terminator. Callers that need a closing zero
    // pass a string whose explicit length includes it.
    void Text(uint32_t at, const std::string& text) { std::memcpy(&bytes[at - kBase], text.data(), text.size()); }
    ZevrokRead Reader()
    {
        // The function keeps a pointer to this Ram, so the Ram must outlive it.
        return [this](uint32_t address, uint8_t* out, uint32_t length) {
            ++reads;
            // A read that leaves the RAM even partly fails as a whole. The sum is made in 64 bits,
            // so an address near 4 GiB can't wrap round and pass.
            if (address < kBase || uint64_t(address) + length > uint64_t(kBase) + kSize) return false;
            std::memcpy(out, &bytes[address - kBase], length);
            return true;
        };
    }
    // The second range is empty, so the block code also has to cope with a range of size 0.
    std::vector<ZevrokRam> Rams() const { return {{kBase, kSize}, {0, 0}}; }
};

constexpr uint32_t kBlock = kBase + 0x100;
constexpr uint32_t kValues = kBase + 0x400;
constexpr uint32_t kArena = kBase + 0x800;
constexpr uint32_t kCuts = kBase + 0x600;
// The 256 bytes from here end exactly where kArena begins, so a test can fill the whole name table
// without touching the arena.
constexpr uint32_t kNames = kBase + 0x700;
constexpr uint32_t kTags = kBase + 0x1000;

// A valid block of 3 tracks with every optional table.
void WriteBlock(Ram& ram, uint32_t at = kBlock)
{
    ram.Text(at, "ZEVB");
    ram.Put16(at + 4, 4);
    ram.Put16(at + 6, 3);
    ram.Put32(at + 8, 0x1234ABCD);
    ram.Put16(at + 12, 17);
    ram.Put16(at + 14, 0x8000);
    ram.Put16(at + 16, 321);
    ram.Put16(at + 18, 1);
    ram.Put32(at + 20, 0x80000005);
    ram.Put16(at + 24, 7);
    ram.Put16(at + 26, 6);
    ram.Put16(at + 28, 3);
    // The number of events fired so far. Though all 16 ring entries are filled below, only the
    // first 3 may be reported.
    ram.Put32(at + 30, kValues);
    ram.Put32(at + 34, kArena);
    ram.Put32(at + 38, 4096);
    // The ring has 16 entries of 6 bytes, from +42 up to the cut count at +138. The first number
    // of an entry is a track, and i % 3 keeps it below the track count of 3, without which the
    // block would be invalid.
    for (int i = 0; i < 16; ++i) {
        ram.Put16(at + 42 + 6 * i, uint16_t(i % 3));
        ram.Put16(at + 44 + 6 * i, uint16_t(100 + i));
        ram.Put16(at + 46 + 6 * i, uint16_t(1000 + i));
    }
    ram.Put16(at + 138, 3);
    ram.Put32(at + 140, kCuts);
    ram.Put16(at + 144, 2);
    ram.Put16(at + 146, 2);
    ram.Put16(at + 148, 40);
    ram.Put16(at + 150, 0);
    ram.Put32(at + 152, kBase + 0x4000);
    ram.Put32(at + 156, 0x2000);
    ram.Put32(at + 160, kBase + 0x3000);
    ram.Put16(at + 164, 0x0204);
    ram.Put16(at + 166, 0x0301);
    ram.Put32(at + 168, kNames);
    // The flags for the optional fields, with the four low bits set. At 0 those fields must stay
    // empty even though their tables are still in RAM.
    ram.Put16(at + 172, 15);
    ram.Put16(at + 174, 50);
    ram.Put32(at + 176, kTags);
    for (int i = 0; i < 3; ++i) ram.Put32(kValues + 4 * i, 0xFFFFFF00u + i);
    // The arena starts with the same 40 byte header as a key table file. Only that header is
    // filled in; no tracks, keys or spans are written for its counts.
    ram.Text(kArena, "ZEV1");
    ram.Put16(kArena + 4, 3);
    ram.Put16(kArena + 6, 3);
    ram.Put32(kArena + 8, 0x1234ABCD);
    ram.Put32(kArena + 12, 0xDEADBEEF);
    ram.Put16(kArena + 16, 640);
    ram.Put16(kArena + 18, 20);
    ram.Put16(kArena + 20, 2);
    ram.Put16(kArena + 22, 7000);
    ram.Put32(kArena + 36, 0xCAFE0001);
    // One record of 8 bytes per track. Record 1 holds 0xFFFF in both pairs and is left out of the
    // result, while record 2 stays because its first pair is set. Each decoded cut starts with its
    // record's index, so the list holds 0 and 2.
    const uint16_t cuts[3][4] = {{1, 10, 2, 20}, {0, 0xFFFF, 0, 0xFFFF}, {5, 50, 0, 0xFFFF}};
    for (int c = 0; c < 3; ++c)
        for (int f = 0; f < 4; ++f) ram.Put16(kCuts + 8 * c + 2 * f, cuts[c][f]);
    ram.bytes[kNames - kBase] = 0;
    // The 14 bytes include the literal's own closing zero. The empty name after the second one
    // ends the list, and the unprintable 0x7F is decoded as a dot, giving "ma.in".
    std::memcpy(&ram.bytes[kNames - kBase], "intro\0ma\x7Fin\0\0", 14);
    // A tag record is 8 bytes: four characters, then the address of a zero-terminated name. The
    // zeroed memory after the second record ends the list.
    ram.Text(kTags, "COPL");
    ram.Put32(kTags + 4, kTags + 0x40);
    ram.Text(kTags + 0x40, std::string("main copper\0", 12));
    // The byte 0x01 in the tag and 0x80 in its name can't be shown as text, so they decode to
    // ".PAL" and "pal.x".
    ram.Text(kTags + 8, "\x01PAL");
    ram.Put32(kTags + 12, kTags + 0x60);
    ram.Text(kTags + 0x60, std::string("pal\x80x\0", 6));
}

TEST(ZevrokBlockTest, DecodesEveryField)
{
    Ram ram;
    WriteBlock(ram);
    ZevrokBlockState s;
    ASSERT_TRUE(ReadZevrokBlock(ram.Reader(), ram.Rams(), kBlock, s));
    EXPECT_TRUE(s.found);
    EXPECT_EQ(s.address, kBlock);
    EXPECT_EQ(s.tracks, 3);
    EXPECT_EQ(s.manifest, 0x1234ABCDu);
    EXPECT_EQ(s.row, 17);
    EXPECT_EQ(s.frac, 0x8000);
    EXPECT_EQ(s.frame, 321);
    EXPECT_EQ(s.clock, 1);
    EXPECT_EQ(s.enabledGroups, 0x80000005u);
    EXPECT_EQ(s.generation, 7);
    EXPECT_EQ(s.seen, 6);
    EXPECT_EQ(s.values, (std::vector<uint32_t>{0xFFFFFF00u, 0xFFFFFF01u, 0xFFFFFF02u}));
    EXPECT_TRUE(s.arenaValid);
    EXPECT_EQ(s.arenaSongDigest, 0xDEADBEEFu);
    EXPECT_EQ(s.arenaMainDigest, 0xCAFE0001u);
    EXPECT_EQ(s.arenaRows, 640);
    EXPECT_EQ(s.arenaKeys, 20);
    EXPECT_EQ(s.arenaSpans, 2);
    EXPECT_EQ(s.arenaFrames, 7000);
    EXPECT_EQ(s.fired, (std::vector<ZevrokFire>{{0, 100, 1000}, {1, 101, 1001}, {2, 102, 1002}}));
    EXPECT_EQ(s.cuts, (std::vector<ZevrokBlockCut>{{0, 1, 10, 2, 20}, {2, 5, 50, 0, 0xFFFF}}));
    EXPECT_EQ(s.reseatRow, 40);
    EXPECT_EQ(s.musicBytes, 0x2000u);
    EXPECT_EQ(s.memmapAddress, kBase + 0x3000);
    EXPECT_EQ(s.shownPart, 0x0204);
    EXPECT_EQ(s.partNames, (std::vector<std::string>{"intro", "ma.in"}));
    EXPECT_EQ(s.fps, 50);
    EXPECT_EQ(s.tags, (std::vector<ZevrokBlockTag>{{"COPL", "main copper"}, {".PAL", "pal.x"}}));
}

TEST(ZevrokBlockTest, FiredRingOldestFirst)
{
    // The count runs on past 16 while the ring wraps. After 20 events entries 0 to 3 have been
    // overwritten, so the oldest is entry 4 and the order is 4 to 15, then 0 to 3. For count 0 the
    // list is empty and the -1 is never used.
    for (const auto& [count, first] : std::vector<std::pair<uint16_t, int>>{{0, -1}, {3, 0}, {16, 0}, {20, 4}}) {
        Ram ram;
        WriteBlock(ram);
        for (int i = 0; i < 16; ++i) ram.Put16(kBlock + 42 + 6 * i, 0);
        // Each row is the entry's own index, so the decoded rows show directly in which order the
        // ring was read.
        for (int i = 0; i < 16; ++i) ram.Put16(kBlock + 44 + 6 * i, uint16_t(i));
        ram.Put16(kBlock + 28, count);
        ZevrokBlockState s;
        ASSERT_TRUE(ReadZevrokBlock(ram.Reader(), ram.Rams(), kBlock, s));
        ASSERT_EQ(s.fired.size(), std::min<size_t>(count, 16)) << count;
        for (size_t k = 0; k < s.fired.size(); ++k) EXPECT_EQ(s.fired[k].row, (first + k) % 16) << count;
    }
}

TEST(ZevrokBlockTest, InvalidBlocksAreNotFound)
{
    // Many cases come in pairs on either side of a limit, such as 255 and 256 tracks or an arena
    // of 39 and 40 bytes. Others break a size: 8 bytes left for 3 values of 4 bytes, or a fired
    // track 3 where tracks run from 0 to 2.
    struct Case {
        const char* what;
        std::function<void(Ram&)> change;
        bool found;
        // The address given to the reader. Only cases that read somewhere other than kBlock set
        // it.
        uint32_t at = kBlock;
    } cases[] = {
        {"as written", [](Ram&) {}, true},
        {"odd address", [](Ram& r) { WriteBlock(r, kBlock + 1); }, false, kBlock + 1},
        {"header past the RAM's end", [](Ram&) {}, false, kBase + kSize - 178},
        {"magic", [](Ram& r) { r.Text(kBlock, "ZEVC"); }, false},
        {"version 3", [](Ram& r) { r.Put16(kBlock + 4, 3); }, false},
        {"0 tracks", [](Ram& r) { r.Put16(kBlock + 6, 0); }, false},
        {"256 tracks", [](Ram& r) { r.Put16(kBlock + 6, 256); }, false},
        {"255 tracks", [](Ram& r) { r.Put16(kBlock + 6, 255); }, true},
        {"clock 2", [](Ram& r) { r.Put16(kBlock + 18, 2); }, false},
        {"59 fps", [](Ram& r) { r.Put16(kBlock + 174, 59); }, false},
        {"60 fps", [](Ram& r) { r.Put16(kBlock + 174, 60); }, true},
        {"33 cuts", [](Ram& r) { r.Put16(kBlock + 138, 33); }, false},
        {"cut table outside RAM", [](Ram& r) { r.Put32(kBlock + 140, 0x200000); }, false},
        {"arena of 39 bytes", [](Ram& r) { r.Put32(kBlock + 38, 39); }, false},
        {"arena of 40 bytes", [](Ram& r) { r.Put32(kBlock + 38, 40); }, true},
        {"arena of 1048577 bytes", [](Ram& r) { r.Put32(kBlock + 38, 1048577); }, false},
        {"arena past the RAM", [](Ram& r) { r.Put32(kBlock + 34, kBase + kSize - 100); }, false},
        {"values at 0", [](Ram& r) { r.Put32(kBlock + 30, 0); }, false},
        {"values odd", [](Ram& r) { r.Put32(kBlock + 30, kValues + 1); }, false},
        {"values past the RAM", [](Ram& r) { r.Put32(kBlock + 30, kBase + kSize - 8); }, false},
        {"a fired track of N", [](Ram& r) { r.Put16(kBlock + 42 + 6 * 2, 3); }, false},
        {"an arena without a key table", [](Ram& r) { r.Put16(kArena + 4, 2); }, true},
    };
    for (const Case& c : cases) {
        Ram ram;
        WriteBlock(ram);
        // Runs after WriteBlock, so a case starts from a valid block and changes only what it is
        // about.
        c.change(ram);
        ZevrokBlockState s;
        // Old contents are put in first, so that the comparison below fails if a refused block
        // leaves them in place.
        s.found = true;
        s.values = {1, 2};
        s.fps = 60;
        EXPECT_EQ(ReadZevrokBlock(ram.Reader(), ram.Rams(), c.at, s), c.found) << c.what;
        EXPECT_EQ(s.found, c.found) << c.what;
        if (!c.found) {
            EXPECT_EQ(s, ZevrokBlockState()) << c.what << ": something of the block was kept";
        }
    }
    // A 1 MiB arena in RAM that holds it.
    Ram big;
    // The range passed below has to cover the arena, which now ends at 0x110800. The reader
    // function still serves only the first kSize bytes, where the block and its tables lie.
    big.bytes.resize(0x200000);
    WriteBlock(big);
    big.Put32(kBlock + 38, 1048576);
    ZevrokBlockState s;
    EXPECT_TRUE(ReadZevrokBlock(big.Reader(), {{kBase, 0x200000}}, kBlock, s));
    EXPECT_FALSE(ReadZevrokBlock(ZevrokRead(), big.Rams(), kBlock, s));
}

TEST(ZevrokBlockTest, FlagsZeroLeaveTheOptionalFieldsEmpty)
{
    Ram ram;
    WriteBlock(ram);
    ram.Put16(kBlock + 172, 0);
    ZevrokBlockState s;
    ASSERT_TRUE(ReadZevrokBlock(ram.Reader(), ram.Rams(), kBlock, s));
    EXPECT_EQ(s.reseat, 0);
    EXPECT_EQ(s.musicAddress, 0u);
    EXPECT_EQ(s.memmapAddress, 0u);
    EXPECT_EQ(s.shownPart, 0);
    EXPECT_TRUE(s.partNames.empty());
    EXPECT_TRUE(s.tags.empty());
    // a name table without any zero byte gives no names
    Ram full;
    WriteBlock(full);
    // All 256 bytes are letters, so no name ever ends. The block itself remains valid.
    std::memset(&full.bytes[kNames - kBase], 'a', 256);
    ASSERT_TRUE(ReadZevrokBlock(full.Reader(), full.Rams(), kBlock, s));
    EXPECT_TRUE(s.partNames.empty());
}

TEST(ZevrokBlockTest, ScanFindsTheFirstAcceptableBlock)
{
    Ram ram;
    WriteBlock(ram);
    // The scan must not take the magic at an odd address for a block.
    ram.Text(kBase + 0x21, "ZEVB");  // odd offset
    // a valid block whose arena holds no key table, before the real one
    const uint32_t early = kBase + 0x40;
    WriteBlock(ram, early);
    // Points at zeroed memory, so no ZEV1 is found there. A direct read accepts such a block, but
    // the scan goes on to the next one. At +0x40 its 180 bytes end at +0xF4, before kBlock.
    ram.Put32(early + 34, kBase + 0x5000);
    ram.Put32(early + 38, 64);
    WriteBlock(ram, kBlock);
    ZevrokBlockState s;
    // Holds a plain pointer into the vector, so ram.bytes must not be resized while the bank is in
    // use.
    const ZevrokHostBank bank{kBase, kSize, ram.bytes.data()};
    // The first bank has no host memory, and the scan must pass over it without reading.
    EXPECT_EQ(FindZevrokBlock(ram.Reader(), ram.Rams(), {{0, 100, nullptr}, bank}, s), kBlock);
    EXPECT_TRUE(s.found);
    EXPECT_EQ(s.address, kBlock);
    Ram none;
    s.found = true;
    // An address of 0 means that nothing was found, and the old state must be cleared as well.
    EXPECT_EQ(FindZevrokBlock(none.Reader(), none.Rams(), {{kBase, kSize, none.bytes.data()}}, s), 0u);
    EXPECT_EQ(s, ZevrokBlockState());
}

}  // namespace
