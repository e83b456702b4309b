#include "mcp_tools/McpAudioDiskTools.h"

#include "app/services/WholeNumber.h"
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

std::optional<Json> DispatchMcpAudioDiskTool(const std::string& name, const Json& args, const McpHost& host)
{
    if (name == "get_audio_stats")
        return host.makeAudioLogSnapshot ? AudioStats(host) : Err("audio statistics unavailable");
    if (name == "get_paula_state") return host.buildPaulaSnapshot ? PaulaState(host) : Err("Paula state unavailable");
    if (name == "start_audio_record" || name == "stop_audio_record") {
        if (!host.applyAudioRecordRequest) return Err("audio recording unavailable");
        if (name == "start_audio_record") return StartAudioRecord(args, host);
        AudioRecordRequest stop;
        stop.stop = true;
        return RecordAnswer(host.applyAudioRecordRequest(stop));
    }
    if (name == "add_disk_breakpoint" || name == "remove_disk_breakpoint") {
        if (!host.armDiskBreak) return Err("disk breakpoints unavailable");
        if (name == "add_disk_breakpoint") return AddDiskBreakpoint(args, host);
        return Json{{"ok", host.armDiskBreak(-1, -1, -1, -1, 0, 0)}};
    }
    return std::nullopt;
}

}  // namespace vsl::core
