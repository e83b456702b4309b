// The breakpoint registry against a recording stand-in for the core's debugger: the command texts it
// sends, its slots, its refusals, its reading of the core's list and its handling of breaks. The same
// registry over the real machine is tested in tests/amigacore/BreakpointRegistryProgramTest.cpp.

#include "core/debug/BreakpointRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using vsl::core::BreakpointEntry;
using vsl::core::BreakpointRegistry;
using vsl::core::MachineWatchHit;
using vsl::core::WatchpointSpec;

// A core that records every command, refuses the ones `refuse` picks and answers "fl" with `listing`.
struct RecordingCore {
    bool running = true;
    std::vector<std::string> commands;
    std::function<bool(const std::string&)> refuse = [](const std::string&) { return false; };
    std::string listing;
    int arms = 0;
    uint32_t pc = 0;
    bool watchHit = false;
    MachineWatchHit hit;
    uint64_t frames = 100;
    std::vector<std::string> special;

    vsl::core::BreakpointMachine Machine()
    {
        vsl::core::BreakpointMachine m;
        m.isRunning = [this] { return running; };
        m.runCommand = [this](const std::string& command, std::string& output) {
            commands.push_back(command);
            if (refuse(command)) return false;
            if (command == "fl") output = listing;
            return true;
        };
        m.armDebugTrace = [this] { ++arms; };
        m.readPc = [this](uint32_t& out) {
            out = pc;
            return true;
        };
        m.lastWatchHit = [this](MachineWatchHit& out) {
            out = hit;
            return watchHit;
        };
        m.stopWasBreak = [] { return true; };
        m.totalFrames = [this] { return frames; };
        m.armExceptionBreak = [this](uint64_t mask) { special.push_back("exception " + std::to_string(mask)); };
        m.armBeamBreak = [this](int line, int clock) {
            special.push_back("beam " + std::to_string(line) + " " + std::to_string(clock));
        };
        m.armDiskBreak = [this](int access, int cyl, int side, int sector, uint32_t lo, uint32_t hi) {
            special.push_back("disk " + std::to_string(access) + " " + std::to_string(cyl) + " " +
                              std::to_string(side) + " " + std::to_string(sector) + " " + std::to_string(lo) + " " +
                              std::to_string(hi));
        };
        return m;
    }
};

// A text of the registry's entries that any change shows: key, enabled, slots.
std::string Describe(const BreakpointRegistry& registry)
{
    std::string text;
    for (const BreakpointEntry& e : registry.Entries())
        text += e.address + "/" + e.type + (e.enabled ? "+" : "-") + std::to_string(e.slot) + "," +
                std::to_string(e.bpSlot) + "," + std::to_string(e.condSlot) + ";";
    return text;
}

