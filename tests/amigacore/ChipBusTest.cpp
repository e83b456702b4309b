// The 68000 on the machine's buses: with six lores planes fetching on every line, code and data in
// chip RAM or slow RAM (and the chip registers) wait for their slots, while fast RAM and the ROM
// never do. The same instructions run from each place; what differs is the time they take.

#include "amigacore/Machine.h"

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>

namespace {

using namespace vsl::builtin;

class ChipBusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MachineConfig config;
        config.fastBytes = 0x80000;
        shadow_ = std::make_unique<CustomStorageEntry[]>(kCustomRegisterCount);
        machine_ = std::make_unique<Machine>(config, shadow_.get());
        machine_->RunFrame();
    }

    void Poke(uint32_t address, uint16_t word)
    {
        uint8_t* p = machine_->HostByte(address);
        ASSERT_NE(p, nullptr);
        p[0] = static_cast<uint8_t>(word >> 8);
        p[1] = static_cast<uint8_t>(word);
    }

    // Runs a loop at `code` reading `data` (100 times "move.w (a0),d0", then "bra.w" back) 200 times,
    // a little more than a frame; returns the cycles it took.
    uint64_t Run(uint32_t code, uint32_t data)
    {
        for (uint32_t i = 0; i < 100; ++i) Poke(code + 2 * i, 0x3010);
        Poke(code + 200, 0x6000);
        Poke(code + 202, static_cast<uint16_t>(-202));
        M68000& cpu = machine_->Cpu();
        // The boot ROM has stopped the CPU; it goes on at the code, interrupts masked.
        M68000State state = cpu.State();
        state.regs.pc = code;
        state.regs.a[0] = data;
        state.regs.sr = 0x2700;
        state.regs.ssp = state.regs.a[7];
        state.stopped = false;
        state.prefetch = {0x3010, 0x3010};
        cpu.SetState(state);
        const uint64_t before = cpu.Cycles();
        for (int i = 0; i < 200 * 101; ++i) cpu.Step();
        return cpu.Cycles() - before;
    }

    // Six lores planes on every line from 25 to 311, fetching from $18 to $D8.
    void SixPlanes()
    {
        machine_->WriteCustom(0xDFF08E, 0x1981);
        machine_->WriteCustom(0xDFF090, 0x37C1);
        machine_->WriteCustom(0xDFF092, 0x0018);
        machine_->WriteCustom(0xDFF094, 0x00D8);
        machine_->WriteCustom(0xDFF100, 0x6200);
        machine_->WriteCustom(0xDFF096, 0x8300);
    }

    std::unique_ptr<CustomStorageEntry[]> shadow_;
    std::unique_ptr<Machine> machine_;
};

