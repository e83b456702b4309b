#include "mcp_tools/McpChipLogTools.h"

#include "core/debug/ChipsetRegisterDescriptions.h"
#include "core/debug/DebugFrameHarvest.h"
#include "emulator/AmigaEmulator.h"
#include "mcp_tools/McpHost.h"
#include "mcp_tools/McpToolArgs.h"

#include <algorithm>

namespace vsl::core {

namespace {

using Json = nlohmann::json;
using mcp::Err;
using mcp::HasValue;
using mcp::ToHex;

constexpr int64_t kDefaultLimit = 64;
constexpr int64_t kMaxLimit = 2000;

// The count of newest records to return out of `available`: "limit" (default 64, at most 2000, 0 = all).
// False with the refusal in error when the argument is not a whole number of 0 or more.
bool ReadLimit(const Json& args, size_t available, size_t& count, Json& error)
{
    int64_t limit = kDefaultLimit;
    if (HasValue(args, "limit")) {
        if (!args["limit"].is_number_integer()) {
            error = Err("limit must be an integer");
            return false;
        }
        limit = args["limit"].get<int64_t>();
        if (limit < 0) {
            error = Err("limit must be 0 or more");
            return false;
        }
    }
    count = limit == 0 ? available : std::min<size_t>(available, size_t(std::min(limit, kMaxLimit)));
    return true;
}

// What a blit does, in a word or two, from its channels, minterm and mode bits.
std::string BlitOperation(const BlitRecord& blit)
{
    if (blit.lineMode) return "line";
    if (!blit.useD) return "read-only";
    if ((blit.event.bltcon1 & 0x18) != 0) return "area fill";
    const int sources = int(blit.useA) + int(blit.useB) + int(blit.useC);
    if (sources == 0) return blit.minterm == 0x00 ? "clear" : blit.minterm == 0xFF ? "set" : "constant fill";
    if (sources == 1 && ((blit.useA && blit.minterm == 0xF0) || (blit.useB && blit.minterm == 0xCC) ||
                         (blit.useC && blit.minterm == 0xAA)))
        return "copy";
    if (sources == 3 && (blit.minterm == 0xCA || blit.minterm == 0xE2)) return "cookie-cut";
    return "minterm $" + ToHex(blit.minterm, 2);
}

Json BlitJson(const BlitRecord& blit)
{
    const AmigaEmulator::BlitEvent& e = blit.event;
    Json channels = Json::object();
    const auto channel = [&](const char* letter, bool used, uint32_t address, int16_t modulo) {
        if (used) channels[letter] = Json{{"addr", ToHex(address, 8)}, {"mod", modulo}};
    };
    channel("A", blit.useA, e.apt, e.amod);
    channel("B", blit.useB, e.bpt, e.bmod);
    channel("C", blit.useC, e.cpt, e.cmod);
    channel("D", blit.useD, e.dpt, e.dmod);
    return Json{{"blit", blit.blitNumber},
                {"startCycle", e.startCycle},
                {"endCycle", e.endCycle},
                {"lRef", blit.startLRef},
                {"line", blit.startLine},
                {"clock", blit.startClock},
                {"endLine", blit.endLine},
                {"endClock", blit.endClock},
                {"trigger", e.byCopper ? "copper" : "cpu"},
                {"op", BlitOperation(blit)},
                {"width", blit.words},
                {"height", blit.rows},
                {"minterm", ToHex(blit.minterm, 2)},
                {"bltcon0", ToHex(e.bltcon0, 4)},
                {"bltcon1", ToHex(e.bltcon1, 4)},
                {"dmaCycles", blit.cycles},
                {"channels", std::move(channels)}};
}

// The name of a custom register by its offset from $DFF000; a pointer pair's halves end in H and L.
std::string CustomRegisterName(uint16_t offset)
{
    for (const ChipsetRegisterDescriptions::CustomSlot& slot : ChipsetRegisterDescriptions::CustomRegisterList()) {
        if (slot.width == 32 && offset == slot.offset) return slot.name + "H";
        if (slot.width == 32 && offset == slot.offset + 2) return slot.name + "L";
        if (slot.width != 32 && offset == slot.offset) return slot.name;
    }
    return "$" + ToHex(offset, 3);
}

// The frame the per-frame logs describe, or null before the first harvest.
Json HarvestedFrame(const DebugFrameHarvest& harvest)
{
    uint64_t frame = 0;
    return harvest.LastFrame(frame) ? Json(frame) : Json(nullptr);
}

Json BlitterLog(const Json& args, const DebugFrameHarvest& harvest, const AmigaEmulator* emulator)
{
    const std::vector<BlitRecord>& records = harvest.Blits().Records();
    size_t count = 0;
    Json refusal;
    if (!ReadLimit(args, records.size(), count, refusal)) return refusal;
    Json blits = Json::array();
    for (size_t i = records.size() - count; i < records.size(); ++i) blits.push_back(BlitJson(records[i]));
    const BlitProfiler::FrameStats stats = harvest.Blits().ComputeStats();
    return Json{{"frame", HarvestedFrame(harvest)},
                {"blits", std::move(blits)},
                {"returned", count},
                {"totals", Json{{"blits", stats.totalBlits},
                                {"cpuBlits", stats.cpuBlits},
                                {"copperBlits", stats.copperBlits},
                                {"dmaCycles", stats.totalDmaCycles},
                                {"busPercent", stats.busPercent}}},
                {"beam", mcp::BeamJson(emulator)}};
}

Json RegisterLog(const Json& args, const DebugFrameHarvest& harvest, const AmigaEmulator* emulator)
{
    const std::vector<RegWriteRecord>& records = harvest.RegisterWrites().Records();
    size_t count = 0;
    Json refusal;
    if (!ReadLimit(args, records.size(), count, refusal)) return refusal;
    Json writes = Json::array();
    for (size_t i = records.size() - count; i < records.size(); ++i) {
        const RegWriteRecord& write = records[i];
        writes.push_back(Json{{"lRef", write.lRef},
                              {"line", write.event.line},
                              {"clock", write.event.clock},
                              {"source", write.event.byCopper ? "copper" : "cpu"},
                              {"register", CustomRegisterName(write.event.offset)},
                              {"offset", ToHex(write.event.offset, 3)},
                              {"value", ToHex(write.event.value, 4)},
                              {"changed", write.changed},
                              {"pc", ToHex(write.event.pc, 8)}});
    }
    const RegWriteProfiler::FrameStats stats = harvest.RegisterWrites().ComputeStats();
    return Json{{"coreSupported", true},
                {"frame", HarvestedFrame(harvest)},
                {"writes", std::move(writes)},
                {"returned", count},
                {"totals", Json{{"writes", stats.totalWrites},
                                {"cpuWrites", stats.cpuWrites},
                                {"copperWrites", stats.copperWrites},
                                {"changedWrites", stats.changedWrites},
                                {"distinctRegisters", stats.distinctRegisters}}},
                {"beam", mcp::BeamJson(emulator)}};
}

Json DiskTransferJson(const DiskRecord& record, bool includeSectors)
{
    const AmigaEmulator::DiskDmaEvent& e = record.event;
    const bool write = e.direction == 3;
    Json transfer{{"ordinal", record.ordinal},
                  {"session", record.session},
                  {"seq", e.sequence},
                  {"frame", record.frame},
                  {"lRef", record.lRef},
                  {"direction", write ? "write" : "read"},
                  {"pc", ToHex(e.pc, 8)},
                  {"trigger", e.byCopper ? "copper" : "cpu"},
                  {"dskpt", ToHex(e.startPointer, 8)},
                  {"dsklen", ToHex(e.dsklen, 4)},
                  {"drive", e.drive},
                  {"cyl", e.cylinder},
                  {"side", e.side},
                  {"track", record.Track()},
                  {"bytes", uint32_t(e.words) * 2},
                  {"sha1", record.sha1},
                  {"standardTrack", record.standardTrack},
                  {"sectorsChecksumOk", record.sectorsChecksumOk}};
    if (write) transfer["persisted"] = record.persisted;
    if (includeSectors) {
        Json sectors = Json::array();
        for (size_t i = 0; i < record.sectors.size(); ++i) {
            const AmigaMfmDecoder::DecodedSector& sector = record.sectors[i];
            sectors.push_back(Json{{"track", sector.track},
                                   {"sector", sector.sector},
                                   {"sha1", i < record.sectorSha1.size() ? record.sectorSha1[i] : std::string()},
                                   {"headerOk", sector.headerOk},
                                   {"dataOk", sector.dataOk}});
        }
        transfer["sectors"] = std::move(sectors);
    }
    return transfer;
}

Json DiskLog(const Json& args, const DiskProfiler& disk)
{
    const std::string order = HasValue(args, "order") && args["order"].is_string() ? args["order"].get<std::string>()
                                                                                   : std::string("newestFirst");
    if (order != "newestFirst" && order != "oldestFirst") return Err("order must be newestFirst or oldestFirst");
    const std::string direction =
        HasValue(args, "direction") && args["direction"].is_string() ? args["direction"].get<std::string>() : "any";
    if (direction != "any" && direction != "read" && direction != "write")
        return Err("direction must be any, read or write");
    for (const char* key : {"sinceSeq", "sinceSession", "sinceOrdinal"})
        if (HasValue(args, key) && !args[key].is_number_integer()) return Err(std::string(key) + " must be an integer");
    if (HasValue(args, "includeSectors") && !args["includeSectors"].is_boolean())
        return Err("includeSectors must be a boolean");
    std::optional<int64_t> session;
    if (HasValue(args, "session")) {
        const Json& value = args["session"];
        if (value.is_number_integer())
            session = value.get<int64_t>();
        else if (value.is_string() && value.get<std::string>() == "current")
            session = disk.Session();
        else
            return Err("session must be a session number or \"current\"");
    }
    const bool includeSectors = args.value("includeSectors", true);
    const int64_t seqSession = HasValue(args, "sinceSession") ? args["sinceSession"].get<int64_t>() : disk.Session();

    std::vector<const DiskRecord*> matched;  // oldest first
    for (const DiskRecord& record : disk.Records()) {
        const bool write = record.event.direction == 3;
        if ((direction == "read" && write) || (direction == "write" && !write)) continue;
        if (session && record.session != *session) continue;
        if (HasValue(args, "sinceSeq") &&
            (record.session != seqSession || int64_t(record.event.sequence) < args["sinceSeq"].get<int64_t>()))
            continue;
        if (HasValue(args, "sinceOrdinal") && int64_t(record.ordinal) <= args["sinceOrdinal"].get<int64_t>()) continue;
        matched.push_back(&record);
    }
    size_t count = 0;
    Json refusal;
    if (!ReadLimit(args, matched.size(), count, refusal)) return refusal;
    Json transfers = Json::array();
    for (size_t i = matched.size() - count; i < matched.size(); ++i)
        transfers.push_back(DiskTransferJson(*matched[i], includeSectors));
    if (order == "newestFirst") std::reverse(transfers.begin(), transfers.end());

    const DiskProfiler::Stats stats = disk.ComputeStats();
    Json answer{{"order", order},
                {"transfers", std::move(transfers)},
                {"matched", matched.size()},
                {"returned", count},
                {"totalTransfers", stats.transfers},
                {"reads", stats.reads},
                {"writes", stats.writes},
                {"bytesRead", stats.bytesRead},
                {"bytesWritten", stats.bytesWritten},
                {"anyWrites", stats.writes > 0},
                {"currentSession", disk.Session()},
                {"sessionCount", disk.SessionCount()},
                {"scope", Json{{"matched", "filter"},
                               {"returned", "filter"},
                               {"totalTransfers", "log"},
                               {"reads", "log"},
                               {"writes", "log"},
                               {"bytesRead", "log"},
                               {"bytesWritten", "log"},
                               {"anyWrites", "log"}}}};
    if (disk.SessionCount() > 1)
        answer["note"] = "the log holds " + std::to_string(disk.SessionCount()) +
                         " runs of the machine; seq and frame restart in each, order by ordinal";
    if (disk.HasGap()) answer["gap"] = true;
    return answer;
}

}  // namespace

std::optional<Json> DispatchMcpChipLogTool(const std::string& name, const Json& args, const McpHost& host,
                                           const AmigaEmulator* emulator)
{
    if (name != "get_blitter_log" && name != "get_register_log" && name != "get_disk_log") return std::nullopt;
    if (host.frameHarvest == nullptr) return std::nullopt;
    if (emulator == nullptr || !emulator->IsRunning()) return Err("emulator not running");
    if (name == "get_blitter_log") return BlitterLog(args, *host.frameHarvest, emulator);
    if (name == "get_register_log") return RegisterLog(args, *host.frameHarvest, emulator);
    return DiskLog(args, host.frameHarvest->Disk());
}

}  // namespace vsl::core
