// Reverse execution over a made-up machine: recorded frames of instructions (cycles from the frame's
// start and a PC each) that the hooks restore and step through, with a breakpoint that ends a run
// early. Steps back land on the instruction before, across frame starts, and through an interrupt
// handler only from inside it; a reverse continue lands on the previous hit, goes on in slices, stops
// at the oldest recorded point when nothing is found; the refusals move nothing. Each move lands the
// same on a machine that keeps its steps' places as it runs, with a frame run in one go, and on one
// that keeps a replay point, which spares restores of the frame's start and moves no landing; a run on
// from a place a scan passed keeps a point there, which the next step back in that frame runs on from,
// and falls back to the frame's start wherever that point cannot serve. A step back prepared ahead
// runs no scan of its own, and a preparation given up leaves the machine and the landing as they were;
// one whose replays fail or come elsewhere puts the machine back, or says it could not.

#include "core/debug/TimeTravel.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace vsl::core;
using namespace std::chrono_literals;

struct Instruction {
    uint32_t cycles;
    uint32_t pc;
    uint32_t depth = 0;  // interrupt handlers the CPU is in
};

struct MadeUpMachine {
    // Frames 10, 11 and 13 are recorded (12 was not: the numbers skip).
    std::map<uint64_t, std::vector<Instruction>> frames = {
        {10, {{4, 0x100}, {12, 0x104}, {20, 0x200}, {28, 0x108}}},
        {11, {{2, 0x100}, {10, 0x200}, {18, 0x104}}},
        {13, {{6, 0x108}, {14, 0x10C}, {22, 0x200}, {30, 0x110}, {38, 0x114}}},
    };
    uint64_t frame = 13;
    size_t index = 4;
    uint32_t stopAt = 0;  // a breakpoint that ends a run early (0: none)
    // The machine keeps its steps' places as it runs (runKeepingSteps), holding at a frame's end.
    bool keeps = false;
    bool keepsNow = true;  // what canKeepSteps answers
    int restores = 0, steps = 0, keptRuns = 0;
    // Instructions that write, by PC: the address and size written. A run stops after such a write, as
    // the machine's watchpoint stops it, and says so until the next run.
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> writes;
    bool watchHit = false;
    std::pair<uint32_t, uint32_t> written;
    bool Wrote(uint32_t pc)
    {
        const auto it = writes.find(pc);
        if (it == writes.end()) return false;
        watchHit = true;
        written = it->second;
        return true;
    }

    TimeTravelOps Ops()
    {
        TimeTravelOps ops;
        ops.restoreFrameStart = [this](uint64_t f) {
            if (!frames.count(f)) return false;
            ++restores;
            frame = f;
            index = 0;
            return true;
        };
        ops.frameRange = [this](uint64_t& first, uint64_t& last) {
            if (frames.empty()) return false;
            first = frames.begin()->first;
            last = frames.rbegin()->first;
            return true;
        };
        ops.previousFrame = [this](uint64_t f, uint64_t& previous) {
            auto it = frames.find(f);
            if (it == frames.end() || it == frames.begin()) return false;
            previous = std::prev(it)->first;
            return true;
        };
        ops.stepInstructions = [this](uint32_t count) {
            ++steps;
            watchHit = false;
            for (uint32_t i = 0; i < count; ++i) {
                const uint32_t ran = frames[frame][index].pc;
                if (++index == frames[frame].size()) {
                    auto next = frames.upper_bound(frame);
                    if (next == frames.end()) return false;
                    frame = next->first;
                    index = 0;
                }
                if (Wrote(ran) || (stopAt != 0 && frames[frame][index].pc == stopAt)) break;
            }
            return true;
        };
        ops.runWatchHit = [this](uint32_t& address, uint32_t& size) {
            address = written.first;
            size = written.second;
            return watchHit;
        };
        if (keeps) {
            ops.canKeepSteps = [this] { return keepsNow; };
            ops.runKeepingSteps = [this](uint32_t limit, std::vector<TimePosition>& out, bool& ended) {
                ++steps;
                ++keptRuns;
                watchHit = false;
                for (;;) {
                    if (index + 1 == frames[frame].size()) {
                        ended = true;
                        return true;
                    }
                    const uint32_t ran = frames[frame][index].pc;
                    const Instruction& at = frames[frame][++index];
                    out.push_back({0, at.cycles, at.pc, at.depth});
                    if (Wrote(ran) || at.cycles >= limit || (stopAt != 0 && at.pc == stopAt)) return true;
                }
            };
        }
        ops.readPosition = [this](TimePosition& position) {
            position.frame = frame;
            position.cycles = frames[frame][index].cycles;
            position.pc = frames[frame][index].pc;
            position.depth = frames[frame][index].depth;
            return true;
        };
        return ops;
    }
    std::pair<uint64_t, uint32_t> At() const { return {frame, frames.at(frame)[index].pc}; }
};