TEST(BreakpointWire, EachKindSendsTheCommandsOfItsExample)
{
    struct Case {
        const char* what;
        std::function<void(BreakpointRegistry&)> add;
        std::vector<std::string> sent;
    };
    const std::vector<Case> cases = {
        {"2-byte write watch",
         [](BreakpointRegistry& r) { r.ExecuteAdd("DFF180", "Write", 2, "", false, 0, ""); },
         {"w 0 00DFF180 2 CPU W"}},
        {"write watch with value",
         [](BreakpointRegistry& r) { r.ExecuteAdd("$dff180", "Write", 2, "CPU", true, 0xF00, ""); },
         {"w 0 00DFF180 2 CPU W V 0F00"}},
        {"copper breakpoint in slot 3",
         [](BreakpointRegistry& r) {
             for (uint32_t a = 0; a < 3; ++a) r.AddBreakpointAt(0x1000 + a * 4, "Read", 2, "CPU");
             r.ToggleCopperBreakpointAt(0xC01234);
         },
         {"w 0 00001000 2 CPU R", "w 1 00001004 2 CPU R", "w 2 00001008 2 CPU R", "w 3 00C01234 2 COP R"}},
        {"conditional PC breakpoint with ignore count",
         [](BreakpointRegistry& r) { r.AddSmartBreakpointAt(0xFC0A2E, true, "D0", "==", 5, 0xFFFFFFFF, 3, false); },
         {"fo 18 D0 == 5 FFFFFFFF", "fo 19 PC == 00FC0A2E FFFFFFFF 0 N3 H18"}},
        {"plain PC breakpoints count down",
         [](BreakpointRegistry& r) {
             r.ToggleBreakpointAt(0x10);
             r.ToggleBreakpointAt(0x20);
         },
         {"fo 19 PC == 00000010 FFFFFFFF 0", "fo 18 PC == 00000020 FFFFFFFF 0"}},
        {"ignore count only",
         [](BreakpointRegistry& r) { r.AddSmartBreakpointAt(0x400, false, "", "", 0, 0, 2, false); },
         {"fo 19 PC == 00000400 FFFFFFFF 0 N2"}},
        {"1-byte value is masked",
         [](BreakpointRegistry& r) { r.ExecuteAdd("100", "Read", 1, "", true, 0x1234, ""); },
         {"w 0 00000100 1 CPU R V 34"}},
        {"4-byte value is padded",
         [](BreakpointRegistry& r) { r.ExecuteAdd("100", "R+W", 4, "DMA", true, 0x1234, ""); },
         {"w 0 00000100 4 DMA RW V 00001234"}},
        {"size 0 goes out as 2, exec is I",
         [](BreakpointRegistry& r) { r.ExecuteAdd("100", "Exec", 0, "", false, 0, ""); },
         {"w 0 00000100 2 CPU I"}},
        {"a type naming no access is RW",
         [](BreakpointRegistry& r) { r.ExecuteAdd("100", "RW", 16, "ALL", false, 0, ""); },
         {"w 0 00000100 10 ALL RW"}},
        {"removing a conditional breakpoint frees the condition first",
         [](BreakpointRegistry& r) {
             r.AddSmartBreakpointAt(0x500, true, "A0", ">=", 0x20, 0xFF, 0, false);
             r.RemoveBreakpointAt(0x500);
         },
         {"fo 18 A0 >= 20 FF", "fo 19 PC == 00000500 FFFFFFFF 0 H18", "fr 18", "fr 19"}},
    };
    for (const Case& c : cases) {
        RecordingCore core;
        BreakpointRegistry registry(core.Machine());
        c.add(registry);
        EXPECT_EQ(core.commands, c.sent) << c.what;
    }
}

TEST(BreakpointRegistry, KeysSlotsAndDuplicates)
{
    RecordingCore core;
    core.running = false;
    BreakpointRegistry registry(core.Machine());
    EXPECT_TRUE(registry.ExecuteAdd("dff180", "PC", 2, "", false, 0, ""));
    EXPECT_FALSE(registry.ExecuteAdd("$00DFF180", "PC", 2, "", false, 0, ""));
    EXPECT_FALSE(registry.ExecuteAdd("xyz", "PC", 2, "", false, 0, ""));
    EXPECT_FALSE(registry.ExecuteAdd("123456789", "PC", 2, "", false, 0, ""));
    EXPECT_EQ(BreakpointRegistry::NormalizeAddress("0xfc00d2"), "00FC00D2");
    EXPECT_EQ(BreakpointRegistry::NormalizeAddress("nope"), "");
    EXPECT_TRUE(registry.ExecuteAdd("DFF180", "Read", 0, "", false, 0, ""));
    EXPECT_TRUE(registry.ExecuteAdd("DFF180", "Write", 2, "", false, 0, ""));
    ASSERT_EQ(registry.Entries().size(), 3u);
    EXPECT_EQ(Describe(registry), "00DFF180/PC+-1,19,-1;00DFF180/Read+0,-1,-1;00DFF180/Write+1,-1,-1;");
    EXPECT_EQ(registry.Entries()[1].size, 2);
    EXPECT_TRUE(core.commands.empty()) << "nothing is sent while no machine runs";

    std::string error;
    WatchpointSpec spec;
    spec.write = true;
    WatchpointSpec none;
    none.address = 0xDFF180;
    EXPECT_EQ(registry.AddWatchpoint(none, error), -1);
    EXPECT_EQ(error, "access must include at least one of read/write/exec");
    spec.length = 0;
    EXPECT_EQ(registry.AddWatchpoint(spec, error), -1);
    EXPECT_EQ(error, "len must be >= 1");
    spec.length = 2;
    spec.address = 0xDFF180;
    EXPECT_EQ(registry.AddWatchpoint(spec, error), -1);
    EXPECT_EQ(error, "a Write watchpoint already exists at $00DFF180");
    for (uint32_t i = 0; i < 18; ++i) {
        spec.address = 0x2000 + i * 2;
        EXPECT_EQ(registry.AddWatchpoint(spec, error), int32_t(i + 2));
    }
    const std::string before = Describe(registry);
    spec.address = 0x3000;
    EXPECT_EQ(registry.AddWatchpoint(spec, error), -1);
    EXPECT_EQ(error, "no free watchpoint slots (the core provides 20)");
    EXPECT_FALSE(registry.ExecuteAdd("4000", "Read", 2, "", false, 0, ""));
    EXPECT_EQ(Describe(registry), before);
    // PC slots are a table of their own.
    EXPECT_TRUE(registry.AddSmartBreakpointAt(0x600, true, "", "", 1, 0xFFFFFFFF, -4, false));
    const BreakpointEntry& smart = registry.Entries().back();
    EXPECT_EQ(smart.condReg, "D0");
    EXPECT_EQ(smart.condOper, "==");
    EXPECT_EQ(smart.ignoreCount, 0);
    EXPECT_EQ(smart.bpSlot, 18);
    EXPECT_EQ(smart.condSlot, 17);
    EXPECT_FALSE(registry.AddSmartBreakpointAt(0x600, false, "", "", 0, 0, 0, false));
}

