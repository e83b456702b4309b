// The CIAs' timers are counted down only when an underflow is due or somebody looks at them, instead
// of at every pass over the machine's events (where a pass that took none of them but the line's also
// answers when the next one is due from the times it looked at, instead of looking at them all again).
// Both roads must give the same machine: AROS boots with
// the lazy timers and with the plain ones, and a program that reads the timers at every clock it
// comes to while their underflows interrupt it runs under a table of timer setups; every frame the
// CPU's state, the CIAs as the debugger sees them (also in the middle of a frame) and the chips'
// saved bytes, every 50 frames chip RAM and the picture, must agree.

#include "amigacore/Machine.h"
#include "amigacore/disasm/M68kAssembler.h"
#include "tests/amigacore/RoadBoot.h"
#include "tests/amigacore/TestDisks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace vsl::builtin;
using vsl::testing::Fnv;
using vsl::testing::RoadBoot;

// What a frame leaves, to compare.
struct CiaFrameMark {
    uint32_t pc = 0;
    uint16_t sr = 0;
    uint64_t cycles = 0;
    uint64_t cias = 0;   // the CIAs as the debugger sees them, at the frame's end and in its middle
    uint64_t chips = 0;  // the chips' saved bytes, in the frame's middle
    uint64_t chip = 0;   // chip RAM (every 50 frames, else 0)
    uint64_t picture = 0;
    bool operator==(const CiaFrameMark&) const = default;
};

uint64_t CiasHash(Machine& machine, uint64_t hash)
{
    const CiaState state = machine.CiaSnapshot();
    hash = Fnv(reinterpret_cast<const uint8_t*>(&state), sizeof state, hash);
    // The timer bytes as the debugger peeks them.
    for (uint32_t reg = 4; reg <= 7; ++reg) {
        const uint8_t bytes[2] = {machine.PeekCia(0xBFE001 + reg * 0x100), machine.PeekCia(0xBFD000 + reg * 0x100)};
        hash = Fnv(bytes, 2, hash);
    }
    return hash;
}

// Runs a frame, stopping once in its middle (after `budget` instructions) to look at the CIAs and
// the chips' saved bytes there.
CiaFrameMark RunMarkedFrame(Machine& machine, uint32_t budget, bool heavy, uint32_t chipBytes)
{
    CiaFrameMark mark;
    machine.ArmOneShot(0xFFFFFE, budget);
    if (!machine.RunFrame()) {
        // The saved bytes first: the snapshot must not be what brings the CIAs up to date for them.
        const std::vector<uint8_t> chips = machine.SaveChips();
        mark.chips = Fnv(chips.data(), chips.size());
        mark.cias = CiasHash(machine, 1);
        machine.CancelOneShot();
        while (!machine.RunFrame()) {}
    }
    machine.CancelOneShot();
    M68000& cpu = machine.Cpu();
    mark.pc = cpu.Pc();
    mark.sr = cpu.Sr();
    mark.cycles = cpu.Cycles();
    mark.cias = CiasHash(machine, mark.cias);
    if (heavy) {
        mark.chip = Fnv(machine.HostByte(0), chipBytes);
        mark.picture = Fnv(reinterpret_cast<const uint8_t*>(machine.Picture()),
                           sizeof(uint32_t) * Machine::kPictureWidth * Machine::kPictureHeight);
    }
    return mark;
}

void ExpectSameCiaFrames(const std::vector<CiaFrameMark>& plain, const std::vector<CiaFrameMark>& lazy)
{
    ASSERT_EQ(plain.size(), lazy.size());
    for (size_t frame = 0; frame < plain.size(); ++frame) {
        const CiaFrameMark& a = plain[frame];
        const CiaFrameMark& b = lazy[frame];
        ASSERT_EQ(a, b) << "frame " << frame << ": pc " << std::hex << a.pc << " / " << b.pc << ", sr " << a.sr << " / "
                        << b.sr << ", cycles " << std::dec << a.cycles << " / " << b.cycles << ", CIAs " << std::hex
                        << a.cias << " / " << b.cias << ", chips " << a.chips << " / " << b.chips << ", chip RAM "
                        << a.chip << " / " << b.chip << ", picture " << a.picture << " / " << b.picture;
    }
}

