#include "mcp_tools/McpSourceTools.h"

#include "core/debug/SegListResolver.h"
#include "core/launch/EmulatorOptions.h"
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

std::optional<Json> DispatchMcpSourceTool(const std::string& name, const Json& args, const McpHost& host)
{
    if (name == "list_segments") return HandleListSegments(host);
    if (name == "attach_symbols") return HandleAttachSymbols(args, host);
    if (name == "set_core_option") return HandleSetCoreOption(args, host);
    if (name == "resolve_source_line" || name == "line_coverage") {
        const bool resolve = name == "resolve_source_line";
        if (resolve && !host.resolveSourceLine)
            return Err("no debug line table is loaded (build with -g and launch through Vislanto's VS Code target)");
        if (!resolve && !host.lineCoverage) return Err("line coverage is unavailable (no debug line table loaded)");
        std::string file;
        uint32_t line = 0;
        if (std::optional<Json> refused = CheckLineArgs(name, args, file, line)) return refused;
        if (resolve) return host.resolveSourceLine(file, line, args.value("stmtOnly", true));
        std::string error;
        const std::optional<uint64_t> frame = mcp::UnsignedArg(args, name, "frame", 0, error);
        if (!frame) return Err(error);
        return host.lineCoverage(file, line, *frame);
    }
    return std::nullopt;
}

}  // namespace vsl::core
