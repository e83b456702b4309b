// The profile of a made-up traced frame: instruction rows ranked by their colour clocks with the
// frame's last entry left out, the tools' address filter and row limit with what they cut off, the
// per-function roll-up against a symbol table, the call bands a JSR/RTS nesting gives, and the
// stack scan's return addresses over a made-up stack.

#include "core/debug/ProfileService.h"
#include "core/debug/StackScanUnwinder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using vsl::AmigaEmulator;
using namespace vsl::core;

namespace {

// One entry per (pc, opcode, colour clocks to the next entry); line and clock follow the time.
std::vector<AmigaEmulator::CpuTraceEntry> Trace(const std::vector<std::tuple<uint32_t, uint16_t, int>>& steps)
{
    std::vector<AmigaEmulator::CpuTraceEntry> entries;
    int32_t time = 1000;
    for (const auto& [pc, op, cost] : steps) {
        AmigaEmulator::CpuTraceEntry entry;
        entry.pc = pc;
        entry.bytes[0] = uint8_t(op >> 8);
        entry.bytes[1] = uint8_t(op);
        entry.length = 2;
        entry.cycle = time;
        entry.line = uint16_t(time / 228);
        entry.clock = uint16_t(time % 228);
        entries.push_back(entry);
        time += cost;
    }
    return entries;
}

constexpr uint16_t kNop = 0x4E71, kJsr = 0x4EB9, kRts = 0x4E75, kDbra = 0x51C8;

}  // namespace

