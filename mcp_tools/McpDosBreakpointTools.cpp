#include "mcp_tools/McpDosBreakpointTools.h"

#include "core/debug/DosBreakpoints.h"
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
using mcp::ToHex;

const char* MatchModeName(DosNameMatch mode)
{
    switch (mode) {
    case DosNameMatch::Equals: return "equals";
    case DosNameMatch::Prefix: return "prefix";
    case DosNameMatch::Suffix: return "suffix";
    default: return "contains";
    }
}

Json RuleJson(const DosBreakRule& rule)
{
    return Json{{"id", rule.id},
                {"library", rule.library},
                {"function", rule.function},
                {"lvo", -int64_t(rule.lvo)},
                {"entry", ToHex(rule.entryPc, 8)},
                {"nameMatch", rule.nameMatch},
                {"matchMode", MatchModeName(rule.match)},
                {"caseSensitive", rule.caseSensitive},
                {"oneShot", rule.oneShot},
                {"calls", rule.hits},
                {"stops", rule.breaks},
                {"lastValue", rule.lastValue}};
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
    if (!StringArg(args, "function", "", rule.function) || rule.function.empty()) return Err("function required");
    if (!StringArg(args, "library", "dos.library", rule.library) || rule.library.empty())
        return Err("library must be a library name");
    if (!StringArg(args, "nameMatch", "", rule.nameMatch)) return Err("nameMatch must be a string");
    if (!StringArg(args, "matchMode", "", mode) || !DosBreakpoints::ParseMatchMode(mode, rule.match))
        return Err("matchMode must be contains, equals, prefix or suffix");
    if (!BoolArg(args, "caseSensitive", rule.caseSensitive)) return Err("caseSensitive must be a boolean");
    if (!BoolArg(args, "oneShot", rule.oneShot)) return Err("oneShot must be a boolean");

    AmigaEmulator* emulator = host.getEmulator ? host.getEmulator() : nullptr;
    if (emulator == nullptr || !emulator->IsRunning())
        return mcp::Unavailable("DOS breakpoints need a running emulator.");
    ArMemoryAccess memory;
    BuildEmulatorMemoryAccess(memory, emulator);
    const exec::Readers readers = exec::ReadersOver(memory);
    const std::optional<uint32_t> execBase = exec::ExecBase(readers);
    if (!execBase) return Err("ExecBase is not readable yet; let the machine boot further");
    const std::optional<uint32_t> entry =
        tracer.ResolveEntry(readers, *execBase, rule.library, rule.function, &rule.lvo);
    if (!entry)
        return Err("no entry for " + rule.library + "/" + rule.function +
                   ": the library is not open yet or has no function of that name");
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
    if (host.addBreakpoint) host.addBreakpoint(rule.entryPc);
    Json answer = RuleJson(rules.Rules().back());
    answer["ok"] = true;
    return answer;
}

Json RemoveRule(const Json& args, const McpHost& host, DosBreakpoints& rules)
{
    if (!args.contains("id") || !args["id"].is_number_integer()) return Err("id (integer) required");
    const int64_t id = args["id"].get<int64_t>();
    uint32_t entry = 0;
    for (const DosBreakRule& rule : rules.Rules())
        if (rule.id == id) entry = rule.entryPc;
    if (entry == 0 || !rules.Remove(int32_t(id))) return Err("no DOS breakpoint with id " + std::to_string(id));
    // The entry's PC breakpoint goes with the last rule on it.
    bool shared = false;
    for (const DosBreakRule& rule : rules.Rules()) shared = shared || rule.entryPc == entry;
    if (!shared && host.removeBreakpoint) host.removeBreakpoint(entry);
    return Json{{"ok", true}, {"id", id}, {"remaining", rules.Rules().size()}};
}

}  // namespace

std::optional<Json> DispatchMcpDosBreakpointTool(const std::string& name, const Json& args, const McpHost& host)
{
    if (name != "add_dos_breakpoint" && name != "remove_dos_breakpoint" && name != "list_dos_breakpoints")
        return std::nullopt;
    if (host.dosBreakpoints == nullptr || host.libraryCallTracer == nullptr) return std::nullopt;
    DosBreakpoints& rules = *host.dosBreakpoints;
    if (name == "add_dos_breakpoint") return AddRule(args, host, *host.libraryCallTracer, rules);
    if (name == "remove_dos_breakpoint") return RemoveRule(args, host, rules);
    Json list = Json::array();
    for (const DosBreakRule& rule : rules.Rules()) list.push_back(RuleJson(rule));
    return Json{{"dosBreakpoints", std::move(list)}, {"count", rules.Rules().size()}};
}

}  // namespace vsl::core
