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

std::vector<std::string> AudioCaptureRun::LoopEndLines(const LoopFigures& loop, const AudioLogSnapshot& s,
                                                       const MachineFigures* machine)
{
    const double count = static_cast<double>(loop.iterations);
    const double perIteration = loop.iterations > 0 ? 1000.0 / count : 0.0;
    const double produced = s.coreSampleRate > 0.0 ? static_cast<double>(s.framesProduced) / s.coreSampleRate : 0.0;
    std::vector<std::string> lines = {
        fmt::format("AudioDiag: host loop {} iters in {:.2f}s = {:.1f} fps | work {:.1f} ms/iter, swap-wait {:.1f} "
                    "ms/iter",
                    loop.iterations, loop.wallSeconds, loop.wallSeconds > 0.0 ? count / loop.wallSeconds : 0.0,
                    loop.workSeconds * perIteration, loop.swapWaitSeconds * perIteration),
        fmt::format("AudioDiag: REALTIME RATIO {:.1f}% - produced {:.2f}s of audio in {:.2f}s of wall time. Below "
                    "100% the sound card always outruns the emulator and underruns are unavoidable.",
                    loop.wallSeconds > 0.0 ? produced / loop.wallSeconds * 100.0 : 0.0, produced, loop.wallSeconds),
    };
    if (machine == nullptr) return lines;
    const double fps = s.targetFps;
    const double expected = fps > 1.0 ? s.coreSampleRate / fps : 882.0;
    const double block = s.meanBlockFrames;
    const double delivered = expected > 0.0 ? block / expected * 100.0 : 0.0;
    const double implied = expected > 0.0 && block > 0.0 ? expected * fps / block : 0.0;
    lines.push_back(fmt::format("AudioDiag: pacing targetFps={:.4f} expects {:.0f} frames/emulated-frame, core "
                                "delivers {:.1f} ({:.1f}%). Implied real frame rate {:.1f} Hz. Display {}x{} "
                                "(yAdjust {}).",
                                fps, expected, block, delivered, implied, machine->width, machine->height,
                                machine->yAdjust));
    lines.push_back(fmt::format("AudioDiag: frames retro_run={} boundaries={} | CCK/frame mean={:.0f} min={} max={} "
                                "(PAL = 70824, i.e. {:.1f} lines of 227)",
                                machine->runs, machine->boundaries, machine->meanCck, machine->minCck, machine->maxCck,
                                machine->meanCck / 227.0));
    lines.push_back(fmt::format("AudioDiag: audio thinks {:.2f} Hz, chipset says {:.2f} Hz -> core owes {:.0f} "
                                "samples/frame but emits {:.1f} (short by {:.1f}%)",
                                block > 0.0 ? s.coreSampleRate / block : 0.0,
                                machine->meanCck > 0.0 ? 3546895.0 / machine->meanCck : 0.0, expected, block,
                                expected > 0.0 ? (1.0 - block / expected) * 100.0 : 0.0));
    if (machine->registers) {
        const std::array<uint16_t, 7>& r = *machine->registers;
        lines.push_back(fmt::format("AudioDiag: BEAMCON0=${:04X} DIWSTRT=${:04X} DIWSTOP=${:04X} DDFSTRT=${:04X} "
                                    "DDFSTOP=${:04X} BPLCON0=${:04X} DMACON=${:04X}",
                                    r[0], r[1], r[2], r[3], r[4], r[5], r[6]));
    }
    return lines;
}

}  // namespace vsl::core
