#pragma once
// The audio capture the command line asks for (--record-audio, --record-tap=, --record-seconds=,
// --exit-after-record): the request it makes of the recording taps, when the capture is complete,
// whether it failed, the four statistics lines logged when the run ends after it, and the summary of
// the host loop and the machine's pacing logged when the loop ends.
//
// Plain functions over plain values; the taps themselves are LogSnapshots' and the emulator's.

#include "core/debug/AudioRecords.h"

#include <array>
#include <cstdint>
#include <optional>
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

    // What the host loop measured over its whole run: its passes, their wall time, the time spent
    // working in them and the time spent presenting the picture, in seconds.
    struct LoopFigures {
        uint64_t iterations = 0;
        double wallSeconds = 0.0;
        double workSeconds = 0.0;
        double swapWaitSeconds = 0.0;
    };
    // The machine's side of the summary: frames run and completed, colour clocks per completed frame,
    // the display geometry and, when they could be read, BEAMCON0, DIWSTRT, DIWSTOP, DDFSTRT, DDFSTOP,
    // BPLCON0 and DMACON.
    struct MachineFigures {
        uint64_t runs = 0;
        uint64_t boundaries = 0;
        double meanCck = 0.0;
        uint32_t minCck = 0;
        uint32_t maxCck = 0;
        int32_t width = 0;
        int32_t height = 0;
        int32_t yAdjust = 0;
        std::optional<std::array<uint16_t, 7>> registers;
    };
    // The lines logged when the host loop of a run that recorded audio ends: the loop's rate, the
    // realtime ratio and, with a machine, its pacing, its frames, the audio clock against the
    // chipset's and the display registers.
    static std::vector<std::string> LoopEndLines(const LoopFigures& loop, const AudioLogSnapshot& snapshot,
                                                 const MachineFigures* machine);
};

}  // namespace vsl::core
