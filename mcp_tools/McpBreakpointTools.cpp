#include "mcp_tools/McpBreakpointTools.h"

#include "app/services/WholeNumber.h"
#include "mcp_tools/McpCatalogue.h"
#include "mcp_tools/McpToolArgs.h"

#include <algorithm>
#include <array>

namespace vsl::core {

namespace {

using Json = nlohmann::json;
using mcp::AddrArgError;
using mcp::Err;
using mcp::GetAddrArg;
using mcp::ParseAddr;
using mcp::ToHex;

// The agents the built-in core's watch command takes; it refuses any other name (DMA, CPUD, CPUI).
constexpr std::array<const char*, 8> kSources = {"CPU", "COP", "BLT", "DSK", "BPL", "SPR", "AUD", "ALL"};
constexpr uint32_t kMaxWatchLength = 0x1000000;
constexpr int64_t kMaxLogHits = 1000000;

std::string Hex8(uint32_t value)
{
    return ToHex(value, 8);
}

std::string AccessString(bool read, bool write, bool exec)
{
    return std::string(read ? "r" : "") + (write ? "w" : "") + (exec ? "x" : "");
}

bool Has(const Json& args, const char* key)
{
    return args.is_object() && args.contains(key);
}

// ---- PC breakpoints

Json AddBreakpoint(const Json& args, const McpHost& host)
{
    uint32_t address = 0;
    if (!GetAddrArg(args, "addr", address)) return AddrArgError(args, "addr");
    const bool hasCondition = Has(args, "register") || Has(args, "operator") || Has(args, "value") || Has(args, "mask");
    if (hasCondition && !(Has(args, "register") && args["register"].is_string() && Has(args, "operator") &&
                          args["operator"].is_string() && Has(args, "value")))
        return Err("register, operator, and value are all required for a condition");
    if (Has(args, "ignoreCount") && !args["ignoreCount"].is_number_integer())
        return Err("ignoreCount must be an integer");
    if (Has(args, "oneShot") && !args["oneShot"].is_boolean()) return Err("oneShot must be a boolean");
    const bool oneShot = Has(args, "oneShot") && args["oneShot"].get<bool>();
    if (Has(args, "ignoreCount") && !args["ignoreCount"].is_number_unsigned() && args["ignoreCount"].get<int64_t>() < 0)
        return Err("ignoreCount must be >= 0");
    // The registry counts in 32 signed bits: a larger count is refused, not cut to the largest.
    const std::optional<int64_t> counted =
        Has(args, "ignoreCount") ? WholeNumber::Signed(args["ignoreCount"], 0, INT32_MAX) : std::optional<int64_t>(0);
    if (!counted) return Err(WholeNumber::Refusal("ignoreCount", int64_t(0), int64_t(INT32_MAX), args["ignoreCount"]));
    const int64_t ignoreCount = *counted;
    const bool hasOptions = hasCondition || ignoreCount != 0 || oneShot;
    if (hasOptions && !host.addSmartBreakpoint) return Err("conditional breakpoints unavailable");
    if (!hasOptions && !host.addBreakpoint) return Err("breakpoints unavailable");
    uint32_t value = 0, mask = 0xFFFFFFFF;
    if (hasCondition && !ParseAddr(args["value"], value)) return AddrArgError(args, "value");
    if (Has(args, "mask") && !ParseAddr(args["mask"], mask)) return AddrArgError(args, "mask");

    const bool replaced = host.removeBreakpoint && host.removeBreakpoint(address);
    const bool running = host.isRunning && host.isRunning();
    Json answer = Json::object();
    bool ok = false;
    if (hasOptions) {
        const std::string reg = hasCondition ? mcp::UpperTrimmed(args["register"].get<std::string>()) : "";
        const std::string oper = hasCondition ? args["operator"].get<std::string>() : "";
        const int32_t ignore = int32_t(ignoreCount);
        ok = host.addSmartBreakpoint(address, hasCondition, reg, oper, value, mask, ignore, oneShot);
        answer = Json{{"conditional", hasCondition}, {"ignoreCount", ignore}, {"oneShot", oneShot}};
    } else {
        ok = host.addBreakpoint(address);
    }
    answer["ok"] = ok;
    answer["addr"] = Hex8(address);
    answer["type"] = "PC";
    answer["replaced"] = replaced;
    if (!ok) answer["reason"] = "no free breakpoint slot (the core has 20; a conditional breakpoint takes two)";
    answer["armed"] = ok && running;
    if (ok && !running)
        answer["note"] = "the emulator is not running; the breakpoint is held by the host and injected into the core "
                         "when it starts";
    return answer;
}

Json RemoveBreakpoint(const Json& args, const McpHost& host)
{
    uint32_t address = 0;
    if (!GetAddrArg(args, "addr", address)) return AddrArgError(args, "addr");
    if (!host.removeBreakpoint) return Err("breakpoints unavailable");
    Json answer{{"addr", Hex8(address)}, {"ok", host.removeBreakpoint(address)}};
    if (!answer["ok"].get<bool>()) answer["reason"] = "no PC breakpoint at this address";
    return mcp::ErrorUnlessOk(std::move(answer), "reason", "no PC breakpoint at this address");
}

Json ListBreakpoints(const McpHost& host)
{
    if (!host.listBreakpoints) return Err("breakpoints unavailable");
    Json list = Json::array();
    for (const PcBreakpointInfo& info : host.listBreakpoints()) {
        Json entry{{"addr", Hex8(info.address)},
                   {"enabled", info.enabled},
                   {"hits", info.hits},
                   {"ignoreCount", info.ignoreCount},
                   {"oneShot", info.oneShot}};
        if (info.hasCondition)
            entry["condition"] = Json{{"mask", Hex8(info.condMask)},
                                      {"operator", info.condOper},
                                      {"register", info.condReg},
                                      {"value", Hex8(info.condValue)}};
        if (!info.origin.empty()) entry["origin"] = info.origin;
        list.push_back(std::move(entry));
    }
    return Json{{"breakpoints", std::move(list)}};
}

Json ClearBreakpoints(const McpHost& host)
{
    if (!host.clearBreakpoints || !host.listBreakpoints) return Err("breakpoints unavailable");
    const size_t removed = host.listBreakpoints().size();
    host.clearBreakpoints();
    return Json{{"ok", true}, {"removed", removed}};
}

// ---- Watchpoints

void MarkDirty(const McpHost& host)
{
    if (host.markMemoryRegionsDirty) host.markMemoryRegionsDirty();
}

Json AddWatchpoint(const Json& args, const McpHost& host)
{
    WatchpointSpec spec;
    spec.length = 1;
    spec.write = true;
    spec.source = "CPU";
    if (!GetAddrArg(args, "addr", spec.address)) return AddrArgError(args, "addr");
    if (Has(args, "len")) {
        if (!ParseAddr(args["len"], spec.length)) return Err("len must be an integer or hex string");
        if (spec.length < 1 || spec.length > kMaxWatchLength) return Err("len must be between 1 and 0x1000000");
    }
    if (Has(args, "access")) {
        if (!args["access"].is_string()) return Err("access must be a string");
        spec.read = spec.write = spec.exec = false;
        for (char c : args["access"].get<std::string>()) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (c == 'r')
                spec.read = true;
            else if (c == 'w')
                spec.write = true;
            else if (c == 'x' || c == 'i')
                spec.exec = true;
            else
                return Err(R"(access may only contain r, w and x (e.g. "r", "rw", "x"))");
        }
        if (!spec.read && !spec.write && !spec.exec) return Err("access must include at least one of r, w, x");
    }
    if (Has(args, "source")) {
        if (!args["source"].is_string()) return Err("source must be a string");
        spec.source = mcp::UpperTrimmed(args["source"].get<std::string>());
        if (std::find(kSources.begin(), kSources.end(), spec.source) == kSources.end())
            return Err("source must be one of CPU, COP, BLT, DSK, BPL, SPR, AUD, ALL");
    }
    if (Has(args, "value")) {
        if (!ParseAddr(args["value"], spec.value)) return Err("value must be an integer or hex string");
        spec.hasValue = true;
    }
    if (Has(args, "mode")) {
        const std::string mode = args["mode"].is_string() ? mcp::UpperTrimmed(args["mode"].get<std::string>()) : "";
        if (mode != "LOG" && mode != "BREAK") return Err(R"(mode must be "break" or "log")");
        spec.logOnly = mode == "LOG";
    }
    if (Has(args, "maxHits")) {
        if (!args["maxHits"].is_number_integer()) return Err("maxHits must be an integer");
        const bool huge = args["maxHits"].is_number_unsigned() && args["maxHits"].get<uint64_t>() > kMaxLogHits;
        const int64_t hits = huge ? kMaxLogHits : args["maxHits"].get<int64_t>();
        if (hits < 0) return Err("maxHits must be >= 0");
        spec.maxHits = uint32_t(std::min(hits, kMaxLogHits));
    }
    if (Has(args, "oneShot")) {
        if (!args["oneShot"].is_boolean()) return Err("oneShot must be a boolean");
        spec.oneShot = args["oneShot"].get<bool>();
    }
    if (!host.addWatchpoint) return Err("watchpoints unavailable");
    std::string error;
    const int32_t slot = host.addWatchpoint(spec, error);
    if (slot < 0) return Err(error.empty() ? "could not add watchpoint" : error);
    MarkDirty(host);
    return Json{{"access", AccessString(spec.read, spec.write, spec.exec)},
                {"addr", Hex8(spec.address)},
                {"len", spec.length},
                {"mode", spec.logOnly ? "log" : "break"},
                {"ok", true},
                {"slot", slot},
                {"source", spec.source}};
}

Json RemoveWatchpoint(const Json& args, const McpHost& host)
{
    if (!args.is_object()) return Err("addr or slot required");
    if (args.contains("slot")) {
        if (!args["slot"].is_number_integer()) return Err("slot must be an integer");
        if (!host.removeWatchpointSlot) return Err("watchpoints unavailable");
        const int64_t slot = args["slot"].get<int64_t>();
        if (slot < INT32_MIN || slot > INT32_MAX || !host.removeWatchpointSlot(int32_t(slot)))
            return Err("no watchpoint in slot " + std::to_string(slot));
        MarkDirty(host);
        return Json{{"ok", true}, {"slot", slot}};
    }
    if (!args.contains("addr") || args["addr"].is_null()) return Err("addr or slot required");
    uint32_t address = 0;
    if (!GetAddrArg(args, "addr", address)) return AddrArgError(args, "addr");
    if (host.listWatchpoints && host.removeWatchpointSlot) {
        const std::vector<WatchpointInfo> list = host.listWatchpoints();
        const auto found = std::find_if(list.begin(), list.end(),
                                        [address](const WatchpointInfo& info) { return info.address == address; });
        if (found == list.end()) return Err("no watchpoint at " + Hex8(address));
        if (!host.removeWatchpointSlot(found->slot)) return Err("could not remove watchpoint at " + Hex8(address));
        MarkDirty(host);
        return Json{{"addr", Hex8(address)}, {"ok", true}, {"slot", found->slot}};
    }
    if (host.removeWriteWatchpoint) return Json{{"ok", host.removeWriteWatchpoint(address)}};
    return Err("watchpoints unavailable");
}

Json ListWatchpoints(const McpHost& host)
{
    Json list = Json::array();
    if (host.listWatchpoints) {
        for (const WatchpointInfo& info : host.listWatchpoints())
            list.push_back(Json{{"access", AccessString(info.read, info.write, info.exec)},
                                {"addr", Hex8(info.address)},
                                {"enabled", info.enabled},
                                {"hits", info.hits},
                                {"len", info.length},
                                {"maxHits", info.maxHits},
                                {"mode", info.logOnly ? "log" : "break"},
                                {"oneShot", info.oneShot},
                                {"slot", info.slot},
                                {"source", info.source},
                                {"value", info.hasValue ? Json(Hex8(info.value)) : Json(nullptr)}});
    } else if (host.listWatchpointAddresses) {
        for (uint32_t address : host.listWatchpointAddresses()) list.push_back(Hex8(address));
    } else {
        return Err("watchpoints unavailable");
    }
    return Json{{"watchpoints", std::move(list)}};
}

Json WatchpointLog(const Json& args, const McpHost& host)
{
    if (!host.watchpointLog) return Err("watchpoints unavailable");
    if (Has(args, "slot") && !args["slot"].is_number_integer()) return Err("slot must be an integer");
    if (Has(args, "limit") && !args["limit"].is_number_integer()) return Err("limit must be an integer");
    // A slot or limit past 32 bits is refused, never clamped to another slot's number.
    std::string refusal;
    const std::optional<int64_t> slot =
        mcp::IntegerArg(args, "get_watchpoint_log", "slot", INT32_MIN, INT32_MAX, -1, refusal);
    const std::optional<int64_t> limit =
        slot ? mcp::IntegerArg(args, "get_watchpoint_log", "limit", INT32_MIN, INT32_MAX, 0, refusal) : std::nullopt;
    if (!slot || !limit) return Err(refusal);
    const bool clear = Has(args, "clear") ? args["clear"].get<bool>() : false;
    Json hits = Json::array();
    for (const WatchpointHit& hit : host.watchpointLog(int32_t(*slot), int32_t(*limit), clear))
        hits.push_back(Json{{"access", AccessString(hit.access & 1, hit.access & 2, hit.access & 4)},
                            {"addr", Hex8(hit.address)},
                            {"frame", hit.frame},
                            {"pc", Hex8(hit.pc)},
                            {"size", hit.size},
                            {"slot", hit.slot},
                            {"source", hit.source},
                            {"value", Hex8(hit.value)}});
    const size_t count = hits.size();
    return Json{{"count", count}, {"hits", std::move(hits)}};
}

// ---- KPrintF breakpoints

Json AddKprintfBreakpoint(const Json& args, const McpHost& host)
{
    if (!host.addKprintfBreakpoint) return Err("KPrintF breakpoints unavailable");
    const std::string text = args.is_object() ? args.value("text", std::string()) : std::string();
    if (text.empty()) return Err("text required");
    const std::string matchName = args.is_object() ? args.value("match", std::string("contains")) : "contains";
    const std::optional<KprintfMatch> match = KprintfBreakpoints::ParseMatch(matchName);
    if (!match) return Err("match must be contains, exact, prefix or regex");
    const bool caseSensitive = args.is_object() && args.value("caseSensitive", false);
    const bool oneShot = args.is_object() && args.value("oneShot", false);
    const int32_t id = host.addKprintfBreakpoint(text, *match, caseSensitive, oneShot);
    if (id == 0)
        return Err(*match == KprintfMatch::Regex ? "duplicate rule, or the regex failed to compile"
                                                 : "a KPrintF breakpoint with that text and match mode already exists");
    return Json{{"id", id}, {"ok", true}};
}

Json RemoveKprintfBreakpoint(const Json& args, const McpHost& host)
{
    if (!host.removeKprintfBreakpoint || !host.listKprintfBreakpoints) return Err("KPrintF breakpoints unavailable");
    std::string refusal;
    const std::optional<int64_t> asked =
        args.is_object() ? mcp::IntegerArg(args, "remove_kprintf_breakpoint", "id", 0, INT32_MAX, 0, refusal)
                         : int64_t{0};
    if (!asked) return Err(refusal);
    auto id = static_cast<int32_t>(*asked);
    if (id == 0) {
        const std::string text = args.is_object() ? args.value("text", std::string()) : std::string();
        if (text.empty()) return Err("id or text required");
        const std::vector<KprintfBreakpoint> rules = host.listKprintfBreakpoints();
        const auto rule = std::find_if(rules.begin(), rules.end(),
                                       [&text](const KprintfBreakpoint& candidate) { return candidate.text == text; });
        if (rule == rules.end()) return Err("no KPrintF breakpoint with that text");
        id = rule->id;
    }
    return Json{{"ok", host.removeKprintfBreakpoint(id)}};
}

Json ListKprintfBreakpoints(const McpHost& host)
{
    if (!host.listKprintfBreakpoints) return Err("KPrintF breakpoints unavailable");
    Json list = Json::array();
    for (const KprintfBreakpoint& rule : host.listKprintfBreakpoints()) {
        Json entry{{"caseSensitive", rule.caseSensitive},
                   {"enabled", rule.enabled},
                   {"hits", rule.hits},
                   {"id", rule.id},
                   {"match", KprintfBreakpoints::MatchName(rule.match)},
                   {"oneShot", rule.oneShot},
                   {"text", rule.text}};
        if (!rule.lastLine.empty()) entry["lastLine"] = rule.lastLine;
        list.push_back(std::move(entry));
    }
    return Json{{"kprintfBreakpoints", std::move(list)}};
}

}  // namespace

