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

Json RecordJson(const CpuTraceRecord& record, bool includeRegs)
{
    std::string bytes;
    for (uint8_t i = 0; i < record.length && i < record.bytes.size(); ++i) bytes += ToHex(record.bytes[i], 2);
    Json out{{"seq", record.seq},   {"frame", record.frame}, {"cycle", record.cycle},     {"lRef", record.lRef},
             {"vpos", record.vpos}, {"hpos", record.hpos},   {"pc", ToHex(record.pc, 8)}, {"bytes", bytes}};
    if (includeRegs) {
        Json regs = Json::object();
        for (int i = 0; i < 8; ++i) {
            regs["d" + std::to_string(i)] = ToHex(record.d[size_t(i)], 8);
            regs["a" + std::to_string(i)] = ToHex(record.a[size_t(i)], 8);
        }
        regs["sr"] = ToHex(record.sr, 4);
        out["regs"] = std::move(regs);
    }
    return out;
}

Json SnapshotJson(const CpuTraceSnapshot& snapshot, bool includeRegs)
{
    Json records = Json::array();
    for (const CpuTraceMatch& match : snapshot.matches) {
        Json record = RecordJson(match.record, includeRegs);
        if (match.hasAccess)
            record["access"] = Json{{"addr", ToHex(match.access.address, 8)},
                                    {"size", match.access.size},
                                    {"read", match.access.read},
                                    {"write", match.access.write}};
        records.push_back(std::move(record));
    }
    Json out{{"available", snapshot.available},
             {"recording", snapshot.recording},
             {"historyRecords", snapshot.historyRecords},
             {"oldestSeq", snapshot.oldestSeq},
             {"newestSeq", snapshot.newestSeq},
             {"historyFrames", snapshot.historyFrames},
             {"dropped", snapshot.dropped},
             {"totalMatches", snapshot.totalMatches},
             {"truncated", snapshot.truncated},
             {"records", std::move(records)}};
    if (!snapshot.note.empty()) out["note"] = snapshot.note;
    return out;
}

Json Configure(const Json& args, CpuTraceHistory& history, const McpHost& host)
{
    if (Json refusal = MistypedMember(args, {"maxRecords"}, {"enabled", "clear"}); !refusal.is_null()) return refusal;
    if (HasValue(args, "maxRecords")) {
        const int64_t records = args["maxRecords"].get<int64_t>();
        if (records < 1000 || records > 5000000) return Err("maxRecords must be 1000-5000000");
        history.SetCapacity(uint64_t(records));
    }
    if (HasValue(args, "enabled")) history.SetEnabled(args["enabled"].get<bool>());
    if (args.value("clear", false)) history.Clear();
    const AmigaEmulator* emulator = host.getEmulator ? host.getEmulator() : nullptr;
    const bool coreTrace = emulator != nullptr && emulator->IsCpuTraceEnabled();
    Json out{{"ok", true},
             {"enabled", history.IsEnabled()},
             {"maxRecords", history.Capacity()},
             {"records", history.Size()},
             {"frames", history.FrameCount()},
             {"cpuTrace", coreTrace}};
    if (history.IsEnabled() && !coreTrace) out["note"] = "records arrive once set_cpu_trace is on too";
    return out;
}

Json Page(const Json& args, const CpuTraceHistory& history)
{
    if (Json refusal = MistypedMember(args, {"frame", "startSeq", "limit"}, {"newestFirst", "includeRegs"});
        !refusal.is_null())
        return refusal;
    CpuTraceQuery query;
    query.hasFrame = HasValue(args, "frame");
    query.frame = query.hasFrame ? args["frame"].get<uint64_t>() : 0;
    query.startSeq = args.value("startSeq", uint64_t{0});
    query.limit = int32_t(args.value("limit", int64_t{64}));
    query.newestFirst = args.value("newestFirst", false);
    return SnapshotJson(history.Query(query), args.value("includeRegs", false));
}

