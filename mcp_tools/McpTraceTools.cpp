#include "mcp_tools/McpTraceTools.h"

#include "core/debug/DebugFrameHarvest.h"
#include "core/debug/EmulatorMemoryAccess.h"
#include "core/debug/ExecReaders.h"
#include "core/debug/LibraryCallTracer.h"
#include "emulator/AmigaEmulator.h"
#include "mcp_tools/McpHost.h"
#include "mcp_tools/McpToolArgs.h"

namespace vsl::core {

namespace {

using Json = nlohmann::json;
using mcp::Err;
using mcp::HasValue;
using mcp::ToHex;

// Checks the typed members a call may carry; the first mistyped one's refusal, or null.
Json MistypedMember(const Json& args, std::initializer_list<const char*> integers,
                    std::initializer_list<const char*> booleans)
{
    for (const char* key : integers)
        if (HasValue(args, key) && !args[key].is_number_integer()) return Err(std::string(key) + " must be an integer");
    for (const char* key : booleans)
        if (HasValue(args, key) && !args[key].is_boolean()) return Err(std::string(key) + " must be a boolean");
    return nullptr;
}

// The whole-number member key of args in its range (fallback when absent) into out; the refusal, or
// null.
template <typename T>
Json ReadWholeArg(const Json& args, const char* tool, const char* key, int64_t low, int64_t high, int64_t fallback,
                  T& out)
{
    std::string refusal;
    const std::optional<int64_t> value = mcp::IntegerArg(args, tool, key, low, high, fallback, refusal);
    if (!value) return Err(refusal);
    out = static_cast<T>(*value);
    return nullptr;
}

// "$" and eight upper-case hex digits, as the trace answers write addresses and registers.
std::string TraceHex(uint32_t value)
{
    return "$" + ToHex(value, 8);
}

Json RecordJson(const CpuTraceRecord& record, bool includeRegs)
{
    std::string bytes;
    for (uint8_t i = 0; i < record.length && i < record.bytes.size(); ++i) bytes += ToHex(record.bytes[i], 2);
    Json out{{"seq", record.seq},   {"frame", record.frame}, {"cycle", record.cycle},     {"lRef", record.lRef},
             {"vpos", record.vpos}, {"hpos", record.hpos},   {"pc", TraceHex(record.pc)}, {"bytes", bytes}};
    if (includeRegs) {
        Json d = Json::array(), a = Json::array();
        for (size_t i = 0; i < 8; ++i) {
            d.push_back(TraceHex(record.d[i]));
            a.push_back(TraceHex(record.a[i]));
        }
        out["d"] = std::move(d);
        out["a"] = std::move(a);
        out["sr"] = "$" + ToHex(record.sr, 4);
    }
    return out;
}

// The answer of get_cpu_trace and find_in_trace: the history's hint when it holds nothing.
Json TraceSnapshotToJson(const CpuTraceSnapshot& snapshot, bool includeRegs)
{
    if (!snapshot.available) return mcp::Unavailable(snapshot.note);
    Json matches = Json::array();
    for (const CpuTraceMatch& match : snapshot.matches) {
        Json record = RecordJson(match.record, includeRegs);
        if (match.hasAccess)
            record["access"] = Json{{"addr", TraceHex(match.access.address)},
                                    {"size", match.access.size},
                                    {"read", match.access.read},
                                    {"write", match.access.write}};
        matches.push_back(std::move(record));
    }
    return Json{{"available", true},
                {"recording", snapshot.recording},
                {"historyRecords", snapshot.historyRecords},
                {"historyFrames", snapshot.historyFrames},
                {"oldestSeq", snapshot.oldestSeq},
                {"newestSeq", snapshot.newestSeq},
                {"dropped", snapshot.dropped},
                {"totalMatches", snapshot.totalMatches},
                {"truncated", snapshot.truncated},
                {"matches", std::move(matches)}};
}

Json Configure(const Json& args, CpuTraceHistory& history)
{
    if (Json refusal = MistypedMember(args, {}, {"enabled", "clear"}); !refusal.is_null()) return refusal;
    if (HasValue(args, "maxRecords") && !args["maxRecords"].is_number()) return Err("maxRecords must be a number");
    if (HasValue(args, "maxRecords")) {
        int64_t records = 0;
        if (Json refusal =
                ReadWholeArg(args, "configure_cpu_trace_history", "maxRecords", INT64_MIN, INT64_MAX, 0, records);
            !refusal.is_null())
            return refusal;
        if (uint64_t(records) - 1000u > 4999000u) return Err("maxRecords must be between 1000 and 5000000");
        history.SetCapacity(uint64_t(records));
    }
    if (HasValue(args, "clear") && args["clear"].get<bool>()) history.Clear();
    if (HasValue(args, "enabled")) history.SetEnabled(args["enabled"].get<bool>());
    return Json{{"ok", true},
                {"enabled", history.IsEnabled()},
                {"maxRecords", history.Capacity()},
                {"records", history.Size()},
                {"frames", history.FrameCount()},
                {"note", "Recording also needs the per-instruction CPU trace itself: call set_cpu_trace with "
                         "enabled:true."}};
}

Json Page(const Json& args, const CpuTraceHistory& history)
{
    if (Json refusal = MistypedMember(args, {"frame", "startSeq", "limit"}, {"newestFirst", "includeRegs"});
        !refusal.is_null())
        return refusal;
    CpuTraceQuery query;
    for (Json refusal : {ReadWholeArg(args, "get_cpu_trace", "limit", INT32_MIN, INT32_MAX, 64, query.limit),
                         ReadWholeArg(args, "get_cpu_trace", "startSeq", 0, INT64_MAX, 0, query.startSeq),
                         ReadWholeArg(args, "get_cpu_trace", "frame", 0, INT64_MAX, 0, query.frame)})
        if (!refusal.is_null()) return refusal;
    query.newestFirst = args.value("newestFirst", false);
    query.hasFrame = HasValue(args, "frame");
    return TraceSnapshotToJson(history.Query(query), args.value("includeRegs", false));
}

Json Find(const Json& args, const CpuTraceHistory& history)
{
    if (Json refusal = MistypedMember(args, {"beforeSeq", "frame", "limit"},
                                      {"readsOnly", "writesOnly", "newestFirst", "includeRegs"});
        !refusal.is_null())
        return refusal;
    for (const char* key : {"mode", "reg"})
        if (HasValue(args, key) && !args[key].is_string()) return Err(std::string(key) + " must be a string");
    CpuTraceQuery query;
    const std::string mode = HasValue(args, "mode") ? args["mode"].get<std::string>() : "filter";
    if (mode == "filter")
        query.mode = CpuTraceQueryMode::Filter;
    else if (mode == "accesses")
        query.mode = CpuTraceQueryMode::Accesses;
    else if (mode == "lastWriter")
        query.mode = CpuTraceQueryMode::LastWriter;
    else
        return Err("mode must be filter, accesses or lastWriter");
    const bool addressSearch = query.mode != CpuTraceQueryMode::Filter;
    if (addressSearch) {
        if (!HasValue(args, "addr")) return Err(mode + " needs an addr");
        if (!mcp::GetAddrArg(args, "addr", query.addr)) return mcp::AddrArgError(args, "addr");
        query.len = 1;
        if (uint32_t len = 0; HasValue(args, "len") && mcp::ParseAddr(args["len"], len)) query.len = len;
        if (query.len == 0) query.len = 1;
        query.readsOnly = args.value("readsOnly", false);
        query.writesOnly = args.value("writesOnly", false);
        if (query.readsOnly && query.writesOnly) return Err("readsOnly and writesOnly are mutually exclusive");
    }
    const bool low = args.is_object() && args.contains("pcLo"), high = args.is_object() && args.contains("pcHi");
    if (low != high) return Err("pcLo and pcHi must be given together");
    if (low) {
        // A bound that does not parse is refused like every other address argument.
        if (!mcp::GetAddrArg(args, "pcLo", query.pcLo)) return mcp::AddrArgError(args, "pcLo");
        if (!mcp::GetAddrArg(args, "pcHi", query.pcHi)) return mcp::AddrArgError(args, "pcHi");
        if (query.pcLo >= query.pcHi) return Err("pcHi must be above pcLo");
        query.hasPcRange = true;
    }
    query.hasFrame = HasValue(args, "frame");
    if (Json refusal = ReadWholeArg(args, "find_in_trace", "frame", 0, INT64_MAX, 0, query.frame); !refusal.is_null())
        return refusal;
    if (HasValue(args, "reg")) {
        query.reg = args["reg"].get<std::string>();
        if (!HasValue(args, "regValue")) return Err("reg needs a regValue to compare against");
        if (!mcp::GetAddrArg(args, "regValue", query.regValue)) return mcp::AddrArgError(args, "regValue");
    }
    for (Json refusal : {ReadWholeArg(args, "find_in_trace", "beforeSeq", 0, INT64_MAX, 0, query.beforeSeq),
                         ReadWholeArg(args, "find_in_trace", "limit", INT32_MIN, INT32_MAX, 64, query.limit)})
        if (!refusal.is_null()) return refusal;
    query.newestFirst = args.value("newestFirst", addressSearch);
    Json out = TraceSnapshotToJson(history.Query(query), args.value("includeRegs", false));
    if (out.value("available", false)) out["mode"] = mode;
    return out;
}

Json ValueJson(const LibraryCallValue& value)
{
    Json out{{"name", value.name}, {"reg", value.reg}, {"value", ToHex(value.value, 8)}};
    if (!value.text.empty()) out["text"] = value.text;
    return out;
}

Json LibraryCalls(const Json& args, const CpuTraceHistory& history, const LibraryCallTracer& tracer,
                  const McpHost& host)
{
    if (Json refusal = MistypedMember(args, {"sinceSeq", "limit"}, {}); !refusal.is_null()) return refusal;
    LibraryCallQuery query;
    if (HasValue(args, "library")) {
        if (!args["library"].is_string()) return Err("library must be a string");
        query.library = args["library"].get<std::string>();
    }
    // Names only: other elements are skipped, and a value that is no array filters nothing.
    if (HasValue(args, "functions") && args["functions"].is_array()) {
        for (const Json& function : args["functions"]) {
            if (function.is_string()) query.functions.push_back(function.get<std::string>());
        }
    }
    for (Json refusal : {ReadWholeArg(args, "trace_library_calls", "sinceSeq", 0, INT64_MAX, 0, query.sinceSeq),
                         ReadWholeArg(args, "trace_library_calls", "limit", INT32_MIN, INT32_MAX, 64, query.limit)})
        if (!refusal.is_null()) return refusal;
    AmigaEmulator* emulator = host.getEmulator ? host.getEmulator() : nullptr;
    if (emulator == nullptr || !emulator->IsRunning())
        return mcp::Unavailable("Library call tracing needs a running emulator.");
    ArMemoryAccess memory;
    BuildEmulatorMemoryAccess(memory, emulator);
    const exec::Readers readers = exec::ReadersOver(memory);
    // No ExecBase yet: the tracer says that no AmigaOS is booted.
    const uint32_t execBase = exec::ExecBase(readers).value_or(0);
    const LibraryCallTraceResult result = tracer.Trace(history, readers, execBase, query);
    if (!result.available) return mcp::Unavailable(result.message);
    Json calls = Json::array();
    for (const LibraryCallEntry& call : result.calls) {
        Json arguments = Json::array();
        for (const LibraryCallValue& value : call.args) arguments.push_back(ValueJson(value));
        Json entry{{"seq", call.seq},
                   {"frame", call.frame},
                   {"cycle", call.cycle},
                   {"lRef", call.lRef},
                   {"library", call.library},
                   {"function", call.function},
                   {"lvo", call.lvo},
                   {"entryPc", ToHex(call.entryPc, 8)},
                   {"returnsTo", ToHex(call.returnsTo, 8)},
                   {"args", std::move(arguments)}};
        // Only a function with a result whose return was recorded has one.
        if (call.hasResult) entry["result"] = ValueJson(call.result);
        calls.push_back(std::move(entry));
    }
    Json out{{"available", result.available},
             {"librariesScanned", result.librariesScanned},
             {"totalCalls", result.totalCalls},
             {"truncated", result.truncated},
             {"calls", std::move(calls)}};
    return out;
}

}  // namespace

std::optional<Json> DispatchMcpTraceTool(const std::string& name, const Json& args, const McpHost& host)
{
    if (name != "configure_cpu_trace_history" && name != "get_cpu_trace" && name != "find_in_trace" &&
        name != "trace_library_calls")
        return std::nullopt;
    if (host.frameHarvest == nullptr) return std::nullopt;
    CpuTraceHistory& history = host.frameHarvest->TraceHistory();
    if (name == "configure_cpu_trace_history") return Configure(args, history);
    if (name == "get_cpu_trace") return Page(args, history);
    if (name == "find_in_trace") return Find(args, history);
    if (host.libraryCallTracer == nullptr) return std::nullopt;
    return LibraryCalls(args, history, *host.libraryCallTracer, host);
}

}  // namespace vsl::core