void AppendMcpBreakpointTools(mcp::McpToolTable& tools, const McpHost& host)
{
    using mcp::AddressSchema, mcp::kAnsweredBetweenFrames;
    tools
        .Add(
            350, "add_breakpoint",
            R"~(Add a PC breakpoint: the machine stops when the program counter EQUALS addr exactly, at an instruction fetch. Optional register/operator/value/mask create a conditional breakpoint; ignoreCount skips hits and oneShot removes it after the first stop.)~"
            "\n"
            R"~(It is safe to set one while the emulator is paused, on an address that has not been written yet, and before the code that will occupy it has been loaded or decrunched - none of those drop the breakpoint, and it survives stop/start. If a breakpoint never fires on an address you believe ran, the usual cause is that the address is not an instruction BOUNDARY the CPU fetched from - a load address is not necessarily the entry point, and a breakpoint mid-instruction never matches. Use add_watchpoint with access:"x" and a `len` covering the range to catch control entering it anywhere.)~"
            "\n"
            R"~(A breakpoint already at addr is REPLACED by this one (`replaced: true` in the reply): its condition, ignoreCount and oneShot are the ones you pass now.)~"
            "\n"
            R"~(The reply reports `armed` - false when the emulator is not running, in which case the breakpoint is held by the host and injected on start - and, on ok:false, a `reason` (all 20 of the core's breakpoint slots in use; a conditional one takes two).)~",
            Json::object(
                {{"addr", AddressSchema()},
                 {"register", Json{{"type", "string"}, {"description", "D0-D7, A0-A7, PC, SR, ..."}}},
                 {"operator", Json{{"type", "string"}, {"enum", Json::array({"==", "!=", "<", ">", "<=", ">="})}}},
                 {"value", AddressSchema()},
                 {"mask", AddressSchema()},
                 {"ignoreCount", Json{{"type", "integer"}, {"minimum", 0}, {"default", 0}}},
                 {"oneShot", Json{{"type", "boolean"}, {"default", false}}}}),
            Json::array({"addr"}))
        .Run([&host](const Json& args, AmigaEmulator*) -> std::optional<Json> { return AddBreakpoint(args, host); });
    tools
        .Add(
            360, "remove_breakpoint",
            R"~(Remove the PC breakpoint at addr - also the one the machine is stopped on. When there is none there the call fails: an error with ok:false and a `reason`.)~",
            Json::object({{"addr", AddressSchema()}}), Json::array({"addr"}))
        .Run([&host](const Json& args, AmigaEmulator*) -> std::optional<Json> { return RemoveBreakpoint(args, host); });
    tools
        .Add(
            370, "list_breakpoints",
            R"~(List PC breakpoints: addr, enabled, oneShot, ignoreCount, hits (stops counted this session), `condition` {register, operator, value, mask} when it has one, and `origin` "gdb" for one the debugger set.)~",
            Json::object(), Json::array())
        .Run([&host](const Json&, AmigaEmulator*) -> std::optional<Json> { return ListBreakpoints(host); })
        .Traits(kAnsweredBetweenFrames);
    tools
        .Add(
            380, "clear_breakpoints",
            R"~(Remove every PC breakpoint (watchpoints, exception, beam and disk breaks are left alone). Replies with how many were removed.)~",
            Json::object(), Json::array())
        .Run([&host](const Json&, AmigaEmulator*) -> std::optional<Json> { return ClearBreakpoints(host); });
    tools
        .Add(
            390, "add_watchpoint",
            R"~(Watch a region of memory. `len` makes it a range — the watchpoint fires on any access touching [addr, addr+len), so one slot can cover a whole vector table or code segment. `access` selects read, write and/or execute (x = instruction fetch, which tells you the moment control enters a range). `source` restricts which agent triggers it. With mode="log" the hit is recorded and the machine keeps running — use that for wide read watchpoints, which would otherwise stop on every access — then read the hits back with get_watchpoint_log. The core provides 20 slots.)~",
            Json::object(
                {{"addr", AddressSchema()},
                 {"len", Json{{"type", Json::array({"integer", "string"})},
                              {"default", 1},
                              {"description", "watched region length in bytes (default 1, max 0x1000000)"}}},
                 {"access",
                  Json{{"type", "string"},
                       {"default", "w"},
                       {"description",
                        R"~(any combination of r (read), w (write), x (execute/opcode fetch), e.g. "r", "rw", "x")~"}}},
                 {"source", Json{{"type", "string"},
                                 {"enum", Json::array({"CPU", "COP", "BLT", "DSK", "BPL", "SPR", "AUD", "ALL"})},
                                 {"default", "CPU"},
                                 {"description",
                                  "which agent triggers it. CPU is the default because it gives a meaningful break PC; "
                                  "widening to the Copper, the Blitter or a DMA channel catches async accesses but the "
                                  "break then surfaces at an unrelated CPU instruction (the log records the real agent "
                                  "either way)"}}},
                 {"value", Json{{"type", Json::array({"integer", "string"})},
                                {"description", "fire only when the written value matches"}}},
                 {"mode", Json{{"type", "string"},
                               {"enum", Json::array({"break", "log"})},
                               {"default", "break"},
                               {"description", "break stops the machine; log records the hit and continues"}}},
                 {"maxHits", Json{{"type", "integer"},
                                  {"minimum", 0},
                                  {"default", 0},
                                  {"description", "disarm after this many logged hits (0 = unlimited)"}}},
                 {"oneShot", Json{{"type", "boolean"}, {"default", false}}}}),
            Json::array({"addr"}))
        .Run([&host](const Json& args, AmigaEmulator*) -> std::optional<Json> { return AddWatchpoint(args, host); });
    tools
        .Add(400, "remove_watchpoint", R"~(Remove a watchpoint by slot, or by the address it watches.)~",
             Json::object({{"addr", AddressSchema()}, {"slot", Json{{"type", "integer"}}}}), Json::array())
        .Run([&host](const Json& args, AmigaEmulator*) -> std::optional<Json> { return RemoveWatchpoint(args, host); });
    tools
        .Add(410, "list_watchpoints",
             R"~(List memory watchpoints with their slot, watched range, access, source, mode and hit count.)~",
             Json::object(), Json::array())
        .Run([&host](const Json&, AmigaEmulator*) -> std::optional<Json> { return ListWatchpoints(host); })
        .Traits(kAnsweredBetweenFrames);
    tools
        .Add(
            420, "get_watchpoint_log",
            R"~(Read hits recorded by log-mode watchpoints: for each access, the PC that performed it, the exact address and value, the access type and width, the emulated frame, and the agent responsible (CPU/Copper/Blitter/DMA) — which is what tells you who really touched the memory, since a watchpoint stops at the next CPU instruction boundary and the PC alone would blame an unrelated instruction for a Copper or Blitter access.)~",
            Json::object(
                {{"slot", Json{{"type", "integer"}, {"description", "only this slot (default: all)"}}},
                 {"limit", Json{{"type", "integer"},
                                {"description", "return at most this many of the most recent hits (default: all)"}}},
                 {"clear", Json{{"type", "boolean"},
                                {"default", false},
                                {"description", "remove the returned hits from the buffer"}}}}),
            Json::array())
        .Run([&host](const Json& args, AmigaEmulator*) -> std::optional<Json> { return WatchpointLog(args, host); });
    tools
        .Add(
            430, "add_kprintf_breakpoint",
            R"~(Break when the running program's KPrintF (serial) debug output matches `text`. Matching happens on each completed output line, so the emulator stops at the end of the line that matched — the PC is wherever the program had got to, not inside KPrintF. match = contains (default), exact, prefix or regex (ECMAScript). Matching is case-insensitive unless caseSensitive is true. Set oneShot to drop the trap after it fires. Returns the rule id; poll get_status for `lastKprintfMatch` after a pause.)~",
            Json::object({{"text", Json{{"type", "string"}, {"description", "text or regex to match"}}},
                          {"match", Json{{"type", "string"},
                                         {"enum", Json::array({"contains", "exact", "prefix", "regex"})},
                                         {"description", "how text is compared (default contains)"}}},
                          {"caseSensitive", Json{{"type", "boolean"}, {"description", "default false"}}},
                          {"oneShot", Json{{"type", "boolean"}, {"description", "remove after the first hit"}}}}),
            Json::array({"text"}))
        .Run([&host](const Json& args, AmigaEmulator*) -> std::optional<Json> {
            return AddKprintfBreakpoint(args, host);
        });
    tools
        .Add(
            440, "remove_kprintf_breakpoint",
            R"~(Remove a KPrintF text breakpoint by id (from add_kprintf_breakpoint / list_kprintf_breakpoints) or by its exact text.)~",
            Json::object({{"id", Json{{"type", "integer"}}}, {"text", Json{{"type", "string"}}}}), Json::array())
        .Run([&host](const Json& args, AmigaEmulator*) -> std::optional<Json> {
            return RemoveKprintfBreakpoint(args, host);
        });
    tools
        .Add(450, "list_kprintf_breakpoints",
             R"~(List KPrintF text breakpoints with their match mode, hit count and the last line each one matched.)~",
             Json::object(), Json::array())
        .Run([&host](const Json&, AmigaEmulator*) -> std::optional<Json> { return ListKprintfBreakpoints(host); })
        .Traits(kAnsweredBetweenFrames);
    tools
        .Add(460, "clear_kprintf_breakpoints", R"~(Remove all KPrintF text breakpoints.)~", Json::object(),
             Json::array())
        .Run([&host](const Json&, AmigaEmulator*) -> std::optional<Json> {
            if (!host.clearKprintfBreakpoints) return Err("KPrintF breakpoints unavailable");
            host.clearKprintfBreakpoints();
            return Json{{"ok", true}};
        });
}

}  // namespace vsl::core
