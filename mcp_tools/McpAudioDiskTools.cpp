#include "mcp_tools/McpAudioDiskTools.h"

#include "app/services/WholeNumber.h"
#include "mcp_tools/McpCatalogue.h"
#include "mcp_tools/McpHost.h"
#include "mcp_tools/McpToolArgs.h"

namespace vsl::core {

namespace {

using Json = nlohmann::json;
using mcp::Err;

// A text argument, the fallback when absent; a non-text value is refused with the sentence.
std::optional<std::string> TextArg(const Json& args, const char* key, const char* fallback)
{
    if (!mcp::HasValue(args, key)) return std::string(fallback);
    if (!args[key].is_string()) return std::nullopt;
    return args[key].get<std::string>();
}

// A whole-number argument, the fallback when absent; none when it is no integer or one past 64 signed
// bits (which would otherwise come out negative, and a negative filter means "any").
std::optional<int64_t> IntegerArg(const Json& args, const char* key, int64_t fallback)
{
    if (!mcp::HasValue(args, key)) return fallback;
    return WholeNumber::Signed(args[key], INT64_MIN, INT64_MAX);
}

Json TapJson(const AudioTapState& tap)
{
    Json json{{"channels", 2},         {"framesDroppedStaging", tap.lost}, {"framesWritten", tap.frames},
              {"path", tap.path},      {"recording", tap.recording},       {"sampleRate", tap.sampleRate},
              {"seconds", tap.seconds}};
    if (!tap.failure.empty()) json["failure"] = tap.failure;
    return json;
}

Json AudioStats(const McpHost& host)
{
    const AudioLogSnapshot a = host.makeAudioLogSnapshot();
    if (!a.available) return Err("emulator is not running");
    return Json{{"backend", a.backend},
                {"consumer",
                 {{"deviceCallbacks", a.deviceCallbacks},
                  {"framesConsumed", a.framesConsumed},
                  {"framesDroppedResampler", a.framesDroppedResampler},
                  {"framesHeld", a.framesHeld},
                  {"underrunCallbacks", a.underrunCallbacks}}},
                {"coreSampleRate", a.coreSampleRate},
                {"device", {{"bufferFrames", a.bufferFrames}, {"periodFrames", a.periodFrames}}},
                {"deviceSampleRate", a.deviceSampleRate},
                {"discardedTime",
                 {{"accumulatorClamp", a.accumulatorClamp},
                  {"elapsedClamp", a.elapsedClamp},
                  {"events", a.discardedEvents},
                  {"frameStopCap", a.frameStopCap},
                  {"frames", a.discardedFrames}}},
                {"initialized", a.initialized},
                {"latencyMs", a.latencyMs},
                {"muted", a.muted},
                {"producer",
                 {{"blockCount", a.blockCount},
                  {"framesDroppedOverrun", a.framesDroppedOverrun},
                  {"framesProduced", a.framesProduced},
                  {"gapHistogram", {{"counts", a.gapCounts}, {"edgesMs", a.gapEdgesMs}}},
                  {"gapMaxMs", a.gapMaxMs},
                  {"gapMeanMs", a.gapMeanMs},
                  {"lastBlockFrames", a.lastBlockFrames},
                  {"maxBlockFrames", a.maxBlockFrames},
                  {"meanBlockFrames", a.meanBlockFrames},
                  {"minBlockFrames", a.minBlockFrames},
                  {"stalls", a.stalls},
                  {"updateMaxMs", a.updateMaxMs},
                  {"updateMeanMs", a.updateMeanMs},
                  {"updateSlow", a.updateSlow}}},
                {"resampling", a.resampling},
                {"ring",
                 {{"framesTrimmed", a.framesTrimmed},
                  {"level", a.ringLevel},
                  {"levelMax", a.levelMax},
                  {"levelMean", a.levelMean},
                  {"levelMin", a.levelMin},
                  {"levelMinPlaying", a.levelMinPlaying},
                  {"pacePpm", a.pacePpm},
                  {"size", a.ringSize},
                  {"target", a.ringTarget},
                  {"trimEvents", a.trimEvents}}},
                {"targetFps", a.targetFps},
                {"taps", {{"core", TapJson(a.coreTap)}, {"device", TapJson(a.deviceTap)}}}};
}

Json PaulaState(const McpHost& host)
{
    const PaulaStateSnapshot paula = host.buildPaulaSnapshot();
    if (!paula.available) return Err("emulator is not running");
    static constexpr const char* kFilterNames[] = {"none", "A500", "A1200", "A500_fixed"};
    Json channels = Json::array();
    for (const PaulaChannelState& voice : paula.channels)
        channels.push_back(Json{{"attachPeriod", voice.attachPeriod},
                                {"attachVolume", voice.attachVolume},
                                {"audible", voice.audible},
                                {"channel", voice.channel},
                                {"dmaOn", voice.dmaOn},
                                {"hz", voice.frequencyHz},
                                {"intEnabled", voice.intEnabled},
                                {"intPending", voice.intPending},
                                {"lc", voice.location},
                                {"len", voice.length},
                                {"note", voice.note},
                                {"peak", double(voice.peak)},
                                {"per", voice.period},
                                {"rms", double(voice.rms)},
                                {"sampleCount", voice.sampleCount},
                                {"vol", voice.volume}});
    const bool known = paula.filterModel >= 0 && paula.filterModel < 4;
    return Json{{"channelMask", paula.channelMask},
                {"channels", std::move(channels)},
                {"filterModel", known ? kFilterNames[paula.filterModel] : "none"},
                {"hostMuted", paula.hostMuted},
                {"ledFilterOn", paula.ledFilterOn},
                {"masterDmaOn", paula.masterDmaOn},
                {"traceAvailable", paula.traceAvailable}};
}

Json RecordAnswer(const AudioRecordResult& result)
{
    if (!result.ok) return Err(result.message);
    return Json{{"message", result.message}, {"ok", true}};
}

Json StartAudioRecord(const Json& args, const McpHost& host)
{
    AudioRecordRequest request;
    const std::optional<std::string> tap = TextArg(args, "tap", "both");
    if (!tap || (*tap != "core" && *tap != "device" && *tap != "both"))
        return Err("tap must be one of: core, device, both");
    request.core = *tap != "device";
    request.device = *tap != "core";
    const std::optional<std::string> path = TextArg(args, "path", "");
    if (!path) return Err("path must be a string");
    if (path->empty()) return Err("path is required");
    request.path = *path;
    if (mcp::HasValue(args, "seconds")) {
        if (!args["seconds"].is_number()) return Err("seconds must be a number");
        request.seconds = args["seconds"].get<double>();
        if (request.seconds < 0) return Err("seconds must not be negative");
    }
    return RecordAnswer(host.applyAudioRecordRequest(request));
}

Json AddDiskBreakpoint(const Json& args, const McpHost& host)
{
    // The schema requires it: a call without it would arm a break on every transfer unasked.
    if (!mcp::HasValue(args, "access")) return Err("access is required: read, write or any");
    const std::optional<std::string> access = TextArg(args, "access", "any");
    if (!access || (*access != "any" && *access != "read" && *access != "write"))
        return Err("access must be read, write or any");
    const int32_t mode = *access == "read" ? 1 : *access == "write" ? 2 : 0;
    std::optional<int64_t> cylinder = IntegerArg(args, "cyl", -1);
    std::optional<int64_t> side = IntegerArg(args, "side", -1);
    if (!cylinder || !side) return Err("cyl must be 0-82 and side 0-1");
    if (mcp::HasValue(args, "track")) {
        const std::optional<int64_t> track = IntegerArg(args, "track", -1);
        if (!track || *track < 0 || *track > 159) return Err("track must be 0-159");
        cylinder = *track / 2;
        side = *track % 2;
    } else if (*cylinder > 82 || *side > 1) {
        return Err("cyl must be 0-82 and side 0-1");
    }
    const std::optional<int64_t> sector = IntegerArg(args, "sector", -1);
    if (!sector || *sector > 10) return Err("sector must be 0-10");
    uint32_t addrLo = 0, addrHi = 0;
    for (auto [key, out] : {std::pair<const char*, uint32_t*>{"addrLo", &addrLo}, {"addrHi", &addrHi}})
        if (mcp::HasValue(args, key) && !mcp::GetAddrArg(args, key, *out)) return mcp::AddrArgError(args, key);
    if (addrHi != 0 && addrHi < addrLo) return Err("addrHi must be >= addrLo");
    // Negative numbers all mean "any" to the registry.
    const auto any = [](int64_t value) { return int32_t(value < 0 ? -1 : value); };
    const bool ok = host.armDiskBreak(mode, any(*cylinder), any(*side), any(*sector), addrLo, addrHi);
    if (!ok) return Err("the disk breakpoint could not be armed");
    Json answer{{"access", *access}, {"ok", ok}};
    if (addrHi != 0) answer["addrRange"] = mcp::ToHex(addrLo, 6) + "-" + mcp::ToHex(addrHi, 6);
    if (*cylinder >= 0) answer["cyl"] = *cylinder;
    if (*side >= 0) answer["side"] = *side;
    if (*sector >= 0) {
        answer["sector"] = *sector;
        answer["note"] = "sector filter breaks at transfer completion, not at the arming instruction";
    }
    return answer;
}

}  // namespace

void AppendMcpAudioDiskTools(mcp::McpToolTable& tools, const McpHost& host)
{
    using mcp::AddressSchema;
    tools
        .Add(
            900, "get_audio_stats",
            R"~(Health of the emulator's audio path — the counters that say whether Vislanto itself is corrupting the sound, as opposed to the emulated program producing bad audio. `producer` covers what the core hands over per retro_run(): a steady stream is ~882 frames/block at 44.1 kHz PAL, so a wide min/max spread means the guest delivers uneven blocks. `consumer` covers the host side: `framesHeld` counts output frames faked by repeating the last sample when the ring ran dry (audible as crunch, not as a gap), `framesDroppedResampler` counts input frames the resampler never consumed, and `framesDroppedOverrun` counts emulated audio thrown away because the ring was full. `ring.levelMin` near zero means the device callback is starving. `latencyMs` is how long after its frame was emulated a sample reaches the sound card: `ring.levelMean` plus the device's own buffer (`device.bufferFrames`), so how late the sound runs against the picture before the display's own refresh or two is subtracted. The ring is held at `ring.target`; audio queued beyond it is dropped oldest-first (`ring.framesTrimmed`), which happens after a main-thread stall. `backend` `wasapi-push` (Windows) writes each frame's audio straight into the sound card's own queue, WinUAE-style, so there `ring.*` describes that queue, `latencyMs` is all of it, `ring.target` adapts (up a period per starve, counted in `underrunCallbacks`) and `ring.pacePpm` is the +-0.6% emulation pace holding it there; `miniaudio` is the callback device with a ring in front. `producer.gapHistogram` shows how evenly the host loop delivers frames, which sets the cushion needed. All counters are session-scoped and reset when a recording starts. Requires the emulator to be running.)~",
            Json::object(), Json::array())
        .Run([&host](const Json&, AmigaEmulator*) -> std::optional<Json> {
            return host.makeAudioLogSnapshot ? AudioStats(host) : Err("audio statistics unavailable");
        });
    tools
        .Add(
            910, "get_paula_state",
            R"~(Chipset-side state of Paula's four audio voices — the sibling of get_audio_stats, which measures the host path instead. Per channel: AUDxLC (sample start address), AUDxLEN (words), AUDxPER and the playback rate it implies, the ProTracker note that period corresponds to, AUDxVOL, whether that channel's DMA is on, whether its interrupt is pending/enabled, and the ADKCON attach bits (channel n modulating channel n+1's volume or period). `audible` is false when the Audio window has muted that voice via PuAE's audio_channel_mask; `channelMask` is the raw mask, bit n per channel. `peak`/`rms`/`sampleCount` come from the core's per-sample tap and read 0 when `traceAvailable` is false (a core built before the audio patch). `ledFilterOn` is the live low-pass state, which in 'emulated' filter mode follows the power LED rather than any setting. Requires the emulator to be running.)~",
            Json::object(), Json::array())
        .Run([&host](const Json&, AmigaEmulator*) -> std::optional<Json> {
            return host.buildPaulaSnapshot ? PaulaState(host) : Err("Paula state unavailable");
        });
    tools
        .Add(
            920, "start_audio_record",
            R"~(Start capturing emulator audio to WAV at one or both debug taps. `core` captures the libretro batch payload before Vislanto's ring buffer — what PuAE actually synthesised — and works even with no host audio device, so it is the deterministic/headless tap. `device` captures the buffer handed to the sound card — what you actually hear. Recording both writes a matched pair (the device file gets a '.device' infix) so the two can be compared directly: clean at core but corrupt at device isolates the fault to Vislanto's host audio path. Each WAV gets a '<path>.json' sidecar with per-block ring level, held-frame and dropped-frame counts.)~",
            Json::object(
                {{"tap", Json{{"type", "string"},
                              {"enum", Json::array({"core", "device", "both"})},
                              {"description", "which tap(s) to capture (default both)"}}},
                 {"path",
                  Json{{"type", "string"},
                       {"description", "file name of the .wav in the program's recordings folder: a plain name "
                                       "without folders; end it with ! to replace a recording the program made"}}},
                 {"seconds", Json{{"type", "number"},
                                  {"description", "stop automatically after this much audio (0 = until stopped)"}}}}),
            Json::array({"path"}))
        .Run([&host](const Json& args, AmigaEmulator*) -> std::optional<Json> {
            if (!host.applyAudioRecordRequest) return Err("audio recording unavailable");
            return StartAudioRecord(args, host);
        });
    tools
        .Add(930, "stop_audio_record", R"~(Stop audio capture at both taps and finalise the WAV files.)~",
             Json::object(), Json::array())
        .Run([&host](const Json&, AmigaEmulator*) -> std::optional<Json> {
            if (!host.applyAudioRecordRequest) return Err("audio recording unavailable");
            AudioRecordRequest stop;
            stop.stop = true;
            return RecordAnswer(host.applyAudioRecordRequest(stop));
        });
    tools
        .Add(
            950, "add_disk_breakpoint",
            R"~(Break when the emulated program starts a disk DMA transfer, so a disk write traps at the instruction that caused it. access/track/cyl/side/addr predicates are evaluated when DSKLEN is written, halting on the arming instruction; a sector predicate needs the MFM headers and so halts at transfer completion instead (the disk log still reports the arming PC). Requires a core built from PuAE >= 1.19.0.)~",
            Json::object(
                {{"access", Json{{"type", "string"},
                                 {"enum", Json::array({"any", "read", "write"})},
                                 {"description", "which transfers to trap on: any, read or write (required)"}}},
                 {"track", Json{{"type", "integer"}, {"description", "cyl*2+side, 0-159; shorthand for cyl+side"}}},
                 {"cyl", Json{{"type", "integer"}, {"description", "cylinder 0-82 (omit for any)"}}},
                 {"side", Json{{"type", "integer"}, {"description", "head 0 or 1 (omit for any)"}}},
                 {"sector", Json{{"type", "integer"},
                                 {"description", "AmigaDOS sector 0-10 (omit for any); breaks at completion"}}},
                 {"addrLo", AddressSchema()},
                 {"addrHi", AddressSchema()}}),
            Json::array({"access"}))
        .Run([&host](const Json& args, AmigaEmulator*) -> std::optional<Json> {
            if (!host.armDiskBreak) return Err("disk breakpoints unavailable");
            return AddDiskBreakpoint(args, host);
        });
    tools
        .Add(960, "remove_disk_breakpoint", R"~(Disarm the disk DMA breakpoint set by add_disk_breakpoint.)~",
             Json::object(), Json::array())
        .Run([&host](const Json&, AmigaEmulator*) -> std::optional<Json> {
            if (!host.armDiskBreak) return Err("disk breakpoints unavailable");
            return Json{{"ok", host.armDiskBreak(-1, -1, -1, -1, 0, 0)}};
        });
}

}  // namespace vsl::core