TEST_F(ChipBusTest, ChipAndSlowRamWaitFastRamAndRomDoNot)
{
    constexpr uint64_t kPlain = 200 * (100 * 8 + 10);  // move.w (a0),d0: 8 cycles; bra.w: 10
    constexpr uint32_t kChip = 0x20000, kSlow = Machine::kSlowBase + 0x1000, kFast = Machine::kFastBase + 0x1000;
    constexpr uint32_t kRom = Machine::kRomBase + 0x40000;
    // With no DMA but refresh, nothing waits more than a slot now and then.
    EXPECT_LE(Run(kChip, kChip + 0x1000), kPlain + kPlain / 10);
    SixPlanes();
    const struct {
        const char* what;
        uint32_t code, data;
        int waits;  // 0 none, 1 some, 2 many
    } cases[] = {
        {"fast RAM code and data", kFast, kFast + 0x1000, 0},
        {"ROM code, fast RAM data", kRom, kFast, 0},
        {"ROM code and data", kRom, kRom + 0x1000, 0},
        {"ROM code, chip RAM data", kRom, kChip, 1},
        {"ROM code, data where nothing answers", kRom, 0xF10000, 0},
        {"fast RAM code, chip register data", kFast, 0xDFF006, 1},
        {"chip RAM code and data", kChip, kChip + 0x1000, 2},
        {"slow RAM code and data", kSlow, kSlow + 0x1000, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const uint64_t cycles = Run(c.code, c.data);
        if (c.waits == 0) {
            EXPECT_EQ(cycles, kPlain);
        } else if (c.waits == 1) {
            // One bus cycle in four clocks finds the two free slots of each fetch block once in step.
            EXPECT_GT(cycles, kPlain);
        } else {
            // Two bus cycles in four clocks cannot: over a frame the fetches take a good share.
            EXPECT_GT(cycles, kPlain + kPlain / 4);
        }
    }
}

// Below the ROM, from $F00000 (or past the debug ROM's page there while it is on) to $F7FFFF, nothing
// answers: every size of read gives 0, from the CPU and from a debugger's peek, and a write there is
// lost, as the bus has it; with the debug ROM on, its page at $F00000 reads as its image.
TEST_F(ChipBusTest, NothingAnswersBelowTheRomAndWritesThereAreLost)
{
    constexpr uint32_t kCode = 0x20000;
    // lea (a0) as given; move.l (a0),d0; move.w 2(a0),d1; move.b 1(a0),d2; move.w #$1234,(a0);
    // move.b #$56,3(a0); move.l (a0),d3; bra.s *
    const uint16_t program[] = {0x2010, 0x3228, 0x0002, 0x1428, 0x0001, 0x30BC,
                                0x1234, 0x117C, 0x0056, 0x0003, 0x2610, 0x60FE};
    for (uint32_t i = 0; i < std::size(program); ++i) Poke(kCode + 2 * i, program[i]);
    const auto run = [&](uint32_t at) {
        M68000& cpu = machine_->Cpu();
        M68000State state = cpu.State();
        state.regs.pc = kCode;
        state.regs.a[0] = at;
        state.regs.d = {0x11111111, 0x22222222, 0x33333333, 0x44444444};
        state.regs.sr = 0x2700;
        state.regs.ssp = state.regs.a[7];
        state.stopped = false;
        state.prefetch = {program[0], program[1]};
        cpu.SetState(state);
        for (int i = 0; i < 7; ++i) cpu.Step();
        return cpu.State().regs;
    };
    const auto image = DebugResources::RomImage();
    ASSERT_GE(image.size(), 4u);
    const uint32_t imageLong = uint32_t(image[0]) << 24 | uint32_t(image[1]) << 16 | uint32_t(image[2]) << 8 | image[3];
    for (const bool debugRom : {false, true}) {
        machine_->SetDebugBootRom(debugRom);
        for (const uint32_t at : {0xF00000u, 0xF0FFFCu, 0xF10000u, 0xF4321Cu, 0xF7FFFCu}) {
            SCOPED_TRACE(std::string(debugRom ? "debug ROM on, " : "debug ROM off, ") + std::to_string(at));
            const bool inImage = debugRom && at - DebugResources::kRomBase < image.size();
            const M68000Registers regs = run(at);
            ASSERT_EQ(regs.pc, kCode + 2 * (std::size(program) - 1));  // at the bra.s
            if (inImage && at == DebugResources::kRomBase) {
                EXPECT_EQ(regs.d[0], imageLong);
                EXPECT_EQ(regs.d[3], imageLong);
                continue;
            }
            if (inImage) continue;
            EXPECT_EQ(regs.d[0], 0u);
            EXPECT_EQ(regs.d[1], 0x22220000u);
            EXPECT_EQ(regs.d[2], 0x33333300u);
            EXPECT_EQ(regs.d[3], 0u);
            EXPECT_EQ(machine_->Cpu().PeekWord(at), 0u);
            EXPECT_EQ(machine_->Cpu().PeekByte(at + 3), 0u);
        }
    }
}

// A reset stops the display's DMA: the slots it took on every line are the 68000's again at once,
// not only after the boot ROM's first DMACON write (warm) or once the chip RAM is cleared (cold).
TEST_F(ChipBusTest, AResetGivesTheDisplaysSlotsBackAtOnce)
{
    constexpr uint64_t kPlain = 200 * (100 * 8 + 10);
    constexpr uint32_t kChip = 0x20000;
    for (const bool warm : {true, false}) {
        SCOPED_TRACE(warm ? "warm reset" : "hard reset");
        SixPlanes();
        ASSERT_GT(Run(kChip, kChip + 0x1000), kPlain + kPlain / 4);  // the planes' slots taken, and seen
        if (warm) {
            machine_->WarmReset();
        } else {
            machine_->HardReset();
        }
        EXPECT_LE(Run(kChip, kChip + 0x1000), kPlain + kPlain / 10);
    }
}

}  // namespace
