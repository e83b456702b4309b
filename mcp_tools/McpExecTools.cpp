#include "mcp_tools/McpExecTools.h"

#include "core/debug/FreeMemoryScan.h"
#include "core/debug/HunkSegmentMap.h"
#include "core/debug/ResidentScanner.h"
#include "core/disk/content/HunkParser.h"
#include "core/settings/AtomicFile.h"
#include "emulator/AmigaEmulator.h"
#include "mcp_tools/McpCatalogue.h"
#include "mcp_tools/McpSourceTools.h"
#include "mcp_tools/McpToolArgs.h"

#include <fmt/format.h>

#include <array>
#include <cstring>

namespace vsl::core {

namespace {

using Json = nlohmann::json;
using mcp::Err;
using mcp::Unavailable;

constexpr const char* kNoExecBase = "ExecBase unavailable \xE2\x80\x94 no AmigaOS is booted.";
// The largest executable the file map reads.
constexpr uint64_t kMaxExecutableBytes = 16ull << 20;

bool IsNonNegativeInteger(const Json& value)
{
    if (value.is_number_unsigned()) return true;
    return value.is_number_integer() && value.get<int64_t>() >= 0;
}

Json HandleListFreeMemory(const Json& args, const McpHost& host)
{
    if (!host.execReaders) return Unavailable("The free list needs a running emulator.");
    const exec::Readers readers = host.execReaders();
    const std::optional<uint32_t> execBase = exec::ExecBase(readers);
    if (!execBase) return Unavailable(kNoExecBase);
    for (const char* key : {"minSize", "limit"})
        if (args.contains(key) && !IsNonNegativeInteger(args[key]))
            return Err(fmt::format("{} must be a non-negative integer", key));
    const uint32_t minSize = uint32_t(args.value("minSize", uint64_t(0)));
    const uint64_t limit = args.value("limit", uint64_t(64));
    const FreeMemoryReport report = FreeMemoryScan::Scan(readers, *execBase);
    Json headers = Json::array();
    for (const MemHeaderFree& entry : report.headers) {
        const exec::MemHeaderNode& header = entry.header;
        Json listed = Json::array();
        uint64_t matched = 0;
        for (const exec::FreeChunk& chunk : entry.chunks) {
            if (chunk.size < minSize) continue;
            ++matched;
            if (limit == 0 || listed.size() < limit)
                listed.push_back(Json{{"addr", mcp::DollarHex(chunk.address)}, {"size", chunk.size}});
        }
        Json object{{"attributes", FreeMemoryScan::AttributeText(header.attributes)},
                    {"chunkCount", entry.chunks.size()},
                    {"consistent", entry.consistent},
                    {"free", header.free},
                    {"lower", mcp::DollarHex(header.lower)},
                    {"name", header.name},
                    {"node", mcp::DollarHex(header.address)},
                    {"upper", mcp::DollarHex(header.upper)}};
        if (listed.size() < matched) object["truncated"] = true;
        object["chunks"] = std::move(listed);
        if (entry.largest && entry.largest->size > 0)
            object["largest"] = Json{{"addr", mcp::DollarHex(entry.largest->address)}, {"size", entry.largest->size}};
        headers.push_back(std::move(object));
    }
    return Json{{"available", true},
                {"chip", Json{{"free", report.chipFree}, {"largest", report.chipLargest}}},
                {"execBase", mcp::DollarHex(*execBase)},
                {"fast", Json{{"free", report.fastFree}, {"largest", report.fastLargest}}},
                {"memHeaders", std::move(headers)}};
}

Json ResidentToJson(const ResidentModule& module)
{
    Json entry{{"addr", mcp::DollarHex(module.address)},
               {"endSkip", mcp::DollarHex(module.endSkip)},
               {"flags", fmt::format("${:02X}", module.flags)},
               {"init", mcp::DollarHex(module.init)},
               {"name", module.name},
               {"pri", int(module.priority)},
               {"type", module.typeName},
               {"typeCode", module.type},
               {"valid", module.valid},
               {"version", module.version}};
    if (module.indirect) entry["indirect"] = true;
    if (!module.idString.empty()) entry["idString"] = module.idString;
    if (!module.valid)
        entry["note"] = "matchword/matchtag do not check out \xE2\x80\x94 this pointer is not a real RomTag";
    return entry;
}

Json HandleListResidentModules(const McpHost& host)
{
    if (!host.execReaders) return Unavailable("Resident modules need a running emulator.");
    const exec::Readers readers = host.execReaders();
    const std::optional<uint32_t> execBase = exec::ExecBase(readers);
    if (!execBase) return Unavailable(kNoExecBase);
    Json modules = Json::array();
    int redirected = 0;
    for (const ResidentModule& module : ResidentScanner::ListResidentModules(readers, *execBase)) {
        redirected += module.indirect ? 1 : 0;
        modules.push_back(ResidentToJson(module));
    }
    return Json{{"available", true},
                {"count", modules.size()},
                {"execBase", mcp::DollarHex(*execBase)},
                {"modules", std::move(modules)},
                {"reachedByRedirect", redirected}};
}

Json HandleGetRebootSurvivors(const McpHost& host)
{
    if (!host.execReaders) return Unavailable("Reset survivors need a running emulator.");
    const exec::Readers readers = host.execReaders();
    std::vector<ResidentScanner::Region> regions;
    if (host.addressRegions) {
        for (const AddressRegion& region : host.addressRegions()) {
            const bool rom =
                region.name.find("Kickstart") != std::string::npos || region.name.find("ROM") != std::string::npos;
            regions.push_back({region.base, region.size, region.name, rom});
        }
    }
    const RebootSurvivors scan =
        ResidentScanner::ScanRebootSurvivors(readers, exec::ExecBase(readers).value_or(0), regions);
    if (!scan.available) return Unavailable(scan.error);
    Json captures = Json::array(), tags = Json::array(), kickMem = Json::array(), stolen = Json::array();
    for (const CaptureVector& capture : scan.captures)
        captures.push_back(Json{{"field", mcp::DollarHex(capture.field)},
                                {"name", capture.name},
                                {"pointsToRom", capture.pointsToRom},
                                {"set", capture.set},
                                {"value", mcp::DollarHex(capture.value)}});
    for (const ResidentModule& module : scan.kickTags) tags.push_back(ResidentToJson(module));
    for (const KickMemEntry& entry : scan.kickMemEntries)
        kickMem.push_back(Json{{"addr", mcp::DollarHex(entry.address)}, {"bytes", entry.bytes}});
    for (const StolenMemory& entry : scan.stolenMemory)
        stolen.push_back(Json{{"memHeader", mcp::DollarHex(entry.memHeader)},
                              {"name", entry.name},
                              {"regionEnd", mcp::DollarHex(entry.regionEnd)},
                              {"stolenBytes", entry.stolenBytes},
                              {"upper", mcp::DollarHex(entry.upper)}});
    return Json{{"anySurvivors", scan.AnySurvivors()},
                {"available", true},
                {"captures", std::move(captures)},
                {"execBase", mcp::DollarHex(scan.execBase)},
                {"kickCheckSum", mcp::DollarHex(scan.kickCheckSum)},
                {"kickMemEntries", std::move(kickMem)},
                {"kickMemPtr", mcp::DollarHex(scan.kickMemPtr)},
                {"kickTagPtr", mcp::DollarHex(scan.kickTagPtr)},
                {"kickTags", std::move(tags)},
                {"matchesPointerSum", scan.matchesPointerSum},
                {"pointerSumCheckSum", mcp::DollarHex(scan.pointerSumCheckSum)},
                {"stolenMemory", std::move(stolen)}};
}

Json HandleGetDebugResources(const McpHost& host)
{
    AmigaEmulator* emulator = host.getEmulator ? host.getEmulator() : nullptr;
    if (emulator == nullptr || !emulator->IsRunning())
        return Unavailable("Orlimar's debug registry needs a running emulator.");
    if (!emulator->HasDebugResourceRegistry())
        return Unavailable("This core has no Orlimar debug registry (vsl_get_debug_resources).");
    static constexpr std::array<const char*, 5> kTypes = {"bitmap", "palette", "copperlist", "profile", "zevrok"};
    std::vector<AmigaEmulator::DebugResource> records(256);
    std::memset(records.data(), 0, records.size() * sizeof(AmigaEmulator::DebugResource));
    const int count = std::max(0, emulator->GetDebugResources(records.data(), int(records.size())));
    Json resources = Json::array();
    for (int i = 0; i < count; ++i) {
        const AmigaEmulator::DebugResource& record = records[size_t(i)];
        Json entry{{"address", mcp::DollarHex(record.address)},
                   {"name", std::string(record.name, strnlen(record.name, sizeof(record.name)))},
                   {"size", record.size},
                   {"type", record.type < kTypes.size() ? std::string(kTypes[record.type])
                                                        : fmt::format("type {}", record.type)}};
        if (record.type == 0) {
            entry["width"] = int16_t(record.width);
            entry["height"] = int16_t(record.height);
            entry["planes"] = int16_t(record.depth);
            entry["interleaved"] = (record.flags & 1) != 0;
            entry["masked"] = (record.flags & 2) != 0;
            entry["ham"] = (record.flags & 4) != 0;
        } else if (record.type == 1) {
            entry["entries"] = int16_t(record.paletteEntries);
        }
        resources.push_back(std::move(entry));
    }
    const bool support = emulator->IsOrlimarDebugSupport();
    Json answer{{"available", true},
                {"count", count},
                {"generation", emulator->GetDebugResourceGeneration()},
                {"resources", std::move(resources)},
                {"supportEnabled", support}};
    if (!support)
        answer["hint"] = "Orlimar debug support is off, so a program cannot register anything: turn it on (Debugger > "
                         "Orlimar, then reset) before the program runs.";
    return answer;
}

Json HandleMapFileToMemory(const Json& args, const McpHost& host)
{
    std::string path = args.value("path", std::string());
    if (path.empty() && host.activeDocumentPath) path = host.activeDocumentPath();
    if (path.empty()) return Err("path is required (no document is open to default to)");
    // Only a plain file is read, never in a way that can block, and never more than an executable holds.
    std::vector<uint8_t> bytes;
    std::string readError;
    if (!ReadRegularFile(path, kMaxExecutableBytes, bytes, nullptr, readError))
        return Err("cannot open '" + path + "': " + readError);
    if (!HunkParser::IsAmigaExecutable(bytes))
        return Err("'" + path +
                   "' is not an AmigaDOS executable (a hunk file). Point this at the program, not at the disk image "
                   "it lives on.");
    const HunkParseResult parsed = HunkParser::Parse(bytes);
    const std::vector<AmigaSegment> segments = ResolveSegments(host);
    const HunkSegmentMap map(parsed, segments);
    Json hunks = Json::array();
    for (size_t i = 0; i < parsed.hunks.size(); ++i) {
        const HunkInfo& hunk = parsed.hunks[i];
        Json entry{{"allocSize", hunk.allocSize},
                   {"fileOffset", hunk.fileOffset},
                   {"fileSize", hunk.fileSize},
                   {"index", i},
                   {"memoryFlags", HunkParser::GetMemoryFlagsString(hunk.memoryFlags)},
                   {"type", HunkParser::GetHunkTypeName(hunk.type)}};
        if (const HunkPlacement* placement = map.PlacementOf(i)) {
            if (placement->contentOffset) entry["contentOffset"] = *placement->contentOffset;
            if (placement->segment) {
                entry["base"] = mcp::DollarHex(placement->segment->start);
                entry["size"] = placement->segment->size;
                entry["end"] = mcp::DollarHex(placement->segment->start + placement->segment->size);
            }
        }
        hunks.push_back(std::move(entry));
    }
    Json answer{{"available", true},
                {"hunkCount", parsed.hunks.size()},
                {"hunks", std::move(hunks)},
                {"loaded", !segments.empty()},
                {"path", path},
                {"symbols", SymbolsToJson(host)}};
    uint32_t addr = 0;
    if (args.contains("addr") && mcp::ParseAddr(args["addr"], addr)) {
        Json result{{"addr", mcp::DollarHex(addr)}, {"found", false}};
        if (const std::optional<HunkLocation> found = map.AddressToFile(addr)) {
            result["found"] = true;
            result["hunk"] = found->record;
            result["hunkOffset"] = found->hunkOffset;
            if (found->fileOffset)
                result["fileOffset"] = *found->fileOffset;
            else
                result["note"] = "this byte is not stored in the file (BSS, or past the hunk's stored contents)";
        }
        answer["addressToFile"] = std::move(result);
    }
    uint32_t offset = 0;
    if (args.contains("offset") && mcp::ParseAddr(args["offset"], offset)) {
        Json result{{"fileOffset", offset}, {"found", false}};
        if (const std::optional<HunkLocation> found = map.FileToAddress(offset)) {
            result["found"] = true;
            result["hunk"] = found->record;
            result["hunkOffset"] = found->hunkOffset;
            result["addr"] = mcp::DollarHex(found->address);
        }
        answer["fileToAddress"] = std::move(result);
    }
    return answer;
}

}  // namespace

void AppendMcpExecTools(mcp::McpToolTable& tools, const McpHost& host)
{
    using mcp::AddrSchema, mcp::IntSchema, mcp::StrSchema;
    tools
        .Add(
            1030, "map_file_to_memory",
            R"~(Pair an AmigaDOS executable's hunks with where they were loaded, and translate between a runtime address and a file offset in either direction. Defaults to the active document; point `path` at the executable itself, not at the disk image containing it. Works on the file alone when nothing is running — the hunk table is reported either way, just without bases. A fileOffset is the position of that very byte in the file (xxd -s shows it); BSS bytes are in no file. Only a plain file of at most 16 MiB is read.)~",
            Json::object({{"path", StrSchema(R"~(host path of the executable (defaults to the active document))~")},
                          {"addr", AddrSchema(R"~(runtime address to translate to a file offset)~")},
                          {"offset", AddrSchema(R"~(file offset to translate to a runtime address)~")}}),
            Json::array())
        .Run([&host](const Json& args, AmigaEmulator*) -> std::optional<Json> {
            return HandleMapFileToMemory(args, host);
        });
    tools
        .Add(
            1080, "list_free_memory",
            R"~(Exec's free memory, chunk by chunk: for every MemHeader on ExecBase->MemList its name, attributes, bounds, mh_Free, the free chunks (address and size, in list order) and the largest - what an AllocMem of a given size can actually get, which a total cannot say. `consistent` is false when the chunks do not add up to mh_Free (a damaged list). chip/fast give each type's free total and largest chunk.)~",
            Json::object({{"minSize", IntSchema(R"~(only list chunks at least this big (default 0))~")},
                          {"limit", IntSchema(R"~(chunks listed per MemHeader (default 64, 0 = all))~")}}),
            Json::array())
        .Run([&host](const Json& args, AmigaEmulator*) -> std::optional<Json> {
            return HandleListFreeMemory(args, host);
        });
    tools
        .Add(
            1090, "get_debug_resources",
            R"~(Orlimar's debug registry: everything the running program registered with debug_register_bitmap/palette/copperlist (and the Profile and Zevrok blocks) - type, address, size, name, and for a bitmap its width, height, planes and layout. `generation` changes on every registration. Needs Orlimar debug support on before the program runs; the reply says when it is off.)~",
            Json::object(), Json::array())
        .Run([&host](const Json&, AmigaEmulator*) -> std::optional<Json> { return HandleGetDebugResources(host); });
    tools
        .Add(
            1120, "list_resident_modules",
            R"~(Everything on ExecBase->ResModules: the ROM's own RomTags plus anything added to the list. Entries reached through the bit-31 redirect are flagged, which is how an injected module in RAM shows up next to the ROM ones. Each tag's matchword and matchtag are validated, so a bogus pointer is reported as bogus rather than as a module.)~",
            Json::object(), Json::array())
        .Run([&host](const Json&, AmigaEmulator*) -> std::optional<Json> { return HandleListResidentModules(host); });
    tools
        .Add(
            1130, "get_reboot_survivors",
            R"~(The specific list of things that outlive a reset: the three capture vectors (ColdCapture/CoolCapture/WarmCapture, flagged when they point outside ROM), KickTagPtr and KickMemPtr with the tags and memory blocks they name, and any memory pool whose mh_Upper sits below the end of its region — i.e. memory stolen off the top. Use this when a program reboots the machine rather than chaining into the DOS boot. Note a stock boot already shows a few KB missing off the top of a pool (Exec reserves it), so compare against a clean boot rather than reading any stolenMemory entry as tampering.)~",
            Json::object(), Json::array())
        .Run([&host](const Json&, AmigaEmulator*) -> std::optional<Json> { return HandleGetRebootSurvivors(host); });
}

}  // namespace vsl::core
