#pragma once
// AROS running disk_programs/framectr.c in an emulator view, paused, with every serial line the program
// prints kept under the emulator frame it was printed in. The frame history's, the timeline's and the
// time-travel tests compare seeks and replays with these live lines and pictures.

#include "core/capture/PngImage.h"
#include "emulator/AmigaEmulator.h"
#include "tests/amigacore/TestDisks.h"
#include "tests/disk/TestImages.h"
#include "ui/emulator/EmulatorView.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vsl::testing {

class FrameCounterMachine {
public:
    // Empty when the machine runs the program; otherwise why not (a skip reason starts with "skip: ").
    // cpuModel: a "puae_cpu_model" choice for the machine ("68020"), empty for the model's own CPU;
    // model: the machine's preset, none for the core's own Amiga 500.
    std::string Start(const std::string& programs, const std::string& programDir, const std::string& cpuModel = {},
                      std::optional<AmigaModel> model = std::nullopt)
    {
        if (const std::string missing = ArosProgramsMissing(programs, {"framectr"}); !missing.empty())
            return "skip: " + missing;
        std::string error;
        const std::vector<uint8_t> image = MakeProgramDisk(programs, "framectr", error);
        if (image.empty()) return error;
        view.SetCorePath(
            (std::filesystem::path(programDir) / AmigaEmulator::GetDefaultCorePath()).lexically_normal().string());
        AmigaEmulator& emu = view.GetEmulator();
        emu.SetAudioOutput(EmulatorAudio::Output::Null);
        // The lines of frames run again (a seek, a replay) are the checks' too: they must be the live run's.
        const auto read = [this](const std::string& line) {
            if (line.rfind("framectr: ", 0) != 0) return;
            // The counter moves on once the frame's output has been read: this is the frame running.
            lines[view.GetEmulator().GetTotalFrames() + 1] = line;
            lastLine = line;
            ++printed;
        };
        emu.SetOnSerialLine(read);
        emu.SetOnSerialLineAgain(read);
        view.SetDiskImageSource([image](uint32_t id) { return id == 1 ? image : std::vector<uint8_t>(); });
        view.MountDisk(0, image, "framectr.adf", 1, "adf", false);
        if (model && !emu.SelectModelPreset(*model)) return "the core refused the model";
        if (!cpuModel.empty()) emu.SetUserVariable("puae_cpu_model", cpuModel);
        if (!view.PowerOn()) return "the machine did not start";
        view.TogglePause();
        for (int i = 0; i < 4000 && lines.size() < 3; ++i) view.StepFrame();
        if (lines.size() < 3) return "the program never printed; last line: " + lastLine;
        return "";
    }
    AmigaEmulator& Emu() { return view.GetEmulator(); }
    // The line printed in a frame, empty when none was.
    std::string LineOf(uint64_t frame) const
    {
        const auto it = lines.find(frame);
        return it == lines.end() ? std::string() : it->second;
    }
    // The picture the machine shows now, as a PNG file for compare(1).
    bool SavePicture(const std::filesystem::path& path)
    {
        std::vector<uint8_t> rgba, rgb;
        int width = 0, height = 0;
        if (!Emu().CaptureFrameRGBA(rgba, width, height) || rgba.empty()) return false;
        for (size_t i = 0; i + 3 < rgba.size(); i += 4) rgb.insert(rgb.end(), rgba.begin() + i, rgba.begin() + i + 3);
        std::vector<uint8_t> png;
        if (!core::EncodePng(rgb.data(), width, height, png)) return false;
        test::WriteFileBytes(path, png);
        return true;
    }

    ui::EmulatorView view;
    std::map<uint64_t, std::string> lines;
    // Every line the program printed, a frame's again each time the frame runs again.
    uint64_t printed = 0;
    std::string lastLine;
};

// What `compare -metric AE` counts between two pictures: the number of differing pixels, as text.
inline std::string DifferingPixels(const std::filesystem::path& a, const std::filesystem::path& b)
{
    std::string out = CommandOutput("compare -metric AE '" + a.string() + "' '" + b.string() + "' null: 2>&1");
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

}  // namespace vsl::testing
