// The first reverse step after the machine ran forward, in-process and without a client, so that its
// work can be counted in host instructions (valgrind's callgrind, collecting only inside
// FirstReverseStep) as well as timed. The built-in core starts without a disk and two seconds of frames
// are recorded; then each round runs the machine on two frames, pauses it at a frame's end and steps it
// some instructions on (as a breakpoint a little way into a frame stops it), and takes one reverse step:
// a scan of the frame from its start up to there, the replay point kept near its end, and the run from
// that point to the instruction before. With `breakpoint` a breakpoint goes where the first round's
// steps came to and each later round runs to it instead (in a loop it is hit on the way of the scan).
// Prints the rounds' p50, p99 and largest time, and the minor page faults of the first round and of the
// rounds after it; then the time and minor page faults of the session's first step forward, and the
// time of the session's first reverse step (the first round's).
//
// With `attached`, the base of the replay point is taken after the recorded frames, as the program
// takes it while a GDB client is attached (the line then says "room made").
//
// Usage: bench_first_reverse_step [rounds, default 200] [steps, default 400] [breakpoint] [attached]
//   valgrind --tool=callgrind --toggle-collect='*FirstReverseStep*' bench_first_reverse_step 20

#include "app/GdbTargetWiring.h"
#include "bench/BenchCommandLine.h"
#include "bench/gdb/BenchTimeline.h"
#include "core/debug/BreakpointMachineLink.h"
#include "core/debug/BreakpointRegistry.h"
#include "core/debug/FrameTimeline.h"
#include "core/settings/UserPreferences.h"
#include "emulator/AmigaEmulator.h"
#include "servers/GdbServer.h"
#include "ui/emulator/EmulatorView.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// The reverse step and every slice of its work until it has answered; false when it did not arrive.
__attribute__((noinline)) bool FirstReverseStep(vsl::core::GdbTargetOps& ops, vsl::core::GdbTargetWiring& wiring,
                                                vsl::core::GdbServer& server)
{
    std::string error;
    if (!ops.reverseStep(error)) return false;
    while (wiring.ReverseOwed()) wiring.PumpReverse(server, std::chrono::seconds(10));
    return true;
}

long MinorFaults()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

}  // namespace

