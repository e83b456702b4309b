// The 68000 on the machine's buses: with six lores planes fetching on every line, code and data in
// chip RAM or slow RAM (and the chip registers) wait for their slots, while fast RAM and the ROM
// never do. The same instructions run from each place; what differs is the time they take.

#include "amigacore/Machine.h"

#include <gtest/gtest.h>

#include <memory>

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
