#pragma once
// The files a WAV recording writes, from its request alone: the console, the tools and the recorder
// agree on them without reaching the machine.
//
// Stateless; any thread.

#include "core/debug/AudioRecords.h"
#include "core/settings/ToolOutputFolders.h"

#include <string>
#include <vector>

namespace vsl::core {

class AudioRecordingFiles {
public:
    AudioRecordingFiles() = delete;

    // The device tap's file beside the core tap's: ".device" before the extension (take.device.wav).
    static std::string DeviceTapPath(const std::string& path);
    // Every file the request's recording writes: each tap's WAV and its ".json" sidecar.
    static std::vector<std::string> Files(const AudioRecordRequest& request);
    // The files beside the first WAV, for the tool folders' check of a recording's target.
    static ToolOutputFolders::Companions Companions(const AudioRecordRequest& request);
};

}  // namespace vsl::core
