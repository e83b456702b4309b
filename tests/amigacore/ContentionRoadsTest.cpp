// The running blit and the 68000's slot beside it walked a line of slots at a time, and the copper's
// next slot taken from the line looked at last, against the walks a clock at a time
// (SetPlainContention): AROS boots from floppies both ways, and every frame the CPU's
// state and the cycles, every 25 frames the chip RAM and the picture, must agree; and a program of
// the 68000's own starts blits and reads and writes chip RAM beside them, logging the beam where it
// stands, under a table of displays, copper lists, blits and DMA switches.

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
using vsl::testing::ExpectSameFrames;
using vsl::testing::FrameMark;
using vsl::testing::RoadBoot;

std::vector<FrameMark> RunContentionBoot(const RoadBoot& boot, const std::vector<uint8_t>& disk, bool plain)
{
    return boot.MarkedFrames(disk, [plain](Machine& machine) { machine.SetPlainContention(plain); });
}

TEST(ContentionRoadsTest, BootsTheSameWithTheLineWalksAsClockByClock)
{
    if (!RoadBoot::RomPresent()) GTEST_SKIP() << "no AROS ROM";
    RoadBoot::EachBoot(1000, 2000, 1400, [](const RoadBoot& boot, const std::vector<uint8_t>& disk) {
        ExpectSameFrames(RunContentionBoot(boot, disk, true), RunContentionBoot(boot, disk, false));
    });
}

// The copper lists the table below runs beside the blits.
enum class CopperList {
    kOff,     // copper DMA off
    kMoves,   // every tenth line a WAIT and then sixty MOVEs to COLOR00, fetches due most of the time
    kDmacon,  // MOVEs, and the blitter's DMA switched off and on again by the copper every twenty lines
};

struct ContentionSituation {
    const char* what;
    uint16_t bplcon0;  // the display's planes ($0200: none)
    bool nasty;
    CopperList copper;
    bool cpuSwitchesDma;  // the 68000 switches the blitter's DMA off and on in the middle of each blit
    bool codeInChip;      // the program's own fetches take chip slots too
};

