// Sound commands: PAULA (the four voices as the chips hold them), AUDIO/AUD (the host sound path's
// health and the recording taps) and AUDREC (WAV recording at the core and device taps).

#include "console/ArCommandInterpreter.h"
#include "console/ArText.h"
#include "core/debug/AudioRecordingFiles.h"
#include "core/debug/LogSnapshots.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace vsl::core {

namespace {

const char* FilterModelName(int model)
{
    switch (model) {
    case 1: return "A500";
    case 2: return "A1200";
    case 3: return "A500 fixed";
    default: return "none";
    }
}

}  // namespace

void ArCommandInterpreter::CmdPaulaState(const std::string&)
{
    if (!m_host.getPaulaState) {
        Error("Error: Paula state unavailable");
        return;
    }
    const PaulaStateSnapshot paula = m_host.getPaulaState();
    if (!paula.available) {
        Info("No Paula data - start the emulator.");
        return;
    }
    Emit(fmt::format("Paula - audio DMA {}, low-pass {} ({}){}", paula.masterDmaOn ? "ON" : "OFF",
                     paula.ledFilterOn ? "ON" : "off", FilterModelName(paula.filterModel),
                     paula.hostMuted ? " [HOST MUTED]" : ""),
         ArColor::Heading);
    std::string voices;
    for (int bit = 3; bit >= 0; --bit) voices += (paula.channelMask & (1u << bit)) ? char('0' + bit) : '-';
    Emit(fmt::format("Channel mask ${:X} ({})", paula.channelMask, voices), ArColor::Default);
    if (!paula.traceAvailable)
        Info("Core has no Paula tap - peak/rms columns read 0 (rebuild PuAE).");
    else if (std::all_of(paula.channels.begin(), paula.channels.end(),
                         [](const PaulaChannelState& c) { return c.sampleCount == 0; }))
        Info("No samples recorded this frame - peak/rms read 0 until the Audio window is open.");
    Emit("Ch  AUDxLC   LEN   PER    Hz  Note  VOL  DMA  INT  Att   Peak    RMS", ArColor::Heading);
    for (const PaulaChannelState& channel : paula.channels) {
        const char* interrupt = channel.intPending ? "req" : channel.intEnabled ? "ena" : "-";
        std::string attach = std::string(channel.attachVolume ? "V" : "") + (channel.attachPeriod ? "P" : "");
        if (attach.empty()) attach = "-";
        Emit(fmt::format("{}{}  ${:06X} {:5} {:5} {:5} {:>5} {:4} {:>4} {:>4} {:>3} {:6.3f} {:6.3f}",
                         channel.audible ? " " : "*", channel.channel, channel.location, channel.length, channel.period,
                         int64_t(std::trunc(channel.frequencyHz)), channel.note, channel.volume,
                         channel.dmaOn ? "on" : "off", interrupt, attach, channel.peak, channel.rms),
             ArColor::Default);
    }
    if (paula.channelMask != 15) Info("* = muted by the Audio window's channel mask.");
}