std::vector<CiaFrameMark> RunCiaBoot(const RoadBoot& boot, const std::vector<uint8_t>& disk, bool lazy)
{
    std::unique_ptr<CustomStorageEntry[]> shadow;
    const std::unique_ptr<Machine> started = boot.Start(disk, shadow);
    if (!started) return {};
    Machine& machine = *started;
    machine.SetLazyCias(lazy);
    std::vector<CiaFrameMark> marks;
    for (int frame = 0; frame < boot.frames; ++frame) {
        marks.push_back(RunMarkedFrame(machine, 1000 + static_cast<uint32_t>(frame % 97) * 211, frame % 50 == 49,
                                       machine.Config().chipBytes));
    }
    return marks;
}

TEST(LazyCiaTest, BootsTheSameWithLazyTimersAsWithTimersCountedAtEveryEvent)
{
    if (!RoadBoot::RomPresent()) GTEST_SKIP() << "no AROS ROM";
    RoadBoot::EachBoot(1000, 1800, 1200, [](const RoadBoot& boot, const std::vector<uint8_t>& disk) {
        ExpectSameCiaFrames(RunCiaBoot(boot, disk, false), RunCiaBoot(boot, disk, true));
    });
}

// One CIA's timers as a setup writes them: the latches, then the control registers (with their
// load bit) and the interrupt mask.
struct TimerSetup {
    uint16_t taLatch, tbLatch;
    uint8_t cra, crb, mask;
};

struct TimerCase {
    const char* what;
    TimerSetup a, b;  // CIA-A, CIA-B
    bool interrupts;  // whether the setup interrupts the program
};

// A program that reads the timers of both CIAs (and CIA-B's ICR) over and over into a log at
// $20000, while the CIAs' interrupts (level 2 for CIA-A, level 6 for CIA-B) log the beam position
// they come at and the ICR they find into a log at $40000.
std::vector<CiaFrameMark> RunTimers(const TimerCase& setup, bool lazy)
{
    SCOPED_TRACE(lazy ? "lazy" : "plain");
    MachineConfig config;
    auto shadow = std::make_unique<CustomStorageEntry[]>(kCustomRegisterCount);
    Machine machine(config, shadow.get());
    machine.SetLazyCias(lazy);
    machine.RunFrame();
    auto poke = [&](uint32_t address, uint16_t word) {
        uint8_t* p = machine.HostByte(address);
        p[0] = static_cast<uint8_t>(word >> 8);
        p[1] = static_cast<uint8_t>(word);
    };
    auto assemble = [&](uint32_t& at, const std::string& line) {
        uint16_t words[5];
        const int count = M68kAssembler::Assemble(line, at, words, 5);
        EXPECT_GT(count, 0) << line;
        for (int i = 0; i < count; ++i, at += 2) poke(at, words[i]);
    };
    constexpr uint32_t kMain = 0x10000, kLevel2 = 0x11000, kLevel6 = 0x11100;
    uint32_t at = kMain;
    for (const char* line : {"lea $20000,a0", "lea $40000,a1", "move.w #$7fff,$dff09a", "move.w #$7fff,$dff09c",
                             "move.w #$e008,$dff09a", "move.w #$2000,sr"}) {
        assemble(at, line);
    }
    const uint32_t loop = at;
    for (const char* line : {"move.b $bfe401,(a0)+", "move.b $bfe501,(a0)+", "move.b $bfd600,(a0)+",
                             "move.b $bfdd00,(a0)+", "cmpa.l #$3fff0,a0"}) {
        assemble(at, line);
    }
    assemble(at, "bcs " + std::to_string(loop));
    assemble(at, "lea $20000,a0");
    assemble(at, "bra " + std::to_string(loop));
    auto handler = [&](uint32_t start, const char* icr, const char* request) {
        uint32_t h = start;
        for (const std::string& line :
             {std::string("move.w $dff006,(a1)+"), std::string("move.b ") + icr + ",d0", std::string("move.w d0,(a1)+"),
              std::string("move.w #") + request + ",$dff09c", std::string("cmpa.l #$7fff0,a1")}) {
            assemble(h, line);
        }
        const uint32_t done = h + 10;  // past the bcs.w and the lea
        assemble(h, "bcs " + std::to_string(done));
        assemble(h, "lea $40000,a1");
        EXPECT_EQ(h, done);
        assemble(h, "rte");
    };
    handler(kLevel2, "$bfed01", "$0008");
    handler(kLevel6, "$bfdd00", "$2000");
    poke(0x68, kLevel2 >> 16);
    poke(0x6A, kLevel2 & 0xFFFF);
    poke(0x78, kLevel6 >> 16);
    poke(0x7A, kLevel6 & 0xFFFF);
    // The overlay off (CIA-A port A bit 0 an output, low), so that the vectors come from chip RAM.
    machine.WriteCia(0xBFE201, 0x03);
    machine.WriteCia(0xBFE001, 0x00);
    auto timers = [&](uint32_t base, const TimerSetup& t) {
        machine.WriteCia(base + 0x400, static_cast<uint8_t>(t.taLatch));
        machine.WriteCia(base + 0x500, static_cast<uint8_t>(t.taLatch >> 8));
        machine.WriteCia(base + 0x600, static_cast<uint8_t>(t.tbLatch));
        machine.WriteCia(base + 0x700, static_cast<uint8_t>(t.tbLatch >> 8));
        machine.WriteCia(base + 0xD00, 0x7F);
        machine.WriteCia(base + 0xD00, static_cast<uint8_t>(0x80 | t.mask));
        machine.WriteCia(base + 0xE00, t.cra);
        machine.WriteCia(base + 0xF00, t.crb);
    };
    timers(0xBFE001, setup.a);
    timers(0xBFD000, setup.b);
    M68000& cpu = machine.Cpu();
    M68000State state = cpu.State();
    state.regs.pc = kMain;
    state.regs.sr = 0x2700;
    state.regs.a[7] = state.regs.ssp = 0x8000;
    state.stopped = false;
    uint16_t first[5];
    EXPECT_GT(M68kAssembler::Assemble("lea $20000,a0", kMain, first, 5), 1);
    state.prefetch = {first[0], first[1]};
    cpu.SetState(state);
    std::vector<CiaFrameMark> marks;
    for (int frame = 0; frame < 12; ++frame) {
        marks.push_back(RunMarkedFrame(machine, 300 + static_cast<uint32_t>(frame) * 977, true, config.chipBytes));
    }
    // The program ran, and the interrupts came (or none, as the setup says).
    EXPECT_NE(cpu.Registers().a[0], 0x20000u);
    EXPECT_EQ(cpu.Registers().a[1] != 0x40000u, setup.interrupts);
    return marks;
}

