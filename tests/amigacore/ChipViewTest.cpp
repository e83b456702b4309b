// The 68000 answers most of its chip bus cycles from the machine's slot tables itself (the chip view)
// instead of asking the machine by a call. Both roads must give the same machine: AROS boots from
// floppies with the view on and off, and every frame the CPU's state and the cycles, every 50 frames
// the chip RAM, must agree. A view that stayed open across a change the machine would see (a blit,
// a copper fetch, a line's new slots) or that gave another slot would show here within frames.

#include "amigacore/Machine.h"
#include "amigacore/events/EventLog.h"
#include "amigacore/floppy/FloppyDrive.h"
#include "amigacore/state/MachineState.h"
#include "tests/amigacore/RoadBoot.h"
#include "tests/amigacore/TestDisks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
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

// Loops of code in chip RAM on chip RAM while the copper switches six lores planes on and off in the
// middle of lines (the copper waits in between, with no fetch due, so the view opens on lines whose
// slots the copper's writes have changed since): every frame the CPU must stand where it stands, and
// chip RAM hold what it holds, when every bus cycle asks the machine. The MOVEM lists' longs go
// across the ends of lines and of the view, and some across the end of a page of memory, where the
// run of a list's longs in the view hands the rest to the plain road. Loops in fast RAM (off the chip
// bus) take the roads of instructions whose words lie in the fetch block, with their operands in chip
// RAM: the view, and the plain road where the view leaves a bus cycle to the machine, a long lies
// across the end of a page, or both operands are in chip RAM.
struct ViewLoop {
    const char* name;
    std::vector<uint16_t> words;  // the loop's body at `code`, a BRA.W back to it after
    uint32_t a5 = 0;
    uint32_t a7 = 0;          // the supervisor stack
    uint32_t code = 0x10000;  // chip RAM, or fast RAM at Machine::kFastBase
};

const ViewLoop kViewLoops[] = {
    // 100 times "move.w (a0),d0".
    {"word reads", std::vector<uint16_t>(100, 0x3010), 0, 0x7FFF0},
    // movem.l d0-d7/a0-a6,-(a7); movem.l (a7)+,d0-d7/a0-a6; movem.l d0-d3,(a5); movem.l (a5),d0-d3;
    // movem.l d4-d7,8(a5); movem.l 8(a5),d4-d7. The stack's list goes down across $20000 and the
    // second pair across $20000 from $1FFF8; the first pair ends at the page's last long.
    {"MOVEM.L across a page's end",
     {0x48E7, 0xFFFE, 0x4CDF, 0x7FFF, 0x48D5, 0x000F, 0x4CD5, 0x000F, 0x48ED, 0x00F0, 0x0008, 0x4CED, 0x00F0, 0x0008},
     0x1FFF0,
     0x20020},
    // The same lists within one page.
    {"MOVEM.L within a page",
     {0x48E7, 0xFFFE, 0x4CDF, 0x7FFF, 0x48D5, 0x000F, 0x4CD5, 0x000F, 0x48ED, 0x00F0, 0x0008, 0x4CED, 0x00F0, 0x0008},
     0x24000,
     0x28000},
    // Lists of one and of two longs, and pushes that leave a long on the stack (popped by the next).
    {"short MOVEM.L lists",
     {0x48E7, 0x8000, 0x48E7, 0xC000, 0x4CDF, 0x0007, 0x48D5, 0x0001, 0x4CD5, 0x0003},
     0x24100,
     0x28000},
    // move.l (a0),d0; move.l (a1)+,d1; move.l -(a2),d2; move.l 8(a3),d3; movea.l (a0),a6; move.w (a1),d4;
    // cmp.l 4(a0),d5; tst.l (a0)+; tst.w -(a0); move.b (a0),d6; movea.w 2(a4),a6; add.l (a3),d0;
    // move.l (a5),d7 (at the last word of a page).
    {"reads of chip RAM from other RAM",
     {0x2010, 0x2219, 0x2422, 0x262B, 0x0008, 0x2C50, 0x3811, 0xBAA8, 0x0004, 0x4A98, 0x4A60, 0x1C10, 0x3C6C, 0x0002,
      0xD093, 0x2E15},
     0x1FFFE,
     0x28000,
     Machine::kFastBase},
    // move.l d0,(a0); move.l d1,(a1)+; move.w d2,(a2)+; move.l a3,-(a7); move.l (a7)+,d3; move.l d4,8(a3);
    // move.w d5,-(a4); move.b d6,(a0); move.l #$12345678,4(a0); move.l 4(a5),(a0) (both in chip RAM);
    // move.w #$abcd,-(a3); move.l d7,(a5) (at the last word of a page).
    {"writes to chip RAM from other RAM",
     {0x2080, 0x22C1, 0x34C2, 0x2F0B, 0x261F, 0x2744, 0x0008, 0x3905, 0x1086, 0x217C, 0x1234, 0x5678, 0x0004, 0x20AD,
      0x0004, 0x373C, 0xABCD, 0x2A87},
     0x1FFFE,
     0x28000,
     Machine::kFastBase},
    // move.l (a5)+,(a0); move.w -(a5),8(a1); move.w (a5)+,(a2)+; move.l -(a5),-(a4); move.b (a5)+,-(a3);
    // move.b -(a5),(a0); move.w 2(a5),(a0): sources in fast RAM, which the window holds, with their
    // (An)+ and -(An), and destinations in chip RAM.
    {"moves from fast RAM to chip RAM",
     {0x209D, 0x3365, 0x0008, 0x34DD, 0x2925, 0x171D, 0x10A5, 0x30AD, 0x0002},
     Machine::kFastBase + 0x8000,
     0x28000,
     Machine::kFastBase},
    // bsr.s to an rts over a nop, move.l (a0),d0 after the return, bra.s past them: the return address
    // popped from chip RAM, and from across the end of a page.
    {"returns to fast RAM", {0x6106, 0x2010, 0x6004, 0x4E71, 0x4E75}, 0, 0x28000, Machine::kFastBase},
    {"returns across a page's end", {0x6106, 0x2010, 0x6004, 0x4E71, 0x4E75}, 0, 0x20002, Machine::kFastBase},
};

