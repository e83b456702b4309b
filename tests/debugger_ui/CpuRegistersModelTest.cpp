// The CPU window without a frame: which registers it shows in each machine state, the texts of the
// values, flags and stack name, and the run-control buttons with their tooltips.

#include "ui/debugger/CpuRegistersModel.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using vsl::AmigaEmulator;
using vsl::ui::CpuRegistersModel;

AmigaEmulator::CpuState Registers(uint32_t pc, uint16_t sr)
{
    AmigaEmulator::CpuState state;
    for (int i = 0; i < 8; ++i) {
        state.d[size_t(i)] = 0x1000u * uint32_t(i) + 1;
        state.a[size_t(i)] = 0x2000u * uint32_t(i) + 2;
    }
    state.pc = pc;
    state.sr = sr;
    return state;
}

TEST(CpuRegistersModel, ShowsLiveRegistersWhenPausedTheLastOnesWhileRunningAndDashesWithoutAMachine)
{
    CpuRegistersModel model;
    int reads = 0;
    AmigaEmulator::CpuState machine = Registers(0x00FC0A2E, 0x2704);
    const auto read = [&](AmigaEmulator::CpuState& state) {
        ++reads;
        state = machine;
        return true;
    };

    // Running without having been paused: the live registers each frame, nothing remembered.
    auto panel = model.Update(true, false, read);
    EXPECT_TRUE(panel.valid && panel.runningBanner && !panel.interactive);
    EXPECT_EQ(panel.regs.pc, 0x00FC0A2Eu);
    EXPECT_FALSE(model.HasRemembered());

    // Paused: live, interactive, remembered.
    panel = model.Update(true, true, read);
    EXPECT_TRUE(panel.valid && panel.interactive && !panel.runningBanner);
    EXPECT_TRUE(model.HasRemembered());
    EXPECT_EQ(CpuRegistersModel::Describe(panel).rfind(
                  "state\tpaused\nPC\t00FC0A2E\nSR\t2704\nD0\t00000001\nD1\t00001001\nD2\t00002001\nD3\t00003001\n"
                  "D4\t00004001\nD5\t00005001\nD6\t00006001\nD7\t00007001\nA0\t00000002\nA1\t00002002\nA2\t00004002\n"
                  "A3\t00006002\nA4\t00008002\nA5\t0000A002\nA6\t0000C002\nA7\t0000E002\tSSP\n",
                  0),
              0u);

    // Running again: the paused registers under "Running...", not read again.
    machine.pc = 0x12345678;
    const int before = reads;
    panel = model.Update(true, false, read);
    EXPECT_EQ(reads, before);
    EXPECT_EQ(panel.regs.pc, 0x00FC0A2Eu);
    EXPECT_TRUE(panel.runningBanner && !panel.interactive);

    // No machine: dashes, and what was remembered is forgotten.
    panel = model.Update(false, false, read);
    EXPECT_FALSE(panel.valid);
    EXPECT_EQ(panel.note, "Emulator not running");
    EXPECT_FALSE(model.HasRemembered());
    EXPECT_NE(CpuRegistersModel::Describe(panel).find("PC\t--------\nSR\t----\n"), std::string::npos);
    EXPECT_NE(CpuRegistersModel::Describe(panel).find("A7\t--------\n"), std::string::npos);

    // A core without CPU state: only the unavailable text.
    const auto refuse = [](AmigaEmulator::CpuState&) { return false; };
    EXPECT_TRUE(model.Update(true, true, refuse).unavailable);
    EXPECT_TRUE(model.Update(true, false, refuse).unavailable);
    EXPECT_FALSE(model.HasRemembered());
}

TEST(CpuRegistersModel, ValueFlagAndStackTexts)
{
    EXPECT_EQ(CpuRegistersModel::Value(0xABC, 8, true), "00000ABC");
    EXPECT_EQ(CpuRegistersModel::Value(0x2700, 4, true), "2700");
    EXPECT_EQ(CpuRegistersModel::Value(0x2700, 4, false), "----");
    EXPECT_EQ(CpuRegistersModel::StackName(0x2700), "SSP");
    EXPECT_EQ(CpuRegistersModel::StackName(0x0700), "USP");
    EXPECT_EQ(CpuRegistersModel::StackName(0x3700, 68030), "MSP");
    EXPECT_EQ(CpuRegistersModel::StackName(0x3700, 68000), "SSP");
    EXPECT_EQ(CpuRegistersModel::StackName(0x2700, 68020), "ISP");
    EXPECT_EQ(CpuRegistersModel::IplText(0x2500, true), "IPL 5");
    EXPECT_EQ(CpuRegistersModel::IplText(0x2500, false), "IPL -");
    std::string names;
    for (const auto& flag : CpuRegistersModel::Flags()) {
        names += flag.name;
        const std::string tip = CpuRegistersModel::FlagTooltip(flag);
        if (std::string(flag.name) == "T0" || std::string(flag.name) == "M") {
            EXPECT_FALSE(CpuRegistersModel::FlagOnCpu(flag, 68000));
            EXPECT_TRUE(CpuRegistersModel::FlagOnCpu(flag, 68030));
            EXPECT_EQ(CpuRegistersModel::FlagTooltip(flag, 68060).find("\nNot on a 68060 (68020"), tip.find("\nNot"));
            EXPECT_NE(tip.find("\nNot on a 68000 (68020 / 68030 / 68040)"), std::string::npos) << tip;
        } else {
            EXPECT_EQ(tip, flag.tooltip);
        }
    }
    EXPECT_EQ(names, "T1T0SMXNZVC");
    EXPECT_EQ(CpuRegistersModel::Flags()[8].bit, 0);
}

