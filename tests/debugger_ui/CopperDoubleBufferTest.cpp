// The Copper window's lists on a program with double-buffered copper lists (copperdouble.s booted as
// the Kickstart): list A at $1000 paints a red band, list B at $1100 a green one, and the CPU points
// COP1LC at the other list at line $F0 of every frame. The Live list reads as the window shows it, the
// trace of each frame shows which list ran and the CPU's switch to the other (the mid-frame badge),
// and a copper breakpoint on list B's MOVE stops the machine there. Waits count emulated frames.

#include "core/debug/BreakpointMachineLink.h"
#include "core/debug/BreakpointRegistry.h"
#include "core/debug/ChipsetRegisters.h"
#include "core/debug/RegisterDescriptionDocument.h"
#include "emulator/AmigaEmulator.h"
#include "tests/debugger_ui/ChipProgramMachine.h"
#include "ui/debugger/CopperListModel.h"
#include "ui/debugger/CopperTraceModel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>

namespace {

using vsl::AmigaEmulator;
using vsl::ui::CopperListModel;
using vsl::ui::CopperTraceModel;

constexpr uint32_t kListA = 0x1000, kListB = 0x1100;

class CopperDoubleBufferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        emulator = vsl::test::StartChipProgram("copperdouble", 8);
        ASSERT_NE(emulator, nullptr);
    }
    uint16_t Register(uint32_t offset) const
    {
        vsl::core::Custom custom{};
        EXPECT_TRUE(chipset.ReadCustom(custom));
        return custom.regs[offset / 2];
    }

    const nlohmann::json registers =
        vsl::core::RegisterDescriptionDocument::ReadFile(std::string(VSL_SOURCE_DIR) + "/assets/custom_registers.json");
    std::unique_ptr<AmigaEmulator> emulator;
    vsl::core::ChipsetRegisters chipset{[this] { return emulator.get(); }};
};

TEST_F(CopperDoubleBufferTest, TheLiveListAndEachFramesTraceShowTheSwitchBetweenLists)
{
    // Live: the list COP1LC points at now, as the window lists it.
    vsl::core::Custom custom{};
    ASSERT_TRUE(chipset.ReadCustom(custom));
    const uint32_t next = CopperListModel::StartValue(CopperListModel::kCop1, custom, "");
    ASSERT_TRUE(next == kListA || next == kListB) << std::hex << next;
    CopperListModel live;
    ASSERT_TRUE(live.Refresh(next, 1, emulator->GetMemoryRegions(), registers));
    std::vector<std::string> listed;
    for (const auto& row : live.Rows()) {
        char address[16];
        std::snprintf(address, sizeof address, "$%06X ", row.address);
        listed.push_back(address + row.instruction.rawText + " " + row.instruction.mnemonic + " " +
                         row.instruction.description);
    }
    const bool a = next == kListA;
    const std::vector<std::string> expected = {
        std::string(a ? "$001000" : "$001100") + " $4007,$FFFE WAIT Wait for vpos >= 64 and hpos >= 6",
        std::string(a ? "$001004 $0180,$0F00" : "$001104 $0180,$00F0") + " MOVE COLOR00 = " + (a ? "$0F00" : "$00F0"),
        std::string(a ? "$001008" : "$001108") + " $6007,$FFFE WAIT Wait for vpos >= 96 and hpos >= 6",
        std::string(a ? "$00100C" : "$00110C") + " $0180,$0000 MOVE COLOR00 = $0000",
        std::string(a ? "$001010" : "$001110") + " $FFFF,$FFFE WAIT End of Copperlist",
    };
    EXPECT_EQ(listed, expected);

    // Trace: two frames in a row ran the two lists, each switched to the other at line $F0 by the CPU.
    CopperTraceModel trace;
    std::set<uint32_t> ran;
    for (int frame = 0; frame < 2; ++frame) {
        emulator->StepOneFrame(true);
        ASSERT_TRUE(trace.Capture(*emulator, static_cast<int64_t>(chipset.FrameCount()), registers));
        EXPECT_FALSE(trace.Capture(*emulator, static_cast<int64_t>(chipset.FrameCount()), registers));
        const auto& rows = trace.Rows();
        ASSERT_GE(rows.size(), 7u);
        const uint32_t from = rows.front().address;
        const uint32_t to = from == kListA ? kListB : kListA;
        ran.insert(from);
        SCOPED_TRACE(from);
        std::vector<std::string> copper, cpu;
        for (const auto& row : rows) {
            if (row.kind == CopperTraceModel::kCopperRow) {
                EXPECT_EQ(row.list, "COP1");
                copper.push_back(row.sequence + " " + row.mnemonic + " " + row.details);
            } else {
                EXPECT_EQ(row.line, 0xF0u) << row.details;
                EXPECT_GE(row.address, 0xF80000u) << "the CPU's program counter";
                char target[16];
                std::snprintf(target, sizeof target, "$%06X", row.target);
                cpu.push_back(row.mnemonic + " " + row.details + target);
            }
        }
        const std::string colour = from == kListA ? "$0F00" : "$00F0";
        EXPECT_EQ(copper,
                  (std::vector<std::string>{"1 WAIT Wait for vpos >= 64 and hpos >= 6", "2 MOVE COLOR00 = " + colour,
                                            "3 WAIT Wait for vpos >= 96 and hpos >= 6", "4 MOVE COLOR00 = $0000",
                                            "5 WAIT End of Copperlist"}));
        char now[16];
        std::snprintf(now, sizeof now, "$%06X", to);
        char was[16];
        std::snprintf(was, sizeof was, "$%06X", from);
        EXPECT_EQ(cpu, (std::vector<std::string>{std::string("COP1LCH CPU write - COP1LC now ") + was,
                                                 std::string("COP1LCL CPU write - COP1LC now ") + now}));
        EXPECT_TRUE(trace.MidFrame());
        EXPECT_EQ(trace.Summary(), std::string("COP1 ran from ") + was + ", COP1LC now reads " + now +
                                       ". COPxLC writes this frame: 2 from the CPU, 0 from the copper; 0 COPJMP "
                                       "strobe(s). Click to open the Trace tab, which shows what actually executed.");
        EXPECT_EQ(trace.FirstCpuWriteRow(), 5);
    }
    EXPECT_EQ(ran, (std::set<uint32_t>{kListA, kListB}));
}