TEST(BreakpointRegistry, ToggleRemoveSelectionAndOrigins)
{
    RecordingCore core;
    BreakpointRegistry registry(core.Machine());
    registry.ToggleBreakpointAt(0x1000);
    registry.ToggleBreakpointAt(0x1000);
    EXPECT_EQ(registry.GetBreakpointStatus(0x1000).exists, true);
    EXPECT_EQ(registry.GetBreakpointStatus(0x1000).enabled, false);
    registry.ToggleBreakpointAt(0x1000);
    EXPECT_TRUE(registry.IsBreakpointEnabledAt(0x1000));
    EXPECT_EQ(core.commands, (std::vector<std::string>{"fo 19 PC == 00001000 FFFFFFFF 0", "fr 19",
                                                       "fo 19 PC == 00001000 FFFFFFFF 0"}));

    registry.ToggleCopperBreakpointAt(0x2000);
    EXPECT_TRUE(registry.GetCopperBreakpointStatus(0x2000).exists);
    registry.ToggleCopperBreakpointAt(0x2000);
    EXPECT_FALSE(registry.GetCopperBreakpointStatus(0x2000).exists);

    registry.ToggleBreakpointAt(0x1004);
    registry.SetBreakpointOrigin(0x1004, "GDB");
    EXPECT_EQ(registry.GetBreakpointOrigin(0x1004), "GDB");
    registry.Select(1);
    registry.RemoveBreakpointAt(0x1004);
    EXPECT_EQ(registry.SelectedIndex(), 0) << "removing the selected last row selects the new last row";
    EXPECT_EQ(registry.GetBreakpointOrigin(0x1004), "");
    registry.ExecuteRemove(0);
    registry.ExecuteRemove(0);  // nothing left: no effect
    EXPECT_TRUE(registry.Entries().empty());
    EXPECT_EQ(registry.SelectedIndex(), -1);

    // A refused enable leaves the entry disabled; a refused add stores nothing.
    registry.ToggleBreakpointAt(0x3000);
    registry.ToggleBreakpointAt(0x3000);
    core.refuse = [](const std::string& c) { return c.rfind("fo", 0) == 0; };
    registry.ToggleBreakpointAt(0x3000);
    EXPECT_FALSE(registry.IsBreakpointEnabledAt(0x3000));
    const std::string before = Describe(registry);
    EXPECT_FALSE(registry.AddBreakpointAt(0x3004, "PC", 2, ""));
    EXPECT_EQ(Describe(registry), before);
    std::string error;
    core.refuse = [](const std::string& c) { return c.rfind("w ", 0) == 0; };
    WatchpointSpec spec;
    spec.address = 0x4000;
    spec.read = true;
    EXPECT_EQ(registry.AddWatchpoint(spec, error), -1);
    EXPECT_EQ(error, "the core rejected the watchpoint command");
    EXPECT_EQ(Describe(registry), before);
}