bool RunToEnd(TimeTravel& travel)
{
    for (int slice = 0; slice < 1000; ++slice)
        if (travel.Continue(1ms)) return true;
    return false;
}

TEST(TimeTravelTest, StepsBackOneInstructionAtATimeAcrossFrameStarts)
{
    for (const bool keeps : {false, true}) {
        SCOPED_TRACE(keeps ? "keeping the places" : "a step at a time");
        MadeUpMachine machine;
        machine.keeps = keeps;
        TimeTravel travel;
        travel.Init(machine.Ops());
        const std::vector<std::pair<uint64_t, uint32_t>> expected = {
            {13, 0x110}, {13, 0x200}, {13, 0x10C}, {13, 0x108}, {11, 0x104}, {11, 0x200}, {11, 0x100}, {10, 0x108}};
        for (const auto& [frame, pc] : expected) {
            std::string error;
            ASSERT_TRUE(travel.StartStepBack(error)) << error;
            ASSERT_TRUE(RunToEnd(travel));
            EXPECT_EQ(travel.Error(), "");
            EXPECT_EQ(machine.At(), std::make_pair(frame, pc));
        }
        const int restores = machine.restores;
        // With the scans kept, a further step goes straight to its point: one restore, one run.
        std::string error;
        ASSERT_TRUE(travel.StartStepBack(error));
        ASSERT_TRUE(RunToEnd(travel));
        EXPECT_EQ(machine.At(), std::make_pair(uint64_t(10), uint32_t(0x200)));
        EXPECT_EQ(machine.restores, restores + 1);
    }
}

// One frame with two interrupts: the first comes at the frame's start, before the instruction at
// $100 runs (it runs when the handler returns), the second after $108. A step back from inside a
// handler goes through its instructions and from its first to where its flow stood; a step back from
// the interrupted flow passes over the handler, as a step forward runs through it.
TEST(TimeTravelTest, StepsBackEnterAHandlerOnlyFromInsideIt)
{
    for (const bool keeps : {false, true}) {
        SCOPED_TRACE(keeps ? "keeping the places" : "a step at a time");
        const std::vector<Instruction> frame = {
            {0, 0x100},  {44, 0x800, 1},  {52, 0x804, 1},  {60, 0x808, 1},  {80, 0x100},  {88, 0x104},
            {96, 0x108}, {140, 0x800, 1}, {148, 0x804, 1}, {156, 0x808, 1}, {170, 0x10C}, {178, 0x110},
        };
        struct Case {
            size_t from;
            uint32_t cycles;  // where the step back lands
        };
        for (const Case& c : {Case{11, 170}, Case{10, 96}, Case{9, 148}, Case{8, 140}, Case{7, 96}, Case{6, 88},
                              Case{5, 0}, Case{3, 52}, Case{2, 44}, Case{1, 0}}) {
            MadeUpMachine machine;
            machine.keeps = keeps;
            machine.frames = {{20, frame}};
            machine.frame = 20;
            machine.index = c.from;
            TimeTravel travel;
            travel.Init(machine.Ops());
            std::string error;
            ASSERT_TRUE(travel.StartStepBack(error)) << error;
            ASSERT_TRUE(RunToEnd(travel));
            EXPECT_EQ(travel.Error(), "") << "from " << c.from;
            EXPECT_EQ(machine.frames[20][machine.index].cycles, c.cycles) << "from " << c.from;
        }
    }
}

TEST(TimeTravelTest, ReverseContinueFindsThePreviousHitAndStopsAtTheOldestPoint)
{
    for (const bool keeps : {false, true}) {
        SCOPED_TRACE(keeps ? "keeping the places" : "a step at a time");
        MadeUpMachine machine;
        machine.keeps = keeps;
        machine.stopAt = 0x200;  // the breakpoint also ends replays early on the way
        TimeTravel travel;
        travel.Init(machine.Ops());
        std::string error;
        ASSERT_TRUE(travel.StartReverseContinue({0x200}, {}, error)) << error;
        ASSERT_TRUE(RunToEnd(travel));
        EXPECT_EQ(machine.At(), std::make_pair(uint64_t(13), uint32_t(0x200)));
        // From a hit, the previous hit, not the hit itself.
        ASSERT_TRUE(travel.StartReverseContinue({0x200}, {}, error));
        ASSERT_TRUE(RunToEnd(travel));
        EXPECT_EQ(machine.At(), std::make_pair(uint64_t(11), uint32_t(0x200)));
        ASSERT_TRUE(travel.StartReverseContinue({0x200}, {}, error));
        ASSERT_TRUE(RunToEnd(travel));
        EXPECT_EQ(machine.At(), std::make_pair(uint64_t(10), uint32_t(0x200)));
        EXPECT_FALSE(travel.ReachedStart());
        ASSERT_TRUE(travel.StartReverseContinue({0x200}, {}, error));
        ASSERT_TRUE(RunToEnd(travel));
        EXPECT_TRUE(travel.ReachedStart());
        EXPECT_EQ(machine.At(), std::make_pair(uint64_t(10), uint32_t(0x100))) << "the oldest recorded point";
    }
}

