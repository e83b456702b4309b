#pragma once
// The audio capture the command line asks for (--record-audio, --record-tap=, --record-seconds=,
// --exit-after-record): the request it makes of the recording taps, when the capture is complete,
// whether it failed, and the four statistics lines logged when the run ends after it.
//
// Plain functions over plain values; the taps themselves are LogSnapshots' and the emulator's.

#include "core/debug/AudioRecords.h"

#include <string>
#include <vector>

namespace vsl::core {

class AudioCaptureRun {
public:
    AudioCaptureRun() = delete;

    // "core" records the core tap alone, "device" the device tap alone, any other text both.
    static AudioRecordRequest Request(const std::string& path, const std::string& tap, double seconds);
    // Complete: the snapshot was taken, neither tap still records, and at least one wrote audio or
    // failed.
    static bool Complete(const AudioLogSnapshot& snapshot);
    // Why a tap's recording was not saved ("core tap: ..."; both taps' joined by "; "); empty when
    // none failed.
    static std::string Failure(const AudioLogSnapshot& snapshot);
    // The producer, emulation, discard and consumer lines ("AudioDiag: ...").
    static std::vector<std::string> StatisticsLines(const AudioLogSnapshot& snapshot);
};

}  // namespace vsl::core