TEST(BreakpointRegistry, TheCoreListIsReadAndAdopted)
{
    const auto parsed = BreakpointRegistry::ParseCoreList(
        "header\n 7: PC == 00FC1234\n:PC == 1\n3: D0 == 5\n7: PC == 00FC1238 N2\n-1x: PC == abc\nfoo: PC == 1\n");
    EXPECT_EQ(parsed, (std::map<int, std::string>{{-1, "00000ABC"}, {7, "00FC1238"}}));

    RecordingCore core;
    BreakpointRegistry registry(core.Machine());
    registry.ToggleBreakpointAt(0x1000);  // slot 19, in the core
    registry.ToggleBreakpointAt(0x2000);  // slot 18, lost by the core
    registry.ToggleBreakpointAt(0x3000);  // slot 17, disabled
    registry.ToggleBreakpointAt(0x3000);
    core.commands.clear();
    core.listing = "19: PC == 00001000\n7: PC == 00FC1234\n17: PC == 00DEAD00\n";
    registry.MarkNeedsRefresh();
    registry.FrameStep();  // first running frame: sends the registry again, then refreshes
    EXPECT_EQ(core.commands,
              (std::vector<std::string>{"fo 19 PC == 00001000 FFFFFFFF 0", "fo 18 PC == 00002000 FFFFFFFF 0", "fl",
                                        "fo 18 PC == 00002000 FFFFFFFF 0"}));
    EXPECT_EQ(Describe(registry), "00001000/PC+-1,19,-1;00002000/PC+-1,18,-1;00003000/PC--1,17,-1;"
                                  "00FC1234/PC+-1,7,-1;");
    EXPECT_FALSE(registry.NeedsRefresh());
    core.commands.clear();
    core.listing = "19: PC == 00001000\n18: PC == 00002000\n7: PC == 00FC1234\n";
    registry.MarkNeedsRefresh();
    registry.FrameStep();
    EXPECT_EQ(core.commands, std::vector<std::string>{"fl"}) << "nothing is sent twice";
    // A stopped machine and a new start: every enabled entry goes out once, and the special breaks.
    core.running = false;
    registry.FrameStep();
    registry.SetExceptionMask(0x8);
    registry.SetBeamBreak(100, -1);
    EXPECT_TRUE(core.special.empty());
    core.running = true;
    core.commands.clear();
    core.listing.clear();
    registry.FrameStep();
    EXPECT_EQ(core.special, (std::vector<std::string>{"exception 8", "beam 100 -1"}));
    EXPECT_EQ(std::count(core.commands.begin(), core.commands.end(), "fo 17 PC == 00003000 FFFFFFFF 0"), 0);
    EXPECT_EQ(std::count(core.commands.begin(), core.commands.end(), "fo 7 PC == 00FC1234 FFFFFFFF 0"), 2)
        << "sent at the start, and again because the empty list did not confirm it";
}