TEST(ProfileService, RanksInstructionsAndFiltersWhatToolsAskFor)
{
    // main at $1000 calls work at $2000, whose loop at $2004/$2006 runs three times.
    const auto entries = Trace({{0x1000, kNop, 4},
                                {0x1002, kJsr, 10},
                                {0x2000, kNop, 4},
                                {0x2004, kNop, 20},
                                {0x2006, kDbra, 6},
                                {0x2004, kNop, 20},
                                {0x2006, kDbra, 6},
                                {0x2004, kNop, 22},
                                {0x2006, kDbra, 8},
                                {0x2008, kRts, 8},
                                {0x1008, kNop, 4},
                                {0x100A, kNop, 99}});
    ProfileService profile;
    profile.SetTrace(entries.data(), static_cast<int>(entries.size()));
    const std::vector<InstructionStats>& rows = profile.Profiler().Rows();
    ASSERT_EQ(rows.size(), 7u) << "the frame's last entry is never counted";
    EXPECT_EQ(rows[0].pc, 0x2004u);
    EXPECT_EQ(rows[0].count, 3u);
    EXPECT_EQ(rows[0].totalCycles, 62u);
    EXPECT_EQ(rows[0].minCycles, 20u);
    EXPECT_EQ(rows[0].maxCycles, 22u);
    EXPECT_EQ(rows[1].pc, 0x2006u);
    EXPECT_EQ(profile.TotalCycles(), 112u);
    EXPECT_EQ(profile.Profiler().Deltas().back(), 0u);

    uint64_t total = 0, dropped = 0;
    auto all = profile.Instructions(7, 0, 0, &total, &dropped);
    EXPECT_EQ(all.size(), 7u);
    EXPECT_EQ(dropped, 0u);
    auto cut = profile.Instructions(6, 0, 0, &total, &dropped);
    EXPECT_EQ(total, 7u);
    EXPECT_EQ(cut.size(), 6u);
    EXPECT_EQ(dropped, rows.back().totalCycles) << "the cheapest row is the one cut off";
    EXPECT_EQ(profile.Instructions(-1, 0, 0, nullptr, nullptr).size(), 7u);
    for (const InstructionStats& row : profile.Instructions(0, 0x2000, 0, &total, nullptr)) EXPECT_GE(row.pc, 0x2000u);
    EXPECT_EQ(total, 4u);
    for (const InstructionStats& row : profile.Instructions(0, 0, 0x2000, &total, nullptr)) EXPECT_LT(row.pc, 0x2000u);
    EXPECT_EQ(total, 3u);

    // Without symbols nothing rolls up; with them each function gets its instructions' time.
    uint32_t resolved = 1, unresolved = 1;
    profile.CycleSplit(resolved, unresolved);
    EXPECT_EQ(resolved + unresolved, 0u);
    FunctionSymbolTable symbols;
    symbols.SetSymbols({{"main", 0x0000, 0x100}, {"work", 0x1000, 0x10}});
    profile.SetSymbols(symbols, {{0x1000, 0x2000}});
    // A function's start names it (an address inside it does not).
    EXPECT_EQ(profile.FunctionStartingAt(0x2000), "work");
    EXPECT_EQ(profile.FunctionStartingAt(0x2002), std::nullopt);
    const auto functions = profile.Functions(0, &total, &dropped);
    ASSERT_EQ(functions.size(), 2u);
    EXPECT_EQ(functions[0].name, "work");
    EXPECT_EQ(functions[0].totalCycles, 4u + 62 + 20 + 8);
    EXPECT_EQ(functions[0].count, 8u);
    EXPECT_NEAR(functions[0].pctFrame, 94.0 / 112.0, 1e-6);
    profile.CycleSplit(resolved, unresolved);
    EXPECT_EQ(resolved + unresolved, profile.TotalCycles());
    EXPECT_EQ(unresolved, 0u);

    // The call bands: main around work, work one level deeper for the call's duration.
    const std::vector<CallFrame> inside = profile.CallBands().At(TraceCallBands::LRefOf(entries[5]));
    ASSERT_EQ(inside.size(), 2u);
    EXPECT_EQ(inside[0].name, "main");
    EXPECT_EQ(inside[0].depth, 0u);
    EXPECT_EQ(inside[1].name, "work");
    EXPECT_EQ(inside[1].depth, 1u);
    EXPECT_EQ(inside[1].address, 0x2000u);
    ASSERT_EQ(profile.CallBands().At(TraceCallBands::LRefOf(entries[10])).size(), 1u);

    // The snapshot answers with the same rows.
    ProfileQuery query;
    query.view = ProfileView::Instructions;
    query.limit = 2;
    const ProfileSnapshot snapshot = profile.Snapshot(query, 0, {});
    EXPECT_TRUE(snapshot.available);
    EXPECT_EQ(snapshot.totalRows, 7u);
    EXPECT_EQ(snapshot.droppedRows, 5u);
    ASSERT_EQ(snapshot.instructions.size(), 2u);
    EXPECT_EQ(snapshot.instructions[0].pc, 0x2004u);
    // The flame view's bands carry no address; the flat view's leaves name their function's start.
    query.view = ProfileView::Flame;
    query.limit = 0;
    const ProfileSnapshot flame = profile.Snapshot(query, 0, {});
    ASSERT_FALSE(flame.frames.empty());
    for (const CallFrame& band : flame.frames) EXPECT_EQ(band.address, 0u) << band.name;
    query.view = ProfileView::Flat;
    const ProfileSnapshot flat = profile.Snapshot(query, 0, {});
    ASSERT_FALSE(flat.frames.empty());
    EXPECT_TRUE(std::any_of(flat.frames.begin(), flat.frames.end(),
                            [](const CallFrame& band) { return band.name == "work" && band.address == 0x2000u; }));
    query.view = ProfileView::CallStack;
    const ProfileSnapshot stack = profile.Snapshot(query, TraceCallBands::LRefOf(entries[5]), {});
    EXPECT_FALSE(stack.liveAvailable);
    EXPECT_EQ(stack.callStack.size(), 2u);

    // One entry alone is no profile.
    profile.SetTrace(entries.data(), 1);
    EXPECT_FALSE(profile.HasData());
}

