// The memory searcher over made-up regions: find next and previous with wrap-around, reads across
// gaps, ASCII and hex hits with their context, and MOD module images with their checks.

#include "core/debug/MemorySearcher.h"
#include "core/debug/MemorySearchJob.h"

#include <gtest/gtest.h>

#include <cstring>

using vsl::core::DiskSearcher;
using vsl::core::MemorySearcher;
using vsl::core::MemorySearchJob;
using vsl::core::MemorySearchResult;

namespace {

std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// A module image: title, 31 samples (volume, length in words), song length, order table, signature.
std::vector<uint8_t> Module(const std::string& title, int songLength, std::vector<uint8_t> order, uint8_t volume = 64,
                            uint16_t sampleWords = 0, const char* tag = "M.K.")
{
    std::vector<uint8_t> module(1084, 0);
    std::memcpy(module.data(), title.data(), std::min<size_t>(title.size(), 20));
    for (int k = 0; k < 31; ++k) {
        module[size_t(42 + 30 * k)] = uint8_t(sampleWords >> 8);
        module[size_t(43 + 30 * k)] = uint8_t(sampleWords);
        module[size_t(45 + 30 * k)] = volume;
    }
    module[950] = uint8_t(songLength);
    std::copy(order.begin(), order.end(), module.begin() + 952);
    std::memcpy(module.data() + 1080, tag, 4);
    return module;
}

}  // namespace

TEST(MemorySearcher, FindNextWrapsAndNeverCrossesARegionEnd)
{
    // Two regions given out of order, with a gap between them; "ab" split across their seam too.
    std::vector<uint8_t> low(0x100, 0), high(0x100, 0);
    std::memcpy(low.data() + 0x10, "ab", 2);
    std::memcpy(low.data() + 0x80, "ab", 2);
    low[0xFF] = 'a';
    high[0] = 'b';
    std::memcpy(high.data() + 0x40, "AB", 2);
    MemorySearcher searcher;
    searcher.SetRegions(
        {{high.data(), 0x1100, 0x100, "high"}, {nullptr, 0x500, 0x10, "no bytes"}, {low.data(), 0x1000, 0x100, "low"}});
    EXPECT_EQ(searcher.Regions().front().base, 0x500u);

    struct Case {
        bool caseSensitive, backward;
        uint32_t start;
        bool found;
        uint32_t address;
    } cases[] = {
        {true, false, 0x1010, true, 0x1010},                                        // a hit at the start counts
        {true, false, 0x1011, true, 0x1080},  {true, false, 0x1081, true, 0x1010},  // wraps; the seam is not a hit
        {false, false, 0x1081, true, 0x1140},                                       // case folded
        {true, true, 0x1080, true, 0x1010},                                         // strictly below
        {true, true, 0x1010, true, 0x1080},                                         // wraps to the highest
        {false, true, 0x1010, true, 0x1140},  {false, true, 0xFFFFFFFF, true, 0x1140}, {true, false, 0, true, 0x1010},
    };
    for (const Case& c : cases) {
        uint32_t address = 0;
        uint64_t length = 0;
        const bool found = searcher.FindNext(Bytes("ab"), c.caseSensitive, c.backward, c.start, address, length);
        EXPECT_EQ(found, c.found) << std::hex << c.start;
        EXPECT_EQ(address, c.address) << std::hex << c.start << " backward " << c.backward;
        EXPECT_EQ(length, 2u);
    }
    uint32_t address = 0;
    uint64_t length = 0;
    EXPECT_FALSE(searcher.FindNext(Bytes("zz"), true, false, 0, address, length));
    EXPECT_FALSE(searcher.FindNext({}, true, false, 0, address, length));
    MemorySearcher none;
    EXPECT_FALSE(none.FindNext(Bytes("ab"), true, false, 0, address, length));

    // Reads skip the gaps and the regions without bytes.
    EXPECT_EQ(searcher.ReadBytes(0x0FFE, 4), (std::vector<uint8_t>{0, 0}));
    EXPECT_EQ(searcher.ReadBytes(0x10FF, 2), (std::vector<uint8_t>{'a', 'b'}));
    EXPECT_TRUE(searcher.ReadBytes(0x500, 8).empty());
    EXPECT_TRUE(searcher.ReadBytes(0x2000, 8).empty());
}

