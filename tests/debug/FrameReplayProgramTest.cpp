// A frame replayed from the frame history is the frame that ran. scrub.s (booted as the Kickstart)
// sleeps in STOP until its copper interrupt, then starts a blit and runs two functions; every frame
// of the live run is kept (its CPU trace, idle marks, bus slots, picture hash and RAM hash at its
// end), and each recorded frame sought, stepped back to or played again must give the same.

#include "core/debug/FrameTimeline.h"
#include "core/settings/UserPreferences.h"
#include "tests/debugger_ui/ChipProgramMachine.h"
#include "tests/disk/TestImages.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using vsl::AmigaEmulator;
using namespace vsl::core;

// What one frame did, as the machine's own records and digests give it.
struct FrameRun {
    std::vector<uint64_t> trace;  // pc, line and clock of each instruction started
    std::vector<uint64_t> idle;   // line, clock and kind of each idle mark
    std::vector<uint8_t> slots;   // the bus slots' users
    uint64_t picture = 0;
    uint64_t ram = 0;

    static FrameRun Of(const AmigaEmulator& emu)
    {
        FrameRun run;
        std::vector<AmigaEmulator::CpuTraceEntry> trace(static_cast<size_t>(emu.GetCpuTrace(nullptr, 1 << 20)));
        trace.resize(static_cast<size_t>(emu.GetCpuTrace(trace.data(), static_cast<int>(trace.size()))));
        for (const auto& entry : trace)
            run.trace.push_back(uint64_t(entry.pc) << 32 | uint64_t(entry.line) << 16 | entry.clock);
        std::vector<AmigaEmulator::IdleEvent> idle(static_cast<size_t>(emu.GetIdleEvents(nullptr, 1 << 16)));
        idle.resize(static_cast<size_t>(emu.GetIdleEvents(idle.data(), static_cast<int>(idle.size()))));
        for (const auto& mark : idle)
            run.idle.push_back(uint64_t(mark.line) << 32 | uint64_t(mark.clock) << 1 | mark.start);
        int perLine = 0, lines = 0;
        emu.GetDmaSlotChannels(run.slots, perLine, lines);
        run.picture = emu.GetLastFrameDigest().picture;
        run.ram = emu.ComputeRamDigest();
        return run;
    }
};

class FrameReplayProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        emulator = vsl::test::StartChipProgram("scrub", 3);
        ASSERT_NE(emulator, nullptr);
        emulator->SetCpuTraceEnabled(true);
        emulator->SetDebugDma(1);
        emulator->SetFrameDigestEnabled(true);
        prefs.prefs.frameHistoryEnabled = true;
        prefs.prefs.frameHistoryKeyframeInterval = 8;
        FrameTimelineOps ops;
        AmigaEmulator* emu = emulator.get();
        ops.machine = [emu] { return emu; };
        ops.isRunning = [emu] { return emu->IsRunning(); };
        ops.isPaused = [] { return true; };
        ops.setPaused = [](bool) {};
        ops.stepFrame = [emu] { emu->StepOneFrame(true); };
        ops.debuggerOpen = [] { return true; };
        timeline.Init(std::move(ops), &prefs);
        emulator->SetOnFrameCompleted([this](uint64_t frame) { timeline.RecordFrame(frame); });
        timeline.UpdateSettings();
        for (int i = 0; i < 60; ++i) {
            emulator->StepOneFrame(true);
            live[emulator->GetTotalFrames()] = FrameRun::Of(*emulator);
        }
    }
    void ExpectLive(uint64_t frame)
    {
        SCOPED_TRACE("frame " + std::to_string(frame));
        ASSERT_EQ(emulator->GetTotalFrames(), frame);
        ASSERT_TRUE(live.count(frame));
        const FrameRun replay = FrameRun::Of(*emulator);
        const FrameRun& ran = live[frame];
        ASSERT_GT(ran.trace.size(), 100u) << "the live frame ran no program";
        EXPECT_EQ(replay.trace.size(), ran.trace.size());
        EXPECT_TRUE(replay.trace == ran.trace) << "the instructions differ";
        EXPECT_EQ(replay.idle, ran.idle);
        EXPECT_TRUE(replay.slots == ran.slots) << "the bus slots differ";
        EXPECT_EQ(replay.picture, ran.picture);
        EXPECT_EQ(replay.ram, ran.ram);
    }

    std::unique_ptr<AmigaEmulator> emulator;
    vsl::test::TempDir dir;
    UserPreferences prefs{dir.Path() / "settings.json"};
    FrameTimeline timeline;
    std::map<uint64_t, FrameRun> live;
};

TEST_F(FrameReplayProgramTest, SoughtAndSteppedBackFramesRunAsTheyRan)
{
    uint64_t first = 0, last = 0;
    ASSERT_TRUE(timeline.Bounds(first, last));
    ASSERT_GE(last - first, 40u);
    ASSERT_EQ(timeline.Step(-1), "");
    ExpectLive(last - 1);
    for (uint64_t frame = first; frame <= last; frame += 3) {
        ASSERT_EQ(timeline.SeekTo(frame), "");
        ExpectLive(frame);
    }
    ASSERT_EQ(timeline.SeekTo(last - 10), "");
    for (uint64_t frame = last - 9; frame <= last; ++frame) {
        ASSERT_EQ(timeline.Step(1), "");
        ExpectLive(frame);
    }
}

// A break inside a frame: the frame it stopped counts once (as the run stopped in it), not again when
// it ends, so the recorded frames go one by one; played again from the history, that frame is the one
// that ran, stop and steps and all.
TEST_F(FrameReplayProgramTest, AFrameABreakStoppedCountsOnceAndReplaysAsItRan)
{
    const uint64_t before = emulator->GetTotalFrames();
    emulator->ArmBeamBreak(150, -1);
    emulator->StepOneFrame(true);
    ASSERT_TRUE(emulator->IsPartialFrame()) << "the beam break did not stop the frame";
    EXPECT_EQ(emulator->GetTotalFrames(), before + 1);
    emulator->ArmBeamBreak(-1, -1);
    for (int i = 0; i < 50; ++i) {
        std::string output;
        ASSERT_TRUE(emulator->ExecuteDebugCommand("t", output));
        emulator->ArmDebugTrace();
        emulator->RunForStep();
    }
    emulator->StepOneFrame(true);
    ASSERT_FALSE(emulator->IsPartialFrame());
    ASSERT_EQ(emulator->GetTotalFrames(), before + 1) << "the stopped frame was counted again when it ended";
    live[before + 1] = FrameRun::Of(*emulator);
    for (int i = 0; i < 4; ++i) {
        emulator->StepOneFrame(true);
        live[emulator->GetTotalFrames()] = FrameRun::Of(*emulator);
    }
    ASSERT_EQ(emulator->GetTotalFrames(), before + 5);
    const FrameHistoryStats stats = timeline.Stats();
    EXPECT_EQ(stats.newestFrame, before + 5);
    EXPECT_EQ(stats.frameCount, stats.newestFrame - stats.oldestFrame + 1) << "the recorded frames skip a number";
    for (uint64_t frame : {before + 1, before + 2}) {
        ASSERT_EQ(timeline.SeekTo(frame), "");
        ExpectLive(frame);
    }
}

}  // namespace
