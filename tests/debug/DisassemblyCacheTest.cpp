// The live disassembly's cache over a made-up instruction stream: where a rebuild starts, how far it
// reaches, how it grows upwards and downwards, how it follows the program counter and navigates, and
// how branch arcs get their lanes. The same cache over the real machine is checked against
// m68k-linux-gnu-objdump in tests/amigacore/DebuggerProgramTest.cpp.

#include "core/debug/DisassemblyCache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>

namespace {

using vsl::core::DisassemblyCache;

// A stream of instructions: every even address decodes as a 2-byte NOP unless `texts` names another
// instruction there (with its length); addresses `decodes` refuses fail.
struct Stream {
    std::map<uint32_t, std::pair<std::string, uint32_t>> texts;
    std::function<bool(uint32_t)> refuses = [](uint32_t) { return false; };
    int calls = 0;

    vsl::core::Disassembler::Source Source()
    {
        return [this](uint32_t address, char* text, int textCapacity, char* bytes, int bytesCapacity, uint32_t& next) {
            ++calls;
            if ((address & 1) || refuses(address)) return false;
            const auto found = texts.find(address);
            const std::string line = found == texts.end() ? "NOP" : found->second.first;
            const uint32_t length = found == texts.end() ? 2 : found->second.second;
            std::snprintf(text, size_t(textCapacity), "%s", line.c_str());
            std::snprintf(bytes, size_t(bytesCapacity), "4E71 ");
            next = address + length;
            return true;
        };
    }
};

TEST(DisassemblyCache, ARebuildStartsAtTheFarthestAlignedAddressAndKeeps250)
{
    struct Case {
        const char* what;
        uint32_t target;
        std::function<void(Stream&)> setup;
        uint32_t first;
        size_t count;
    };
    const Case cases[] = {
        {"near zero every candidate is address 0", 0x10, [](Stream&) {}, 0, 250},
        {"the farthest aligned start wins", 0x1000, [](Stream&) {}, 0x1000 - 128, 250},
        // From $0F80 a long instruction jumps past the target; $0F82 is the farthest start that lands.
        {"a start that overshoots is skipped", 0x1000,
         [](Stream& s) {
             s.texts[0xF80] = {"MOVE.L #$12345678,D0", 0x82};
         },
         0xF82, 250},
        {"nothing earlier aligns: the target starts", 0x2000,
         [](Stream& s) { s.refuses = [](uint32_t a) { return a < 0x2000; }; }, 0x2000, 250},
        {"a run that ends early", 0x3000, [](Stream& s) { s.refuses = [](uint32_t a) { return a >= 0x3010; }; },
         0x3000 - 128, (128 + 16) / 2},
    };
    for (const Case& c : cases) {
        Stream stream;
        c.setup(stream);
        DisassemblyCache cache(stream.Source());
        cache.RebuildDisasmCache(c.target);
        ASSERT_FALSE(cache.Entries().empty()) << c.what;
        EXPECT_EQ(cache.Entries().front().address, c.first) << c.what;
        EXPECT_EQ(cache.Entries().size(), c.count) << c.what;
        ASSERT_GE(cache.AnchorIndex(), 0) << c.what;
        EXPECT_EQ(cache.Entries()[size_t(cache.AnchorIndex())].address, c.target) << c.what;
        for (size_t i = 1; i < cache.Entries().size(); ++i)
            ASSERT_EQ(cache.Entries()[i].address, cache.Entries()[i - 1].nextAddress) << c.what << " at " << i;
        EXPECT_EQ(cache.Entries().front().bytes, "4E71") << "trailing blanks go";
        EXPECT_TRUE(cache.TakeScrollRequest().toAnchor) << c.what;
    }
    Stream dead;
    dead.refuses = [](uint32_t) { return true; };
    DisassemblyCache empty(dead.Source());
    empty.RebuildDisasmCache(0x4000);
    EXPECT_TRUE(empty.Entries().empty());
}

TEST(DisassemblyCache, ExtensionsKeepTheRunContiguousAndTheRowsInPlace)
{
    Stream stream;
    DisassemblyCache cache(stream.Source());
    cache.RebuildDisasmCache(0x10000);
    cache.TakeScrollRequest();
    const int32_t anchor = cache.AnchorIndex();
    const uint32_t first = cache.Entries().front().address;
    cache.ExtendCacheUp(30);  // 120 bytes: 60 two-byte instructions
    EXPECT_EQ(cache.Entries().front().address, first - 120);
    EXPECT_EQ(cache.AnchorIndex(), anchor + 60);
    EXPECT_EQ(cache.TakeScrollRequest().pendingRows, 60);
    const size_t before = cache.Entries().size();
    cache.ExtendCacheDown(64);
    EXPECT_EQ(cache.Entries().size(), before + 64);
    for (size_t i = 1; i < cache.Entries().size(); ++i)
        ASSERT_EQ(cache.Entries()[i].address, cache.Entries()[i - 1].nextAddress) << i;

    // At address 0, and where nothing aligns, an upward extension changes nothing.
    DisassemblyCache low(stream.Source());
    low.RebuildDisasmCache(0);
    low.ExtendCacheUp(64);
    EXPECT_EQ(low.Entries().front().address, 0u);
    Stream walled;
    walled.refuses = [](uint32_t a) { return a < 0x5000; };
    DisassemblyCache wall(walled.Source());
    wall.RebuildDisasmCache(0x5000);
    const size_t size = wall.Entries().size();
    wall.ExtendCacheUp(64);
    EXPECT_EQ(wall.Entries().size(), size);
    EXPECT_EQ(wall.TakeScrollRequest().pendingRows, 0);
}

TEST(DisassemblyCache, FollowingThePcAndNavigatingWithHistory)
{
    Stream stream;
    DisassemblyCache cache(stream.Source());
    cache.FollowPaused(0x8000, false);
    EXPECT_EQ(cache.AnchorAddress(), 0x8000u);
    cache.TakeScrollRequest();
    // A step to a cached line: no rebuild, only "keep it visible", and the direction is known.
    stream.calls = 0;
    cache.FollowPaused(0x8002, false);
    EXPECT_EQ(stream.calls, 0);
    DisassemblyCache::ScrollRequest request = cache.TakeScrollRequest();
    EXPECT_TRUE(request.ensureVisible);
    EXPECT_FALSE(request.toAnchor);
    EXPECT_TRUE(request.movedForward);
    // A debug break at the anchor centres without a rebuild; elsewhere it rebuilds.
    cache.FollowPaused(0x8000, true);
    request = cache.TakeScrollRequest();
    EXPECT_TRUE(request.center);
    EXPECT_FALSE(request.movedForward);
    EXPECT_EQ(stream.calls, 0);
    cache.FollowPaused(0x20000, true);
    EXPECT_EQ(cache.AnchorAddress(), 0x20000u);

    // Navigation: a cached address scrolls without a rebuild and records where we were.
    stream.calls = 0;
    EXPECT_EQ(cache.NavigateToAddress(0x20010, true), cache.IndexOf(0x20010));
    EXPECT_EQ(stream.calls, 0);
    EXPECT_TRUE(cache.NavActive());
    EXPECT_TRUE(cache.CanGoBack());
    const int32_t far = cache.NavigateToAddress(0xFC0000, true);
    EXPECT_GE(far, 0);
    request = cache.TakeScrollRequest();
    EXPECT_EQ(request.targetIndex, far);
    EXPECT_FALSE(request.toAnchor) << "a navigation does not scroll to the program counter";
    // The program counter does not disturb a navigated view until it changes.
    cache.FollowPaused(0x20000, false);
    EXPECT_TRUE(cache.NavActive());
    cache.Back(0x20000);
    EXPECT_EQ(cache.TakeScrollRequest().targetIndex, cache.IndexOf(0x20010));
    EXPECT_TRUE(cache.CanGoForward());
    cache.Forward(0x20000);
    EXPECT_GE(cache.IndexOf(0xFC0000), 0);
    cache.FollowPaused(0x20002, false);  // a step: the window follows the program counter again
    EXPECT_FALSE(cache.NavActive());
    // A free run freezes the cache around the last followed program counter.
    cache.NavigateToAddress(0x90000, true);
    cache.LatchRun();
    EXPECT_EQ(cache.AnchorAddress(), 0x20002u);
    EXPECT_FALSE(cache.NavActive());

    DisassemblyCache fresh(stream.Source());
    fresh.NavigateToAddress(0x1000, true);
    EXPECT_FALSE(fresh.CanGoBack()) << "nothing followed yet: nothing to go back to";
}

TEST(DisassemblyCache, BranchArcsTakeTheInnermostFreeLane)
{
    struct Arc {
        uint32_t from, to;  // instruction indices in a run of NOPs from address 0
        const char* mnemonic;
    };
    struct Case {
        const char* what;
        std::vector<Arc> arcs;
        std::vector<int32_t> lanes;  // per arc
        int32_t maxLane;
    };
    const Case cases[] = {
        {"arcs sharing an end row", {{3, 7, "BRA.B"}, {9, 7, "BNE.B"}}, {1, 0}, 1},
        {"nested arcs", {{2, 4, "BEQ.B"}, {1, 9, "BRA.B"}}, {0, 1}, 1},
        {"disjoint arcs share a lane", {{1, 3, "BSR.B"}, {5, 8, "DBF"}}, {0, 0}, 0},
        {"a branch to itself", {{4, 4, "BRA.B"}}, {0}, 0},
    };
    for (const Case& c : cases) {
        Stream stream;
        for (const Arc& arc : c.arcs) {
            const int32_t displacement = int32_t(arc.to * 2) - int32_t(arc.from * 2 + 2);
            char text[64];
            if (std::string(arc.mnemonic) == "DBF")
                std::snprintf(text, sizeof text, "DBF D0,#$%04X", unsigned(displacement) & 0xFFFF);
            else
                std::snprintf(text, sizeof text, "%s #$%02X == $%08X", arc.mnemonic, unsigned(displacement) & 0xFF,
                              arc.to * 2);
            stream.texts[arc.from * 2] = {text, std::string(arc.mnemonic) == "DBF" ? 4u : 2u};
        }
        DisassemblyCache cache(stream.Source());
        cache.RebuildDisasmCache(0);
        EXPECT_EQ(cache.MaxLane(), c.maxLane) << c.what;
        for (size_t i = 0; i < c.arcs.size(); ++i) {
            const DisassemblyCache::Instruction& branch = cache.Entries()[c.arcs[i].from];
            EXPECT_TRUE(branch.isBranch) << c.what;
            EXPECT_EQ(branch.branchTarget, c.arcs[i].to * 2) << c.what << " " << branch.text;
            EXPECT_EQ(branch.targetIndex, cache.IndexOf(c.arcs[i].to * 2)) << c.what;
            EXPECT_EQ(branch.lane, c.lanes[i]) << c.what;
        }
    }
    // A branch out of the cache keeps its target but draws no arc.
    Stream stream;
    stream.texts[0x100] = {"BRA.W #$7000 == $00007102", 4};
    DisassemblyCache cache(stream.Source());
    cache.RebuildDisasmCache(0x100);
    const DisassemblyCache::Instruction& out = cache.Entries()[size_t(cache.IndexOf(0x100))];
    EXPECT_TRUE(out.isBranch);
    EXPECT_FALSE(out.conditional);
    EXPECT_EQ(out.branchTarget, 0x7102u);
    EXPECT_EQ(out.targetIndex, -1);
    EXPECT_EQ(cache.MaxLane(), -1);
}

}  // namespace