TEST(MemorySearcher, FindAllGivesNonOverlappingHitsWithTheirContext)
{
    std::vector<uint8_t> memory(0x30000, 0);
    std::memcpy(memory.data(), "AAAAxy", 6);
    std::memcpy(memory.data() + 0x20, "hello\x01world, hello", 18);
    MemorySearcher searcher;
    searcher.SetRegions({{memory.data(), 0x40000, uint32_t(memory.size()), "chip memory"}});
    std::vector<float> progress;
    const auto track = [&](float value) { progress.push_back(value); };

    std::vector<MemorySearchResult> hits = searcher.FindAll(Bytes("AA"), true, DiskSearcher::SearchType::Ascii, track);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].address, 0x40000u);
    EXPECT_EQ(hits[1].address, 0x40002u) << "hits do not overlap";
    EXPECT_EQ(hits[0].region, "chip memory");
    EXPECT_EQ(hits[0].context, "AAAAxy......") << "fewer than 10 bytes before the region start";
    EXPECT_EQ(progress.back(), 1.0f);
    EXPECT_GE(progress.size(), 4u) << "a report at 0, 0x10000 and 0x20000, then the end";

    hits = searcher.FindAll(Bytes("WORLD"), false, DiskSearcher::SearchType::Ascii, nullptr);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].address, 0x40026u);
    EXPECT_EQ(hits[0].context, "....hello.world, hello...");

    const std::vector<uint8_t> nine{0x68, 0x65, 0x6C, 0x6C, 0x6F, 0x01, 0x77, 0x6F, 0x72};
    hits = searcher.FindAll(nine, true, DiskSearcher::SearchType::Hex, nullptr);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].context, "68 65 6C 6C 6F 01 77 6F ...");
    hits = searcher.FindAll({0x0A, 0xff}, true, DiskSearcher::SearchType::Hex, nullptr);
    EXPECT_TRUE(hits.empty());

    progress.clear();
    EXPECT_TRUE(searcher.FindAll({}, true, DiskSearcher::SearchType::Ascii, track).empty());
    EXPECT_TRUE(progress.empty()) << "an empty pattern reports no progress";
    MemorySearcher none;
    EXPECT_TRUE(none.FindAll(Bytes("AA"), true, DiskSearcher::SearchType::Ascii, track).empty());
    EXPECT_TRUE(progress.empty());
}

TEST(MemorySearcher, ModulesAreFoundByTheirSignatureAndRefusedWhenImplausible)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> module;
        size_t at;  // offset of the module in a 0x4000-byte region
        bool found;
        uint64_t length;
        const char* title;
    };
    const std::vector<Case> cases = {
        {"one pattern", Module("vislanto song", 1, {0}), 0x100, true, 2108, "vislanto song"},
        {"no song length", Module("x", 0, {}), 0x100, true, 2108, "x"},
        {"three patterns, samples", Module("t", 2, {2, 1}, 64, 10), 0x100, true, 1084 + 3 * 1024 + 31 * 20, "t"},
        {"other signature", Module("eight", 1, {0}, 64, 0, "8CHN"), 0x100, true, 2108, "eight"},
        {"title of zero bytes", Module(std::string(20, '\0'), 1, {0}), 0x100, true, 2108, "Unknown"},
        {"title with a control byte", Module("a\x02z", 1, {0}), 0x100, true, 2108, "az"},
        {"volume 65", Module("v", 1, {0}, 65), 0x100, false, 0, ""},
        {"song length 129", Module("s", 129, {}), 0x100, false, 0, ""},
        {"pattern number 128", Module("p", 1, {128}), 0x100, false, 0, ""},
        {"runs past the region end", Module("cut", 1, {0}), 0x4000 - 1500, true, 1500, "cut"},
        {"no signature", Module("n", 1, {0}, 64, 0, "XXXX"), 0x100, false, 0, ""},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> memory(0x4000, 0);
        std::copy_n(c.module.begin(), std::min(c.module.size(), memory.size() - c.at), memory.begin() + long(c.at));
        MemorySearcher searcher;
        searcher.SetRegions({{memory.data(), 0x20000, uint32_t(memory.size()), "chip memory"}});
        const std::vector<MemorySearchResult> hits =
            searcher.FindAll(Bytes("ignored"), true, DiskSearcher::SearchType::ModFile, nullptr);
        ASSERT_EQ(hits.size(), c.found ? 1u : 0u) << c.what;
        if (!c.found) continue;
        EXPECT_EQ(hits[0].address, 0x20000u + c.at) << c.what;
        EXPECT_EQ(hits[0].length, c.length) << c.what;
        EXPECT_EQ(hits[0].context, c.title) << c.what;
    }
    // A signature at offset 1079 or lower is no module; the search still ends with progress 1.
    std::vector<uint8_t> memory(0x1000, 0);
    std::memcpy(memory.data() + 1079, "M.K.", 4);
    MemorySearcher searcher;
    searcher.SetRegions({{memory.data(), 0, uint32_t(memory.size()), "chip memory"}});
    float last = 0;
    EXPECT_TRUE(searcher.FindAll({}, true, DiskSearcher::SearchType::ModFile, [&](float v) { last = v; }).empty());
    EXPECT_EQ(last, 1.0f);
}