// Two frames whose instruction at $104 writes a long at $5000: a reverse continue with a watched range
// lands before each earlier write (the machine before it), back over the frame start, and at the
// oldest point once none is left; with a breakpoint too it stops at whichever came later; a range the
// writes only touch with their last bytes is followed too, one they never touch is not; a step back
// over a write says so, one over another instruction does not.
TEST(TimeTravelTest, AReverseContinueRunsBackToBeforeEachWatchedWriteAndAStepBackOverOneSaysSo)
{
    for (const bool keeps : {false, true}) {
        SCOPED_TRACE(keeps ? "keeping the places" : "a step at a time");
        const auto machineAt = [keeps](size_t index) {
            MadeUpMachine machine;
            machine.keeps = keeps;
            machine.frames = {
                {20, {{0, 0x100}, {8, 0x104}, {16, 0x108}, {24, 0x10C}, {32, 0x104}, {40, 0x110}}},
                {21, {{0, 0x100}, {8, 0x104}, {16, 0x108}, {24, 0x10C}}},
            };
            machine.writes = {{0x104, {0x5000, 4}}};
            machine.frame = 21;
            machine.index = index;
            return machine;
        };
        struct Landing {
            uint64_t frame;
            uint32_t cycles;
            bool watch;  // the stop names the watch
        };
        struct Case {
            const char* name;
            std::vector<uint32_t> breakpoints;
            WatchedRange range;
            std::vector<Landing> landings;  // one reverse continue each, from frame 21's $10C
        };
        const Case cases[] = {
            {"the watch alone", {}, {0x5000, 4}, {{21, 8, true}, {20, 32, true}, {20, 8, true}, {20, 0, false}}},
            {"with a breakpoint", {0x10C}, {0x5000, 4}, {{21, 8, true}, {20, 32, true}, {20, 24, false}}},
            {"the write's last bytes", {}, {0x5003, 8}, {{21, 8, true}, {20, 32, true}}},
            {"a range never written", {}, {0x5004, 4}, {{20, 0, false}}},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            MadeUpMachine machine = machineAt(3);
            TimeTravel travel;
            travel.Init(machine.Ops());
            for (const Landing& landing : c.landings) {
                std::string error;
                ASSERT_TRUE(travel.StartReverseContinue(c.breakpoints, {c.range}, error)) << error;
                ASSERT_TRUE(RunToEnd(travel));
                EXPECT_EQ(travel.Error(), "");
                EXPECT_EQ(machine.frame, landing.frame);
                EXPECT_EQ(machine.frames[machine.frame][machine.index].cycles, landing.cycles);
                uint32_t address = 0;
                EXPECT_EQ(travel.StoppedAtWatch(address), landing.watch);
                if (landing.watch) {
                    EXPECT_EQ(address, std::max<uint32_t>(0x5000, c.range.address));
                }
                EXPECT_EQ(travel.ReachedStart(), !landing.watch && c.breakpoints.empty());
            }
        }
        // Steps back from just after frame 21's write: over it, then over the instruction before.
        MadeUpMachine machine = machineAt(2);
        TimeTravel travel;
        travel.Init(machine.Ops());
        for (const Landing& landing : {Landing{21, 8, true}, Landing{21, 0, false}}) {
            std::string error;
            ASSERT_TRUE(travel.StartStepBack({{0x5000, 4}}, error)) << error;
            ASSERT_TRUE(RunToEnd(travel));
            EXPECT_EQ(machine.frames[machine.frame][machine.index].cycles, landing.cycles);
            uint32_t address = 0;
            EXPECT_EQ(travel.StoppedAtWatch(address), landing.watch);
        }
    }
}

