// The lines' slot tables found from what every line shares and the line's own sprites, and taken from
// the kinds of line built before, against the tables found from all the registers and built for each
// line (SetPlainLineSlots): AROS boots from floppies both ways, and every frame the CPU's state and the
// cycles, every 25 frames the chip RAM and the picture, must agree; and a program of the 68000's own
// reads chip RAM while a copper list changes, line by line, what the lines' slots follow, under a
// table of displays, windows, fetches, DMA switches and sprites.

#include "amigacore/Machine.h"
#include "tests/amigacore/RoadBoot.h"
#include "tests/amigacore/TestDisks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

using namespace vsl::builtin;
using vsl::testing::ExpectSameFrames;
using vsl::testing::FrameMark;
using vsl::testing::RoadBoot;

std::vector<FrameMark> RunSlotBoot(const RoadBoot& boot, const std::vector<uint8_t>& disk, bool plain)
{
    return boot.MarkedFrames(disk, [plain](Machine& machine) { machine.SetPlainLineSlots(plain); });
}

TEST(DmaSlotRoadsTest, BootsTheSameWithTheSharedLineDmaAsFromAllTheRegisters)
{
    if (!RoadBoot::RomPresent()) GTEST_SKIP() << "no AROS ROM";
    RoadBoot::EachBoot(1000, 2000, 1400, [](const RoadBoot& boot, const std::vector<uint8_t>& disk) {
        ExpectSameFrames(RunSlotBoot(boot, disk, true), RunSlotBoot(boot, disk, false));
    });
}

// A register the copper writes when the beam reaches a line.
struct LineWrite {
    int line;
    uint16_t reg;
    uint16_t value;
};

struct SlotSituation {
    const char* what;
    bool aga;
    uint16_t dma;  // DMACON's channels (with DMAEN and the copper's)
    std::vector<LineWrite> writes;
};

// Six lores planes, the window of a PAL screen, fetches from $38 to $D0.
constexpr uint16_t kDisplay[][2] = {
    {0x08E, 0x2C81}, {0x090, 0x2CC1}, {0x092, 0x0038}, {0x094, 0x00D0}, {0x100, 0x6200}};

// Sprites 0-7, each shown twice a frame: lines 40 + 20 s to 50 + 20 s, and again 120 lines below.
constexpr uint32_t kSprites = 0x40000;
constexpr uint32_t kSpriteData = 0x100;  // bytes per sprite

class SlotProgram {
public:
    SlotProgram(const SlotSituation& situation, bool plain)
    {
        MachineConfig config;
        if (situation.aga) {
            config.chipset = Chipset::Aga;
            config.chipBytes = 0x200000;
        }
        shadow_ = std::make_unique<CustomStorageEntry[]>(kCustomRegisterCount);
        machine_ = std::make_unique<Machine>(config, shadow_.get());
        machine_->SetPlainLineSlots(plain);
        machine_->RunFrame();
        // At $10000: 100 times "move.w (a0),d0", then "bra.w" back.
        constexpr uint32_t kCode = 0x10000;
        for (uint32_t i = 0; i < 100; ++i) Poke(kCode + 2 * i, 0x3010);
        Poke(kCode + 200, 0x6000);
        Poke(kCode + 202, static_cast<uint16_t>(-202));
        WriteSprites();
        WriteCopperList(situation.writes);
        for (const auto& reg : kDisplay) Write(reg[0], reg[1]);
        // Audio channel 0 plays from $50000.
        Write(0x0A0, 0x0005);
        Write(0x0A2, 0x0000);
        Write(0x0A4, 0x0040);
        Write(0x0A6, 0x0100);
        Write(0x080, 0x0003);
        Write(0x082, 0x0000);
        Write(0x088, 0x0000);
        Write(0x096, static_cast<uint16_t>(0x8280 | situation.dma));
        M68000& cpu = machine_->Cpu();
        M68000State state = cpu.State();
        state.regs.pc = kCode;
        state.regs.a[0] = 0x20000;
        state.regs.sr = 0x2700;
        state.regs.ssp = state.regs.a[7];
        state.stopped = false;
        state.prefetch = {0x3010, 0x3010};
        cpu.SetState(state);
    }

    std::vector<FrameMark> Run(int frames)
    {
        std::vector<FrameMark> marks;
        for (int frame = 0; frame < frames; ++frame) {
            machine_->RunFrame();
            marks.push_back(FrameMark::Of(*machine_, true));
        }
        return marks;
    }

private:
    void Poke(uint32_t address, uint16_t word)
    {
        uint8_t* p = machine_->HostByte(address);
        p[0] = static_cast<uint8_t>(word >> 8);
        p[1] = static_cast<uint8_t>(word);
    }
    void Write(uint32_t reg, uint16_t value) { machine_->WriteCustom(0xDFF000 + reg, value); }

