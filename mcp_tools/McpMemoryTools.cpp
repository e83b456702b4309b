#include "mcp_tools/McpMemoryTools.h"

#include "core/debug/AddressDescriber.h"
#include "core/debug/MemoryAnnotations.h"
#include "core/debug/MemorySnapshotStore.h"
#include "emulator/AmigaEmulator.h"
#include "emulator/CpuRegisterCatalog.h"
#include "mcp_tools/McpCatalogue.h"
#include "mcp_tools/McpToolArgs.h"

#include <fmt/format.h>

namespace vsl::core {

namespace {

using Json = nlohmann::json;
using mcp::Err;
using mcp::Unavailable;

constexpr const char* kSnapshotsHint = "Memory snapshots need a running emulator.";

std::string MemoryHexDump(const std::vector<uint8_t>& bytes)
{
    std::string text;
    text.reserve(bytes.size() * 2);
    for (uint8_t byte : bytes) text += fmt::format("{:02X}", byte);
    return text;
}

// An array of {addr, len} objects; false with the reason in error.
bool ParseMemoryRanges(const Json& value, std::vector<MemoryRange>& out, std::string& error)
{
    if (!value.is_array()) {
        error = "ranges must be an array of {addr, len} objects";
        return false;
    }
    for (const Json& element : value) {
        uint32_t addr = 0, len = 0;
        if (!element.is_object() || !element.contains("addr") || !mcp::ParseAddr(element["addr"], addr)) {
            error = "each range needs an addr";
            return false;
        }
        if (!element.contains("len") || !mcp::ParseAddr(element["len"], len)) {
            error = "each range needs a len";
            return false;
        }
        if (len == 0) {
            error = "range length must be at least 1";
            return false;
        }
        out.push_back({addr, len});
    }
    return true;
}

Json SnapshotInfoToJson(const MemorySnapshotInfo& info)
{
    Json regions = Json::array();
    for (const MemoryRange& range : info.ranges)
        regions.push_back(Json{{"addr", mcp::DollarHex(range.start)}, {"len", range.length}});
    return Json{{"bytes", info.totalBytes}, {"created", info.created},         {"frame", info.frame},
                {"name", info.name},        {"regionCount", info.regionCount}, {"regions", std::move(regions)}};
}

Json HandleSnapshotMemory(const Json& args, const McpHost& host)
{
    if (host.memorySnapshots == nullptr || !host.liveMemoryRegions) return Unavailable(kSnapshotsHint);
    const std::string name = args.value("name", std::string());
    std::vector<MemoryRange> ranges;
    if (args.contains("ranges")) {
        std::string error;
        if (!ParseMemoryRanges(args["ranges"], ranges, error)) return Err(error);
    }
    const uint64_t frame = host.frameCount ? host.frameCount() : 0;
    const bool replace = args.value("replace", true);
    const std::vector<LiveMemoryRegion> regions = host.liveMemoryRegions();
    // No region at all is no machine, whatever the ranges asked for.
    if (regions.empty()) return Err("emulator not running: there is no memory to snapshot");
    std::string error;
    if (!host.memorySnapshots->Capture(name, ranges, regions, frame, replace, error)) return Err(error);
    Json answer = SnapshotInfoToJson(*host.memorySnapshots->Info(name));
    answer["ok"] = true;
    return answer;
}

Json HandleDiffSnapshots(const Json& args, const McpHost& host)
{
    if (host.memorySnapshots == nullptr) return Unavailable(kSnapshotsHint);
    const std::string mode = args.value("mode", std::string("changed"));
    if (mode != "changed" && mode != "same") return Err("mode must be \"changed\" or \"same\"");
    MemoryDiffOptions options;
    options.sameMode = mode == "same";
    options.stableWith = args.value("stableWith", std::string());
    std::string refusal;
    const std::optional<int64_t> minRun = mcp::IntegerArg(args, "diff_snapshots", "minRun", 0, UINT32_MAX, 1, refusal);
    const std::optional<int64_t> maxRun =
        minRun ? mcp::IntegerArg(args, "diff_snapshots", "maxRun", 0, UINT32_MAX, 0, refusal) : std::nullopt;
    const std::optional<int64_t> limit =
        maxRun ? mcp::IntegerArg(args, "diff_snapshots", "limit", INT32_MIN, INT32_MAX, 256, refusal) : std::nullopt;
    if (!limit) return Err(refusal);
    options.minRun = static_cast<uint32_t>(*minRun);
    options.maxRun = static_cast<uint32_t>(*maxRun);
    options.limit = static_cast<int32_t>(*limit);
    options.includeBytes = args.value("includeBytes", true);
    if (args.contains("exclude")) {
        std::string error;
        if (!ParseMemoryRanges(args["exclude"], options.exclude, error)) return Err(error);
    }
    const std::string a = args.value("a", std::string()), b = args.value("b", std::string());
    const MemoryDiffResult result = host.memorySnapshots->Diff(a, b, options);
    if (!result.ok) return Err(result.error);
    Json runs = Json::array();
    for (const MemoryDiffRun& run : result.runs) {
        Json entry{{"addr", mcp::DollarHex(run.addr)}, {"len", run.length}};
        if (!run.before.empty() || !run.after.empty()) {
            entry["before"] = MemoryHexDump(run.before);
            entry["after"] = MemoryHexDump(run.after);
        }
        runs.push_back(std::move(entry));
    }
    return Json{{"a", a},
                {"available", true},
                {"b", b},
                {"bytesMatching", result.bytesMatching},
                {"mode", mode},
                {"runs", std::move(runs)},
                {"stableWith", options.stableWith},
                {"totalRuns", result.totalRuns},
                {"truncated", result.truncated}};
}

Json HandleDescribeAddress(const Json& args, const McpHost& host)
{
    uint32_t address = 0;
    if (!args.is_object() || !args.contains("addr") || !mcp::ParseAddr(args["addr"], address)) {
        if (!mcp::HasValue(args, "addr")) return Err("addr is required");
        return mcp::AddrArgError(args, "addr");
    }
    if (!host.execReaders || !host.addressRegions) return Unavailable("Address description needs a running emulator.");
    AddressDescriber::Context context;
    context.readers = host.execReaders();
    context.regions = host.addressRegions();
    context.customRegisterName = host.customRegisterName;
    context.customRegisterDescription = host.customRegisterDescription;
    context.symbolAt = host.resolveSymbol;
    context.inspectOs = args.value("inspectOs", true);
    CpuExtendedState cpu;
    if (host.getEmulator && host.getEmulator() != nullptr && host.getEmulator()->GetCpuExtState(cpu)) {
        const CpuRegReading vbr = ReadCpuRegister(cpu, GetCpuRegister(kRegVbr));
        if (vbr.valid) context.vectorBase = static_cast<uint32_t>(vbr.value);
    }
    if (MemoryAnnotations* annotations = host.annotations) {
        context.labelAt = [annotations](uint32_t at) { return annotations->GetLabel(at).value_or(std::string()); };
        context.commentAt = [annotations](uint32_t at) { return annotations->GetComment(at).value_or(std::string()); };
    }
    const AddressDescription description = AddressDescriber::Describe(address, context);
    Json layers = Json::array();
    for (const AddressLayer& layer : description.layers) {
        Json entry{{"kind", layer.kind}, {"name", layer.name}, {"offset", layer.offset}};
        if (!layer.detail.empty()) entry["detail"] = layer.detail;
        if (layer.base != 0 || layer.size != 0) entry["base"] = mcp::DollarHex(layer.base);
        if (layer.size != 0) entry["size"] = layer.size;
        layers.push_back(std::move(entry));
    }
    return Json{{"addr", mcp::DollarHex(address)},
                {"available", true},
                {"layerCount", layers.size()},
                {"layers", std::move(layers)},
                {"mapped", description.mapped}};
}

}  // namespace

void AppendMcpMemoryTools(mcp::McpToolTable& tools, const McpHost& host)
{
    using mcp::AddrSchema, mcp::IntSchema, mcp::BoolSchema, mcp::StrSchema, mcp::EnumSchema, mcp::RangeListSchema;
    tools
        .Add(
            970, "snapshot_memory",
            R"~(Record the current contents of emulated memory under a name, for later comparison with diff_snapshots. With no ranges it captures every writable region, which is what you want for a blind before/after. Snapshots are held server-side and survive load_state, so you can snapshot at a menu, restore, make a different choice and snapshot again — the pair then differ only where that choice was recorded. Distinct from save_state (a whole machine you can restore) and from trainer_search (which hunts for a value rather than recording bytes). All snapshots together hold at most 96 MiB: a capture that would pass that is refused, so delete the ones you are done with.)~",
            Json::object({{"name", StrSchema(R"~(snapshot name (letters, digits, - _ . ; max 64 chars))~")},
                          {"ranges", RangeListSchema()},
                          {"replace", BoolSchema(R"~(overwrite an existing snapshot of this name (default true))~")}}),
            Json::array({"name"}))
        .Run([&host](const Json& args, AmigaEmulator*) -> std::optional<Json> {
            return HandleSnapshotMemory(args, host);
        });
    tools
        .Add(
            980, "diff_snapshots",
            R"~(Compare two memory snapshots and report the contiguous runs of bytes that changed (or, with mode:"same", that did not). stableWith names a third snapshot and narrows the result to bytes that changed between A and B and then stayed put — which is how you separate the one byte a menu selection wrote from everything that is merely busy. minRun/maxRun filter by run length, so maxRun:1 finds isolated single-byte differences. Refuses if the snapshots were taken over different memory layouts.)~",
            Json::object(
                {{"a", StrSchema(R"~(earlier snapshot name)~")},
                 {"b", StrSchema(R"~(later snapshot name)~")},
                 {"mode", EnumSchema(R"~(changed (default) reports differing bytes; same reports identical ones)~",
                                     {"changed", "same"})},
                 {"stableWith", StrSchema(R"~(third snapshot C: also require B == C over the whole run)~")},
                 {"exclude", RangeListSchema()},
                 {"minRun", IntSchema(R"~(ignore runs shorter than this (default 1))~")},
                 {"maxRun", IntSchema(R"~(ignore runs longer than this (default 0 = no limit))~")},
                 {"limit", IntSchema(R"~(max runs returned (default 256, 0 = all); totals cover everything)~")},
                 {"includeBytes", BoolSchema(R"~(include the before/after bytes (default true))~")}}),
            Json::array({"a", "b"}))
        .Run([&host](const Json& args, AmigaEmulator*) -> std::optional<Json> {
            return HandleDiffSnapshots(args, host);
        });
    tools
        .Add(990, "list_memory_snapshots",
             R"~(Every memory snapshot taken this session, newest first, with the ranges each covers.)~",
             Json::object(), Json::array())
        .Run([&host](const Json&, AmigaEmulator*) -> std::optional<Json> {
            if (host.memorySnapshots == nullptr) return Unavailable(kSnapshotsHint);
            Json list = Json::array();
            for (const MemorySnapshotInfo& info : host.memorySnapshots->List())
                list.push_back(SnapshotInfoToJson(info));
            return Json{{"available", true}, {"count", list.size()}, {"snapshots", std::move(list)}};
        });
    tools
        .Add(1000, "delete_memory_snapshot", R"~(Forget a memory snapshot.)~",
             Json::object({{"name", StrSchema(R"~(snapshot name)~")}}), Json::array({"name"}))
        .Run([&host](const Json& args, AmigaEmulator*) -> std::optional<Json> {
            if (host.memorySnapshots == nullptr) return Unavailable(kSnapshotsHint);
            const std::string snapshot = args.value("name", std::string());
            if (!host.memorySnapshots->Remove(snapshot)) return Err("no snapshot named '" + snapshot + "'");
            return Json{{"name", snapshot}, {"ok", true}};
        });
    tools
        .Add(
            1010, "describe_address",
            R"~(Explain what an address actually is, so a raw number from any other tool stops being a raw number. Reports every layer that applies at once: which memory region it is in, which custom or CIA register it is, which 68k exception vector (for anything below $400), which loaded segment and hunk offset, which function from the debug symbols, which ExecBase field, whether it sits in an allocated or a free chunk of a memory pool, whose task stack it belongs to, whether it is a library base or one of that library's jump-table entries (with the LVO), and any label or comment you set earlier.)~",
            Json::object(
                {{"addr", AddrSchema(R"~(the address to explain)~")},
                 {"inspectOs",
                  BoolSchema(
                      R"~(walk AmigaOS structures (default true; set false when no OS is booted or Exec has been torn down))~")}}),
            Json::array({"addr"}))
        .Run([&host](const Json& args, AmigaEmulator*) -> std::optional<Json> {
            return HandleDescribeAddress(args, host);
        });
}

}  // namespace vsl::core