void PokeViewWord(Machine& machine, uint32_t address, uint16_t word)
{
    uint8_t* p = machine.HostByte(address);
    p[0] = static_cast<uint8_t>(word >> 8);
    p[1] = static_cast<uint8_t>(word);
}

// Puts a loop's body at `code`, a BRA.W back to it after, and starts the CPU there with the registers
// ViewLoop's words expect (the supervisor stack at `a7`).
void StartViewLoop(Machine& machine, const std::vector<uint16_t>& words, uint32_t code, uint32_t a5, uint32_t a7)
{
    uint32_t at = code;
    for (const uint16_t word : words) {
        PokeViewWord(machine, at, word);
        at += 2;
    }
    PokeViewWord(machine, at, 0x6000);
    PokeViewWord(machine, at + 2, static_cast<uint16_t>(code - (at + 2)));
    M68000& cpu = machine.Cpu();
    M68000State state = cpu.State();
    state.regs.pc = code;
    for (uint32_t i = 0; i < 8; ++i) state.regs.d[i] = 0x11111111u * (i + 1);
    for (uint32_t i = 0; i < 5; ++i) state.regs.a[i] = 0x20000 + 0x1000 * i;
    state.regs.a[5] = a5;
    state.regs.a[6] = 0x76543210;
    state.regs.a[7] = a7;
    state.regs.sr = 0x2700;
    state.regs.ssp = a7;
    state.stopped = false;
    state.prefetch = {words[0], words[1]};
    cpu.SetState(state);
}

