#include "mcp_tools/McpDosBreakpointTools.h"

#include "core/debug/DosBreakpoints.h"
#include "core/debug/EmulatorMemoryAccess.h"
#include "core/debug/ExecReaders.h"
#include "core/debug/LibraryCallTracer.h"
#include "emulator/AmigaEmulator.h"
#include "mcp_tools/McpCatalogue.h"
#include "mcp_tools/McpHost.h"
#include "mcp_tools/McpToolArgs.h"

namespace vsl::core {

namespace {

constexpr const char* kDosBreakpointsHint = "DOS breakpoints need a running emulator.";

using Json = nlohmann::json;
using mcp::Err;
using mcp::ToHex;

Json RuleJson(const DosBreakRule& rule)
{
    Json answer{{"breaks", rule.breaks},
                {"entryPc", mcp::DollarHex(rule.entryPc)},
                {"function", rule.function},
                {"hits", rule.hits},
                {"id", rule.id},
                {"library", rule.library},
                {"lvo", rule.lvo},
                {"oneShot", rule.oneShot}};
    if (!rule.nameMatch.empty()) {
        answer["nameMatch"] = rule.nameMatch;
        answer["argReg"] = rule.argReg;
        answer["caseSensitive"] = rule.caseSensitive;
    }
    if (!rule.lastValue.empty()) answer["lastValue"] = rule.lastValue;
    return answer;
}

// A string member, or the fallback when absent; false when present but not a string.
bool StringArg(const Json& args, const char* key, const std::string& fallback, std::string& out)
{
    out = fallback;
    if (!args.contains(key) || args[key].is_null()) return true;
    if (!args[key].is_string()) return false;
    out = args[key].get<std::string>();
    return true;
}

bool BoolArg(const Json& args, const char* key, bool& out)
{
    out = false;
    if (!args.contains(key) || args[key].is_null()) return true;
    if (!args[key].is_boolean()) return false;
    out = args[key].get<bool>();
    return true;
}

Json AddRule(const Json& args, const McpHost& host, const LibraryCallTracer& tracer, DosBreakpoints& rules)
{
    DosBreakRule rule;
    std::string mode;
    if (!StringArg(args, "function", "", rule.function) || rule.function.empty())
        return Err("function is required, e.g. \"Open\"");
    if (!StringArg(args, "library", "dos.library", rule.library) || rule.library.empty())
        return Err("library must be a library name");
    if (!StringArg(args, "nameMatch", "", rule.nameMatch)) return Err("nameMatch must be a string");
    if (!StringArg(args, "matchMode", "", mode) || !DosBreakpoints::ParseMatchMode(mode, rule.match))
        return Err("matchMode must be contains, equals, prefix or suffix");
    if (!BoolArg(args, "caseSensitive", rule.caseSensitive)) return Err("caseSensitive must be a boolean");
    if (!BoolArg(args, "oneShot", rule.oneShot)) return Err("oneShot must be a boolean");

    AmigaEmulator* emulator = host.getEmulator ? host.getEmulator() : nullptr;
    if (emulator == nullptr || !emulator->IsRunning() || !host.addBreakpoint)
        return Err("emulator not running: DOS breakpoints need a running machine");
    ArMemoryAccess memory;
    BuildEmulatorMemoryAccess(memory, emulator);
    const exec::Readers readers = exec::ReadersOver(memory);
    const std::optional<uint32_t> execBase = exec::ExecBase(readers);
    if (!execBase)
        return Err("ExecBase unavailable \xE2\x80\x94 no AmigaOS is booted yet, so there is no jump table to break on. "
                   "Boot first, then set the breakpoint.");
    const std::optional<uint32_t> entry =
        tracer.ResolveEntry(readers, *execBase, rule.library, rule.function, &rule.lvo);
    if (!entry)
        return Err("cannot resolve " + rule.library + "/" + rule.function +
                   "() \xE2\x80\x94 either the library is not open or the function name is unknown");
    rule.entryPc = *entry;
    if (const LvoSpec* spec = tracer.FindSpec(rule.library, rule.lvo)) {
        for (const LvoArgSpec& arg : spec->args) {
            if (arg.type == LvoArgType::CStr || arg.type == LvoArgType::BStr) {
                rule.argReg = arg.reg;
                rule.argKind = arg.type;
                break;
            }
        }
    }
    std::string error;
    const int32_t id = rules.Add(rule, error);
    if (id == 0) return Err(error);
    // A rule whose entry has no PC breakpoint would never see a call: it goes again.
    if (!host.addBreakpoint(rule.entryPc)) {
        rules.Remove(id);
        return Err("could not set a breakpoint at $" + ToHex(rule.entryPc, 8));
    }
    if (host.markMemoryRegionsDirty) host.markMemoryRegionsDirty();
    Json answer = RuleJson(rules.Rules().back());
    answer["ok"] = true;
    return answer;
}

Json RemoveRule(const Json& args, const McpHost& host, DosBreakpoints& rules)
{
    // An id is a whole number: a fraction, a boolean or one past 32 bits names no rule.
    std::string refusal;
    const std::optional<int64_t> given = mcp::IntegerArg(args, "remove_dos_breakpoint", "id", 0, INT32_MAX, 0, refusal);
    if (!given) return Err(refusal);
    const int64_t id = *given;
    uint32_t entry = 0;
    for (const DosBreakRule& rule : rules.Rules())
        if (rule.id == id) entry = rule.entryPc;
    if (entry == 0 || !rules.Remove(int32_t(id))) return Err("no DOS breakpoint with id " + std::to_string(id));
    // The entry's PC breakpoint goes with the last rule on it.
    bool shared = false;
    for (const DosBreakRule& rule : rules.Rules()) shared = shared || rule.entryPc == entry;
    if (!shared && host.removeBreakpoint) host.removeBreakpoint(entry);
    if (host.markMemoryRegionsDirty) host.markMemoryRegionsDirty();
    return Json{{"id", id}, {"ok", true}};
}

}  // namespace

void AppendMcpDosBreakpointTools(mcp::McpToolTable& tools, const McpHost& host)
{
    using mcp::IntSchema, mcp::BoolSchema, mcp::StrSchema, mcp::EnumSchema;
    tools
        .Add(
            1200, "add_dos_breakpoint",
            R"~(Break when a library function is called, optionally only when a string argument matches — "stop when anything opens a file called loader", without knowing an address in advance. The breakpoint sits on the library's jump-table entry; on each call the named argument is read out of emulated memory and execution silently resumes when it does not match. That costs a host round-trip per call, which is nothing for Open or LoadSeg and slow if you point it at Read. Needs the library to be open already.)~",
            Json::object(
                {{"function", StrSchema(R"~(function name, e.g. "Open" or "LoadSeg")~")},
                 {"library", StrSchema(R"~(Amiga node name (default "dos.library"))~")},
                 {"nameMatch",
                  StrSchema(
                      R"~(only break when the function's string argument matches this (default: break on every call))~")},
                 {"matchMode", EnumSchema(R"~(how nameMatch is applied (default contains))~",
                                          {"contains", "equals", "prefix", "suffix"})},
                 {"caseSensitive", BoolSchema(R"~(default false, matching AmigaDOS)~")},
                 {"oneShot", BoolSchema(R"~(remove the rule after it stops once (default false))~")}}),
            Json::array({"function"}))
        .Run([&host](const Json& args, AmigaEmulator*) -> std::optional<Json> {
            if (host.dosBreakpoints == nullptr || host.libraryCallTracer == nullptr)
                return mcp::Unavailable(kDosBreakpointsHint);
            return AddRule(args, host, *host.libraryCallTracer, *host.dosBreakpoints);
        });
    tools
        .Add(1210, "remove_dos_breakpoint", R"~(Remove a DOS breakpoint by id.)~",
             Json::object({{"id", IntSchema(R"~(id from add_dos_breakpoint / list_dos_breakpoints)~")}}),
             Json::array({"id"}))
        .Run([&host](const Json& args, AmigaEmulator*) -> std::optional<Json> {
            if (host.dosBreakpoints == nullptr || host.libraryCallTracer == nullptr)
                return mcp::Unavailable(kDosBreakpointsHint);
            return RemoveRule(args, host, *host.dosBreakpoints);
        });
    tools
        .Add(
            1220, "list_dos_breakpoints",
            R"~(Every DOS breakpoint currently set, with the calls each has seen, how many actually stopped, and the last string argument observed.)~",
            Json::object(), Json::array())
        .Run([&host](const Json&, AmigaEmulator*) -> std::optional<Json> {
            if (host.dosBreakpoints == nullptr || host.libraryCallTracer == nullptr)
                return mcp::Unavailable(kDosBreakpointsHint);
            Json list = Json::array();
            for (const DosBreakRule& rule : host.dosBreakpoints->Rules()) list.push_back(RuleJson(rule));
            return Json{
                {"available", true}, {"breakpoints", std::move(list)}, {"count", host.dosBreakpoints->Rules().size()}};
        });
}

}  // namespace vsl::core