TEST(TimeTravelTest, ALongMoveGoesOnInSlicesAndAnInterruptPutsTheMachineBack)
{
    for (const bool keeps : {false, true}) {
        SCOPED_TRACE(keeps ? "keeping the places" : "a step at a time");
        MadeUpMachine machine;
        machine.keeps = keeps;
        for (uint64_t f = 14; f < 400; ++f) machine.frames[f] = {{2, 0x300}, {10, 0x304}, {18, 0x308}};
        machine.frame = 399;
        machine.index = 2;
        TimeTravel travel;
        travel.Init(machine.Ops());
        std::string error;
        ASSERT_TRUE(travel.StartReverseContinue({0x104}, {}, error)) << error;
        EXPECT_FALSE(travel.Continue(0us)) << "one slice does not scan 385 frames";
        EXPECT_TRUE(travel.Busy());
        travel.Cancel();
        EXPECT_FALSE(travel.Busy());
        EXPECT_EQ(machine.At(), std::make_pair(uint64_t(399), uint32_t(0x308))) << "back where the move began";
        ASSERT_TRUE(travel.StartReverseContinue({0x104}, {}, error));
        ASSERT_TRUE(RunToEnd(travel));
        EXPECT_EQ(machine.At(), std::make_pair(uint64_t(11), uint32_t(0x104)));
    }
}

// A machine that keeps its steps' places has each frame scanned in one run; one that cannot now (its
// core keeps none) is scanned a step at a time, landing the same.
TEST(TimeTravelTest, AFrameIsScannedInOneRunOnlyWhenTheMachineCanKeepItsPlacesNow)
{
    for (const bool keepsNow : {true, false}) {
        MadeUpMachine machine;
        machine.keeps = true;
        machine.keepsNow = keepsNow;
        TimeTravel travel;
        travel.Init(machine.Ops());
        std::string error;
        ASSERT_TRUE(travel.StartStepBack(error)) << error;
        ASSERT_TRUE(RunToEnd(travel));
        EXPECT_EQ(travel.Error(), "");
        EXPECT_EQ(machine.At(), std::make_pair(uint64_t(13), uint32_t(0x110)));
        if (keepsNow) {
            EXPECT_EQ(machine.keptRuns, 1);
        } else {
            EXPECT_EQ(machine.keptRuns, 0);
            EXPECT_GE(machine.steps, 4) << "a step at a time";
        }
    }
}

TEST(TimeTravelTest, RefusalsMoveNothing)
{
    struct Case {
        const char* name;
        std::function<void(MadeUpMachine&, TimeTravelOps&)> setUp;
        bool toBreakpoint;
        std::string error;
        std::vector<WatchedRange> watched = {};
    };
    const Case cases[] = {
        {"no breakpoints", [](MadeUpMachine&, TimeTravelOps&) {}, true, "no breakpoints to reverse-continue to"},
        {"a watch on a machine that cannot tell its hits",
         [](MadeUpMachine&, TimeTravelOps& ops) { ops.runWatchHit = nullptr; },
         true,
         "reverse-continue stops only at breakpoints; watchpoints are not followed backwards",
         {{0x5000, 4}}},
        {"no history hooks", [](MadeUpMachine&, TimeTravelOps& ops) { ops.restoreFrameStart = nullptr; }, false,
         "reverse execution needs frame history and instruction stepping"},
        {"nothing recorded",
         [](MadeUpMachine&, TimeTravelOps& ops) { ops.frameRange = [](uint64_t&, uint64_t&) { return false; }; }, false,
         "no frames are recorded yet; enable frame history"},
        {"at the first recorded instruction",
         [](MadeUpMachine& m, TimeTravelOps&) {
             m.frame = 10;
             m.index = 0;
         },
         false, "no more reverse history"},
    };
    for (const Case& c : cases) {
        MadeUpMachine machine;
        TimeTravelOps ops = machine.Ops();
        c.setUp(machine, ops);
        const auto before = machine.At();
        TimeTravel travel;
        travel.Init(ops);
        std::string error;
        bool started = c.toBreakpoint ? travel.StartReverseContinue({}, c.watched, error) : travel.StartStepBack(error);
        if (started) {
            ASSERT_TRUE(RunToEnd(travel)) << c.name;
            error = travel.Error();
        }
        EXPECT_EQ(error, c.error) << c.name;
        EXPECT_EQ(machine.At(), before) << c.name;
    }
}

}  // namespace