class ContentionProgram {
public:
    ContentionProgram(const ContentionSituation& situation, uint16_t bltcon0, uint16_t bltcon1, uint16_t size,
                      bool plain)
    {
        MachineConfig config;
        config.fastBytes = 0x80000;
        shadow_ = std::make_unique<CustomStorageEntry[]>(kCustomRegisterCount);
        machine_ = std::make_unique<Machine>(config, shadow_.get());
        machine_->SetPlainContention(plain);
        machine_->RunFrame();
        const uint32_t code = situation.codeInChip ? 0x8000 : Machine::kFastBase + 0x1000;
        WriteProgram(code, situation.cpuSwitchesDma, size);
        if (situation.copper != CopperList::kOff) WriteCopperList(situation.copper);
        Write(0x096, 0x7FFF);
        Write(0x08E, 0x1981);
        Write(0x090, 0x37C1);
        Write(0x092, 0x0038);
        Write(0x094, 0x00D0);
        Write(0x100, situation.bplcon0);
        Write(0x040, bltcon0);
        Write(0x042, bltcon1);
        Write(0x044, 0xFFFF);
        Write(0x046, 0xFFFF);
        Write(0x060, 0);
        Write(0x062, 0);
        Write(0x064, 0);
        Write(0x066, 0);
        for (uint32_t reg = 0x048; reg <= 0x052; reg += 4) {
            Write(reg, 0x0002);
            Write(reg + 2, 0x0000);
        }
        Write(0x054, 0x0006);
        Write(0x056, 0x0000);
        Write(0x080, 0x0007);
        Write(0x082, 0x0000);
        Write(0x088, 0x0000);
        uint16_t dma = 0x8240;
        if ((situation.bplcon0 >> 12) & 7) dma |= 0x0100;
        if (situation.copper != CopperList::kOff) dma |= 0x0080;
        if (situation.nasty) dma |= 0x0400;
        Write(0x096, dma);
        M68000State state = machine_->Cpu().State();
        state.regs.pc = code;
        state.regs.a[0] = 0x30000;
        state.regs.a[1] = 0x38000;
        state.regs.a[2] = 0x10000;
        state.regs.sr = 0x2700;
        state.regs.ssp = state.regs.a[7];
        state.stopped = false;
        state.prefetch = {Word(code), Word(code + 2)};
        machine_->Cpu().SetState(state);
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

    // How many beam positions the program logged.
    int Logged() const
    {
        int logged = 0;
        for (uint32_t at = 0x10000; at < 0x10000 + 3 * 2 * kBlits; at += 2) logged += Word(at) != 0 ? 1 : 0;
        return logged;
    }

    static constexpr int kBlits = 24;

private:
    void Write(uint32_t reg, uint16_t value) { machine_->WriteCustom(0xDFF000 + reg, value); }

    void Poke(uint32_t address, uint16_t word)
    {
        uint8_t* p = machine_->HostByte(address);
        ASSERT_NE(p, nullptr);
        p[0] = static_cast<uint8_t>(word >> 8);
        p[1] = static_cast<uint8_t>(word);
    }

    uint16_t Word(uint32_t address) const
    {
        const uint8_t* p = machine_->HostByte(address);
        return static_cast<uint16_t>(p[0] << 8 | p[1]);
    }

    // kBlits times: start the blit, read and write chip RAM beside it (logging VHPOSR now and then),
    // wait for it to end, log the beam again; then branch to itself.
    void WriteProgram(uint32_t code, bool switchesDma, uint16_t size)
    {
        std::vector<uint16_t> words = {static_cast<uint16_t>(0x7E00 | (kBlits - 1))};  // moveq #n,d7
        const size_t loop = words.size();
        auto add = [&](std::initializer_list<uint16_t> more) { words.insert(words.end(), more); };
        // move.w (a0),d0 twice, then move.w d0,(a1)+, and again.
        auto chipAccesses = [&](int n) {
            for (int i = 0; i < n; ++i) add({i % 3 == 2 ? uint16_t{0x32C0} : uint16_t{0x3010}});
        };
        auto logBeam = [&]() { add({0x34F9, 0x00DF, 0xF006}); };  // move.w $dff006,(a2)+
        add({0x33FC, size, 0x00DF, 0xF058});                      // move.w #size,BLTSIZE
        chipAccesses(7);
        if (switchesDma) {
            add({0x33FC, 0x0040, 0x00DF, 0xF096});  // the blitter's DMA off
            chipAccesses(5);
            add({0x33FC, 0x8040, 0x00DF, 0xF096});  // and on again
        }
        logBeam();
        chipAccesses(9);
        logBeam();
        add({0x0839, 0x0006, 0x00DF, 0xF002});  // btst #6,DMACONR (BBUSY)
        add({0x66F6});                          // bne.s back to the btst
        logBeam();
        const auto back = static_cast<int>(loop) - static_cast<int>(words.size() + 1);
        add({0x51CF, static_cast<uint16_t>(2 * back)});  // dbra d7,loop
        add({0x60FE});                                   // bra.s to itself
        for (size_t i = 0; i < words.size(); ++i) Poke(code + 2 * static_cast<uint32_t>(i), words[i]);
    }

    void WriteCopperList(CopperList list)
    {
        uint32_t at = 0x70000;
        auto copper = [&](uint16_t first, uint16_t second) {
            Poke(at, first);
            Poke(at + 2, second);
            at += 4;
        };
        for (int line = 30; line <= 250; line += 10) {
            copper(static_cast<uint16_t>(line << 8 | 0x07), 0xFFFE);
            if (list == CopperList::kDmacon) copper(0x0096, (line / 10) % 2 ? 0x0040 : 0x8040);
            for (int i = 0; i < 60; ++i) copper(0x0180, static_cast<uint16_t>(line + i));
        }
        copper(0xFFFF, 0xFFFE);
    }

    std::unique_ptr<CustomStorageEntry[]> shadow_;
    std::unique_ptr<Machine> machine_;
};

TEST(ContentionRoadsTest, ProgramsBesideBlitsRunTheSameWithTheLineWalksAsClockByClock)
{
    const ContentionSituation situations[] = {
        {"no display, the blitter gives way", 0x0200, false, CopperList::kOff, false, false},
        {"no display, nasty", 0x0200, true, CopperList::kOff, false, false},
        {"four lores planes, nasty", 0x4200, true, CopperList::kOff, false, false},
        {"four lores planes, gives way", 0x4200, false, CopperList::kOff, false, true},
        {"six lores planes, nasty, code in chip RAM", 0x6200, true, CopperList::kOff, false, true},
        {"four hires planes, nasty", 0xC200, true, CopperList::kOff, false, false},
        {"nasty, the 68000 switches the blitter's DMA", 0x4200, true, CopperList::kOff, true, true},
        {"gives way, the 68000 switches the blitter's DMA", 0x2200, false, CopperList::kOff, true, false},
        {"nasty, copper fetches due", 0x4200, true, CopperList::kMoves, false, false},
        {"gives way, copper fetches due, code in chip RAM", 0x3200, false, CopperList::kMoves, false, true},
        {"no display, nasty, copper fetches due, code in chip RAM", 0x0200, true, CopperList::kMoves, false, true},
        {"nasty, the copper switches the blitter's DMA", 0x2200, true, CopperList::kDmacon, false, true},
        {"gives way, the copper switches the blitter's DMA", 0x0200, false, CopperList::kDmacon, true, false},
    };
    const struct {
        const char* what;
        uint16_t bltcon0, bltcon1, size;
    } blits[] = {
        {"D", 0x01FF, 0, 0x0A14},          {"A and D", 0x09F0, 0, 0x0A14}, {"A, B and D", 0x0DC0, 0, 0x0283},
        {"A, B, C, D", 0x0FCA, 0, 0x0A14}, {"C alone", 0x0200, 0, 0x0A14}, {"a line", 0x0BCA, 0x0001, 0x0402},
    };
    int compared = 0;
    for (const ContentionSituation& situation : situations) {
        for (const auto& blit : blits) {
            SCOPED_TRACE(std::string(situation.what) + ", blit " + blit.what);
            ContentionProgram plain(situation, blit.bltcon0, blit.bltcon1, blit.size, true);
            ContentionProgram lines(situation, blit.bltcon0, blit.bltcon1, blit.size, false);
            ExpectSameFrames(plain.Run(4), lines.Run(4));
            // The program got through its blits (a program that stopped early would check less).
            EXPECT_EQ(plain.Logged(), 3 * ContentionProgram::kBlits);
            if (HasFailure()) return;
            ++compared;
        }
    }
    EXPECT_EQ(compared, 13 * 6);
}

}  // namespace
