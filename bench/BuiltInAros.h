#pragma once
// What the benchmarks that time frames of the built-in core do first: load the core from the
// program's folder (VSL_PROGRAM_DIR of the benchmark's build), start it without a disk, with the
// sound going nowhere, and run 300 frames so that AROS has booted.

#include "emulator/AmigaEmulator.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace vsl::bench {

// False, with a line on standard error naming the benchmark, when the core did not start.
inline bool BootBuiltInAros(AmigaEmulator& emulator, const std::filesystem::path& programDir, const char* benchmark)
{
    emulator.SetAudioOutput(EmulatorAudio::Output::Null);
    const std::string core = (programDir / AmigaEmulator::GetDefaultCorePath()).lexically_normal();
    if (!emulator.LoadCore(core) || !emulator.StartEmpty()) {
        std::fprintf(stderr, "%s: the built-in core did not start\n", benchmark);
        return false;
    }
    for (int i = 0; i < 300; ++i) emulator.StepOneFrame(false);
    return true;
}

}  // namespace vsl::bench