// Long frames (300 instructions of 8 cycles) on a machine that can keep a replay point: a hundred
// steps back from part-way through a frame, and from a frame's very start, land where they land
// without one, while the frame starts are restored a few times instead of once a step; a point that
// cannot be restored, and one forgotten as the machine ran or stepped forward, leave the landings as
// they were.
TEST(TimeTravelTest, AReplayPointSparesTheRestoresOfTheFrameAndNeverMovesALanding)
{
    struct Case {
        const char* name;
        uint64_t frame;
        size_t index;
        bool points;              // the machine keeps replay points
        bool restoreFails;        // its point cannot be restored
        bool forgetHalfway;       // the machine runs forward halfway
        bool forgetPointHalfway;  // it steps forward halfway
        int mostRestores;         // frame-start restores allowed for the hundred steps
    };
    const Case cases[] = {
        {"no points", 21, 250, false, false, false, false, 1000},
        {"points, part-way through a frame", 21, 250, true, false, false, false, 6},
        {"points, from a frame's very start", 22, 0, true, false, false, false, 6},
        {"points that cannot be restored", 21, 250, true, true, false, false, 1000},
        {"points forgotten halfway", 21, 250, true, false, true, false, 8},
        {"the point dropped by a step forward halfway", 21, 250, true, false, false, true, 8},
    };
    std::vector<std::pair<uint64_t, uint32_t>> plain;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MadeUpMachine machine;
        machine.frames.clear();
        for (uint64_t f : {20u, 21u, 22u})
            for (uint32_t i = 0; i < 300; ++i)
                machine.frames[f].push_back({8 * i, 0x1000 + 2 * i + uint32_t(f) * 0x1000});
        machine.frame = c.frame;
        machine.index = c.index;
        machine.keeps = true;
        TimeTravelOps ops = machine.Ops();
        std::pair<uint64_t, size_t> point{0, 0};
        bool kept = false;
        int pointRestores = 0;
        if (c.points) {
            ops.keepPoint = [&](const TimePosition& at) {
                EXPECT_EQ(at.frame, machine.frame);
                EXPECT_EQ(at.cycles, machine.frames[machine.frame][machine.index].cycles);
                point = {machine.frame, machine.index};
                kept = true;
                return true;
            };
            ops.restorePoint = [&](const TimePosition& at) {
                EXPECT_TRUE(kept);
                EXPECT_EQ(at.frame, point.first);
                if (c.restoreFails) return false;
                ++pointRestores;
                machine.frame = point.first;
                machine.index = point.second;
                return true;
            };
            ops.frameCycles = [&](uint64_t f, uint32_t& cycles) {
                if (!machine.frames.count(f)) return false;
                cycles = 300 * 8;
                return true;
            };
        }
        TimeTravel travel;
        travel.Init(std::move(ops));
        std::vector<std::pair<uint64_t, uint32_t>> landings;
        for (int step = 0; step < 100; ++step) {
            if (c.forgetHalfway && step == 50) travel.Forget();
            if (c.forgetPointHalfway && step == 50) travel.ForgetPoint();
            std::string error;
            ASSERT_TRUE(travel.StartStepBack(error)) << error;
            ASSERT_TRUE(RunToEnd(travel));
            ASSERT_EQ(travel.Error(), "") << "step " << step;
            landings.push_back(machine.At());
        }
        // Each step lands on the instruction before the one it began at.
        for (size_t i = 1; i < landings.size(); ++i) {
            if (landings[i].first == landings[i - 1].first) {
                EXPECT_EQ(landings[i].second + 2, landings[i - 1].second) << "step " << i;
            }
        }
        if (c.frame == 21) {
            if (plain.empty()) plain = landings;
            EXPECT_EQ(landings, plain);
        }
        EXPECT_LE(machine.restores, c.mostRestores);
        if (c.points && !c.restoreFails) {
            EXPECT_GT(pointRestores, 80);
        }
        if (!c.points || c.restoreFails) {
            EXPECT_GE(machine.restores, 100);
        }
    }
}

namespace {

// The made-up machine with a replay point of {frame, index} that can be refused at keeping or at
// restoring, and the count of its restores.
struct PointMachine {
    MadeUpMachine machine;
    bool keepFails = false, restoreFails = false;
    std::pair<uint64_t, size_t> point{0, 0};
    int restored = 0;
    TimeTravelOps Ops()
    {
        machine.keeps = true;
        TimeTravelOps ops = machine.Ops();
        ops.keepPoint = [this](const TimePosition& at) {
            EXPECT_EQ(at.cycles, machine.frames[machine.frame][machine.index].cycles);
            if (keepFails) return false;
            point = {machine.frame, machine.index};
            return true;
        };
        ops.restorePoint = [this](const TimePosition& at) {
            EXPECT_EQ(at.frame, point.first);
            if (restoreFails) return false;
            machine.frame = point.first;
            machine.index = point.second;
            ++restored;
            return true;
        };
        return ops;
    }
};

// Where one step back from frame `frame`'s index-th instruction lands, worked out afresh.
uint32_t FreshStepBack(const std::map<uint64_t, std::vector<Instruction>>& frames, uint64_t frame, size_t index)
{
    MadeUpMachine machine;
    machine.frames = frames;
    machine.frame = frame;
    machine.index = index;
    TimeTravel travel;
    travel.Init(machine.Ops());
    std::string error;
    EXPECT_TRUE(travel.StartStepBack(error)) << error;
    EXPECT_TRUE(RunToEnd(travel));
    return machine.frames[machine.frame][machine.index].cycles;
}

}  // namespace