// The extended part follows the CPU the machine has: a 68000 has none of the system, MMU and FPU
// registers; a 68030's root pointers and master stack show as such; a 68020 without FPU says none is fitted.
TEST(CpuRegistersModel, TheExtendedRegistersFollowTheConfiguredCpu)
{
    using vsl::core::CpuExtendedState;
    const auto ext = [](const std::string& described, const std::string& name) {
        const std::string key = "ext\t" + name + "\t";
        const size_t at = described.find(key);
        return at == std::string::npos ? std::string("missing")
                                       : described.substr(at + key.size(), described.find('\n', at) - at - key.size());
    };
    const auto read = [](AmigaEmulator::CpuState& state) {
        state = Registers(0x00FC0A2E, 0x3704);  // supervisor, master stack
        return true;
    };

    // A 68000: every group says so, T0 and M are not there, A7 is the SSP.
    CpuRegistersModel a500;
    CpuExtendedState plain;
    plain.cpuModel = 68000;
    plain.supervisor = true;
    plain.usp = 0x1234;
    plain.isp = 0x5678;
    plain.stopped = true;
    const auto readPlain = [&](CpuExtendedState& state) {
        state = plain;
        return true;
    };
    CpuRegistersModel::Panel panel = a500.Update(true, true, read, readPlain);
    ASSERT_TRUE(panel.hasExt);
    std::string described = CpuRegistersModel::Describe(panel);
    EXPECT_NE(described.find("A7\t0000E002\tSSP\n"), std::string::npos) << described;
    EXPECT_NE(described.find("model\t68000\tFPU None\tMMU None\t24-bit address\n"), std::string::npos) << described;
    EXPECT_NE(described.find("stop\t1\n"), std::string::npos);
    EXPECT_EQ(CpuRegistersModel::StackHeader(panel), "Stack Pointers  - A7 is SSP###cpu_stack");
    EXPECT_EQ(CpuRegistersModel::GroupHeader(1, panel), "System & Cache  - none on a 68000###cpu_group_1");
    EXPECT_EQ(CpuRegistersModel::GroupHeader(2, panel), "MMU  - none on a 68000###cpu_group_2");
    EXPECT_EQ(CpuRegistersModel::FpuHeader(panel), "FPU  - none on a 68000###cpu_group_fpu");
    EXPECT_EQ(ext(described, "SSP"), "00005678\ton");
    EXPECT_EQ(ext(described, "VBR"), "--------\tabsent");
    const vsl::core::CpuRegDef& vbr = vsl::core::GetCpuRegister(vsl::core::kRegVbr);
    EXPECT_EQ(CpuRegistersModel::ExtTooltip(vbr, panel),
              std::string(vbr.description) + "\n" + vsl::core::NotOnCpuText(vbr, 68000));
    // While it runs the registers read at the last pause stay, extended ones included.
    panel = a500.Update(true, false, read, readPlain);
    EXPECT_TRUE(panel.hasExt && panel.runningBanner);

    // A 68030 with its MMU block and M set: A7 is the MSP, CRP two halves.
    CpuRegistersModel a3000;
    CpuExtendedState big;
    big.cpuModel = 68030;
    big.mmuModel = 68030;
    big.supervisor = true;
    big.master = true;
    big.msp = 0x00ABCDEF;
    big.controlValid = ~0u;
    big.mmu030Valid = true;
    big.crp = 0x7FFF000100002000ull;
    const auto readBig = [&](CpuExtendedState& state) {
        state = big;
        return true;
    };
    CpuRegistersModel::Machine machine;
    machine.configured = true;
    machine.cpuModel = 68030;
    machine.addressBits = 32;
    panel = a3000.Update(true, true, read, readBig, machine);
    described = CpuRegistersModel::Describe(panel);
    EXPECT_NE(described.find("A7\t0000E002\tMSP\n"), std::string::npos) << described;
    EXPECT_EQ(CpuRegistersModel::StackHeader(panel), "Stack Pointers  - A7 is MSP###cpu_stack");
    EXPECT_EQ(ext(described, "CRP"), "7FFF0001:00002000\ton");
    EXPECT_EQ(ext(described, "MSP"), "00ABCDEF\ton");
    EXPECT_EQ(CpuRegistersModel::GroupHeader(2, panel), "MMU  - 68030###cpu_group_2");
    EXPECT_EQ(CpuRegistersModel::FpuHeader(panel), "FPU  - none fitted###cpu_group_fpu");
    // Without its MMU block the root pointers are dashes in their two halves.
    big.mmu030Valid = false;
    described = CpuRegistersModel::Describe(a3000.Update(true, true, read, readBig, machine));
    EXPECT_EQ(ext(described, "CRP"), "--------:--------\ton");

    // A core without the extended export: the configured model, dashes, and the reason in the tooltips.
    CpuRegistersModel old;
    CpuRegistersModel::Machine oldCore;
    oldCore.configured = true;
    oldCore.cpuModel = 68020;
    oldCore.addressBits = 32;
    oldCore.extendedExport = false;
    panel = old.Update(true, true, read, {}, oldCore);
    EXPECT_FALSE(panel.hasExt);
    EXPECT_EQ(CpuRegistersModel::ModelParts(panel)[1], "MMU ?");
    EXPECT_EQ(CpuRegistersModel::ExtTooltip(vbr, panel),
              std::string(vbr.description) + "\nThe loaded core predates 1.102.0 and doesn't export these registers");
    EXPECT_EQ(CpuRegistersModel::FpuHeader(panel), "FPU  - none fitted###cpu_group_fpu");
}

