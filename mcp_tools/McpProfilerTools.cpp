// The profiler group: the per-instruction CPU trace switch, the debugger's CPU profile, the chip
// logs of the frame harvest, the frame history, the disk DMA break and the sound tools.

#include "emulator/AmigaEmulator.h"
#include "mcp_tools/McpAudioDiskTools.h"
#include "mcp_tools/McpChipLogTools.h"
#include "mcp_tools/McpFrameHistoryTools.h"
#include "mcp_tools/McpToolArgs.h"
#include "mcp_tools/McpToolHandler.h"

#include <algorithm>

namespace vsl::core {

namespace {

constexpr const char* kNoSymbolsHint =
    "No debug symbols (needs a sibling .elf). Use view=instructions for per-PC hot spots.";
constexpr const char* kNoTraceHint =
    "No CPU trace this frame. Enable tracing (Disassembly Trace/Profile) and run a frame.";
constexpr const char* kNothingHint = "No CPU trace, and no live unwind either: pause the machine and load a program "
                                     "with a sibling .elf carrying DWARF call-frame info.";
constexpr const char* kNoLiveHint = "Live unwind needs the machine paused and a sibling .elf with DWARF call-frame "
                                    "info. Falling back to the traced stack.";

// Cycles per executed instruction, in single precision as the rows keep them.
double Average(uint32_t cycles, uint32_t count)
{
    return count == 0 ? 0.0 : double(float(cycles) / float(count));
}

void AddProfileTruncation(mcp::Json& answer, const ProfileSnapshot& snapshot)
{
    answer["totalRows"] = snapshot.totalRows;
    answer["truncated"] = snapshot.droppedRows != 0;
    if (snapshot.droppedRows == 0) return;
    answer["droppedRows"] = snapshot.droppedRows;
    answer["droppedCycles"] = snapshot.droppedCycles;
}

mcp::Json FramesJson(const std::vector<CallFrame>& frames, bool withTimes)
{
    mcp::Json list = mcp::Json::array();
    for (const CallFrame& frame : frames) {
        mcp::Json row{{"depth", int32_t(frame.depth)}, {"address", mcp::ToHex(frame.address, 8)}, {"name", frame.name}};
        if (withTimes) {
            row["startLRef"] = frame.startLRef;
            row["endLRef"] = frame.endLRef;
        }
        list.push_back(std::move(row));
    }
    return list;
}

void AddCallStack(mcp::Json& answer, const ProfileSnapshot& snapshot)
{
    answer["liveAvailable"] = snapshot.liveAvailable;
    if (snapshot.liveAvailable) {
        answer["liveStop"] = snapshot.liveStop;
        mcp::Json live = mcp::Json::array();
        for (size_t i = 0; i < snapshot.liveStack.size(); ++i) {
            const UnwoundFrame& frame = snapshot.liveStack[i];
            mcp::Json row{
                {"depth", i}, {"pc", mcp::ToHex(frame.pc, 8)}, {"name", frame.function}, {"inlined", frame.inlined}};
            // An inlined scope shares the physical frame of the function it was inlined into.
            if (!frame.inlined) {
                row["sp"] = mcp::ToHex(frame.sp, 8);
                row["cfa"] = mcp::ToHex(frame.cfa, 8);
            }
            if (!frame.file.empty()) {
                row["file"] = frame.file;
                row["line"] = frame.line;
            }
            live.push_back(std::move(row));
        }
        answer["liveStack"] = std::move(live);
    } else {
        answer["hint"] = kNoLiveHint;
    }
    answer["playheadLRef"] = snapshot.playheadLRef;
    answer["callStack"] = FramesJson(snapshot.callStack, false);
}

// The whole answer of get_profile: the six members every answer has, then the view's rows, or a hint
// saying why there are none.
mcp::Json ProfileToJson(const ProfileSnapshot& snapshot, ProfileView view)
{
    mcp::Json answer{{"view", ProfileViewName(view)},
                     {"available", snapshot.available},
                     {"haveSymbols", snapshot.haveSymbols},
                     {"totalCycles", snapshot.totalCycles},
                     {"resolvedCycles", snapshot.resolvedCycles},
                     {"unresolvedCycles", snapshot.unresolvedCycles}};
    if (!snapshot.available) {
        if (view != ProfileView::CallStack) {
            answer["hint"] = kNoTraceHint;
        } else if (!snapshot.liveAvailable) {
            answer["liveAvailable"] = false;
            answer["hint"] = kNothingHint;
        } else {
            AddCallStack(answer, snapshot);
        }
        return answer;
    }
    switch (view) {
    case ProfileView::Functions: {
        if (!snapshot.haveSymbols) answer["hint"] = kNoSymbolsHint;
        mcp::Json rows = mcp::Json::array();
        // "address" is the start the ELF symbol gives (what nm prints), else where the function runs;
        // "runtimeAddress" is always where it runs, the numbering of the instructions view's "pc".
        for (const FunctionStats& row : snapshot.functions)
            rows.push_back({{"name", row.name},
                            {"address", mcp::ToHex(row.linkAddress.value_or(row.runtimeAddress), 8)},
                            {"runtimeAddress", mcp::ToHex(row.runtimeAddress, 8)},
                            {"totalCycles", row.totalCycles},
                            {"count", row.count},
                            {"pctFrame", double(100.0f * row.pctFrame)},
                            {"avgCycles", Average(row.totalCycles, row.count)}});
        answer["functions"] = std::move(rows);
        AddProfileTruncation(answer, snapshot);
        break;
    }
    case ProfileView::Instructions: {
        mcp::Json rows = mcp::Json::array();
        for (const InstructionStats& row : snapshot.instructions) {
            mcp::Json object{{"pc", mcp::ToHex(row.pc, 8)},
                             {"mnemonic", row.text},
                             {"count", row.count},
                             {"totalCycles", row.totalCycles},
                             {"minCycles", row.minCycles},
                             {"maxCycles", row.maxCycles},
                             {"avgCycles", Average(row.totalCycles, row.count)}};
            // The same instruction as the ELF file numbers it, the numbering of the functions view.
            if (row.linkPc) object["elfPc"] = mcp::ToHex(*row.linkPc, 8);
            rows.push_back(std::move(object));
        }
        answer["instructions"] = std::move(rows);
        AddProfileTruncation(answer, snapshot);
        break;
    }
    case ProfileView::Flat:
    case ProfileView::Flame: answer["frames"] = FramesJson(snapshot.frames, true); break;
    case ProfileView::CallStack: AddCallStack(answer, snapshot); break;
    }
    return answer;
}

}  // namespace

void McpToolHandler::DeclareProfilerTools(mcp::McpToolTable& tools)
{
    tools
        .Add(
            530, "set_cpu_trace",
            R"~(Enable/disable the per-instruction CPU trace buffer. Required before get_profile has data (records every 68k instruction each frame; ~14-17k entries/frame on an A500). Run at least one frame after enabling.)~",
            Json::object({{"enabled", Json{{"type", "boolean"}, {"description", "true to record, false to stop"}}}}),
            Json::array({"enabled"}))
        .Run([](const Json& args, AmigaEmulator* emulator) -> std::optional<Json> {
            if (emulator == nullptr) return mcp::Err("emulator not available");
            // Only a JSON boolean switches: 0, 1 or "true" are refused rather than guessed at.
            const auto enabled = args.is_object() ? args.find("enabled") : args.end();
            if (!args.is_object() || enabled == args.end() || !enabled->is_boolean())
                return mcp::Err("enabled (boolean) required");
            emulator->SetCpuTraceEnabled(enabled->get<bool>());
            return Json{{"cpuTrace", emulator->IsCpuTraceEnabled()}, {"ok", true}};
        });
    tools
        .Add(
            540, "get_profile",
            R"~(Source-level CPU profiler snapshot for the last traced frame. view=functions (per-function cycle rollup, default), instructions (per-PC hot spots), flat (leaf-function timeline bands), flame (call-stack timeline bands), or callstack. view=callstack returns two stacks: liveStack, a real DWARF unwind of the halted CPU (needs the machine paused, but NO CPU trace) and callStack, the traced reconstruction at the frame-scrubber playhead. The other views require CPU trace enabled (see set_cpu_trace); functions/flame/callstack also need debug symbols (a sibling .elf next to the loaded program).)~",
            Json::object(
                {{"view", Json{{"type", "string"},
                               {"enum", Json::array({"functions", "instructions", "flat", "flame", "callstack"})},
                               {"description", "which profiling surface (default functions)"}}},
                 {"limit", Json{{"type", "integer"},
                                {"description",
                                 "max rows (default 32, max 1000). Rows are sorted by cycles, so a limit drops the "
                                 "cheapest; the reply's truncated/droppedRows/droppedCycles say what it left out"}}},
                 {"pcLo", Json{{"type", Json::array({"integer", "string"})},
                               {"description", "view=instructions: only PCs from here (applied before limit)"}}},
                 {"pcHi", Json{{"type", Json::array({"integer", "string"})},
                               {"description", "view=instructions: only PCs below here (exclusive)"}}}}),
            Json::array())
        .Run([this](const Json& args, AmigaEmulator*) -> std::optional<Json> { return GetProfile(args); });
}

McpToolHandler::Json McpToolHandler::GetProfile(const Json& args)
{
    if (!m_host.getProfileSnapshot) return mcp::Err("profiler unavailable");
    ProfileQuery query;
    const bool object = args.is_object();
    if (object) {
        const auto view = args.find("view");
        // A view that is no string (a number, say) is ignored: the functions view is used.
        if (view != args.end() && view->is_string() && !ParseProfileView(view->get<std::string>(), query.view))
            return mcp::Err("unknown view (functions|instructions|flat|flame|callstack)");
    }
    std::string refusal;
    const std::optional<int64_t> limit =
        object ? mcp::IntegerArg(args, "get_profile", "limit", INT64_MIN, INT64_MAX, 32, refusal) : int64_t(32);
    if (!limit) return mcp::Err(refusal);
    query.limit = int(std::clamp<int64_t>(*limit, 0, 1000));
    for (auto [key, out] : {std::pair<const char*, uint32_t*>{"pcLo", &query.pcLo}, {"pcHi", &query.pcHi}}) {
        if (object && args.contains(key) && !mcp::GetAddrArg(args, key, *out)) return mcp::AddrArgError(args, key);
    }
    if (query.pcHi != 0 && query.pcLo >= query.pcHi) return mcp::Err("pcHi must be above pcLo");
    return ProfileToJson(m_host.getProfileSnapshot(query), query.view);
}

}  // namespace vsl::core