// The machine runs on from a place a scan passed (a step back landed there) to a breakpoint further on in
// the same frame: the step back from there runs the scan on from a replay point kept where the run
// began, restoring the frame's start only to land before that, and lands where a step back worked out
// afresh lands, through the interrupt handlers of the frame from the handler test too, from every
// place to every later one.
TEST(TimeTravelTest, AStepBackAfterRunningOnInTheFrameScansOnFromWhereTheRunBegan)
{
    const std::vector<Instruction> frame = {
        {0, 0x100},  {44, 0x800, 1},  {52, 0x804, 1},  {60, 0x808, 1},  {80, 0x100},  {88, 0x104},
        {96, 0x108}, {140, 0x800, 1}, {148, 0x804, 1}, {156, 0x808, 1}, {170, 0x10C}, {178, 0x110},
    };
    for (size_t from = 1; from < frame.size(); ++from) {
        for (size_t to = from + 1; to < frame.size(); ++to) {
            SCOPED_TRACE("from " + std::to_string(from) + " to " + std::to_string(to));
            PointMachine points;
            points.machine.frames = {{19, frame}, {20, frame}};
            points.machine.frame = 20;
            points.machine.index = frame.size() - 1;
            TimeTravel travel;
            travel.Init(points.Ops());
            std::string error;
            ASSERT_TRUE(travel.StartStepBack(error)) << error;
            ASSERT_TRUE(RunToEnd(travel));
            // The machine stands on a place of the scan and runs on to a later one.
            points.machine.index = from;
            travel.RunningOn();
            points.machine.index = to;
            const int restores = points.machine.restores, restored = points.restored;
            ASSERT_TRUE(travel.StartStepBack(error)) << error;
            ASSERT_TRUE(RunToEnd(travel));
            EXPECT_EQ(travel.Error(), "");
            EXPECT_EQ(points.machine.frame, 20u);
            const uint32_t landing = FreshStepBack(points.machine.frames, 20, to);
            EXPECT_EQ(points.machine.frames[20][points.machine.index].cycles, landing);
            // Only a landing before where the run began is run to from the frame's start.
            EXPECT_EQ(points.machine.restores, restores + (landing < frame[from].cycles ? 1 : 0));
            // The scan ran on from the point, and so did the run to a landing at or after it.
            EXPECT_EQ(points.restored, restored + (landing < frame[from].cycles ? 1 : 2));
        }
    }
}