TEST_F(CopperDoubleBufferTest, ACopperBreakpointOnTheSecondListsMoveStopsThereAndOnlyThere)
{
    const uint32_t move = kListB + 4;
    vsl::core::BreakpointMachine machine = vsl::MakeBreakpointMachine([this] { return emulator.get(); });
    machine.stopWasBreak = [] { return true; };
    vsl::core::BreakpointRegistry registry(machine);
    registry.ToggleCopperBreakpointAt(move);
    ASSERT_TRUE(registry.GetCopperBreakpointStatus(move).exists);
    for (int stop = 0; stop < 2; ++stop) {
        bool stopped = false;
        int runs = 0;
        for (; runs < 4 && !stopped; ++runs) {
            emulator->RunForStep();
            stopped = emulator->IsDebugBreakPending();
        }
        ASSERT_TRUE(stopped) << "no stop at the copper breakpoint";
        // List B runs every other frame: the second stop comes two frames after the first.
        if (stop == 1) {
            EXPECT_LE(runs, 3);
        }
        AmigaEmulator::MemwatchHit hit;
        ASSERT_TRUE(emulator->GetLastMemwatchHit(hit));
        EXPECT_EQ(hit.address, move);
        EXPECT_EQ(vsl::core::BreakpointRegistry::SourceFromAccessMask(hit.sourceMask), "Copper");
        int line = 0, cycle = 0;
        ASSERT_TRUE(emulator->GetBeamPosition(line, cycle));
        EXPECT_EQ(line, 0x40);
        EXPECT_TRUE(emulator->IsPartialFrame());
        // Stopped before the MOVE: the band's green is not yet in COLOR00.
        EXPECT_NE(Register(0x180), 0x00F0);
        emulator->ArmDebugTrace();
    }
    registry.ToggleCopperBreakpointAt(move);
    for (int i = 0; i < 4; ++i) {
        emulator->RunForStep();
        EXPECT_FALSE(emulator->IsDebugBreakPending());
    }
}

}  // namespace