std::vector<ViewFrameMark> RunViewLoop(const ViewLoop& loop, bool view)
{
    MachineConfig config;
    if (loop.code == Machine::kFastBase) config.fastBytes = 0x10000;
    auto shadow = std::make_unique<CustomStorageEntry[]>(kCustomRegisterCount);
    Machine machine(config, shadow.get());
    machine.SetCpuChipView(view);
    machine.RunFrame();
    // The copper list at $30000: on every fifth line from 40 to 250, planes on at $41, off at $91.
    uint32_t at = 0x30000;
    auto copper = [&](uint16_t first, uint16_t second) {
        PokeViewWord(machine, at, first);
        PokeViewWord(machine, at + 2, second);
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
    StartViewLoop(machine, loop.words, loop.code, loop.a5, loop.a7);
    M68000& cpu = machine.Cpu();
    std::vector<ViewFrameMark> marks;
    for (int frame = 0; frame < 8; ++frame) {
        machine.RunFrame();
        marks.push_back({cpu.Pc(), cpu.Sr(), cpu.Cycles(), Fnv(machine.HostByte(0), machine.Config().chipBytes)});
    }
    return marks;
}

TEST(ChipViewTest, CopperChangesOfTheLinesSlotsReachTheView)
{
    for (const ViewLoop& loop : kViewLoops) {
        SCOPED_TRACE(loop.name);
        const std::vector<ViewFrameMark> called = RunViewLoop(loop, false);
        const std::vector<ViewFrameMark> viewed = RunViewLoop(loop, true);
        ASSERT_EQ(called.size(), viewed.size());
        for (size_t frame = 0; frame < called.size(); ++frame) {
            EXPECT_EQ(called[frame], viewed[frame])
                << "frame " << frame << ": pc " << std::hex << called[frame].pc << " / " << viewed[frame].pc
                << ", chip RAM " << called[frame].chip << " / " << viewed[frame].chip << std::dec << ", cycles "
                << called[frame].cycles << " / " << viewed[frame].cycles;
        }
    }
}

// Loops in chip RAM while disk DMA reads follow one another, each armed at a frame's start after the
// one before has ended. A read's slots come with its sync word, which the machine meets between the
// 68000's runs, somewhere in a line, without a new version of the lines' slots. The view has found the
// next line's slots ahead by then, without the disk's: a line the 68000 has taken no slot on yet must
// be found again when first asked about, with them, as the machine finds it when every bus cycle asks
// (the disk's slots at $07-$0B then keep the 68000's bus cycles off). Each loop runs with the sprites'
// DMA on, where the lines' slots are found again in every frame, and off, where they are only after
// the write to DSKLEN that arms a read (only a sync in that frame meets lines not found yet). The
// loops' instructions of 10 and 6 cycles move the 68000's bus cycles from even colour clocks to odd
// ones and back; every frame the whole machine, the slots booked and the CPU's registers with it, must
// be as it is with the calls.
struct ViewSyncLoop {
    const char* name;
    std::vector<uint16_t> words;  // at $10000, a BRA.W back to it after
};

const ViewSyncLoop kViewSyncLoops[] = {
    // addq.l #1,d7; move.w (a0),d0; lsl.l #1,d1; move.w (a0),d0; exg d2,d3; move.w d0,(a1); clr.w (a1).
    {"reads, writes and shifts", {0x5287, 0x3010, 0xE389, 0x3010, 0xC543, 0x3280, 0x4251}},
    // addq.l #1,d7; 10 times "move.w (a0),d0" then lsl.l #1,d1 (the bus cycles' parity changes once a loop).
    {"word reads", {0x5287, 0x3010, 0x3010, 0x3010, 0x3010, 0x3010, 0x3010, 0x3010, 0x3010, 0x3010, 0x3010, 0xE389}},
};

struct ViewSyncRun {
    std::vector<ViewFrameMark> marks;
    std::vector<std::vector<uint8_t>> states;  // MachineState::Save after each frame
    int reads = 0;                             // the reads that ended
    int switches = 0;                          // the event log switched on at a pause
    int switchesAhead = 0;                     // of them, with the view's look ahead standing
};

// Where a run pauses in a frame, as the debugger's beam break stops it: at `stops` beam positions
// (line, colour clock), in order. With `log`, the event log goes on at every other pause and off at
// the one after, the CPU trace with it at every other of those; it is off at the frame's end.
struct ViewPauses {
    std::vector<std::pair<int, int>> stops;
    EventLog* log = nullptr;
};

// Runs a frame to its end through its pauses; false when a pause did not stop the machine.
bool RunPausedFrame(Machine& machine, const ViewPauses& pauses, ViewSyncRun& run)
{
    for (size_t i = 0; i < pauses.stops.size(); ++i) {
        machine.Debug().ArmBeam(pauses.stops[i].first, pauses.stops[i].second);
        if (machine.RunFrame() || !machine.Debug().TakeBeamHit()) return false;
        if (!pauses.log) continue;
        const bool on = i % 2 == 0;
        if (on) {
            ++run.switches;
            run.switchesAhead += machine.LookingAhead();
            pauses.log->cpuTrace = i % 4 == 0;
        }
        machine.SetEventLog(on ? pauses.log : nullptr);
    }
    machine.Debug().ArmBeam(-1, -1);
    return machine.RunFrame();
}

// `pauses`: each frame's, one after another (none: the frames run whole).
ViewSyncRun RunViewSyncLoop(const ViewSyncLoop& loop, bool sprites, const std::vector<uint8_t>& image, bool view,
                            const std::vector<ViewPauses>& pauses = {})
{
    ViewSyncRun run;
    auto shadow = std::make_unique<CustomStorageEntry[]>(kCustomRegisterCount);
    Machine machine(MachineConfig{}, shadow.get());
    machine.SetCpuChipView(view);
    std::string error;
    if (!machine.Drive(0).Insert(image, false, error)) return run;
    machine.RunFrame();
    // CIA-B port B all outputs, DF0 selected with its motor on.
    machine.WriteCia(0xBFD300, 0xFF);
    machine.WriteCia(0xBFD100, 0xFF);
    machine.WriteCia(0xBFD100, 0x77);
    machine.WriteCustom(0xDFF100, 0x0200);
    machine.WriteCustom(0xDFF096, static_cast<uint16_t>(sprites ? 0x8230 : 0x8210));
    machine.WriteCustom(0xDFF09E, 0x8400);  // word sync
    machine.WriteCustom(0xDFF07E, FloppyDrive::kSyncWord);
    StartViewLoop(machine, loop.words, 0x10000, 0, 0x7FFF0);
    M68000& cpu = machine.Cpu();
    for (int frame = 0; frame < 40; ++frame) {
        if (frame == 0 || (machine.PeekCustom(0xDFF01E) & 0x0002)) {
            run.reads += frame != 0;
            machine.WriteCustom(0xDFF09C, 0x0002);  // DSKBLK cleared
            machine.WriteCustom(0xDFF020, 0x0004);  // the words land at $40000
            machine.WriteCustom(0xDFF022, 0x0000);
            machine.WriteCustom(0xDFF024, 0x8000 | 300);
            machine.WriteCustom(0xDFF024, 0x8000 | 300);
        }
        if (pauses.empty()) {
            machine.RunFrame();
        } else if (!RunPausedFrame(machine, pauses[static_cast<size_t>(frame) % pauses.size()], run)) {
            ADD_FAILURE() << "frame " << frame << ": a pause did not stop the machine";
            return run;
        }
        run.marks.push_back({cpu.Pc(), cpu.Sr(), cpu.Cycles(), Fnv(machine.HostByte(0), machine.Config().chipBytes)});
        run.states.emplace_back();
        MachineState::Save(machine, "test core", run.states.back());
    }
    return run;
}

// Every frame the whole machine of one run as it is in the other: the first frame that differs fails.
void ExpectSameMachine(const ViewSyncRun& one, const ViewSyncRun& other)
{
    for (size_t frame = 0; frame < one.marks.size() && frame < other.marks.size(); ++frame) {
        const ViewFrameMark& a = one.marks[frame];
        const ViewFrameMark& b = other.marks[frame];
        if (a == b && one.states[frame] == other.states[frame]) continue;
        ADD_FAILURE() << "frame " << frame << ": pc " << std::hex << a.pc << " / " << b.pc << ", chip RAM " << a.chip
                      << " / " << b.chip << std::dec << ", cycles " << a.cycles << " / " << b.cycles;
        return;
    }
}

TEST(ChipViewTest, ADiskSyncReachesTheNextLineTheViewFoundAhead)
{
    std::mt19937 random(11);
    std::vector<uint8_t> image(FloppyDrive::kDdBytes);
    for (uint8_t& b : image) b = static_cast<uint8_t>(random());
    for (const ViewSyncLoop& loop : kViewSyncLoops) {
        for (const bool sprites : {true, false}) {
            SCOPED_TRACE(std::string(loop.name) + (sprites ? ", sprites on" : ", sprites off"));
            const ViewSyncRun called = RunViewSyncLoop(loop, sprites, image, false);
            const ViewSyncRun viewed = RunViewSyncLoop(loop, sprites, image, true);
            ASSERT_EQ(called.marks.size(), 40u);
            ASSERT_EQ(viewed.marks.size(), 40u);
            // The reads come one after another (else no sync meets the loop).
            EXPECT_GE(called.reads, 10);
            ExpectSameMachine(called, viewed);
        }
    }
}

// The same loops paused at beam positions all over each frame, as the debugger's windows pause a
// machine, and the event log (the copper's executed hook, and at every other switch the CPU trace with
// its instruction hook) switched on at every other pause and off at the next: the log only watches, so
// every frame the whole machine must be as it is when the log stays off at the same pauses. Most
// switches come where the view has found the next line's slots ahead, and the log's roads through the
// bus cycles find no line ahead: a look ahead the switch dropped unsettled would leave that line's
// slots without the disk's where a sync meets it before anybody asked about the line (pauses this
// close together put a switch before some syncs of each run).
TEST(ChipViewTest, TheEventLogSwitchedAtAPauseLeavesTheMachineAsItWas)
{
    constexpr int kFrames = 40;
    constexpr size_t kPausesPerFrame = 1200;
    constexpr int kSwitchesPerRun = kFrames * static_cast<int>(kPausesPerFrame / 2);
    std::mt19937 random(23);
    std::vector<uint8_t> image(FloppyDrive::kDdBytes);
    for (uint8_t& b : image) b = static_cast<uint8_t>(random());
    EventLog log;
    // Each frame its own pauses, at clocks of the frame drawn at random.
    std::vector<ViewPauses> still(kFrames), switching(kFrames);
    std::uniform_int_distribution<int> clock(1, Machine::kLinesPerFrame * Machine::kClocksPerLine - 1);
    for (int frame = 0; frame < kFrames; ++frame) {
        std::set<int> clocks;
        while (clocks.size() < kPausesPerFrame) clocks.insert(clock(random));
        ViewPauses& pauses = still[static_cast<size_t>(frame)];
        for (const int at : clocks)
            pauses.stops.emplace_back(at / Machine::kClocksPerLine, at % Machine::kClocksPerLine);
        switching[static_cast<size_t>(frame)] = {pauses.stops, &log};
    }
    int switchesAhead = 0;
    for (const ViewSyncLoop& loop : kViewSyncLoops) {
        for (const bool sprites : {true, false}) {
            SCOPED_TRACE(std::string(loop.name) + (sprites ? ", sprites on" : ", sprites off"));
            const ViewSyncRun kept = RunViewSyncLoop(loop, sprites, image, true, still);
            const ViewSyncRun switched = RunViewSyncLoop(loop, sprites, image, true, switching);
            ASSERT_EQ(kept.marks.size(), static_cast<size_t>(kFrames));
            ASSERT_EQ(switched.marks.size(), static_cast<size_t>(kFrames));
            EXPECT_GE(kept.reads, 10);
            EXPECT_EQ(switched.switches, kSwitchesPerRun);
            switchesAhead += switched.switchesAhead;
            ExpectSameMachine(kept, switched);
        }
    }
    // (The loops keep the view on two lines most of a frame: nine switches in ten find a look ahead.)
    EXPECT_GE(switchesAhead, 4 * kSwitchesPerRun / 2) << "of " << 4 * kSwitchesPerRun << " switches";
}

}  // namespace