// The roads where the scan cannot go on from where the run began: the machine ran on into the next
// frame, it stood where no scan had passed, its point could not be kept or restored, or it stood on a
// place the scan holds with another depth. Each step back is worked out from the frame's start and
// lands as a fresh one does.
TEST(TimeTravelTest, AStepBackAfterRunningOnFallsBackToTheFrameStartWhereThePointCannotServe)
{
    struct Case {
        const char* name;
        bool scanFirst;  // a step back scanned the frame before the run
        bool keepFails, restoreFails;
        uint64_t toFrame;  // where the run came to
        size_t toIndex;
        bool otherDepth = false;  // the machine's depth differs from the scan's where it stands
    };
    const Case cases[] = {
        {"no scan passed there", false, false, false, 21, 250},
        {"the point cannot be kept", true, true, false, 21, 250},
        {"the point cannot be restored", true, false, true, 21, 250},
        {"the run went on into the next frame", true, false, false, 22, 40},
        {"the machine's depth is not the scan's", true, false, false, 21, 250, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PointMachine points;
        points.keepFails = c.keepFails;
        points.restoreFails = c.restoreFails;
        MadeUpMachine& machine = points.machine;
        machine.frames.clear();
        for (uint64_t f : {20u, 21u, 22u})
            for (uint32_t i = 0; i < 300; ++i) machine.frames[f].push_back({8 * i, 0x1000 + 2 * i});
        machine.frame = 21;
        machine.index = 200;
        TimeTravel travel;
        travel.Init(points.Ops());
        std::string error;
        if (c.scanFirst) {
            ASSERT_TRUE(travel.StartStepBack(error)) << error;
            ASSERT_TRUE(RunToEnd(travel));
            ASSERT_EQ(machine.index, 199u);
        }
        if (c.otherDepth) machine.frames[21][machine.index].depth = 1;
        travel.RunningOn();
        if (c.otherDepth) machine.frames[21][machine.index].depth = 0;
        machine.frame = c.toFrame;
        machine.index = c.toIndex;
        const int restores = machine.restores;
        ASSERT_TRUE(travel.StartStepBack(error)) << error;
        ASSERT_TRUE(RunToEnd(travel));
        EXPECT_EQ(travel.Error(), "");
        EXPECT_EQ(machine.frame, c.toFrame);
        EXPECT_EQ(machine.frames[machine.frame][machine.index].cycles,
                  FreshStepBack(machine.frames, c.toFrame, c.toIndex));
        EXPECT_GT(machine.restores, restores) << "the step back ran from the frame's start";
    }
}

namespace {

// Frames 29 and 30 alike, of 3000 instructions of 8 cycles, on a machine with replay points standing
// at `index` of frame 30; its runs keep their places when `keeps`, else it steps one at a time.
TimeTravelOps LongFrameOps(PointMachine& points, size_t index, bool keeps)
{
    for (uint32_t i = 0; i < 3000; ++i) points.machine.frames[30].push_back({8 * i, 0x4000 + 2 * i});
    points.machine.frames[29] = points.machine.frames[30];
    points.machine.frame = 30;
    points.machine.index = index;
    TimeTravelOps ops = points.Ops();
    if (!keeps) {
        ops.runKeepingSteps = nullptr;
        ops.canKeepSteps = nullptr;
    }
    ops.frameCycles = [](uint64_t, uint32_t& cycles) {
        cycles = 3000 * 8;
        return true;
    };
    return ops;
}

}  // namespace

// A step back prepared while nothing waits for the machine: the scan up to where the machine stands
// is made ahead, in short runs, and the step back then runs no scan of its own. A packet that comes
// during the preparation puts the machine back at once from the state kept first, and the step back
// then scans from the frame's start as it would have without it. Prepared or not, the machine stands
// where it stood afterwards and the step back lands where a fresh one does; a machine without replay
// points is not prepared at all and is not moved.
TEST(TimeTravelTest, AStepBackPreparedAheadOrInterruptedLeavesTheMachineAndTheLandingAsTheyWere)
{
    struct Case {
        const char* name;
        bool keeps;       // the machine keeps its steps' places (runs of a scan)
        bool points;      // it keeps replay points
        int interruptAt;  // the look at which a packet is waiting (0: none comes)
        bool prepared;    // what the preparation answers
    };
    const Case cases[] = {
        {"nothing waits, runs that keep the places", true, true, 0, true},
        {"nothing waits, a step at a time", false, true, 0, true},
        {"a packet at the first look", true, true, 1, false},
        {"a packet at the second look", true, true, 2, false},
        {"a packet halfway, a step at a time", false, true, 1000, false},
        {"no replay points", true, false, 0, false},
    };
    constexpr size_t kStandsAt = 2000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PointMachine points;
        TimeTravelOps ops = LongFrameOps(points, kStandsAt, c.keeps);
        points.machine.keeps = c.keeps;
        if (!c.points) {
            ops.keepPoint = nullptr;
            ops.restorePoint = nullptr;
        }
        TimeTravel travel;
        travel.Init(std::move(ops));
        int looks = 0;
        const bool prepared = travel.PrepareStepBack({}, [&] { return ++looks == c.interruptAt; });
        EXPECT_EQ(prepared, c.prepared);
        EXPECT_FALSE(travel.Busy());
        EXPECT_EQ(points.machine.frame, 30u);
        EXPECT_EQ(points.machine.index, kStandsAt);
        if (!c.points) {
            EXPECT_EQ(points.machine.restores, 0);
        }
        // A preparing scan looks between short runs: never more than a few thousand cycles apart.
        if (c.keeps && c.points && c.interruptAt == 0) {
            EXPECT_GE(looks, int(kStandsAt * 8 / TimeTravel::kPrepareRunCycles));
        }
        const int restores = points.machine.restores;
        std::string error;
        ASSERT_TRUE(travel.StartStepBack(error)) << error;
        ASSERT_TRUE(RunToEnd(travel));
        EXPECT_EQ(travel.Error(), "");
        EXPECT_EQ(points.machine.frames[30][points.machine.index].cycles,
                  FreshStepBack(points.machine.frames, 30, kStandsAt));
        // Prepared, the step back runs no scan; else it scans from the frame's start. It lands from the
        // replay point a scan's runs keep near the end, else from the frame's start too.
        EXPECT_EQ(points.machine.restores, restores + (c.prepared ? 0 : 1) + (c.keeps && c.points ? 0 : 1));
        // Prepared again where the machine stands now: nothing is left to scan, and nothing moves.
        if (!c.points) continue;
        const size_t landed = points.machine.index;
        const int before = points.machine.restores;
        EXPECT_TRUE(travel.PrepareStepBack({}, [] { return false; }));
        EXPECT_EQ(points.machine.index, landed);
        EXPECT_EQ(points.machine.restores, before);
    }
}