void ArCommandInterpreter::CmdAudioStats(const std::string&)
{
    if (!m_host.getAudioStats) {
        Error("Error: audio statistics unavailable");
        return;
    }
    const AudioLogSnapshot audio = m_host.getAudioStats();
    if (!audio.available) {
        Info("No audio data - start the emulator.");
        return;
    }
    Emit(fmt::format("Audio path - core {:.0f} Hz -> device {} Hz{}{} via {}", audio.coreSampleRate,
                     audio.deviceSampleRate, audio.resampling ? " (resampling)" : " (direct)",
                     audio.muted ? " [MUTED]" : "", audio.backend),
         ArColor::Heading);
    if (!audio.initialized) Info("Host audio device is not open - only the core tap can capture.");
    // An alarm line is red while its counter is not zero.
    const auto line = [this](const std::string& text, uint64_t alarm = 0) {
        Emit(text, alarm != 0 ? ArColor::Error : ArColor::Default);
    };
    line(fmt::format("  Target FPS      {:.4f}", audio.targetFps));
    line(fmt::format("  Blocks          {} (frames/block min {} mean {:.1f} max {})", audio.blockCount,
                     audio.minBlockFrames, audio.meanBlockFrames, audio.maxBlockFrames));
    line(fmt::format("  Produced        {} frames", audio.framesProduced));
    line(fmt::format("  Delivery gap    mean {:.1f} ms, max {:.1f} ms", audio.gapMeanMs, audio.gapMaxMs));
    line(fmt::format("  Emulation cost  mean {:.1f} ms, max {:.1f} ms ({} over 40 ms)", audio.updateMeanMs,
                     audio.updateMaxMs, audio.updateSlow));
    line(fmt::format("  Stalls (>40ms)  {}", audio.stalls), audio.stalls);
    line(fmt::format("  Time discarded  {} frames in {} events (hitch {}, accum {}, cap {})", audio.discardedFrames,
                     audio.discardedEvents, audio.elapsedClamp, audio.accumulatorClamp, audio.frameStopCap),
         audio.discardedFrames);
    line(fmt::format("  Dropped (over)  {} frames", audio.framesDroppedOverrun), audio.framesDroppedOverrun);
    line(fmt::format("  Ring            {} / {} frames (min {} max {})", audio.ringLevel, audio.ringSize,
                     audio.levelMin, audio.levelMax));
    line(fmt::format("  Ring target     {} frames, mean {:.0f}, min {}; trimmed {} in {} events", audio.ringTarget,
                     audio.levelMean, audio.levelMinPlaying, audio.framesTrimmed, audio.trimEvents));
    line(fmt::format("  Pace            {:+.0f} ppm", audio.pacePpm));
    std::string buckets = "  Gaps (ms)      ";
    for (size_t i = 0; i < audio.gapCounts.size(); ++i) {
        const std::string label =
            i < 7 ? fmt::format("<{:.0f}", audio.gapEdgesMs[i]) : fmt::format(">={:.0f}", audio.gapEdgesMs[6]);
        buckets += fmt::format(" {}:{}", label, audio.gapCounts[i]);
    }
    line(buckets);
    line(fmt::format("  Latency         {:.1f} ms (device period {} buffer {} frames)", audio.latencyMs,
                     audio.periodFrames, audio.bufferFrames));
    line(fmt::format("  Callbacks       {} ({} underrun)", audio.deviceCallbacks, audio.underrunCallbacks));
    line(fmt::format("  Consumed        {} frames", audio.framesConsumed));
    line(fmt::format("  Held (underrun) {} frames", audio.framesHeld), audio.framesHeld);
    line(fmt::format("  Dropped (resmp) {} frames", audio.framesDroppedResampler), audio.framesDroppedResampler);
    for (const auto& [label, tap] : {std::pair<const char*, const AudioTapState*>{"Core", &audio.coreTap},
                                     std::pair<const char*, const AudioTapState*>{"Device", &audio.deviceTap}}) {
        if (!tap->recording) {
            line(fmt::format("  {:<6} tap     idle", label));
            if (!tap->failure.empty()) Error(fmt::format("  {:<6} tap     FAILED: {}", label, tap->failure));
            continue;
        }
        line(fmt::format("  {:<6} tap     REC {} Hz, {:.2f}s, {} frames{} -> {}", label, tap->sampleRate, tap->seconds,
                         tap->frames, tap->lost != 0 ? fmt::format(" ({} LOST)", tap->lost) : "", tap->path));
    }
    if (audio.framesHeld != 0 || audio.framesDroppedOverrun != 0 || audio.framesDroppedResampler != 0)
        Info("Non-zero held/dropped counts mean the host audio path is corrupting the stream, independently of "
             "what the emulated program produced.");
}

void ArCommandInterpreter::CmdAudioRecord(const std::string& args)
{
    if (!m_host.recordAudio) {
        Error("Error: audio recording unavailable");
        return;
    }
    const char* usage = "Error: usage AUDREC (CORE | DEVICE | BOTH) <file.wav> [seconds] | AUDREC STOP";
    const std::vector<std::string> words = Tokenize(args);
    if (words.empty()) {
        Error(usage);
        return;
    }
    const std::string verb = ar::ToUpper(words[0]);
    AudioRecordRequest request;
    if (verb == "STOP") {
        request.stop = true;
    } else {
        if (verb == "CORE") {
            request.core = true;
        } else if (verb == "DEVICE" || verb == "DEV") {
            request.device = true;
        } else if (verb == "BOTH") {
            request.core = request.device = true;
        } else {
            Error(usage);
            return;
        }
        if (words.size() < 2) {
            Error("Error: AUDREC needs an output .wav path");
            return;
        }
        if (words.size() >= 3) {
            const char* text = words[2].c_str();
            char* end = nullptr;
            errno = 0;
            const double seconds = std::strtod(text, &end);
            if (end == text || *end != '\0' || errno == ERANGE || !std::isfinite(seconds)) {
                Error("Error: seconds must be a number");
                return;
            }
            if (seconds < 0) {
                Error("Error: seconds must not be negative");
                return;
            }
            request.seconds = seconds;
        }
        // Recordings land in the console's one file folder, like memory dumps.
        const std::optional<std::filesystem::path> path =
            ConfinedHostPath(words[1], true, ToolOutput::Recordings, AudioRecordingFiles::Companions(request));
        if (!path) return;
        request.path = path->string();
    }
    const AudioRecordResult result = m_host.recordAudio(request);
    if (result.ok) {
        if (!request.stop)
            for (const std::string& file : AudioRecordingFiles::Files(request)) NoteToolWrite(file);
        Info(result.message);
    } else {
        Error("Error: " + result.message);
    }
}

}  // namespace vsl::core