TEST(LazyCiaTest, TimersReadAtEveryClockAndTheirInterruptsComeAsWhenCountedAtEveryEvent)
{
    // CRA/CRB: bit 0 start, bit 3 one-shot, bit 4 load; CRB bits 5-6 = 2: timer B counts timer A's
    // underflows. Masks: bit 0 timer A, bit 1 timer B.
    const TimerCase cases[] = {
        {"continuous timers A, B counting E ticks",
         {0x0123, 0x0456, 0x11, 0x11, 0x03},
         {0x0789, 0x0abc, 0x11, 0x11, 0x03},
         true},
        {"timer B counting timer A's underflows",
         {0x0040, 0x0003, 0x11, 0x51, 0x02},
         {0x0100, 0x0002, 0x11, 0x51, 0x03},
         true},
        {"one-shot timers", {0x0800, 0x1400, 0x19, 0x19, 0x03}, {0x2000, 0x0300, 0x19, 0x11, 0x03}, true},
        {"short periods, latches of 0 and 1",
         {0x0000, 0x0001, 0x11, 0x11, 0x00},
         {0x0001, 0x0030, 0x11, 0x11, 0x02},
         true},
        {"timers without interrupts", {0x1000, 0x0777, 0x11, 0x11, 0x00}, {0x0555, 0x2222, 0x11, 0x19, 0x00}, false},
        {"stopped timers", {0x0100, 0x0200, 0x10, 0x10, 0x03}, {0x0300, 0x0400, 0x00, 0x10, 0x03}, false},
        {"long periods across frames", {0xFFFF, 0x9000, 0x11, 0x11, 0x03}, {0xC000, 0xFFFF, 0x11, 0x11, 0x03}, true},
    };
    for (const TimerCase& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectSameCiaFrames(RunTimers(c, false), RunTimers(c, true));
    }
}

}  // namespace