// Background searches that keep their copy buffers: each search reads memory as it was when it was
// prepared, a search prepared while another still holds the buffers copies into fresh ones (neither
// sees the other's memory), and buffers reserved ahead are the ones the first search copies into.
TEST(MemorySearchJob, KeptBuffersAreReusedOnlyOnceTheirSearchIsOver)
{
    std::vector<uint8_t> memory(0x800, '.');
    std::memcpy(memory.data() + 0x10, "needle", 6);
    MemorySearcher searcher;
    searcher.SetRegions({{memory.data(), 0x1000, uint32_t(memory.size()), "chip memory"}});
    const auto addresses = [](const std::vector<vsl::core::MemorySearchResult>& hits) {
        std::vector<uint32_t> out;
        for (const auto& hit : hits) out.push_back(hit.address);
        return out;
    };

    MemorySearchJob::Buffers keep = MemorySearchJob::Reserve({uint32_t(memory.size())});
    const MemorySearchJob::Snapshot* reserved = keep.get();
    MemorySearchJob::Work first =
        MemorySearchJob::Prepare(searcher, Bytes("needle"), true, DiskSearcher::SearchType::Ascii, &keep);
    ASSERT_TRUE(first);
    EXPECT_EQ(keep.get(), reserved) << "the reserved buffers were not used";
    // Memory changes while the first search has not run: a second one prepared now gets fresh buffers.
    std::memcpy(memory.data() + 0x10, "......", 6);
    std::memcpy(memory.data() + 0x400, "needle", 6);
    MemorySearchJob::Work second =
        MemorySearchJob::Prepare(searcher, Bytes("needle"), true, DiskSearcher::SearchType::Ascii, &keep);
    EXPECT_NE(keep.get(), reserved);
    EXPECT_EQ(addresses(second()), std::vector<uint32_t>{0x1400});
    EXPECT_EQ(addresses(first()), std::vector<uint32_t>{0x1010}) << "the first search lost its copy";

    // Both searches over: the next one copies into the kept buffers again, and sees memory as it is now.
    const MemorySearchJob::Snapshot* kept = keep.get();
    std::memcpy(memory.data() + 0x200, "needle", 6);
    MemorySearchJob::Work third =
        MemorySearchJob::Prepare(searcher, Bytes("needle"), true, DiskSearcher::SearchType::Ascii, &keep);
    EXPECT_EQ(keep.get(), kept);
    EXPECT_EQ(addresses(third()), (std::vector<uint32_t>{0x1200, 0x1400}));

    // Without memory there is no work, and the kept buffers stay as they were.
    searcher.SetRegions({});
    EXPECT_FALSE(MemorySearchJob::Prepare(searcher, Bytes("needle"), true, DiskSearcher::SearchType::Ascii, &keep));
    EXPECT_EQ(keep.get(), kept);
}