    void WriteSprites()
    {
        for (uint32_t s = 0; s < 8; ++s) {
            uint32_t at = kSprites + s * kSpriteData;
            for (int shown = 0; shown < 2; ++shown) {
                const uint32_t start = 40 + 20 * s + 120 * static_cast<uint32_t>(shown);
                const uint32_t stop = start + 10;
                Poke(at, static_cast<uint16_t>((start & 0xFF) << 8 | (0x40 + 8 * s)));
                Poke(at + 2, static_cast<uint16_t>((stop & 0xFF) << 8 | ((start >> 6) & 4) | ((stop >> 7) & 2)));
                at += 4;
                for (uint32_t line = start; line < stop; ++line, at += 4) {
                    Poke(at, 0xF0F0);
                    Poke(at + 2, 0x0FF0);
                }
            }
            Poke(at, 0);
            Poke(at + 2, 0);
        }
    }

    // At $30000: the sprites' pointers, then for each write a WAIT for its line and the MOVE.
    void WriteCopperList(const std::vector<LineWrite>& writes)
    {
        uint32_t at = 0x30000;
        auto copper = [&](uint16_t first, uint16_t second) {
            Poke(at, first);
            Poke(at + 2, second);
            at += 4;
        };
        for (uint16_t s = 0; s < 8; ++s) {
            const uint32_t data = kSprites + s * kSpriteData;
            copper(static_cast<uint16_t>(0x120 + 4 * s), static_cast<uint16_t>(data >> 16));
            copper(static_cast<uint16_t>(0x122 + 4 * s), static_cast<uint16_t>(data & 0xFFFF));
        }
        for (const auto& reg : kDisplay) copper(reg[0], reg[1]);
        for (const LineWrite& write : writes) {
            copper(static_cast<uint16_t>((write.line & 0xFF) << 8 | 0x41), 0xFFFE);
            copper(write.reg, write.value);
        }
        copper(0xFFFF, 0xFFFE);
    }

    std::unique_ptr<CustomStorageEntry[]> shadow_;
    std::unique_ptr<Machine> machine_;
};

TEST(DmaSlotRoadsTest, ProgramsBesideChangingDisplaysRunTheSameWithTheSharedLineDmaAsFromAllTheRegisters)
{
    const SlotSituation situations[] = {
        {"six displays down the frame, more than the machine keeps at once",
         false,
         0x0100,
         {{50, 0x100, 0x1200},
          {70, 0x100, 0x2200},
          {90, 0x100, 0x9200},
          {110, 0x100, 0x4200},
          {130, 0x100, 0xC200},
          {150, 0x100, 0x6200},
          {170, 0x100, 0x1200},
          {190, 0x100, 0x2200},
          {210, 0x100, 0x9200},
          {230, 0x100, 0x0200},
          {250, 0x100, 0x6200}}},
        {"the window's lines moved down the frame, from the vertical blank on",
         false,
         0x0100,
         {{30, 0x08E, 0x5081}, {60, 0x090, 0x20C1}, {100, 0x08E, 0x2C81}, {200, 0x090, 0x2CC1}, {250, 0x08E, 0x1081}}},
        {"the fetch started and stopped elsewhere",
         false,
         0x0100,
         {{60, 0x092, 0x0030}, {90, 0x094, 0x00B8}, {140, 0x092, 0x0048}, {200, 0x094, 0x00D8}, {240, 0x092, 0x0038}}},
        {"the copper switching bitplane, sprite and audio DMA",
         false,
         0x0121,
         {{45, 0x096, 0x0100},
          {65, 0x096, 0x8100},
          {85, 0x096, 0x0020},
          {105, 0x096, 0x8001},
          {125, 0x096, 0x8020},
          {165, 0x096, 0x0001},
          {185, 0x096, 0x0100},
          {225, 0x096, 0x8100}}},
        {"sprites over six planes and over hires",
         false,
         0x0120,
         {{70, 0x100, 0xA200}, {110, 0x100, 0x6200}, {150, 0x100, 0xC200}, {200, 0x100, 0x6200}}},
        {"Alice's fetch widths and eight planes",
         true,
         0x0120,
         {{60, 0x1FC, 0x0003}, {90, 0x100, 0x0210}, {120, 0x1FC, 0x0001}, {160, 0x100, 0x8200}, {200, 0x1FC, 0x0000}}},
    };
    for (const SlotSituation& situation : situations) {
        SCOPED_TRACE(situation.what);
        SlotProgram plain(situation, true);
        SlotProgram shared(situation, false);
        ExpectSameFrames(plain.Run(6), shared.Run(6));
        if (::testing::Test::HasFailure()) return;
    }
}

}  // namespace
