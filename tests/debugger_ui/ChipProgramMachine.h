#pragma once
// A machine of the built-in core booting one of the chip test programs (tests/amigacore/programs) as
// its Kickstart, run for some frames: what the debugger models are checked on.

#include "emulator/AmigaEmulator.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace vsl::test {

// Starts the program in an emulator someone else owns (an EmulatorView's); false, with a test failure,
// when the core or the program did not start. debugGate: the machine has the debugger's gate, through
// which a program registers its bitmaps.
inline bool StartChipProgramIn(AmigaEmulator& emulator, const std::string& name, bool debugGate = false)
{
    emulator.SetAudioOutput(EmulatorAudio::Output::Null);
    const auto core = std::filesystem::path(VSL_PROGRAM_DIR) / AmigaEmulator::GetDefaultCorePath();
    if (!emulator.LoadCore(core.lexically_normal().string())) {
        ADD_FAILURE() << "the built-in core did not load";
        return false;
    }
    if (debugGate) emulator.SetOrlimarDebugSupport(true);
    emulator.SetUserVariable("puae_kickstart", std::string(VSL_CHIP_PROGRAMS) + "/" + name + ".rom");
    if (!emulator.StartEmpty()) {
        ADD_FAILURE() << name << " did not start";
        return false;
    }
    return true;
}

// Null (with a test failure) when the core or the program did not start.
inline std::unique_ptr<AmigaEmulator> StartChipProgram(const std::string& name, int frames, bool debugGate = false)
{
    auto emulator = std::make_unique<AmigaEmulator>();
    if (!StartChipProgramIn(*emulator, name, debugGate)) return nullptr;
    for (int i = 0; i < frames; ++i) emulator->StepOneFrame(true);
    return emulator;
}

}  // namespace vsl::test
