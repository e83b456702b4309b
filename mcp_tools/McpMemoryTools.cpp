#include "mcp_tools/McpMemoryTools.h"

#include "core/debug/AddressDescriber.h"
#include "core/debug/MemoryAnnotations.h"
#include "core/debug/MemorySnapshotStore.h"
#include "emulator/AmigaEmulator.h"
#include "emulator/CpuRegisterCatalog.h"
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

std::optional<Json> DispatchMcpMemoryTool(const std::string& name, const Json& args, const McpHost& host)
{
    if (name == "snapshot_memory") return HandleSnapshotMemory(args, host);
    if (name == "diff_snapshots") return HandleDiffSnapshots(args, host);
    if (name == "list_memory_snapshots") {
        if (host.memorySnapshots == nullptr) return Unavailable(kSnapshotsHint);
        Json list = Json::array();
        for (const MemorySnapshotInfo& info : host.memorySnapshots->List()) list.push_back(SnapshotInfoToJson(info));
        return Json{{"available", true}, {"count", list.size()}, {"snapshots", std::move(list)}};
    }
    if (name == "delete_memory_snapshot") {
        if (host.memorySnapshots == nullptr) return Unavailable(kSnapshotsHint);
        const std::string snapshot = args.value("name", std::string());
        if (!host.memorySnapshots->Remove(snapshot)) return Err("no snapshot named '" + snapshot + "'");
        return Json{{"name", snapshot}, {"ok", true}};
    }
    if (name == "describe_address") return HandleDescribeAddress(args, host);
    return std::nullopt;
}

}  // namespace vsl::core
