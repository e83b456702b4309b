// The 68000 answers most of its chip bus cycles from the machine's slot tables itself (the chip view)
// instead of asking the machine by a call. Both roads must give the same machine: AROS boots from
// floppies with the view on and off, and every frame the CPU's state and the cycles, every 50 frames
// the chip RAM, must agree. A view that stayed open across a change the machine would see (a blit,
// a copper fetch, a line's new slots) or that gave another slot would show here within frames.

#include "amigacore/Machine.h"
#include "tests/amigacore/RoadBoot.h"
#include "tests/amigacore/TestDisks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace vsl::builtin;
using vsl::testing::Fnv;
using vsl::testing::RoadBoot;

// What a frame of a boot leaves, to compare.
struct ViewFrameMark {
    uint32_t pc = 0;
    uint16_t sr = 0;
    uint64_t cycles = 0;
    uint64_t chip = 0;  // hash of chip RAM (every 50 frames, else 0)
    bool operator==(const ViewFrameMark&) const = default;
};

std::vector<ViewFrameMark> RunViewBoot(const RoadBoot& boot, const std::vector<uint8_t>& disk, bool view)
{
    std::unique_ptr<CustomStorageEntry[]> shadow;
    const std::unique_ptr<Machine> started = boot.Start(disk, shadow);
    if (!started) return {};
    Machine& machine = *started;
    machine.SetCpuChipView(view);
    std::vector<ViewFrameMark> marks;
    for (int frame = 0; frame < boot.frames; ++frame) {
        machine.RunFrame();
        M68000& cpu = machine.Cpu();
        ViewFrameMark mark{cpu.Pc(), cpu.Sr(), cpu.Cycles(), 0};
        if (frame % 50 == 49) mark.chip = Fnv(machine.HostByte(0), machine.Config().chipBytes);
        marks.push_back(mark);
    }
    return marks;
}

TEST(ChipViewTest, BootsTheSameWithTheViewAsWithACallForEveryBusCycle)
{
    if (!RoadBoot::RomPresent()) GTEST_SKIP() << "no AROS ROM";
    RoadBoot::EachBoot(1000, 1800, 1200, [](const RoadBoot& boot, const std::vector<uint8_t>& disk) {
        const std::vector<ViewFrameMark> called = RunViewBoot(boot, disk, false);
        const std::vector<ViewFrameMark> viewed = RunViewBoot(boot, disk, true);
        ASSERT_EQ(called.size(), viewed.size());
        for (size_t frame = 0; frame < called.size(); ++frame) {
            const ViewFrameMark& a = called[frame];
            const ViewFrameMark& b = viewed[frame];
            ASSERT_EQ(a, b) << "frame " << frame << ": pc " << std::hex << a.pc << " / " << b.pc << ", sr " << a.sr
                            << " / " << b.sr << ", cycles " << std::dec << a.cycles << " / " << b.cycles
                            << ", chip RAM " << std::hex << a.chip << " / " << b.chip;
        }
    });
}

// Code in chip RAM reading chip RAM while the copper switches six lores planes on and off in the
// middle of lines (the copper waits in between, with no fetch due, so the view opens on lines whose
// slots the copper's writes have changed since): every frame the CPU must stand where it stands
// when every bus cycle asks the machine.
TEST(ChipViewTest, CopperChangesOfTheLinesSlotsReachTheView)
{
    auto run = [](bool view) {
        MachineConfig config;
        auto shadow = std::make_unique<CustomStorageEntry[]>(kCustomRegisterCount);
        Machine machine(config, shadow.get());
        machine.SetCpuChipView(view);
        machine.RunFrame();
        auto poke = [&](uint32_t address, uint16_t word) {
            uint8_t* p = machine.HostByte(address);
            p[0] = static_cast<uint8_t>(word >> 8);
            p[1] = static_cast<uint8_t>(word);
        };
        // At $10000: 100 times "move.w (a0),d0", then "bra.w" back.
        constexpr uint32_t kCode = 0x10000;
        for (uint32_t i = 0; i < 100; ++i) poke(kCode + 2 * i, 0x3010);
        poke(kCode + 200, 0x6000);
        poke(kCode + 202, static_cast<uint16_t>(-202));
        // The copper list at $30000: on every fifth line from 40 to 250, planes on at $41, off at $91.
        uint32_t at = 0x30000;
        auto copper = [&](uint16_t first, uint16_t second) {
            poke(at, first);
            poke(at + 2, second);
            at += 4;
        };
        for (int line = 40; line <= 250; line += 5) {
            copper(static_cast<uint16_t>(line << 8 | 0x41), 0xFFFE);
            copper(0x0100, 0x6200);
            copper(static_cast<uint16_t>(line << 8 | 0x91), 0xFFFE);
            copper(0x0100, 0x0200);
        }
        copper(0xFFFF, 0xFFFE);
        machine.WriteCustom(0xDFF08E, 0x1981);
        machine.WriteCustom(0xDFF090, 0x37C1);
        machine.WriteCustom(0xDFF092, 0x0018);
        machine.WriteCustom(0xDFF094, 0x00D8);
        machine.WriteCustom(0xDFF100, 0x0200);
        machine.WriteCustom(0xDFF080, 0x0003);
        machine.WriteCustom(0xDFF082, 0x0000);
        machine.WriteCustom(0xDFF088, 0x0000);
        machine.WriteCustom(0xDFF096, 0x8380);
        M68000& cpu = machine.Cpu();
        M68000State state = cpu.State();
        state.regs.pc = kCode;
        state.regs.a[0] = 0x20000;
        state.regs.sr = 0x2700;
        state.regs.ssp = state.regs.a[7];
        state.stopped = false;
        state.prefetch = {0x3010, 0x3010};
        cpu.SetState(state);
        std::vector<ViewFrameMark> marks;
        for (int frame = 0; frame < 8; ++frame) {
            machine.RunFrame();
            marks.push_back({cpu.Pc(), cpu.Sr(), cpu.Cycles(), 0});
        }
        return marks;
    };
    const std::vector<ViewFrameMark> called = run(false);
    const std::vector<ViewFrameMark> viewed = run(true);
    ASSERT_EQ(called.size(), viewed.size());
    for (size_t frame = 0; frame < called.size(); ++frame) {
        EXPECT_EQ(called[frame], viewed[frame])
            << "frame " << frame << ": pc " << std::hex << called[frame].pc << " / " << viewed[frame].pc << std::dec
            << ", cycles " << called[frame].cycles << " / " << viewed[frame].cycles;
    }
}

}  // namespace