Json Find(const Json& args, const CpuTraceHistory& history)
{
    if (Json refusal = MistypedMember(args, {"beforeSeq", "frame", "limit"},
                                      {"readsOnly", "writesOnly", "newestFirst", "includeRegs"});
        !refusal.is_null())
        return refusal;
    CpuTraceQuery query;
    const std::string mode =
        HasValue(args, "mode") && args["mode"].is_string() ? args["mode"].get<std::string>() : "filter";
    if (mode == "filter")
        query.mode = CpuTraceQueryMode::Filter;
    else if (mode == "accesses")
        query.mode = CpuTraceQueryMode::Accesses;
    else if (mode == "lastWriter")
        query.mode = CpuTraceQueryMode::LastWriter;
    else
        return Err("mode must be filter, accesses or lastWriter");
    const bool addressSearch = query.mode != CpuTraceQueryMode::Filter;
    if (addressSearch && !mcp::GetAddrArg(args, "addr", query.addr)) return mcp::AddrArgError(args, "addr");
    if (HasValue(args, "len") && !mcp::GetAddrArg(args, "len", query.len)) return mcp::AddrArgError(args, "len");
    if (HasValue(args, "pcLo") || HasValue(args, "pcHi")) {
        if (!mcp::GetAddrArg(args, "pcLo", query.pcLo)) return mcp::AddrArgError(args, "pcLo");
        if (!mcp::GetAddrArg(args, "pcHi", query.pcHi)) return mcp::AddrArgError(args, "pcHi");
        query.hasPcRange = true;
    }
    if (HasValue(args, "reg") || HasValue(args, "regValue")) {
        uint32_t probe = 0;
        CpuTraceRecord none;
        if (!HasValue(args, "reg") || !args["reg"].is_string() ||
            !CpuTraceHistory::ReadRegister(none, args["reg"].get<std::string>(), probe))
            return Err("reg must name a register (d0-d7, a0-a7, pc, sr, sp)");
        if (!mcp::GetAddrArg(args, "regValue", query.regValue)) return mcp::AddrArgError(args, "regValue");
        query.reg = args["reg"].get<std::string>();
    }
    query.hasFrame = HasValue(args, "frame");
    query.frame = query.hasFrame ? args["frame"].get<uint64_t>() : 0;
    query.readsOnly = args.value("readsOnly", false);
    query.writesOnly = args.value("writesOnly", false);
    query.beforeSeq = args.value("beforeSeq", uint64_t{0});
    query.limit = int32_t(args.value("limit", int64_t{64}));
    query.newestFirst = args.value("newestFirst", addressSearch);
    Json out = SnapshotJson(history.Query(query), args.value("includeRegs", false));
    out["mode"] = mode;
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
    if (HasValue(args, "functions")) {
        if (!args["functions"].is_array()) return Err("functions must be an array of names");
        for (const Json& function : args["functions"]) {
            if (!function.is_string()) return Err("functions must be an array of names");
            query.functions.push_back(function.get<std::string>());
        }
    }
    query.sinceSeq = args.value("sinceSeq", uint64_t{0});
    query.limit = int32_t(args.value("limit", int64_t{64}));
    AmigaEmulator* emulator = host.getEmulator ? host.getEmulator() : nullptr;
    if (emulator == nullptr || !emulator->IsRunning())
        return mcp::Unavailable("Library call tracing needs a running emulator.");
    ArMemoryAccess memory;
    BuildEmulatorMemoryAccess(memory, emulator);
    const exec::Readers readers = exec::ReadersOver(memory);
    const std::optional<uint32_t> execBase = exec::ExecBase(readers);
    if (!execBase) return Err("ExecBase is not readable yet; let the machine boot further");
    const LibraryCallTraceResult result = tracer.Trace(history, readers, *execBase, query);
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
                   {"lvo", -int64_t(call.lvo)},
                   {"entry", ToHex(call.entryPc, 8)},
                   {"returnsTo", ToHex(call.returnsTo, 8)},
                   {"args", std::move(arguments)}};
        entry["result"] = call.hasResult ? ValueJson(call.result) : Json(nullptr);
        calls.push_back(std::move(entry));
    }
    Json out{{"available", result.available},
             {"librariesScanned", result.librariesScanned},
             {"totalCalls", result.totalCalls},
             {"truncated", result.truncated},
             {"calls", std::move(calls)}};
    if (!result.message.empty()) out["message"] = result.message;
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
    if (name == "configure_cpu_trace_history") return Configure(args, history, host);
    if (name == "get_cpu_trace") return Page(args, history);
    if (name == "find_in_trace") return Find(args, history);
    if (host.libraryCallTracer == nullptr) return std::nullopt;
    return LibraryCalls(args, history, *host.libraryCallTracer, host);
}

}  // namespace vsl::core
