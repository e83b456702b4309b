#pragma once
// The start every headless test of a disk test program shares: the emulator window's machine boots
// AROS from a floppy whose startup-sequence runs the program, without sound, and is stepped frame by
// frame, paused, until the test's condition (usually a line the program printed) holds.

#include "emulator/AmigaEmulator.h"
#include "tests/amigacore/TestDisks.h"
#include "ui/emulator/EmulatorView.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace vsl::testing {

// Empty when the machine runs the program, paused, with `ready` holding; otherwise why not. Every
// completed serial line goes to `onSerialLine` (set before the machine starts). `model`: the machine's
// preset, none for the core's own Amiga 500.
inline std::string BootProgram(ui::EmulatorView& view, const std::string& programFolder, const std::string& name,
                               const std::function<void(const std::string&)>& onSerialLine,
                               const std::function<bool()>& ready, int frames = 4000,
                               std::optional<AmigaModel> model = std::nullopt)
{
    std::string error;
    const std::vector<uint8_t> image = MakeProgramDisk(programFolder, name, error);
    if (image.empty()) return error;
    view.SetCorePath(
        (std::filesystem::path(VSL_PROGRAM_DIR) / AmigaEmulator::GetDefaultCorePath()).lexically_normal().string());
    AmigaEmulator& emu = view.GetEmulator();
    emu.SetAudioOutput(EmulatorAudio::Output::Null);
    emu.SetOnSerialLine(onSerialLine);
    view.SetDiskImageSource([image](uint32_t id) { return id == 1 ? image : std::vector<uint8_t>(); });
    view.MountDisk(0, image, name + ".adf", 1, "adf", false);
    if (model && !emu.SelectModelPreset(*model)) return "the core refused the model";
    if (!view.PowerOn()) return "the machine did not start";
    view.TogglePause();
    for (int frame = 0; frame < frames && !ready(); ++frame) view.StepFrame();
    return ready() ? std::string() : "the program did not get ready within " + std::to_string(frames) + " frames";
}

// What gdbtest says on its serial port: where it was loaded, where its counter and its eight known bytes
// are, and how many rounds it has counted.
struct GdbtestPlaces {
    uint32_t base = 0, counter = 0, bytes = 0;
    int rounds = 0;

    void Read(const std::string& line)
    {
        static const std::regex kPlaces("gdbtest: base ([0-9A-F]{8}) counter ([0-9A-F]{8}) bytes ([0-9A-F]{8})");
        std::smatch match;
        if (std::regex_match(line, match, kPlaces)) {
            base = uint32_t(std::stoul(match[1], nullptr, 16));
            counter = uint32_t(std::stoul(match[2], nullptr, 16));
            bytes = uint32_t(std::stoul(match[3], nullptr, 16));
        }
        if (line.rfind("gdbtest: round", 0) == 0) ++rounds;
    }
};

}  // namespace vsl::testing
