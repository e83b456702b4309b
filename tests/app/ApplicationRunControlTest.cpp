// The main menu's and the toolbar's steps in the program with the built-in machine, without a window:
// pressed while AROS runs, each pauses the machine and steps exactly as pausing by hand and then
// stepping does; without a machine they do nothing; a step back the frame history cannot make is
// logged with its reason and leaves the machine paused where it was.

#include "app/Application.h"
#include "app/MenuContext.h"
#include "app/services/Logger.h"
#include "core/settings/ProfilePath.h"
#include "emulator/AmigaEmulator.h"
#include "tests/app/WorkerLogCapture.h"
#include "tests/disk/TestImages.h"
#include "ui/emulator/EmulatorView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using vsl::core::Application;
using vsl::core::MenuContext;

namespace {

std::string RunControlCore()
{
    return (fs::path(VSL_PROGRAM_DIR) / vsl::AmigaEmulator::GetDefaultCorePath()).lexically_normal().string();
}

vsl::AmigaEmulator::CpuState CpuOf(vsl::ui::EmulatorView& view)
{
    vsl::AmigaEmulator::CpuState cpu;
    EXPECT_TRUE(view.GetEmulator().GetCpuState(cpu));
    return cpu;
}

}  // namespace

TEST(ApplicationRunControlTest, StepsPressedWhileTheMachineRunsPauseItAndStepOnce)
{
    if (!fs::exists(fs::path(VSL_PROGRAM_DIR) / "emulation" / "aros-amiga-m68k-rom.bin"))
        GTEST_SKIP() << "no AROS ROM in the build (scripts/setup.sh installs fs-uae)";
    vsl::test::TempDir dir;
    fs::create_directories(dir.Path() / "profile");
    vsl::core::SetProfileFolder(dir.Path() / "profile");
    vsl::test::WorkerLogCapture log;
    const auto stepBackLines = [&log] { return long(log.CountStartingWith("Step Frame Back: ")); };

    auto app = std::make_unique<Application>();
    // After the application, which points the log at its own window.
    log.Start();
    app->GetUserPreferences().prefs.frameHistoryEnabled = false;
    vsl::ui::EmulatorView& view = *app->GetEmulatorView();
    view.SetCorePath(RunControlCore());
    // The menu's and the toolbar's records, made afresh as the program makes them every frame.
    const std::vector<std::pair<std::string, std::function<std::function<void()>(int)>>> faces = {
        {"menu",
         [&app](int which) {
             const vsl::ui::MainLayout::DrawContext context = MenuContext::Make(*app);
             return std::vector<std::function<void()>>{context.emulator.onStepFrame, context.emulator.onStepInstruction,
                                                       context.emulator.onStepOver,
                                                       context.emulator.onStepFrameBack}[size_t(which)];
         }},
        {"toolbar",
         [&app](int which) {
             const vsl::ui::ToolbarContext context = MenuContext::MakeToolbar(*app);
             return std::vector<std::function<void()>>{context.onStepFrame, context.onStepInstruction,
                                                       context.onStepOver, context.onStepFrameBack}[size_t(which)];
         }},
    };
    enum { kFrame, kInstruction, kOver, kBack };

    // No machine: nothing happens and nothing is logged.
    for (const auto& [face, press] : faces)
        for (int which : {kFrame, kInstruction, kOver, kBack}) {
            if (const std::function<void()> action = press(which)) action();
            EXPECT_FALSE(view.IsRunning()) << face << " " << which;
        }
    EXPECT_EQ(stepBackLines(), 0);

    ASSERT_TRUE(view.PowerOn());
    const auto runFrames = [&view](int count) {
        for (int i = 0; i < count; ++i) view.StepEmulator();
    };
    runFrames(120);
    ASSERT_TRUE(view.IsRunning());
    vsl::AmigaEmulator& machine = view.GetEmulator();

    for (const auto& [face, press] : faces) {
        SCOPED_TRACE(face);
        // Step Frame: paused after exactly one more frame.
        if (view.IsPaused()) view.TogglePause();
        runFrames(3);
        ASSERT_FALSE(view.IsPaused());
        uint64_t frames = machine.GetTotalFrames();
        ASSERT_TRUE(press(kFrame)) << "the row is disabled";
        press(kFrame)();
        EXPECT_TRUE(view.IsPaused());
        EXPECT_EQ(machine.GetTotalFrames(), frames + 1);

        // Step Instruction and Step Over from a running machine end where pausing by hand and then
        // stepping ends, from the same state.
        for (int which : {kInstruction, kOver}) {
            view.TogglePause();
            runFrames(2);
            ASSERT_FALSE(view.IsPaused());
            const std::vector<uint8_t> state = machine.SaveState();
            ASSERT_FALSE(state.empty());
            frames = machine.GetTotalFrames();
            const uint32_t before = CpuOf(view).pc;

            view.TogglePause();
            if (which == kInstruction)
                view.StepInstruction();
            else
                view.StepOver();
            for (int i = 0; i < 200 && !view.IsPaused(); ++i) view.StepEmulator();
            const vsl::AmigaEmulator::CpuState byHand = CpuOf(view);
            ASSERT_TRUE(machine.LoadState(state)) << machine.GetLastStateError();
            view.TogglePause();
            ASSERT_FALSE(view.IsPaused());
            ASSERT_EQ(CpuOf(view).pc, before);

            press(which)();
            for (int i = 0; i < 200 && !view.IsPaused(); ++i) view.StepEmulator();
            EXPECT_TRUE(view.IsPaused()) << which;
            const vsl::AmigaEmulator::CpuState pressed = CpuOf(view);
            EXPECT_EQ(pressed.pc, byHand.pc) << which;
            EXPECT_EQ(pressed.a[7], byHand.a[7]) << which;
            EXPECT_EQ(pressed.sr, byHand.sr) << which;
            if (which == kInstruction) {
                EXPECT_NE(pressed.pc, before) << "the step did not move the program";
                EXPECT_EQ(machine.GetTotalFrames(), frames) << "a step of one instruction ran a frame";
            }
        }

        // Step Frame Back with nothing recorded: the history's reason in the log, the machine paused
        // and where it was.
        view.TogglePause();
        runFrames(2);
        ASSERT_FALSE(view.IsPaused());
        frames = machine.GetTotalFrames();
        const uint32_t pc = CpuOf(view).pc;
        const long lines = stepBackLines();
        press(kBack)();
        EXPECT_TRUE(view.IsPaused());
        EXPECT_EQ(stepBackLines(), lines + 1);
        EXPECT_EQ(machine.GetTotalFrames(), frames);
        EXPECT_EQ(CpuOf(view).pc, pc);
    }
    // The line carries the history's own reason.
    const std::vector<std::string> lines = log.Lines();
    const auto line = std::find_if(lines.begin(), lines.end(),
                                   [](const std::string& l) { return l.rfind("Step Frame Back: ", 0) == 0; });
    ASSERT_NE(line, lines.end());
    EXPECT_EQ(*line, "Step Frame Back: " + app->GetFrameTimeline().Step(-1)) << *line;
    app.reset();
    log.Stop();
    vsl::core::SetProfileFolder({});
}
