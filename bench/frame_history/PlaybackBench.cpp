// What playing the frame history back costs and how fast it goes: AROS's insert-disk screen is
// recorded for a number of frames as the frame timeline records them, then played at 1x forwards and
// backwards for some seconds of the host's clock by a loop that sleeps as the program's host loop
// does (with no input arriving). Prints the frames shown a second against the machine's frame rate
// (target: within a tenth of it), the milliseconds one shown frame takes (state rebuilt, frame run
// again) and the share of one core the loop used.
//
//   bench_frame_playback [recorded frames] [seconds each way]   (default 300 frames, 5 s)

#include "app/FramePacer.h"
#include "bench/BenchCommandLine.h"
#include "bench/BuiltInAros.h"
#include "core/debug/FrameTimeline.h"
#include "core/settings/UserPreferences.h"
#include "emulator/AmigaEmulator.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <time.h>

namespace {

constexpr const char* kUsage =
    "usage: bench_frame_playback [frames] [seconds]\n"
    "Records AROS's frames, then plays them at 1x forwards and backwards, paced as the host loop paces\n"
    "playback with no input: frames shown a second against the machine's rate, ms a shown frame, CPU.\n"
    "frames: default 300 recorded; seconds: default 5 each way.\n";

double ProcessSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv)
{
    if (vsl::bench::PrintUsageIfAsked(argc, argv, kUsage)) return 0;
    const long frames = argc > 1 ? std::atol(argv[1]) : 300;
    const double seconds = argc > 2 ? std::atof(argv[2]) : 5.0;
    if (frames < 10 || seconds <= 0.0) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    vsl::AmigaEmulator emulator;
    if (!vsl::bench::BootBuiltInAros(emulator, VSL_PROGRAM_DIR, "bench_frame_playback")) return 1;
    const std::filesystem::path settings =
        std::filesystem::temp_directory_path() / ("bench_frame_playback_" + std::to_string(::getpid()) + ".json");
    vsl::core::UserPreferences prefs{settings};
    prefs.prefs.frameHistoryEnabled = true;
    vsl::core::FrameTimeline timeline;
    vsl::core::FrameTimelineOps ops;
    ops.machine = [&emulator] { return &emulator; };
    ops.isRunning = [&emulator] { return emulator.IsRunning(); };
    ops.isPaused = [] { return true; };
    ops.setPaused = [](bool) {};
    ops.stepFrame = [&emulator] { emulator.StepOneFrame(true); };
    ops.debuggerOpen = [] { return true; };
    timeline.Init(std::move(ops), &prefs);
    emulator.SetOnFrameCompleted([&timeline](uint64_t frame) { timeline.RecordFrame(frame); });
    timeline.UpdateSettings();
    for (long i = 0; i < frames; ++i) emulator.StepOneFrame(true);
    uint64_t first = 0, last = 0;
    if (!timeline.Bounds(first, last)) {
        std::fprintf(stderr, "bench_frame_playback: nothing was recorded\n");
        return 1;
    }
    const double rate = emulator.GetCoreFps() > 1.0 ? emulator.GetCoreFps() : 50.0;
    std::printf("recorded              %llu frames, machine rate %.2f frames a second\n",
                static_cast<unsigned long long>(last - first + 1), rate);
    bool within = true;
    for (const auto mode : {vsl::core::FrameTimeline::PlayMode::Forward, vsl::core::FrameTimeline::PlayMode::Reverse}) {
        const char* name = mode == vsl::core::FrameTimeline::PlayMode::Forward ? "forwards " : "backwards";
        timeline.SeekTo((first + last) / 2);
        timeline.SetPlayMode(mode);
        timeline.SetPlaying(true);
        vsl::core::FramePacer pacer;
        uint64_t shown = 0;
        double movingSeconds = 0.0;
        const double cpuStart = ProcessSeconds();
        const auto start = std::chrono::steady_clock::now();
        auto frameStart = start;
        for (;;) {
            const auto now = std::chrono::steady_clock::now();
            if (std::chrono::duration<double>(now - start).count() >= seconds) break;
            vsl::core::FramePacer::Activity activity;
            activity.sinceFrame = std::chrono::duration<double>(now - frameStart).count();
            vsl::core::FramePacer::AddPlayback(activity, timeline.SecondsToNextPlaybackFrame());
            const double wait = pacer.WaitSeconds(activity);
            if (wait > 0.0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
            pacer.Waited(wait, wait);
            frameStart = std::chrono::steady_clock::now();
            const uint64_t before = timeline.Position();
            timeline.AdvancePlayback();
            if (timeline.Position() != before) {
                ++shown;
                movingSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - frameStart).count();
            }
            pacer.Presented(true);
            if (!timeline.GetPlayback().playing) {
                std::fprintf(stderr, "bench_frame_playback: playback stopped: %s\n", timeline.StopReason().c_str());
                return 1;
            }
        }
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double cpu = ProcessSeconds() - cpuStart;
        timeline.SetPlaying(false);
        const double shownRate = double(shown) / wall;
        const bool near = shownRate >= rate * 0.9 && shownRate <= rate * 1.1;
        within = within && near;
        std::printf("%s at 1x         %.2f frames shown a second (target %.2f +-10%%: %s), %.3f ms a shown frame, "
                    "%.0f %% of a core\n",
                    name, shownRate, rate, near ? "within" : "OUTSIDE",
                    shown != 0 ? movingSeconds * 1000.0 / double(shown) : 0.0, cpu / wall * 100.0);
    }
    std::filesystem::remove(settings);
    return within ? 0 : 1;
}
