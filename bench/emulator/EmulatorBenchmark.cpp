// The emulator frontend with the built-in core booting AROS, without a window: host CPU time spent
// per displayed frame while the machine runs at real time (displayed frames at 60 Hz, the sound
// device pacing it: SDL's, or the null output where none opens; SDL_AUDIODRIVER=dummy gives a
// real-time device without hardware), with the sound statistics of that run, then emulated frames
// per second in turbo. The target for real time is under 25 % of one core.
//
// Usage: bench_emulator [seconds of real time, default 10] [seconds of turbo, default 3]

#include "bench/BenchCommandLine.h"
#include "emulator/AmigaEmulator.h"

#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace {

double ProcessCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv)
{
    if (vsl::bench::PrintUsageIfAsked(
            argc, argv,
            "usage: bench_emulator [seconds of real time, default 10] [seconds of turbo, default 3]\n"
            "  Host CPU per displayed frame of the emulator frontend without a window, then turbo speed.\n")) {
        return 0;
    }
    const double realSeconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    const double turboSeconds = argc > 2 ? std::atof(argv[2]) : 3.0;
    // The core and its ROM folder beside the built program.
    const std::filesystem::path folder = std::filesystem::path(VSL_PROGRAM_DIR) / "emulation";
    std::filesystem::current_path(VSL_PROGRAM_DIR);

    vsl::AmigaEmulator emulator;
    emulator.SetSystemDirectory(std::filesystem::canonical("emulation").string());
    if (!emulator.LoadCore(vsl::AmigaEmulator::GetDefaultCorePath()) || !emulator.StartEmpty()) {
        std::fprintf(stderr, "The built-in core could not start from %s.\n", folder.string().c_str());
        return 1;
    }

    // Real time: one Update per displayed frame at 60 Hz.
    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::microseconds(16667);
    auto due = Clock::now();
    const double cpuStart = ProcessCpuSeconds();
    const auto wallStart = Clock::now();
    const uint64_t framesStart = emulator.GetTotalFrames();
    int displayed = 0;
    emulator.GetAudioStats(true);
    while (Clock::now() - wallStart < std::chrono::duration<double>(realSeconds)) {
        emulator.Update();
        ++displayed;
        due += period;
        std::this_thread::sleep_until(due);
    }
    const double cpu = ProcessCpuSeconds() - cpuStart;
    const double wall = std::chrono::duration<double>(Clock::now() - wallStart).count();
    const uint64_t emulated = emulator.GetTotalFrames() - framesStart;
    const vsl::AmigaEmulator::AudioStats stats = emulator.GetAudioStats(true);
    std::printf("real time: %d displayed frames in %.2f s, %llu emulated frames (%.2f per second)\n", displayed, wall,
                static_cast<unsigned long long>(emulated), emulated / wall);
    std::printf("host CPU per displayed frame: %.3f ms, %.1f %% of one core (target under 25 %%)\n",
                cpu * 1000.0 / displayed, 100.0 * cpu / wall);
    std::printf("sound (%s): target %u, mean fill %.0f, lowest %u, underruns %llu, overruns %llu, trims %llu, "
                "pace %.0f ppm, largest producer gap %.1f ms\n",
                stats.backend.c_str(), stats.audio.ringTarget, stats.audio.levelMean, stats.audio.levelMinPlaying,
                static_cast<unsigned long long>(stats.audio.underrunCallbacks),
                static_cast<unsigned long long>(stats.audio.framesDroppedOverrun),
                static_cast<unsigned long long>(stats.audio.trimEvents), stats.pacePpm, stats.gapMaxMs);

    // Turbo: as fast as the batches allow.
    emulator.SetSpeedFactor(10.0);
    emulator.SetHostMuted(true);
    const uint64_t turboStart = emulator.GetTotalFrames();
    const auto turboWall = Clock::now();
    while (Clock::now() - turboWall < std::chrono::duration<double>(turboSeconds)) emulator.Update();
    const double turboTime = std::chrono::duration<double>(Clock::now() - turboWall).count();
    const uint64_t turboFrames = emulator.GetTotalFrames() - turboStart;
    std::printf("turbo: %llu emulated frames in %.2f s = %.1f frames per second (%.2f x real time)\n",
                static_cast<unsigned long long>(turboFrames), turboTime, turboFrames / turboTime,
                turboFrames / turboTime / emulator.GetCoreFps());
    return 0;
}
