#include "core/debug/AudioCaptureRun.h"

#include <fmt/format.h>

#include <utility>

namespace vsl::core {

AudioRecordRequest AudioCaptureRun::Request(const std::string& path, const std::string& tap, double seconds)
{
    AudioRecordRequest request;
    request.core = tap != "device";
    request.device = tap != "core";
    request.path = path;
    request.seconds = seconds;
    return request;
}

bool AudioCaptureRun::Complete(const AudioLogSnapshot& snapshot)
{
    return snapshot.available && !snapshot.coreTap.recording && !snapshot.deviceTap.recording &&
           (snapshot.coreTap.frames > 0 || snapshot.deviceTap.frames > 0 || !Failure(snapshot).empty());
}

std::string AudioCaptureRun::Failure(const AudioLogSnapshot& snapshot)
{
    std::string failure;
    for (const auto& [label, tap] : {std::pair{"core", &snapshot.coreTap}, std::pair{"device", &snapshot.deviceTap}}) {
        if (tap->failure.empty()) continue;
        if (!failure.empty()) failure += "; ";
        failure += fmt::format("{} tap: {}", label, tap->failure);
    }
    return failure;
}

std::vector<std::string> AudioCaptureRun::StatisticsLines(const AudioLogSnapshot& s)
{
    return {
        fmt::format("AudioDiag: producer blocks={} frames={} size min/mean/max={}/{:.1f}/{} gap mean/max={:.1f}/{:.1f} "
                    "ms stalls={}",
                    s.blockCount, s.framesProduced, s.minBlockFrames, s.meanBlockFrames, s.maxBlockFrames, s.gapMeanMs,
                    s.gapMaxMs, s.stalls),
        fmt::format("AudioDiag: emulation update mean/max={:.1f}/{:.1f} ms slow(>40ms)={} of {}", s.updateMeanMs,
                    s.updateMaxMs, s.updateSlow, s.blockCount),
        fmt::format("AudioDiag: discarded frames={} events={} (hitch={} accum={} cap={})", s.discardedFrames,
                    s.discardedEvents, s.elapsedClamp, s.accumulatorClamp, s.frameStopCap),
        fmt::format("AudioDiag: consumer callbacks={} underruns={} held={} droppedResampler={} droppedOverrun={} "
                    "ring min/max={}/{}",
                    s.deviceCallbacks, s.underrunCallbacks, s.framesHeld, s.framesDroppedResampler,
                    s.framesDroppedOverrun, s.levelMin, s.levelMax),
    };
}

}  // namespace vsl::core