TEST(BreakpointRegistry, BreaksAreCountedOneShotsGoAndLogOnlyHitsRunOn)
{
    EXPECT_EQ(BreakpointRegistry::SourceFromAccessMask(0x200), "Copper");
    EXPECT_EQ(BreakpointRegistry::SourceFromAccessMask(0x201), "CPU (fetch)");
    EXPECT_EQ(BreakpointRegistry::SourceFromAccessMask(0x80000000), "");
    EXPECT_EQ(BreakpointRegistry::SourceFromAccessMask(0x800000), "Sprite DMA");

    RecordingCore core;
    BreakpointRegistry registry(core.Machine());
    registry.AddSmartBreakpointAt(0x1000, false, "", "", 0, 0, 0, true);
    registry.ExecuteAdd("DFF180", "Write", 2, "", false, 0, "");
    core.pc = 0x1000;
    core.watchHit = true;
    core.hit = {0x1000, 0xDFF17E, 0x12345678, 2, 4, 0x4};
    registry.OnDebugBreak();
    EXPECT_EQ(registry.HitCount(0x1000), 1u);
    EXPECT_EQ(registry.HitCount(0xDFF180), 1u);
    EXPECT_EQ(registry.LastHitKey(), "00DFF180") << "the watch is named when both hit";
    EXPECT_EQ(registry.LastHits().at("00DFF180").source, "CPU (write)");
    EXPECT_FALSE(registry.IsBreakpointAt(0x1000)) << "a one-shot goes after its stop";
    EXPECT_EQ(core.commands.back(), "fr 19");
    core.hit = {0x1000, 0xDFF17E, 0, 2, 2, 0};
    registry.OnDebugBreak();
    EXPECT_EQ(registry.HitCount(0xDFF180), 1u) << "a 2-byte write below the watch does not touch it";

    // Log-only with a limit of 3: three hits recorded, then the watch is withdrawn.
    WatchpointSpec spec;
    spec.address = 0x5000;
    spec.length = 4;
    spec.write = true;
    spec.logOnly = true;
    spec.maxHits = 3;
    std::string error;
    const int32_t slot = registry.AddWatchpoint(spec, error);
    ASSERT_EQ(slot, 1) << error;
    core.hit = {0x2222, 0x5002, 7, 2, 1, 0};
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(registry.ConsumeLogModeBreak());
    EXPECT_EQ(registry.FindEntryBySlot(slot), -1);
    EXPECT_EQ(core.commands.back(), "w 1");
    EXPECT_FALSE(registry.ConsumeLogModeBreak());
    EXPECT_EQ(registry.HitCount(0x5000), 0u);
    const auto log = registry.GetWatchpointLog(slot, 2, false);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].source, "CPU") << "the entry's source stands in for an unnamed agent";
    EXPECT_EQ(log[0].frame, 100u);

    // The queue keeps the newest 20000; the freed slot is handed out again.
    spec.address = 0x6000;
    spec.maxHits = 0;
    const int32_t busy = registry.AddWatchpoint(spec, error);
    EXPECT_EQ(busy, slot);
    core.hit.address = 0x6000;
    for (int i = 0; i < 20001; ++i) {
        core.frames = uint64_t(i);
        registry.ConsumeLogModeBreak();
    }
    const auto all = registry.GetWatchpointLog(-1, 0, false);
    ASSERT_EQ(all.size(), 20000u);
    EXPECT_EQ(all.front().frame, 1u) << "the three older hits and the first of these were pushed out";
    EXPECT_EQ(all.back().frame, 20000u);
    spec.address = 0x7000;
    const int32_t other = registry.AddWatchpoint(spec, error);
    EXPECT_EQ(other, 2);
    core.hit.address = 0x7000;
    registry.ConsumeLogModeBreak();
    registry.ConsumeLogModeBreak();
    EXPECT_EQ(registry.GetWatchpointLog(-1, 0, false).size(), 20000u);
    const auto newest = registry.GetWatchpointLog(busy, 10, true);
    ASSERT_EQ(newest.size(), 10u);
    EXPECT_EQ(newest.back().frame, 20000u);
    EXPECT_EQ(registry.GetWatchpointLog(busy, 0, false).size(), 0u) << "all of the slot's hits are erased";
    EXPECT_EQ(registry.GetWatchpointLog(-1, 0, true).size(), 2u);
    EXPECT_TRUE(registry.GetWatchpointLog(-1, 0, false).empty());
}

// Clearing by type takes the cleared entries' hits and last hits along (the status line stops naming
// them), keeps the other kind's, and a hit count reset from a row forgets only that address.
TEST(BreakpointRegistry, ClearingByTypeForgetsOnlyTheClearedEntriesHits)
{
    RecordingCore core;
    BreakpointRegistry registry(core.Machine());
    registry.ExecuteAdd("1000", "PC", 2, "CPU", false, 0, "");
    registry.ExecuteAdd("DFF180", "Write", 2, "", false, 0, "");
    core.pc = 0x1000;
    core.watchHit = true;
    core.hit = {0x1000, 0xDFF180, 0x0F00, 2, 2, 0x4};
    registry.OnDebugBreak();
    ASSERT_EQ(registry.HitCount(0x1000), 1u);
    ASSERT_EQ(registry.HitCount(0xDFF180), 1u);
    registry.ClearAllByType("PC");
    EXPECT_EQ(registry.HitCount(0x1000), 0u);
    EXPECT_EQ(registry.LastHits().count("00001000"), 0u);
    EXPECT_EQ(registry.HitCount(0xDFF180), 1u) << "the watchpoint was not cleared";
    EXPECT_EQ(registry.LastHits().count("00DFF180"), 1u);
    registry.ResetHits(0xDFF180);
    EXPECT_EQ(registry.HitCount(0xDFF180), 0u);
    EXPECT_EQ(registry.LastHits().count("00DFF180"), 0u);
    EXPECT_EQ(registry.Entries().size(), 1u) << "resetting hits keeps the entry";
    registry.OnDebugBreak();
    registry.ClearAllByType("");
    EXPECT_TRUE(registry.Entries().empty());
    EXPECT_TRUE(registry.LastHits().empty());
    EXPECT_EQ(registry.HitCount(0xDFF180), 0u);
}

