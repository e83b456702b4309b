// A scenario replay that the user disturbs ends, saying why: AROS runs framectr, a few frames of it
// are recorded, and the replay is played three times over the live machine. Left alone it replays
// every frame; a frame stepped by hand between its slices, or a keyboard reset, ends it at the next
// slice with the reason, and the machine is handed back paused as it was.

#include "core/debug/ScenarioService.h"
#include "tests/debug/FrameCounterMachine.h"

#include <gtest/gtest.h>

#include <unistd.h>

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
