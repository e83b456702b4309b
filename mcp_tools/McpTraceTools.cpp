#include "mcp_tools/McpTraceTools.h"

#include "core/debug/DebugFrameHarvest.h"
#include "core/debug/EmulatorMemoryAccess.h"
#include "core/debug/ExecReaders.h"
#include "core/debug/LibraryCallTracer.h"
#include "emulator/AmigaEmulator.h"
#include "mcp_tools/McpCatalogue.h"
#include "mcp_tools/McpHost.h"
#include "mcp_tools/McpToolArgs.h"

namespace vsl::core {

namespace {

constexpr const char* kTraceHistoryHint = "Trace history needs a running emulator.";
constexpr const char* kLibraryCallsHint = "Library call tracing needs a running emulator.";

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

void AppendMcpTraceTools(mcp::McpToolTable& tools, const McpHost& host)
{
    using mcp::AddrSchema, mcp::IntSchema, mcp::BoolSchema, mcp::StrSchema, mcp::EnumSchema;
    tools
        .Add(
            1140, "configure_cpu_trace_history",
            R"~(Turn on the rolling instruction history that get_cpu_trace and find_in_trace search. The core's own trace buffer only holds the current frame, so without this a provenance question can only be asked about the frame you are sitting in. Off by default because each record is about 90 bytes and a traced frame is 14-17k instructions. This is only the history; the per-instruction trace itself is switched on with set_cpu_trace.)~",
            Json::object(
                {{"enabled",
                  BoolSchema(
                      R"~(start (true) or stop (false) recording; starting clears the existing history, stopping keeps it searchable)~")},
                 {"maxRecords",
                  IntSchema(
                      R"~(ring capacity in instructions (default 500000, about 30 frames and 44 MB; 1000-5000000))~")},
                 {"clear", BoolSchema(R"~(discard the recorded history)~")}}),
            Json::array())
        .Run([&host](const Json& args, AmigaEmulator*) -> std::optional<Json> {
            if (host.frameHarvest == nullptr) return mcp::Unavailable(kTraceHistoryHint);
            return Configure(args, host.frameHarvest->TraceHistory());
        });
    tools
        .Add(
            1150, "get_cpu_trace",
            R"~(Page through the recorded instruction history: sequence number, frame, cycle and beam-relative position, PC and raw bytes, optionally the whole register file. Needs configure_cpu_trace_history and set_cpu_trace both on, and at least one frame run.)~",
            Json::object({{"frame", IntSchema(R"~(only this emulated frame)~")},
                          {"startSeq", IntSchema(R"~(begin at this sequence number (default: the oldest kept))~")},
                          {"limit", IntSchema(R"~(max records (default 64, 0 = all))~")},
                          {"newestFirst", BoolSchema(R"~(walk backwards from the most recent (default false))~")},
                          {"includeRegs", BoolSchema(R"~(include D0-D7/A0-A7/SR per record (default false))~")}}),
            Json::array())
        .Run([&host](const Json& args, AmigaEmulator*) -> std::optional<Json> {
            if (host.frameHarvest == nullptr) return mcp::Unavailable(kTraceHistoryHint);
            return Page(args, host.frameHarvest->TraceHistory());
        });
    tools
        .Add(
            1160, "find_in_trace",
            R"~(Search the recorded instruction history. mode:"filter" matches on PC range, frame and a register value. mode:"accesses" decodes each instruction's effective address from the registers captured with it and returns everything that touched a range — "who reads this?" answered after the fact. mode:"lastWriter" returns the single most recent instruction to write the range; pass its seq back as beforeSeq to step to the writer before that, and keep walking the provenance backwards.)~",
            Json::object(
                {{"mode", EnumSchema(R"~(which search (default filter))~", {"filter", "accesses", "lastWriter"})},
                 {"addr", AddrSchema(R"~(target address (required for accesses and lastWriter))~")},
                 {"len", AddrSchema(R"~(target length in bytes (default 1))~")},
                 {"readsOnly", BoolSchema(R"~(accesses mode: only reads)~")},
                 {"writesOnly", BoolSchema(R"~(accesses mode: only writes)~")},
                 {"beforeSeq", IntSchema(R"~(only consider records before this sequence number)~")},
                 {"pcLo", AddrSchema(R"~(lowest PC to match (with pcHi))~")},
                 {"pcHi", AddrSchema(R"~(first PC above the range (with pcLo))~")},
                 {"frame", IntSchema(R"~(only this emulated frame)~")},
                 {"reg", StrSchema(R"~(register name to test, e.g. "d0", "a6", "pc", "sp")~")},
                 {"regValue", AddrSchema(R"~(value that register must hold)~")},
                 {"limit", IntSchema(R"~(max records (default 64, 0 = all))~")},
                 {"newestFirst", BoolSchema(R"~(walk backwards (defaults true for address searches))~")},
                 {"includeRegs", BoolSchema(R"~(include the register file per record (default false))~")}}),
            Json::array())
        .Run([&host](const Json& args, AmigaEmulator*) -> std::optional<Json> {
            if (host.frameHarvest == nullptr) return mcp::Unavailable(kTraceHistoryHint);
            return Find(args, host.frameHarvest->TraceHistory());
        });
    tools
        .Add(
            1170, "trace_library_calls",
            R"~(Every AmigaOS library call in the recorded instruction history, with its arguments decoded — including the strings they point at — and D0 on return. A call through a library executes the JMP at its jump-table entry, so the trace's PCs identify the call and the registers captured alongside give the arguments; nothing is hooked and nothing is patched. Watch dos.library for Open/Read/Seek/LoadSeg/Execute, and exec.library for the classic hiding places: AllocAbs, FindPort, FindResident, FindSemaphore, OpenResource. Needs configure_cpu_trace_history and set_cpu_trace on.)~",
            Json::object(
                {{"library",
                  StrSchema(
                      R"~(Amiga node name, e.g. "dos.library" (default: every open library, device and resource))~")},
                 {"functions", Json{{"type", "array"},
                                    {"items", Json{{"type", "string"}}},
                                    {"description", R"~(only these function names (default: all))~"}}},
                 {"sinceSeq", IntSchema(R"~(only calls at or after this trace sequence number)~")},
                 {"limit", IntSchema(R"~(max calls returned (default 64, 0 = all))~")}}),
            Json::array())
        .Run([&host](const Json& args, AmigaEmulator*) -> std::optional<Json> {
            if (host.frameHarvest == nullptr || host.libraryCallTracer == nullptr)
                return mcp::Unavailable(kLibraryCallsHint);
            return LibraryCalls(args, host.frameHarvest->TraceHistory(), *host.libraryCallTracer, host);
        });
}

}  // namespace vsl::core
