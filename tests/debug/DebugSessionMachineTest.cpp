// Stop-on-entry whatever the host's pace: AROS boots a generated disk whose shell runs gdbtest, and
// the interface looks in only once every few hundred emulated frames, as a loaded host or a turbo run
// does, or many times a frame, as a fast display's loop does, after thousands of looks while the
// machine ran no frame at all. Between two looks the shell creates its CLI, loads the program and
// installs its seglist; the machine still halts on the program's first instruction, which is where
// its own serial line says it was loaded once it runs on.

#include "core/debug/BreakpointMachineLink.h"
#include "core/debug/BreakpointRegistry.h"
#include "core/debug/CompiledProgram.h"
#include "core/debug/DebugSession.h"
#include "tests/amigacore/BusyCores.h"
#include "tests/amigacore/TestDisks.h"
#include "tests/gfx/LevelLogCapture.h"
#include "ui/emulator/EmulatorView.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <regex>

namespace {

struct Pace {
    const char* name;
    int framesBetweenLooks;   // emulated frames between two looks of the interface
    int looksEachTime;        // looks in a row when it looks
    int looksBeforeAnyFrame;  // looks while the machine has not run a frame since the launch
    bool busy = false;        // busy loops on this process's cores all along
};

class DebugSessionMachine : public ::testing::TestWithParam<Pace> {};

TEST_P(DebugSessionMachine, StopOnEntryHoldsWhateverTheHostLoopsPace)
{
    const Pace pace = GetParam();
    std::optional<vsl::testing::BusyCores> load;
    if (pace.busy) {
        load.emplace();
        ASSERT_GT(load->Loops(), 0u) << "no busy loops started";
    }
    const std::string programs = VSL_DISK_PROGRAMS;
    if (const std::string missing = vsl::testing::ArosProgramsMissing(programs, {"gdbtest"}); !missing.empty())
        GTEST_SKIP() << missing;
    vsl::ui::EmulatorView view;
    view.SetCorePath((std::filesystem::path(VSL_PROGRAM_DIR) / vsl::AmigaEmulator::GetDefaultCorePath())
                         .lexically_normal()
                         .string());
    vsl::AmigaEmulator& emulator = view.GetEmulator();
    emulator.SetAudioOutput(vsl::EmulatorAudio::Output::Null);
    uint32_t said = 0;
    emulator.SetOnSerialLine([&said](const std::string& line) {
        std::smatch found;
        if (std::regex_match(line, found, std::regex("gdbtest: base ([0-9A-F]{8}) .*")))
            said = uint32_t(std::stoul(found[1], nullptr, 16));
    });
    vsl::core::BreakpointRegistry breakpoints(vsl::MakeBreakpointMachine([&emulator] { return &emulator; }));
    vsl::core::CompiledProgram program;
    vsl::core::ProgramMachine machine;
    machine.emulator = [&emulator] { return &emulator; };
    machine.isPaused = [&view] { return view.IsPaused(); };
    machine.isRunning = [&view] { return view.IsRunning(); };
    machine.pause = [&view] {
        if (!view.IsPaused()) view.TogglePause();
    };
    machine.runExecutable = [&view](const std::vector<uint8_t>& bytes, const std::string& name, std::string& error) {
        return view.RunExecutable(bytes, name, error);
    };
    program.Init(machine, nullptr);
    vsl::core::DebugSession session;
    int stops = 0;
    session.Init(&program, &breakpoints, [&stops] { ++stops; });
    view.SetOnBreakCheck([&] { return session.ConsumeStopOnEntryWatch() || breakpoints.ConsumeLogModeBreak(); });
    emulator.SetOnFrameCompleted([&session](uint64_t) { session.OnEmulatedFrame(); });

    const std::string path = programs + "/gdbtest";
    std::string error;
    ASSERT_TRUE(program.RunViaBootableAdf(path, error)) << error;
    program.LoadDebugInfo(path);
    program.BeginWaitForLoad(1);
    session.ArmStopOnEntry(path);
    // The host loop goes round while the machine gets no frame: no emulated time passes.
    for (int look = 0; look < pace.looksBeforeAnyFrame; ++look) session.ServiceStopOnEntry();
    ASSERT_NE(session.StopState(), 0) << "gave up before the machine ran a frame";
    view.TogglePause();
    // The boot takes far more frames than the slow pace's looks are apart.
    for (int frame = 1; frame <= 6000 && stops == 0 && session.StopState() != 0; ++frame) {
        view.StepFrame();
        // The entry breakpoint halts the machine at once; the interface hears of it at its next look.
        if (emulator.GetOneShotBreakpointStatus(nullptr, nullptr) == 2) break;
        if (frame % pace.framesBetweenLooks != 0) continue;
        for (int look = 0; look < pace.looksEachTime; ++look) session.ServiceStopOnEntry();
    }
    for (int look = 0; look < 4 && stops == 0 && session.StopState() != 0; ++look) session.ServiceStopOnEntry();
    ASSERT_EQ(stops, 1) << "stop-on-entry state " << session.StopState();
    vsl::AmigaEmulator::CpuState cpu;
    ASSERT_TRUE(emulator.GetCpuState(cpu));
    const uint32_t stoppedAt = cpu.pc;
    EXPECT_TRUE(view.IsPaused());
    // Let go, the program says where it was loaded: its first instruction is where it stopped.
    for (int frame = 0; frame < 400 && said == 0; ++frame) view.StepFrame();
    EXPECT_EQ(said, stoppedAt);

    // Armed again with no program to come, at the same pace: the attempt lasts its countdown of
    // emulated frames to the frame, then gives up and says so.
    const vsl::test::LevelLogCapture log;
    session.ArmStopOnEntry(path);
    for (int frame = 1; frame <= vsl::core::DebugSession::kCountdown + 1; ++frame) {
        view.StepFrame();
        if (frame % pace.framesBetweenLooks == 0)
            for (int look = 0; look < pace.looksEachTime; ++look) session.ServiceStopOnEntry();
        session.ServiceStopOnEntry();
        if (frame < vsl::core::DebugSession::kCountdown) {
            ASSERT_NE(session.StopState(), 0) << "gave up at " << frame;
        }
    }
    EXPECT_EQ(session.StopState(), 0);
    EXPECT_TRUE(log.Has(vsl::core::LogLevel::Warning,
                        "Debugger: stop-on-entry abandoned - the program never reached its entry point in time"))
        << log.Text();
    EXPECT_EQ(stops, 1);
    view.Stop();
}

INSTANTIATE_TEST_SUITE_P(Paces, DebugSessionMachine,
                         ::testing::Values(Pace{"Seldom", 300, 1, 0}, Pace{"ManyTimesAFrame", 1, 12, 0},
                                           Pace{"LongBeforeTheMachineRuns", 1, 3, 6000},
                                           Pace{"OnABusyHost", 1, 2, 0, true}),
                         [](const ::testing::TestParamInfo<Pace>& pace) { return std::string(pace.param.name); });

}  // namespace