// Hits belong to the breakpoint: one set where another was deleted (by every road a breakpoint
// goes) starts at none, while a second entry beside a counted one leaves the count alone.
TEST(BreakpointRegistry, ANewBreakpointWhereOneWasDeletedStartsWithoutItsHits)
{
    struct Road {
        const char* name;
        std::function<void(BreakpointRegistry&, RecordingCore&)> remove;
    };
    const Road roads[] = {
        {"removed", [](BreakpointRegistry& r, RecordingCore&) { r.RemoveBreakpointAt(0x1000); }},
        {"removed by type", [](BreakpointRegistry& r, RecordingCore&) { r.RemoveEntryAt(0x1000, "PC"); }},
        {"a one-shot that stopped",
         [](BreakpointRegistry& r, RecordingCore& core) {
             r.RemoveBreakpointAt(0x1000);
             r.AddSmartBreakpointAt(0x1000, false, "", "", 0, 0, 0, true);
             r.OnDebugBreak();
             core.commands.clear();
         }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        RecordingCore core;
        BreakpointRegistry registry(core.Machine());
        registry.ExecuteAdd("1000", "PC", 2, "CPU", false, 0, "");
        core.pc = 0x1000;
        registry.OnDebugBreak();
        registry.OnDebugBreak();
        ASSERT_GE(registry.HitCount(0x1000), 2u);
        road.remove(registry, core);
        ASSERT_FALSE(registry.IsBreakpointAt(0x1000));
        registry.ExecuteAdd("1000", "PC", 2, "CPU", false, 0, "");
        EXPECT_EQ(registry.HitCount(0x1000), 0u);
        EXPECT_EQ(registry.LastHits().count("00001000"), 0u);
        registry.OnDebugBreak();
        EXPECT_EQ(registry.HitCount(0x1000), 1u);
    }
    // A watchpoint removed by its slot, then set again.
    RecordingCore core;
    BreakpointRegistry registry(core.Machine());
    WatchpointSpec spec;
    spec.address = 0xDFF180;
    spec.length = 2;
    spec.write = true;
    std::string error;
    int32_t slot = registry.AddWatchpoint(spec, error);
    ASSERT_GE(slot, 0) << error;
    core.pc = 0x2000;
    core.watchHit = true;
    core.hit = {0x2000, 0xDFF180, 0x0F00, 2, 2, 0x4};
    registry.OnDebugBreak();
    ASSERT_EQ(registry.HitCount(0xDFF180), 1u);
    ASSERT_TRUE(registry.RemoveWatchpointSlot(slot));
    slot = registry.AddWatchpoint(spec, error);
    ASSERT_GE(slot, 0) << error;
    EXPECT_EQ(registry.HitCount(0xDFF180), 0u);
    // A PC breakpoint added at the address of the counted watch is a second entry there: the watch
    // keeps its count.
    registry.OnDebugBreak();
    registry.ExecuteAdd("DFF180", "PC", 2, "CPU", false, 0, "");
    EXPECT_EQ(registry.HitCount(0xDFF180), 1u);
}

TEST(BreakpointRegistry, ListsForToolsAndSpecialBreaksWhileRunning)
{
    RecordingCore core;
    BreakpointRegistry registry(core.Machine());
    registry.AddSmartBreakpointAt(0x1000, true, "A0", "!=", 7, 0xFF, 2, true);
    registry.ExecuteAdd("2000", "Write", 2, "", false, 0, "");
    registry.ToggleBreakpointAt(0x3000);
    registry.ToggleBreakpointAt(0x3000);
    registry.SetBreakpointOrigin(0x3000, "GDB");
    core.pc = 0x1000;
    registry.OnDebugBreak();  // a one-shot: counted, then gone
    EXPECT_EQ(registry.HitCount(0x1000), 1u) << "the stop it made is still reported";
    registry.AddSmartBreakpointAt(0x1000, false, "", "", 0, 0, 0, false);
    const std::vector<vsl::core::PcBreakpointInfo> list = registry.ListPcBreakpoints();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].address, 0x3000u);
    EXPECT_FALSE(list[0].enabled);
    EXPECT_EQ(list[0].origin, "GDB");
    EXPECT_FALSE(list[0].hasCondition);
    EXPECT_EQ(list[0].condReg, "");
    EXPECT_EQ(list[0].condMask, 0xFFFFFFFFu);
    EXPECT_EQ(list[1].address, 0x1000u);
    EXPECT_EQ(list[1].hits, 0u) << "a new breakpoint does not take the count of the one that went";

    // While a machine runs the setters arm at once; "off" values disarm.
    registry.SetExceptionMask(0x3C);
    registry.SetBeamBreak(-1, -1);
    vsl::core::DiskBreak disk;
    disk.access = 1;
    disk.cyl = 40;
    registry.SetDiskBreak(disk);
    EXPECT_EQ(core.special, (std::vector<std::string>{"exception 60", "beam -1 -1", "disk 1 40 -1 -1 0 0"}));
    const int arms = core.arms;
    registry.NotifyEmulatorReset();
    EXPECT_EQ(core.arms, arms + 1);
    EXPECT_TRUE(registry.NeedsRefresh());
}

}  // namespace

