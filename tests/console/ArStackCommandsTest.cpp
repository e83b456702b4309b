// STACK, CALL and TRACE over made-up memory, CPU and disassembly: the rows each prints, the counts
// that fall back to the default, the return addresses CALL accepts and the ones it passes over.

#include "console/ArCommandInterpreter.h"
#include "tests/console/RecordingConsole.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using vsl::core::ArColor;
using vsl::core::ArHost;

// Drives STACK, CALL and TRACE against a small RAM block, a settable A7 and a map of instructions
// keyed by address. The host lambdas read these members at each call, so a test changes memory, sp
// or code between lines and the next command sees it. Only addresses put into code disassemble;
// all others fail, which is how a test decides which values look like return addresses.
class StackCommandsTest : public ::testing::Test {
protected:
    static constexpr uint32_t kBase = 0x1000;
    static constexpr uint32_t kStack = 0x1100;
    void SetUp() override
    {
        // The region holds a raw pointer into ram, so the vector must not be resized after this.
        // It covers $1000-$17FF.
        memory.SetRegions({{ram.data(), kBase, uint32_t(ram.size()), "chip memory", true}});
        ArHost host;
        host.isRunning = [] { return true; };
        host.GetCpuState = [this](vsl::core::ArCpuState& cpu) {
            cpu.a[7] = sp;
            return true;
        };
        host.DisassembleOne = [this](uint32_t address, vsl::core::Disassembler::Line& line) {
            const auto it = code.find(address);
            if (it == code.end()) return false;
            line = it->second;
            return true;
        };
        host.setCpuTraceEnabled = [this](bool on) { trace = on; };
        host.isCpuTraceEnabled = [this] { return trace; };
        console.Start(&memory, std::move(host));
    }
    void PutLong(uint32_t address, uint32_t value)
    {
        // Stores the highest byte first, as the 68000 does: $00001234 becomes 00 00 12 34. The
        // address is not checked and must lie in $1000-$17FC.
        for (int i = 0; i < 4; ++i) ram[address - kBase + i] = uint8_t(value >> (24 - 8 * i));
    }

    std::vector<uint8_t> ram = std::vector<uint8_t>(0x800, 0);
    vsl::core::ArMemoryAccess memory;
    std::map<uint32_t, vsl::core::Disassembler::Line> code;
    vsl::test::RecordingConsole console;
    bool trace = false;
    uint32_t sp = kStack;
};

TEST_F(StackCommandsTest, StackDumpsLongwordsWithTheirRegionAndFallsBackOnBadCounts)
{
    PutLong(kStack, 0x00001234);
    PutLong(kStack + 4, 0x00F80000);
    std::vector<std::string> rows = console.Run("STACK 2");
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0], "Stack at A7=$00001100");
    EXPECT_EQ(rows[1], "Offset  Address    Value      Points to");
    // $1234 lies inside the region and gets its name; $F80000 lies in none, so the name is empty
    // and the two spaces before it remain.
    EXPECT_EQ(rows[3], "A7+000  $00001100  $00001234  chip memory");
    EXPECT_EQ(rows[4], "A7+004  $00001104  $00F80000  ");
    EXPECT_EQ(console.out[3].spans.at(0).start, 8u);
    EXPECT_EQ(console.out[3].spans.at(1).color, ArColor::Data);
    // Zero, a count above the limit, text and no count at all each give the default of 16 rows
    // under three heading rows. Counts are hexadecimal: 100 is 256 rows and still accepted, 101 is
    // 257 and is not.
    for (const char* line : {"STACK 0", "STACK 101", "STACK xyz", "STACK"})
        EXPECT_EQ(console.Run(line).size(), 3u + 16u) << line;
    EXPECT_EQ(console.Run("STACK 100").size(), 3u + 256u);
    // A stack whose second longword lies beyond the memory prints one row.
    sp = kBase + 0x800 - 4;
    // A7 is now $17FC, the last longword of the region; the next would start at $1800.
    EXPECT_EQ(console.Run("STACK").size(), 3u + 1u);
}

TEST_F(StackCommandsTest, CallFindsTheNearestBsrOrJsrThatReturnsThere)
{
    // Slot 0: odd; slot 1: outside memory; slot 2: after a BSR.S at v-2 (a JSR at v-4 ends there too);
    // slot 3: after a BRA, which is no call.
    PutLong(kStack, 0x00001201);
    PutLong(kStack + 4, 0x00500000);
    PutLong(kStack + 8, 0x00001300);
    PutLong(kStack + 12, 0x00001400);
    // Lower case and the surrounding spaces are deliberate: the call must still be recognised, and
    // its text is printed trimmed.
    code[0x12FE] = {0x12FE, 0x1300, "  bsr.s $1320 ", ""};
    code[0x12FC] = {0x12FC, 0x1300, "JSR (A0)", ""};
    code[0x13FE] = {0x13FE, 0x1400, "BRA.S $1380", ""};
    std::vector<std::string> rows = console.Run("CALL 4");
    ASSERT_EQ(rows.size(), 4u) << ::testing::PrintToString(rows);
    EXPECT_EQ(rows[0], "Call chain (heuristic) from A7=$00001100");
    EXPECT_EQ(rows[3], "#0     $00001300  $000012FE  bsr.s $1320");
    EXPECT_EQ(console.out[3].spans.at(1).start, 18u);
    // With the nearer instruction gone, the search goes on to the one four bytes back, which also
    // ends at $1300.
    code.erase(0x12FE);
    EXPECT_EQ(console.Run("CALL 4").at(3), "#0     $00001300  $000012FC  JSR (A0)");

    // More than 32 return addresses: the chain ends at 32 frames.
    for (uint32_t slot = 0; slot < 40; ++slot) PutLong(kStack + 4 * slot, 0x00001300);
    // The same return address in every slot counts as a new frame each time, so 40 slots reach the
    // limit.
    EXPECT_EQ(console.Run("CALL").size(), 3u + 32u);
    // The stack still holds plausible addresses, but without a decodable call before them none is
    // accepted.
    code.clear();
    const std::vector<std::string> none = console.Run("CALL 4");
    EXPECT_EQ(none.back(), "No probable return addresses found.");
}

TEST_F(StackCommandsTest, TraceShowsAndSwitchesTheInstructionTrace)
{
    EXPECT_EQ(console.Run("TRACE").at(0), "CPU trace is OFF");
    EXPECT_EQ(console.One("TRACE enable"), "CPU trace enabled - run a frame, then PROFILE / CALLSTACK.");
    EXPECT_TRUE(trace);
    EXPECT_EQ(console.One("TRACE maybe"), "Error: TRACE ON | OFF");
    // Still on after the unknown word, so a refused argument does not count as OFF.
    EXPECT_TRUE(trace);
    EXPECT_EQ(console.One("TRACE 0"), "CPU trace disabled.");
    EXPECT_FALSE(trace);
    EXPECT_EQ(console.One("TRACE 1"), "CPU trace enabled - run a frame, then PROFILE / CALLSTACK.");

    vsl::test::RecordingConsole bare;
    bare.Start(&memory, ArHost{});
    EXPECT_EQ(bare.One("TRACE"), "Error: CPU trace unavailable");
    // The memory has a region here, but without host callbacks STACK stops before reading it.
    EXPECT_EQ(bare.One("STACK"), "Error: emulator not running");
}

}  // namespace
