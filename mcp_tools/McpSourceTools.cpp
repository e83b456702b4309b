#include "mcp_tools/McpSourceTools.h"

#include "core/debug/SegListResolver.h"
#include "core/launch/EmulatorOptions.h"
#include "mcp_tools/McpCatalogue.h"
#include "mcp_tools/McpToolArgs.h"

#include <map>
#include <regex>

namespace vsl::core {

namespace {

using Json = nlohmann::json;
using mcp::Err;
using mcp::Unavailable;

Json HandleListSegments(const McpHost& host)
{
    const std::vector<AmigaSegment> segments = ResolveSegments(host);
    if (segments.empty())
        return Unavailable("No AmigaDOS process is running, or its segment list is unreadable. Run a program from a "
                           "booted disk and try again.");
    Json list = Json::array();
    for (size_t i = 0; i < segments.size(); ++i) {
        const AmigaSegment& segment = segments[i];
        list.push_back(Json{{"base", mcp::DollarHex(segment.start)},
                            {"end", mcp::DollarHex(segment.start + segment.size)},
                            {"index", i},
                            {"node", mcp::DollarHex(segment.start - 4)},
                            {"size", segment.size}});
    }
    return Json{{"available", true},
                {"programBase", mcp::DollarHex(segments.front().start)},
                {"segmentCount", segments.size()},
                {"segments", std::move(list)},
                {"symbols", SymbolsToJson(host)}};
}

Json HandleAttachSymbols(const Json& args, const McpHost& host)
{
    if (!args.is_object() || !args.contains("elf") || !args["elf"].is_string())
        return Err("elf (path to the program's .elf) required");
    std::map<std::string, uint32_t> addresses;
    for (const char* alias : {"text", "data", "bss"}) {
        if (!args.contains(alias)) continue;
        uint32_t address = 0;
        if (!mcp::ParseAddr(args[alias], address)) return mcp::AddrArgError(args, alias);
        addresses[alias] = address;
    }
    if (args.contains("sections")) {
        const Json& sections = args["sections"];
        if (!sections.is_object()) return Err("sections must be an object of section name -> address");
        for (const auto& [name, value] : sections.items()) {
            uint32_t address = 0;
            if (!mcp::ParseAddr(value, address)) return Err("sections." + name + " is not an address");
            addresses[name] = address;
        }
    }
    if (!host.attachSymbols) return Unavailable("Symbols can only be attached with Vislanto's emulator attached.");
    return mcp::ErrorUnlessOk(host.attachSymbols(args["elf"].get<std::string>(), addresses), "hint",
                              "no section of the program was placed");
}

// "file" and "line" of the two source-line tools; an error answer when they do not hold.
std::optional<Json> CheckLineArgs(const std::string& tool, const Json& args, std::string& file, uint32_t& line)
{
    file = args.is_object() ? args.value("file", std::string()) : std::string();
    if (file.empty()) return Err("file is required");
    if (!args.is_object() || !args.contains("line")) return Err("line is required");
    std::string error;
    const std::optional<int64_t> number = mcp::IntegerArg(args, tool, "line", 0, UINT32_MAX, 0, error);
    if (!number) return Err(error);
    line = uint32_t(*number);
    return std::nullopt;
}

// A decimal number from -900 to 5000, an optional fraction after a point.
bool IsThrottleValue(const std::string& value)
{
    static const std::regex kNumber(R"(-?[0-9]{1,4}(\.[0-9]{1,3})?)");
    if (!std::regex_match(value, kNumber)) return false;
    const double number = std::stod(value);
    return number >= -900.0 && number <= 5000.0;
}

Json HandleSetCoreOption(const Json& args, const McpHost& host)
{
    if (!args.is_object() || !args.contains("key") || !args["key"].is_string())
        return Err("key (string) required, e.g. \"puae_floppy_speed\"");
    const std::string key = args["key"].get<std::string>();
    const EmulatorOptionInfo* option = FindEmulatorOption(key);
    if (option == nullptr) {
        const std::string start = key.substr(0, 9);
        std::string suggestions;
        for (const EmulatorOptionInfo& row : GetEmulatorOptions()) {
            if (std::string(row.key).find(start) == std::string::npos) continue;
            suggestions += (suggestions.empty() ? "" : ", ") + std::string(row.key);
        }
        return Err("unknown core option `" + key + "`" +
                   (suggestions.empty() ? std::string() : "; did you mean: " + suggestions));
    }
    const bool clear = args.value("clear", false);
    std::string value;
    if (!clear) {
        if (!args.contains("value")) return Err("value required (or clear: true)");
        const Json& given = args["value"];
        value = given.is_string() ? given.get<std::string>() : given.dump();
        if (option->choices != nullptr) {
            bool allowed = false;
            std::string values;
            for (size_t i = 0; i < option->choiceCount; ++i) {
                allowed = allowed || value == option->choices[i].value;
                values += (i == 0 ? "" : ", ") + std::string(option->choices[i].value);
            }
            if (!allowed) return Err("`" + value + "` is not a value of " + key + "; it takes: " + values);
        } else if (!IsThrottleValue(value)) {
            // The one option without a list of values takes a number only: nothing else reaches the core.
            return Err("`" + value + "` is not a value of " + key +
                       "; it takes a number from -900 to 5000 (tenths of a percent of the CPU's speed, 0 = normal)");
        }
    }
    if (!host.setCoreOption) return Unavailable("Core options can only be set with Vislanto's emulator attached.");
    return host.setCoreOption(key, value, args.value("persist", false));
}

}  // namespace

std::vector<AmigaSegment> ResolveSegments(const McpHost& host)
{
    if (!host.execReaders) return {};
    const exec::Readers readers = host.execReaders();
    if (!readers.readLong || !readers.readByte) return {};
    return SegListResolver::ResolveActiveProcess(readers.readLong, readers.readByte);
}

Json SymbolsToJson(const McpHost& host)
{
    const DebugSymbolsInfo info = host.debugSymbolsInfo ? host.debugSymbolsInfo() : DebugSymbolsInfo{};
    return Json{{"functionCount", info.functionCount}, {"loaded", info.loaded}, {"path", info.path}};
}

void AppendMcpSourceTools(mcp::McpToolTable& tools, const McpHost& host)
{
    using mcp::AddrSchema, mcp::IntSchema, mcp::BoolSchema, mcp::StrSchema;
    tools
        .Add(
            1020, "list_segments",
            R"~(Where the running AmigaDOS program's hunks were loaded: the base, size and end of each segment, plus the program base to subtract from a PC to get a link-time address. Walks ExecBase -> ThisTask -> pr_CLI -> cli_Module in emulated memory, so it needs a program started from a booted disk.)~",
            Json::object(), Json::array())
        .Run([&host](const Json&, AmigaEmulator*) -> std::optional<Json> { return HandleListSegments(host); });
    tools
        .Add(
            1100, "set_core_option",
            R"~(Set one PuAE core option (puae_floppy_speed, puae_cpu_compatibility, ...) for THIS session: it beats the saved setting and the model preset until Vislanto exits, and your saved preferences are not touched. persist:true saves it the way the Emulator Preferences dialog does instead. clear:true removes a session value. The core reads options on its next update: some apply at once, the machine's shape (CPU, memory, chipset, Kickstart) on the next start or reset. An unknown key or a value the option does not take is an error naming what it does take.)~",
            Json::object({{"key", StrSchema(R"~(the option, e.g. puae_floppy_speed)~")},
                          {"value", StrSchema(R"~(its new value, e.g. "800" (turbo floppy))~")},
                          {"persist", BoolSchema(R"~(save it to the preferences instead of this session only)~")},
                          {"clear", BoolSchema(R"~(remove this session's value for key)~")}}),
            Json::array())
        .Run([&host](const Json& args, AmigaEmulator*) -> std::optional<Json> {
            return HandleSetCoreOption(args, host);
        });
    tools
        .Add(
            1110, "attach_symbols",
            R"~(Give symbols, source lines and call frames to a program no seglist describes - one a disk's own loader put in memory (flattened, relocated, its .data and .bss not where the ELF has them). Each ELF section is placed at the address you pass - text/data/bss for the first executable, data and bss sections, or `sections` by name - or, when not passed, wherever its bytes are found in memory (relocation sites ignored; a .bss can only be passed). The reply lists every section with where it went and how. From then on resolve_source_line, line_coverage, the profiler's function view and the Call Stack use them, until the next compile-and-run.)~",
            Json::object(
                {{"elf", StrSchema(R"~(path to the program's .elf)~")},
                 {"text", AddrSchema(R"~(where its code section is)~")},
                 {"data", AddrSchema(R"~(where its data section is)~")},
                 {"bss", AddrSchema(R"~(where its bss section is)~")},
                 {"sections", Json{{"type", "object"},
                                   {"description", R"~(other sections by name, e.g. {".MEMF_CHIP": "0x20000"})~"}}}}),
            Json::array({"elf"}))
        .Run([&host](const Json& args, AmigaEmulator*) -> std::optional<Json> {
            return HandleAttachSymbols(args, host);
        });
    tools
        .Add(
            1180, "resolve_source_line",
            R"~(Where a source line's machine code actually is, and whether it has any. This is the reverse of a symbol lookup, and on an optimised build it is the question that matters: under -Ofast -flto -fwhole-program many lines generate no code of their own (folded into a caller) while others generate several disjoint stretches (inlined or unrolled), so a breakpoint on them either never fires or covers only part of the line.
`status` is the useful part: "exact" (the line has code), "moved" (it does not, but a later line within the search window does -- `resolvedLine` says which), "none" (the file is covered and this line genuinely produced nothing), "file_unknown" (no such file in this build's line table), or "file_not_covered" (the file is named but its compilation unit could not be read).
`sites` lists every address range, link-time and relocated, with `isStmt` marking the locations the compiler recommends stopping at.)~",
            Json::object(
                {{"file",
                  StrSchema(R"~(Source path; matched by trailing components, so a bare basename usually works.)~")},
                 {"line", IntSchema(R"~(1-based source line.)~")},
                 {"stmtOnly",
                  BoolSchema(
                      R"~(Prefer is_stmt locations (default true). Set false to see every address the line touched.)~")}}),
            Json::array({"file", "line"}))
        .Run([&host](const Json& args, AmigaEmulator*) -> std::optional<Json> {
            if (!host.resolveSourceLine)
                return Err(
                    "no debug line table is loaded (build with -g and launch through Vislanto's VS Code target)");
            std::string file;
            uint32_t line = 0;
            if (std::optional<Json> refused = CheckLineArgs("resolve_source_line", args, file, line)) return refused;
            return host.resolveSourceLine(file, line, args.value("stmtOnly", true));
        });
    tools
        .Add(
            1190, "line_coverage",
            R"~(Did this source line execute, in which of its copies, and with what register values? The retrospective counterpart to a breakpoint, and on a -Ofast -flto -fwhole-program build usually the only thing that can answer: most lines generate no code of their own to break on, and those that do are often scattered across several inlined or unrolled copies, so one breakpoint address covers only part of the line.
Every stretch of code the line produced is listed, executed or not -- "the line ran, but only two of its four copies did" is usually the interesting answer, and it is invisible if unexecuted stretches are dropped. Each carries its hit count, its inline chain when the line was inlined, and the register file at its first execution.
Needs CPU trace history (see configure_cpu_trace_history) and a relocated program; without either it returns the addresses and says so in `hint` rather than reporting zero hits, which would read as "never ran".)~",
            Json::object(
                {{"file",
                  StrSchema(R"~(Source path; matched by trailing components, so a bare basename usually works.)~")},
                 {"line", IntSchema(R"~(1-based source line.)~")},
                 {"frame",
                  IntSchema(
                      R"~(Only count hits in this emulated frame. Omit or 0 for every frame still in the trace.)~")}}),
            Json::array({"file", "line"}))
        .Run([&host](const Json& args, AmigaEmulator*) -> std::optional<Json> {
            if (!host.lineCoverage) return Err("line coverage is unavailable (no debug line table loaded)");
            std::string file;
            uint32_t line = 0;
            if (std::optional<Json> refused = CheckLineArgs("line_coverage", args, file, line)) return refused;
            std::string error;
            const std::optional<uint64_t> frame = mcp::UnsignedArg(args, "line_coverage", "frame", 0, error);
            if (!frame) return Err(error);
            return host.lineCoverage(file, line, *frame);
        });
}

std::optional<Json> DispatchMcpSourceTool(const std::string& name, const Json& args, const McpHost& host)
{
    mcp::McpToolTable tools;
    AppendMcpSourceTools(tools, host);
    return tools.Answer(name, args, nullptr);
}

}  // namespace vsl::core