// The roads a preparation may take from a stop, with the runs of the machine failing or coming
// elsewhere on the way: from the replay point kept where a run on from a scanned place began, and
// from the frame's start, whose scan keeps its point near the stop in place of the state kept there;
// given way at the first look or not at all; with a breakpoint just before the stop. A run that fails
// carries the machine on past the stop first, as a replay that lost its way would. Each road ends with
// the machine where it stood, found by where a step back from there lands, or, where neither the
// state kept nor a run there again can bring it back, says so.
TEST(TimeTravelTest, APreparationThatFailsOrComesElsewherePutsTheMachineBackOrSaysItCouldNot)
{
    struct Case {
        const char* name;
        bool fromRunOn;     // the machine ran on from a place a scan passed, and the scan goes on from there
        bool keeps;         // the runs keep their places
        int interruptAt;    // the look at which a packet waits (0: none)
        int failRun;        // the run that fails (0: none), counted from the preparation's first
        bool runsFail;      // every run after it fails too
        bool restoreFails;  // the replay point cannot be restored
        bool overshoot;     // the run that reaches the stop goes an instruction past it
        bool back;          // the machine is put back
    };
    const Case cases[] = {
        {"on from the point kept at the run on", true, true, 0, 0, false, false, false, true},
        {"on from the point, given way", true, true, 1, 0, false, false, false, true},
        {"on from the point, its run fails", true, true, 0, 1, false, false, false, true},
        {"on from the point, its run fails given way", true, true, 1, 1, false, false, false, true},
        {"on from the point, its run goes past the stop", true, true, 0, 0, false, false, true, true},
        {"from the frame's start", false, true, 0, 0, false, false, false, true},
        {"from the frame's start, given way", false, true, 1, 0, false, false, false, true},
        {"from the frame's start, a run fails before the point near the stop", false, true, 0, 2, false, false, false,
         true},
        {"from the frame's start, the run after the point near the stop fails", false, true, 0, 3, false, false, false,
         true},
        {"from the frame's start, a step fails", false, false, 0, 1500, false, false, false, true},
        {"from the frame's start, the run to the stop goes past it", false, true, 0, 0, false, false, true, true},
        {"on from the point, nothing runs or restores after a failed run", true, true, 0, 1, true, true, false, false},
        {"from the frame's start, nothing runs or restores after a failed run", false, true, 0, 3, true, true, false,
         false},
    };
    constexpr size_t kStandsAt = 2000, kRanOnFrom = 1990;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PointMachine points;
        MadeUpMachine& machine = points.machine;
        TimeTravelOps ops = LongFrameOps(points, kStandsAt, c.keeps);
        bool armed = false;
        int runs = 0;
        // A failing run goes on fifty instructions first.
        const auto failing = [&] {
            if (!armed || (++runs != c.failRun && !(c.runsFail && runs > c.failRun))) return false;
            machine.index = std::min(machine.index + 50, machine.frames[30].size() - 1);
            if (c.restoreFails) points.restoreFails = true;
            return true;
        };
        if (ops.runKeepingSteps) {
            ops.runKeepingSteps = [&, run = ops.runKeepingSteps](uint32_t limit, std::vector<TimePosition>& steps,
                                                                 bool& ended) {
                if (failing()) return false;
                if (!run(limit, steps, ended)) return false;
                if (c.overshoot && armed && machine.index == kStandsAt) {
                    const Instruction& past = machine.frames[30][++machine.index];
                    steps.push_back({0, past.cycles, past.pc, past.depth});
                }
                return true;
            };
        }
        ops.stepInstructions = [&, step = ops.stepInstructions](uint32_t count) {
            if (failing()) return false;
            return step(count);
        };
        TimeTravel travel;
        travel.Init(std::move(ops));
        std::string error;
        if (c.fromRunOn) {
            // A step back from further on scanned the frame; the machine ran on from a place of it.
            machine.index = 2100;
            ASSERT_TRUE(travel.StartStepBack(error)) << error;
            ASSERT_TRUE(RunToEnd(travel));
            machine.index = kRanOnFrom;
            travel.RunningOn();
            machine.index = kStandsAt;
        }
        armed = true;
        int looks = 0;
        const bool prepared = travel.PrepareStepBack({}, [&] { return ++looks == c.interruptAt; });
        armed = false;
        EXPECT_FALSE(travel.Busy());
        EXPECT_EQ(travel.LeftElsewhere(), !c.back);
        if (!c.back) {
            EXPECT_FALSE(prepared);
            EXPECT_NE(machine.index, kStandsAt);
            continue;
        }
        EXPECT_EQ(machine.frame, 30u);
        EXPECT_EQ(machine.index, kStandsAt) << "prepared " << prepared << ", " << runs << " runs";
        ASSERT_TRUE(travel.StartStepBack(error)) << error;
        ASSERT_TRUE(RunToEnd(travel));
        EXPECT_EQ(travel.Error(), "");
        EXPECT_EQ(machine.frames[30][machine.index].cycles, FreshStepBack(machine.frames, 30, kStandsAt));
    }
}
