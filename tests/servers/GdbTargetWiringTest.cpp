// The GDB target's record without a machine: breakpoints keep their owner in the registry, the
// monitor commands answer their texts, and members whose part is missing answer false.

#include "app/GdbTargetWiring.h"
#include "core/debug/BreakpointRegistry.h"
#include "servers/GdbPacketHandler.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using vsl::core::BreakpointRegistry;
using vsl::core::GdbPacketHandler;
using vsl::core::GdbTargetWiring;

TEST(GdbTargetWiring, GdbsBreakpointsAreGdbsAndTheUsersStayTheUsers)
{
    BreakpointRegistry registry;
    GdbTargetWiring wiring(nullptr, &registry);
    const vsl::core::GdbTargetOps ops = wiring.MakeOps();
    GdbPacketHandler handler;
    ASSERT_TRUE(registry.AddBreakpointAt(0x1000, "PC", 2, "CPU"));  // the user's

    // GDB at the user's address: yes, and the breakpoint stays the user's through GDB's removal.
    EXPECT_EQ(handler.Handle("Z0,1000,2", ops).reply, "OK");
    EXPECT_EQ(registry.GetBreakpointOrigin(0x1000), "");
    EXPECT_EQ(handler.Handle("z0,1000,2", ops).reply, "OK");
    EXPECT_TRUE(registry.IsBreakpointAt(0x1000)) << "GDB removed the user's breakpoint";

    // GDB's own: in the registry as GDB's while set, gone after; set twice it is one entry.
    EXPECT_EQ(handler.Handle("Z0,2000,2", ops).reply, "OK");
    EXPECT_EQ(handler.Handle("Z1,2000,2", ops).reply, "OK");
    EXPECT_EQ(registry.GetBreakpointOrigin(0x2000), "GDB");
    EXPECT_EQ(registry.ListPcBreakpoints().size(), 2u);
    EXPECT_EQ(handler.Handle("z0,2000,2", ops).reply, "OK");
    EXPECT_FALSE(registry.IsBreakpointAt(0x2000));
    EXPECT_EQ(handler.Handle("z0,2000,2", ops).reply, "E22") << "nothing left to remove";
    // The user removes GDB's breakpoint; a breakpoint the user sets there later is the user's.
    EXPECT_EQ(handler.Handle("Z0,3000,2", ops).reply, "OK");
    registry.RemoveBreakpointAt(0x3000);
    ASSERT_TRUE(registry.AddBreakpointAt(0x3000, "PC", 2, "CPU"));
    EXPECT_EQ(handler.Handle("z0,3000,2", ops).reply, "OK");
    EXPECT_TRUE(registry.IsBreakpointAt(0x3000));

    // Watchpoints go through the registry by slot: a write watch of 4 bytes, then removed.
    EXPECT_EQ(handler.Handle("Z2,4000,4", ops).reply, "OK");
    ASSERT_EQ(registry.Entries().size(), 3u);
    EXPECT_EQ(registry.Entries().back().type, "Write");
    EXPECT_EQ(registry.Entries().back().size, 4);
    EXPECT_EQ(handler.Handle("z2,4000,4", ops).reply, "OK");
    EXPECT_EQ(registry.Entries().size(), 2u);
}

TEST(GdbTargetWiring, MonitorCommandsAnswerTheirTexts)
{
    GdbTargetWiring wiring(nullptr, nullptr);
    const std::string help =
        "\nsupported: sections, offsets, resolve-line <file>:<line>, line-coverage <file>:<line> [frame], reset\n";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"reset", "no emulator\n"},
        {"reset \n\r", "no emulator\n"},
        {" reset", "unknown monitor command:  reset" + help},
        {"", "unknown monitor command: " + help},
        {"frobnicate\n", "unknown monitor command: frobnicate" + help},
        {"sections", "no section map: launch through Vislanto's VS Code target so the ELF is known\n"},
        {"offsets", "no section map: launch through Vislanto's VS Code target so the ELF is known\n"},
        {"resolve-line", "unknown monitor command: resolve-line" + help},
        {"resolve-line main.c", "usage: monitor resolve-line <file>:<line>\n"},
        {"resolve-line main.c:", "usage: monitor resolve-line <file>:<line>\n"},
        {"resolve-line main.c:x1", "usage: monitor resolve-line <file>:<line>\n"},
        {"resolve-line C:/src/main.c:12", "no debug line table is loaded\n"},
        {"line-coverage main.c", "usage: monitor line-coverage <file>:<line> [frame]\n"},
        {"line-coverage main.c:12 40", "line coverage is unavailable\n"},
        {"line-coverage my file.c:12", "line coverage is unavailable\n"},
        {"resolve-line main.c:4294967296", "usage: monitor resolve-line <file>:<line>\n"},
        {"resolve-line main.c:1234567890123456789012345678901234567890", "usage: monitor resolve-line <file>:<line>\n"},
        {"resolve-line main.c:-1", "usage: monitor resolve-line <file>:<line>\n"},
        {"resolve-line main.c:+1", "usage: monitor resolve-line <file>:<line>\n"},
        {"resolve-line main.c:4294967295", "no debug line table is loaded\n"},
        {"line-coverage main.c:12 18446744073709551616", "usage: monitor line-coverage <file>:<line> [frame]\n"},
        {"line-coverage main.c:12 18446744073709551615", "line coverage is unavailable\n"},
    };
    for (const auto& [command, answer] : cases) EXPECT_EQ(wiring.MonitorCommand(command), answer) << command;
}

TEST(GdbTargetWiring, MembersWithoutTheirPartsAnswerFalse)
{
    GdbTargetWiring wiring(nullptr, nullptr);
    const vsl::core::GdbTargetOps ops = wiring.MakeOps();
    vsl::core::GdbRegs regs;
    EXPECT_FALSE(ops.isRunning());
    EXPECT_FALSE(ops.isPaused());
    EXPECT_FALSE(ops.readRegisters(regs));
    EXPECT_FALSE(ops.writeRegister(15, 0));
    EXPECT_FALSE(ops.insertBreakpoint(0x1000));
    EXPECT_FALSE(ops.removeBreakpoint(0x1000));
    std::string error;
    EXPECT_EQ(ops.insertWatchpoint(vsl::core::WatchpointSpec{}, error), -1);
    EXPECT_EQ(error, "no breakpoints view");
    EXPECT_FALSE(ops.removeWatchpoint(0));
    EXPECT_FALSE(ops.stepRange(0x1000, 0x1010));
    EXPECT_FALSE(ops.reverseStep(error));
    EXPECT_FALSE(ops.reverseSupported());
    std::vector<uint8_t> bytes(4, 0xAA);
    std::vector<bool> readable;
    EXPECT_EQ(ops.readMemory(0, bytes.data(), 4, &readable), 0u);
    EXPECT_EQ(readable, std::vector<bool>(4, false));
    EXPECT_FALSE(ops.writeMemory(0, bytes.data(), 4, error));
    EXPECT_EQ(error, "UNMAPPED ADDRESS 00000000");
    ops.resume();
    ops.stepInstruction();
    ops.interrupt();
    wiring.ApplyInterrupt();
}

}  // namespace