namespace {

using vsl::core::DiskBreak;

TEST(BreakpointFile, DocumentsAreWrittenAsTheirExamplesAndReadBackWithEveryOption)
{
    BreakpointRegistry empty;
    EXPECT_EQ(empty.ExportEntries().dump(), R"({"entries":[],"version":2})");

    // One PC breakpoint with an ignore count and a beam break anywhere on line 200.
    BreakpointRegistry example;
    ASSERT_TRUE(example.AddSmartBreakpointAt(0x00FC0A2E, false, "D0", "==", 0, 0xFFFFFFFF, 2, false));
    example.SetBeamBreak(200, -1);
    EXPECT_EQ(example.ExportEntries().dump(),
              R"({"beamHpos":-1,"beamVpos":200,"entries":[{"address":"00FC0A2E","enabled":true,)"
              R"("ignoreCount":2,"type":"PC"}],"version":2})");

    // Every kind and option through the file and back, into a registry that held other entries.
    RecordingCore core;
    core.running = false;
    BreakpointRegistry source(core.Machine());
    ASSERT_TRUE(source.AddSmartBreakpointAt(0x1000, true, "D1", ">", 5, 0xFF, 0, true));
    ASSERT_TRUE(source.AddBreakpointAt(0x1010, "PC", 2, "CPU"));
    source.ToggleBreakpointAt(0x1010);  // disabled
    std::string error;
    WatchpointSpec watch;
    watch.address = 0xDFF180;
    watch.write = true;
    watch.source = "COP";
    watch.hasValue = true;
    watch.value = 0x0F00;
    watch.logOnly = true;
    watch.maxHits = 3;
    ASSERT_GE(source.AddWatchpoint(watch, error), 0) << error;
    ASSERT_TRUE(source.AddBreakpointAt(0x2000, "R+W", 4, "CPU"));
    source.SetExceptionMask(0x18);
    source.SetDiskBreak(DiskBreak{2, 40, 1, -1, 0x100, 0x200});
    source.SetBreakpointOrigin(0x1000, "GDB");
    const nlohmann::json document = nlohmann::json::parse(source.ExportEntries().dump(2));

    BreakpointRegistry target(core.Machine());
    ASSERT_TRUE(target.AddBreakpointAt(0x9999, "PC", 2, "CPU"));
    ASSERT_TRUE(target.ImportEntries(document));
    EXPECT_EQ(Describe(target), "00001000/PC+-1,19,18;00001010/PC--1,17,-1;00DFF180/Write+0,-1,-1;"
                                "00002000/R+W+1,-1,-1;");
    EXPECT_EQ(target.ExportEntries(), document) << "the second trip changes nothing";
    const auto& e = target.Entries();
    EXPECT_TRUE(e[0].condEnabled && e[0].oneShot);
    EXPECT_EQ(e[0].condReg + e[0].condOper, "D1>");
    EXPECT_EQ(e[0].condValue, 5u);
    EXPECT_EQ(e[0].condMask, 0xFFu);
    EXPECT_FALSE(target.GetBreakpointStatus(0x1010).enabled);
    EXPECT_EQ(e[2].source, "COP");
    EXPECT_TRUE(e[2].valueEnabled && e[2].logOnly);
    EXPECT_EQ(e[2].value, 0x0F00u);
    EXPECT_EQ(e[2].maxHits, 3u);
    EXPECT_EQ(e[3].size, 4);
    EXPECT_EQ(target.ExceptionMask(), 0x18u);
    EXPECT_EQ(target.GetDiskBreak().cyl, 40);
    EXPECT_EQ(target.GetBreakpointOrigin(0x1000), "") << "origins are not part of the file";

    // A condition that is off is not written, so its register and value do not come back.
    BreakpointRegistry off;
    ASSERT_TRUE(off.ImportEntries(nlohmann::json::parse(
        R"({"entries":[{"address":"3000","condEnabled":false,"condReg":"A3","condValue":9,"ignoreCount":0}]})")));
    EXPECT_EQ(off.Entries()[0].condReg, "A3");
    EXPECT_EQ(off.ExportEntries().dump(), R"({"entries":[{"address":"00003000","enabled":true,"type":"PC"}],)"
                                          R"("version":2})");
    BreakpointRegistry back;
    ASSERT_TRUE(back.ImportEntries(off.ExportEntries()));
    EXPECT_EQ(back.Entries()[0].condReg, "D0");
    EXPECT_EQ(back.Entries()[0].condValue, 0u);
}

TEST(BreakpointFile, ShortAndFaultyDocumentsReadWhatTheyCanAndSendNothingOnAFault)
{
    // Only an address, twice: one enabled PC breakpoint; version 1 is read by the same rules.
    BreakpointRegistry registry;
    registry.SetBeamBreak(10, 20);
    ASSERT_TRUE(registry.ImportEntries(nlohmann::json::parse(
        R"({"version":1,"entries":[{"address":"fc0a2e"},{"address":"$FC0A2E"},{"type":"PC"},7,{"address":"zz"}]})")));
    EXPECT_EQ(Describe(registry), "00FC0A2E/PC+-1,19,-1;");
    EXPECT_EQ(registry.BeamBreak(), std::make_pair(-1, -1)) << "special breaks absent from the document are off";

    // A disabled watchpoint holds a slot and is not sent to a running machine; the enabled ones are.
    RecordingCore core;
    BreakpointRegistry running(core.Machine());
    ASSERT_TRUE(running.ImportEntries(nlohmann::json::parse(
        R"({"entries":[{"address":"00DFF180","type":"Write","enabled":false},{"address":"1000"}]})")));
    EXPECT_EQ(Describe(running), "00DFF180/Write-0,-1,-1;00001000/PC+-1,19,-1;");
    for (const std::string& command : core.commands) EXPECT_EQ(command.find("DFF180"), std::string::npos) << command;
    EXPECT_NE(std::find(core.commands.begin(), core.commands.end(), "fo 19 PC == 00001000 FFFFFFFF 0"),
              core.commands.end());

    // A key of the wrong type ends the reading: the registry was emptied (its enabled entries withdrawn
    // from the core), the entries before the fault stay, and nothing is sent.
    const size_t before = core.commands.size();
    EXPECT_FALSE(running.ImportEntries(nlohmann::json::parse(
        R"({"entries":[{"address":"2000"},{"address":"3000","size":"big","type":"Read"},{"address":"4000"}]})")));
    EXPECT_EQ(Describe(running), "00002000/PC+-1,-1,-1;");
    const std::vector<std::string> sent(core.commands.begin() + long(before), core.commands.end());
    EXPECT_EQ(sent, std::vector<std::string>{"fr 19"}) << "only the old breakpoint's withdrawal";

    // Not an object: the registry is empty and the special breaks stay as they were.
    running.SetExceptionMask(4);
    EXPECT_FALSE(running.ImportEntries(nlohmann::json()));
    EXPECT_TRUE(running.Entries().empty());
    EXPECT_EQ(running.ExceptionMask(), 4u);
    EXPECT_FALSE(running.ImportEntries(nlohmann::json::parse(R"({"diskBreak":3})")));
}

}  // namespace