TEST(ProfileService, AManualBasePlacesTheRollupWhereTheProgramWasNotFound)
{
    // The same code as the program at $1000 would have, but the program took the machine over and
    // no process names its segments; the user says it starts at $40000.
    const auto entries =
        Trace({{0x40000, kNop, 4}, {0x40002, kNop, 6}, {0x41004, kNop, 10}, {0xFC0000, kNop, 20}, {0x40000, kNop, 4}});
    ProfileService profile;
    profile.SetTrace(entries.data(), static_cast<int>(entries.size()));
    FunctionSymbolTable symbols;
    symbols.SetSymbols({{"main", 0x0000, 0x100}, {"work", 0x1000, 0x10}});
    profile.SetSymbols(symbols, {});
    uint32_t resolved = 0, unresolved = 0;
    EXPECT_TRUE(profile.Functions(0, nullptr, nullptr).empty());
    EXPECT_EQ(profile.ProgramBase(), 0u);

    const struct {
        bool enabled;
        uint32_t base;
        uint32_t programBase;
        std::map<std::string, uint32_t> cycles;
        uint32_t unresolvedCycles;
    } cases[] = {
        {true, 0x40000, 0x40000, {{"main", 10}, {"work", 10}}, 20},
        {true, 0, 0, {}, 40},  // ticked without an address: nothing is placed
        {true, 0x41000, 0x41000, {{"main", 10}}, 30},
        {false, 0x40000, 0, {}, 40},  // unticked: the program's segments again (none)
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.base) + (c.enabled ? " on" : " off"));
        profile.SetManualBase(c.enabled, c.base);
        EXPECT_EQ(profile.ProgramBase(), c.programBase);
        std::map<std::string, uint32_t> got;
        for (const FunctionStats& row : profile.Functions(0, nullptr, nullptr)) got[row.name] = row.totalCycles;
        EXPECT_EQ(got, c.cycles);
        profile.CycleSplit(resolved, unresolved);
        EXPECT_EQ(unresolved, c.unresolvedCycles);
        EXPECT_EQ(resolved + unresolved, profile.TotalCycles());
    }
    // Off again, the segments the program was found at count.
    profile.SetSymbols(symbols, {{0x40000, 0x2000}});
    EXPECT_EQ(profile.ProgramBase(), 0x40000u);
    EXPECT_EQ(profile.Functions(0, nullptr, nullptr).size(), 2u);
}

TEST(StackScanUnwinder, FollowsReturnAddressesAndRefusesCallsIntoOtherFunctions)
{
    // Code: outer at $1000 calls middle ($1100) with JSR abs.L at $1010; middle calls inner ($1200)
    // with BSR.W at $1120. The stack holds, from A7 up: a saved register, middle's return address
    // into middle, a local that looks like a return address after a call to elsewhere, outer's
    // return address, then unreadable memory.
    std::map<uint32_t, uint16_t> memory = {
        {0x1010, 0x4EB9}, {0x1012, 0x0000}, {0x1014, 0x1100},  // jsr $1100
        {0x1120, 0x6100}, {0x1122, 0x00DE},                    // bsr.w $1200
        {0x1300, 0x4EB9}, {0x1302, 0x0000}, {0x1304, 0x1400},  // jsr $1400 (not a caller)
    };
    auto putLong = [&](uint32_t address, uint32_t value) {
        memory[address] = uint16_t(value >> 16);
        memory[address + 2] = uint16_t(value);
    };
    putLong(0x8000, 0xDEADBEEF);
    putLong(0x8004, 0x1124);  // into middle, after the BSR
    putLong(0x8008, 0x1306);  // after a call to $1400: refused
    putLong(0x800C, 0x1016);  // into outer, after the JSR
    StackScanInputs inputs;
    inputs.registers[15] = 0x8000;
    inputs.pc = 0x1208;
    inputs.readWord = [&](uint32_t address, uint16_t& value) {
        if (address < 0x1000 || address >= 0x8010) return false;
        const auto at = memory.find(address);
        value = at == memory.end() ? 0 : at->second;
        return true;
    };
    inputs.functionAt = [](uint32_t address) -> std::optional<std::pair<uint32_t, std::string>> {
        if (address >= 0x1200) return std::make_pair(0x1200u, std::string("inner"));
        if (address >= 0x1100) return std::make_pair(0x1100u, std::string("middle"));
        return std::make_pair(0x1000u, std::string("outer"));
    };
    const UnwindResult result = StackScanUnwinder::Unwind(inputs);
    ASSERT_EQ(result.frames.size(), 3u);
    EXPECT_EQ(result.frames[0].function, "inner");
    EXPECT_EQ(result.frames[0].pc, 0x1208u);
    EXPECT_EQ(result.frames[1].function, "middle");
    EXPECT_EQ(result.frames[1].pc, 0x1124u);
    EXPECT_EQ(result.frames[1].sp, 0x8008u);
    EXPECT_EQ(result.frames[2].function, "outer");
    EXPECT_EQ(result.frames[2].pc, 0x1016u);
    EXPECT_EQ(result.stop, UnwindStop::EndOfStack);
    EXPECT_EQ(DescribeUnwindStop(result, ""), "end of stack");

    inputs.maxFrames = 2;
    const UnwindResult limited = StackScanUnwinder::Unwind(inputs);
    EXPECT_EQ(limited.frames.size(), 2u);
    EXPECT_EQ(DescribeUnwindStop(limited, "Chip RAM"), "frame limit reached at $00001124 (Chip RAM)");
}