int main(int argc, char** argv)
{
    if (vsl::bench::PrintUsageIfAsked(
            argc, argv,
            "usage: bench_first_reverse_step [rounds, default 200] [steps, default 400] [breakpoint] [attached]\n"
            "  The first reverse step after the machine ran forward, in-process.\n"))
        return 0;
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    const int steps = argc > 2 ? std::max(1, std::atoi(argv[2])) : 400;
    bool toBreakpoint = false, attached = false;
    for (int i = 3; i < argc; ++i) {
        toBreakpoint = toBreakpoint || std::string(argv[i]) == "breakpoint";
        attached = attached || std::string(argv[i]) == "attached";
    }
    std::filesystem::current_path(VSL_PROGRAM_DIR);

    vsl::ui::EmulatorView view;
    view.GetEmulator().SetAudioOutput(vsl::EmulatorAudio::Output::Null);
    if (!view.StartEmpty()) {
        std::fprintf(stderr, "The built-in core could not start from %s.\n", VSL_PROGRAM_DIR);
        return 1;
    }
    vsl::core::BreakpointRegistry registry(
        vsl::MakeBreakpointMachine([&view]() -> vsl::AmigaEmulator* { return &view.GetEmulator(); }));
    vsl::core::GdbTargetWiring wiring(&view, &registry);
    vsl::core::GdbServer server;
    vsl::core::GdbTargetOps ops = wiring.MakeOps(&server);
    server.SetTargetOps(ops);
    wiring.WireStops(server);

    const std::filesystem::path settings =
        std::filesystem::temp_directory_path() / ("bench_first_reverse_step." + std::to_string(::getpid()) + ".json");
    vsl::core::UserPreferences prefs(settings);
    prefs.prefs.frameHistoryEnabled = true;
    vsl::core::FrameTimeline timeline;
    vsl::bench::InitBenchTimeline(view, timeline, prefs);
    view.SetOnBeforeResume([&timeline] { timeline.ReleaseMachine(); });
    view.GetEmulator().SetOnFrameCompleted([&timeline](uint64_t frame) { timeline.RecordFrame(frame); });
    wiring.SetFrameTimeline(&timeline);

    // One frame of the program's loop, a frame's time after the last (the machine runs its frames as
    // they fall due); false once the machine is paused (a breakpoint stopped it).
    const auto frame = [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        wiring.BeforeMachineFrame(server, std::chrono::microseconds(6000));
        timeline.UpdateSettings();
        view.StepEmulator();
        return !view.IsPaused();
    };
    if (view.IsPaused()) view.TogglePause();
    for (int i = 0; i < 100; ++i) frame();
    // As the program does between frames while a GDB client is attached (none is here).
    if (attached && !view.GetEmulator().PrepareReplayPoint()) std::fprintf(stderr, "No room was made.\n");
    // Measured from the second round on: the first is the work's first time.
    std::vector<double> times;
    // The pages the process touched for the first time in each step (its minor page faults), read
    // outside the timed span.
    long firstFaults = 0;
    std::vector<long> laterFaults;
    int missed = 0;
    uint32_t breakpoint = 0;
    double firstStep = 0, firstReverse = 0;
    long firstStepFaults = 0;
    for (int round = 0; round <= rounds; ++round) {
        ops.resume();
        if (breakpoint != 0) {
            for (int i = 0; i < 600 && frame(); ++i) {}
        } else {
            frame();
            frame();
        }
        if (!view.IsPaused()) view.TogglePause();
        if (breakpoint == 0) {
            for (int i = 0; i < steps; ++i) {
                // The session's first step, timed and its faults counted alone.
                const long stepFaultsBefore = round == 0 && i == 0 ? MinorFaults() : 0;
                const auto stepStart = Clock::now();
                ops.stepInstruction();
                if (round == 0 && i == 0) {
                    firstStep = std::chrono::duration<double, std::milli>(Clock::now() - stepStart).count();
                    firstStepFaults = MinorFaults() - stepFaultsBefore;
                }
            }
            // Once: the breakpoint goes where the steps came to, and is run to from then on.
            vsl::AmigaEmulator::CpuState cpu;
            if (toBreakpoint && round == 0 && view.GetEmulator().GetCpuState(cpu) && ops.insertBreakpoint(cpu.pc)) {
                breakpoint = cpu.pc;
                std::printf("breakpoint at %06X\n", breakpoint);
            }
        }
        const long faultsBefore = MinorFaults();
        const auto start = Clock::now();
        if (!FirstReverseStep(ops, wiring, server)) ++missed;
        const double took = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (round > 0)
            times.push_back(took);
        else
            firstReverse = took;
        const long faults = MinorFaults() - faultsBefore;
        if (round == 0)
            firstFaults = faults;
        else
            laterFaults.push_back(faults);
    }
    std::sort(times.begin(), times.end());
    const auto at = [&](double share) {
        return times[std::min(times.size() - 1, static_cast<size_t>(share * static_cast<double>(times.size())))];
    };
    std::printf("first reverse step after a run%s%s %4zu: p50 %7.3f ms, p99 %7.3f ms, max %7.3f ms%s\n",
                toBreakpoint ? " to a breakpoint" : "", attached ? ", room made" : "", times.size(), at(0.5), at(0.99),
                times.back(), missed != 0 ? " (some did not start)" : "");
    std::sort(laterFaults.begin(), laterFaults.end());
    std::printf("minor page faults in a first reverse step: the session's first %ld, then p50 %ld, largest %ld\n",
                firstFaults, laterFaults[laterFaults.size() / 2], laterFaults.back());
    std::printf("the session's first step: %.3f ms, %ld minor page faults\n", firstStep, firstStepFaults);
    std::printf("the session's first reverse step: %.3f ms\n", firstReverse);
    std::filesystem::remove(settings);
    return 0;
}
