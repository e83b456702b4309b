// The running blit's end as the machine forecasts it (walking a line of slots at a time) against the
// slot-by-slot walk: blits of every channel mix and of several sizes, started at different clocks and
// taken part of the way, under displays that take none, some or most of the slots, beside a 68000
// that reads chip RAM now and then.

#include "amigacore/Machine.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using namespace vsl::builtin;

class BlitEndForecastTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MachineConfig config;
        config.fastBytes = 0x80000;
        shadow_ = std::make_unique<CustomStorageEntry[]>(kCustomRegisterCount);
        machine_ = std::make_unique<Machine>(config, shadow_.get());
        machine_->RunFrame();
        // Code in fast RAM: NOPs, and now and then "move.w (a0),d0" from chip RAM, whose bus cycles
        // book slots the blit then cannot have.
        for (uint32_t i = 0; i < 0x4000; i += 2) Poke(kCode + i, i % 10 == 8 ? 0x3010 : 0x4E71);
        M68000State state = machine_->Cpu().State();
        state.regs.pc = kCode;
        state.regs.a[0] = 0x30000;
        state.regs.sr = 0x2700;
        state.regs.ssp = state.regs.a[7];
        state.stopped = false;
        state.prefetch = {0x4E71, 0x4E71};
        machine_->Cpu().SetState(state);
    }

    void Poke(uint32_t address, uint16_t word)
    {
        uint8_t* p = machine_->HostByte(address);
        ASSERT_NE(p, nullptr);
        p[0] = static_cast<uint8_t>(word >> 8);
        p[1] = static_cast<uint8_t>(word);
    }

    void Nops(int n)
    {
        for (int i = 0; i < n; ++i) machine_->Cpu().Step();
    }

    struct Display {
        const char* what;
        uint16_t bplcon0, ddfstrt, ddfstop, dma;
    };
    void Show(const Display& display)
    {
        machine_->WriteCustom(0xDFF096, 0x7FFF);
        machine_->WriteCustom(0xDFF08E, 0x1981);
        machine_->WriteCustom(0xDFF090, 0x37C1);
        machine_->WriteCustom(0xDFF092, display.ddfstrt);
        machine_->WriteCustom(0xDFF094, display.ddfstop);
        machine_->WriteCustom(0xDFF100, display.bplcon0);
        machine_->WriteCustom(0xDFF096, display.dma);
    }

    // A blit of these channels (BLTCON0 bits 11-8) and BLTSIZE, every pointer at $8000.
    void StartBlit(int channels, uint16_t size)
    {
        machine_->WriteCustom(0xDFF040, static_cast<uint16_t>(channels << 8 | 0xF0));
        machine_->WriteCustom(0xDFF042, 0);
        for (uint32_t reg = 0xDFF048; reg <= 0xDFF056; reg += 4) {
            machine_->WriteCustom(reg, 0);
            machine_->WriteCustom(reg + 2, 0x8000);
        }
        machine_->WriteCustom(0xDFF058, size);
    }

    static constexpr uint32_t kCode = Machine::kFastBase + 0x1000;
    std::unique_ptr<CustomStorageEntry[]> shadow_;
    std::unique_ptr<Machine> machine_;
};

TEST_F(BlitEndForecastTest, LineByLineForecastMatchesTheSlotBySlotWalk)
{
    const Display displays[] = {
        {"no display", 0x0200, 0x0038, 0x00D0, 0x8240},
        {"four lores planes", 0x4200, 0x0038, 0x00D0, 0x8340},
        {"six lores planes, wide", 0x6200, 0x0018, 0x00D8, 0x8340},
        {"four hires planes and sprites", 0xC200, 0x003C, 0x00D4, 0x83E0},
    };
    int compared = 0;
    for (const auto& display : displays) {
        Show(display);
        for (int channels = 0; channels < 16; ++channels) {
            for (const uint16_t size : {0x0041, 0x0283, 0x0A14, 0x4028}) {
                for (const int partway : {0, 3, 40}) {
                    Nops(1 + (channels * 7 + size) % 13);
                    StartBlit(channels, size);
                    // Part of the way: DMACONR takes the blit up to the clock it is read at.
                    Nops(partway);
                    machine_->ReadCustom(0xDFF002);
                    SCOPED_TRACE(std::string(display.what) + ", channels " + std::to_string(channels) + ", size " +
                                 std::to_string(size) + ", " + std::to_string(partway) + " NOPs in");
                    const uint64_t plain = machine_->ForecastBlitEnd(true);
                    EXPECT_EQ(machine_->ForecastBlitEnd(false), plain);
                    ++compared;
                    if (HasFailure()) return;
                }
            }
        }
        machine_->RunFrame();
    }
    EXPECT_EQ(compared, 4 * 16 * 4 * 3);
}

// Whole lines of slots pass in one step as the kind of line they are: blits one word longer each, so
// that between them the last word ends on every slot of a line (the line it ends on is walked slot
// by slot), the CPU's reads booking slots on the line the blit starts on.
TEST_F(BlitEndForecastTest, BlitsEndingOnEverySlotOfALineAreForecastAsWalked)
{
    const Display displays[] = {
        {"no display", 0x0200, 0x0038, 0x00D0, 0x8240},
        {"two hires planes and sprites", 0xA200, 0x003C, 0x00D4, 0x83E0},
    };
    int compared = 0;
    for (const auto& display : displays) {
        Show(display);
        // D alone, A and D (every cycle on the bus), B alone (one of three), all four.
        for (const int channels : {0x1, 0x9, 0x4, 0xF}) {
            for (int height = 240; height < 480; ++height) {
                Nops(1 + height % 5);
                StartBlit(channels, static_cast<uint16_t>(height << 6 | 1));
                SCOPED_TRACE(std::string(display.what) + ", channels " + std::to_string(channels) + ", " +
                             std::to_string(height) + " words");
                const uint64_t plain = machine_->ForecastBlitEnd(true);
                EXPECT_EQ(machine_->ForecastBlitEnd(false), plain);
                ++compared;
                if (HasFailure()) return;
            }
        }
        machine_->RunFrame();
    }
    EXPECT_EQ(compared, 2 * 4 * 240);
}

}  // namespace