TEST(CpuRegistersModel, RunControlButtonsFollowTheMachineState)
{
    const struct {
        bool running, paused;
        const char* pauseLabel;
        bool pauseEnabled;
        const char* pauseTip;
        bool stepsEnabled;
        const char* stepTip;
        const char* endFrameTip;
    } cases[] = {
        {false, false, " Break", false, "Emulator must be running to break/resume", false,
         "Emulator must be running to step", "Emulator must be running to end the frame"},
        {true, false, " Break", true, "Break execution", false, "Emulator must be paused to step",
         "Emulator must be paused to end the frame"},
        {true, true, " Resume", true, "Resume execution", true, "Single Step Instruction",
         "Complete the current (mid-execution) frame to the next boundary, stepping past breakpoints"},
    };
    for (const auto& c : cases) {
        const auto pause = CpuRegistersModel::PauseButton(c.running, c.paused);
        EXPECT_NE(pause.label.find(c.pauseLabel), std::string::npos) << pause.label;
        EXPECT_EQ(pause.enabled, c.pauseEnabled);
        EXPECT_EQ(pause.tooltip, c.pauseTip);
        const auto steps = CpuRegistersModel::StepButtons(c.running, c.paused);
        for (const auto& step : steps) EXPECT_EQ(step.enabled, c.stepsEnabled) << step.label;
        EXPECT_NE(steps[0].label.find(" Step Frame"), std::string::npos);
        EXPECT_NE(steps[3].label.find(" Step Over"), std::string::npos);
        EXPECT_EQ(steps[1].tooltip, c.endFrameTip);
        EXPECT_EQ(steps[2].tooltip, c.stepTip);
    }
    EXPECT_EQ(CpuRegistersModel::StepButtons(true, true)[3].tooltip, "Step Over Subroutine");
}

}  // namespace

namespace {

// A trace entry on show replaces the live registers in every machine state, reads nothing from the
// machine, and names its beam position and PC; cleared, the live registers come back.
TEST(CpuRegistersModel, ATraceEntryOnShowTakesTheLiveRegistersPlaceUntilCleared)
{
    CpuRegistersModel model;
    int reads = 0;
    const auto read = [&](AmigaEmulator::CpuState& state) {
        ++reads;
        state = Registers(0x00FC0A2E, 0x2704);
        return true;
    };
    AmigaEmulator::CpuTraceEntry entry;
    entry.line = 0x2C;
    entry.clock = 0x31;
    entry.pc = 0x00C01234;
    entry.sr = 0x0010;
    entry.d[3] = 0xDEADBEEF;
    entry.a[7] = 0x0007FFF0;
    model.SetTraceEntry(true, entry);
    const char* expected = "trace\tTRACE @ L0002761 - [$00C01234]\nstate\tpaused\nPC\t00C01234\nSR\t0010\n";
    const struct {
        bool running, paused;
    } states[] = {{true, true}, {true, false}, {false, false}};
    for (const auto& s : states) {
        const CpuRegistersModel::Panel panel = model.Update(s.running, s.paused, read);
        const std::string text = CpuRegistersModel::Describe(panel);
        EXPECT_EQ(text.rfind(expected, 0), 0u) << text;
        EXPECT_NE(text.find("D3\tDEADBEEF\n"), std::string::npos) << text;
        EXPECT_NE(text.find("A7\t0007FFF0\tUSP\n"), std::string::npos) << text;
        EXPECT_FALSE(panel.runningBanner);
    }
    EXPECT_EQ(reads, 0);

    model.SetTraceEntry(false, entry);
    const CpuRegistersModel::Panel live = model.Update(true, true, read);
    EXPECT_EQ(reads, 1);
    EXPECT_TRUE(live.traceBanner.empty());
    EXPECT_EQ(live.regs.pc, 0x00FC0A2Eu);
    EXPECT_FALSE(model.ShowsTraceEntry());
}

}  // namespace
