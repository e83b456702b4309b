#pragma once
// Records a scenario from the running machine: Start fills the manifest and, unless the recording is a
// cold one, takes a restorable save state as the seed; every frame that completes while it records
// adds the input the core read in it; Stop writes the ".vlscn" file. No golden table is written: a
// recording is blessed by replaying it.
//
// States: Idle (no emulator) -> Start -> Recording -> Stop (file written) or Abandon -> Idle. A Stop
// that cannot write keeps Recording, so a later Stop may try another path.
//
// Owned by the application for its whole life. UI thread only.

#include "core/debug/ScenarioFile.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vsl {
class AmigaEmulator;
}

namespace vsl::core {

class ScenarioRecorder {
public:
    struct Options {
        bool coldBoot = false;
        std::string notes;
        // The media in the drives now; empty: none listed.
        std::function<std::vector<ScenarioMedia>()> describeMedia;
        // True while a drive is bridged to real hardware; empty: never.
        std::function<bool()> isDriveBridged;
    };

    ScenarioRecorder() = default;
    ~ScenarioRecorder() { Disarm(); }
    ScenarioRecorder(const ScenarioRecorder&) = delete;
    ScenarioRecorder& operator=(const ScenarioRecorder&) = delete;

    bool Start(AmigaEmulator& machine, Options options, std::string& error);
    // The frame just completed (the emulator's frame count): keeps the input the emulator captured in
    // it. A frame that does not follow the last one kept (the machine restarted, or another state was
    // loaded) ends what is kept: no replay could follow the recording past it.
    void OnFrameComplete(uint64_t frame);
    bool Stop(const std::filesystem::path& path, std::string& error);
    void Abandon();

    bool IsRecording() const { return emulator != nullptr; }
    uint64_t FramesCaptured() const { return file.inputs.size(); }
    // Why the recording stopped taking frames before Stop; empty while it takes every frame.
    const std::string& CutShort() const { return cutShort; }

private:
    void Disarm();

    AmigaEmulator* emulator = nullptr;
    ScenarioFile file;
    Options options;
    bool hadInputCapture = false;
    bool hadStateCapture = false;
    bool hadFrameDigest = false;
    bool hadThumbnailCapture = false;
    int priorThumbnailInterval = 0;
    uint64_t session = 0;
    uint64_t lastFrame = 0;
    std::string cutShort;
};

}  // namespace vsl::core
