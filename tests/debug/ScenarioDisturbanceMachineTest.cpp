// A scenario replay that the user disturbs ends, saying why: AROS runs framectr, a few frames of it
// are recorded, and the replay is played three times over the live machine. Left alone it replays
// every frame; a frame stepped by hand between its slices, or a keyboard reset, ends it at the next
// slice with the reason, and the machine is handed back paused as it was. The slice a host loop gives
// a replay grows with the time the loop spends drawing between slices.

#include "core/debug/ScenarioService.h"
#include "tests/debug/FrameCounterMachine.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <thread>

namespace {

using vsl::core::ScenarioResult;
using vsl::core::ScenarioService;

TEST(ScenarioDisturbance, AReplayEndsWhenAFrameIsSteppedByHandOrTheMachineIsReset)
{
    vsl::testing::FrameCounterMachine machine;
    if (const std::string failure = machine.Start(VSL_DISK_PROGRAMS, VSL_PROGRAM_DIR); !failure.empty()) {
        if (failure.rfind("skip: ", 0) == 0) GTEST_SKIP() << failure;
        FAIL() << failure;
    }
    vsl::ui::EmulatorView& view = machine.view;
    std::vector<ScenarioResult> verdicts;
    ScenarioService::Host host;
    host.machine = [&view]() -> vsl::AmigaEmulator* { return view.IsRunning() ? &view.GetEmulator() : nullptr; };
    host.isPaused = [&view] { return view.IsPaused(); };
    host.setPaused = [&view](bool paused) {
        if (view.IsRunning() && paused != view.IsPaused()) view.TogglePause();
    };
    host.onFinished = [&verdicts](const ScenarioResult& result) { verdicts.push_back(result); };
    ScenarioService scenarios(host);
    view.GetEmulator().SetOnFrameCompleted([&scenarios](uint64_t frame) { scenarios.OnFrameComplete(frame); });
    view.SetOnMachineStarted([&scenarios] { scenarios.OnMachineReset("a keyboard reset"); });

    char folder[] = "/tmp/vsl_scenario_disturbance_XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/framectr.vlscn";
    ASSERT_TRUE(scenarios.Apply({1, path, false, ""}).ok);
    for (int frame = 0; frame < 60; ++frame) view.StepFrame();
    const ScenarioResult written = scenarios.Apply({2, "", false, ""});
    ASSERT_TRUE(written.ok) << written.message;

    // Each replay runs one frame a slice, so there are slices to disturb between.
    const auto play = [&](const std::function<void()>& disturb) {
        verdicts.clear();
        const ScenarioResult started = scenarios.Apply({3, path, false, ""});
        EXPECT_TRUE(started.ok) << started.message;
        for (int slice = 0; slice < 400 && scenarios.IsReplaying(); ++slice) {
            scenarios.Pump(std::chrono::nanoseconds(1));
            if (slice == 5 && disturb) disturb();
        }
        EXPECT_FALSE(scenarios.IsReplaying());
        EXPECT_TRUE(view.IsPaused()) << "the machine is handed back paused";
        return verdicts.size() == 1 ? verdicts.front() : ScenarioResult{false, "no single verdict"};
    };
    const ScenarioResult alone = play(nullptr);
    EXPECT_TRUE(alone.ok) << alone.message;
    EXPECT_NE(alone.message.find("Replayed 60 frames"), std::string::npos) << alone.message;

    // The slice a host loop asks for: the least before a replay's first slice and without a replay,
    // twice the time the loop spent since the last slice (drawing its window) up to the most.
    {
        using namespace std::chrono_literals;
        constexpr std::chrono::nanoseconds least = 12ms, most = 50ms;
        EXPECT_EQ(scenarios.NextSlice(least, most), least) << "no replay";
        ASSERT_TRUE(scenarios.Apply({3, path, false, ""}).ok);
        EXPECT_EQ(scenarios.NextSlice(least, most), least) << "before the first slice";
        scenarios.Pump(1ns);
        ASSERT_TRUE(scenarios.IsReplaying());
        std::this_thread::sleep_for(30ms);  // the loop draws its window
        EXPECT_EQ(scenarios.NextSlice(least, most), most);
        while (scenarios.IsReplaying()) scenarios.Pump(1ns);
        EXPECT_EQ(scenarios.NextSlice(least, most), least) << "after the replay";
        struct Row {
            std::chrono::nanoseconds outside, slice;
        };
        for (const Row& row : {Row{0ms, least}, Row{5ms, least}, Row{10ms, 20ms}, Row{24ms, 48ms}, Row{40ms, most}})
            EXPECT_EQ(ScenarioService::SliceFor(row.outside, least, most), row.slice) << row.outside.count();
        EXPECT_EQ(ScenarioService::SliceFor(40ms, least, 1ms), least) << "a most below the least";
    }

    const ScenarioResult stepped = play([&view] { view.StepFrame(); });
    EXPECT_FALSE(stepped.ok) << stepped.message;
    EXPECT_NE(stepped.message.find("ran 1 frame outside the replay"), std::string::npos) << stepped.message;

    const ScenarioResult reset = play([&view] {
        view.Reset();
        // The reset lets the machine run; the user pauses it again before the next slice.
        if (!view.IsPaused()) view.TogglePause();
    });
    EXPECT_FALSE(reset.ok) << reset.message;
    EXPECT_NE(reset.message.find("reset during the replay (a keyboard reset)"), std::string::npos) << reset.message;
    std::filesystem::remove_all(folder);
}

}  // namespace
