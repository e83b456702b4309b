#include "mcp_tools/McpChipLogTools.h"

#include "core/debug/ChipsetRegisterDescriptions.h"
#include "core/debug/DebugFrameHarvest.h"
#include "core/debug/LogSnapshots.h"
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

// "limit": how many records to return, default 64, clamped to 0..2000, 0 = all. False with the refusal in
// error when the argument is not a whole number.
bool ReadLimit(const Json& args, size_t& limit, Json& error)
{
    int64_t value = kDefaultLimit;
    if (HasValue(args, "limit")) {
        if (!args["limit"].is_number_integer()) {
            error = Err("limit must be an integer");
            return false;
        }
        value = args["limit"].is_number_unsigned()
                    ? int64_t(std::min<uint64_t>(args["limit"].get<uint64_t>(), kMaxLimit))
                    : args["limit"].get<int64_t>();
    }
    limit = size_t(std::clamp<int64_t>(value, 0, kMaxLimit));
    return true;
}

// A whole number of 0 or more, as a JSON parser or a program's own literal stores it.
bool ReadWhole(const Json& value, uint64_t& out)
{
    if (value.is_number_unsigned()) {
        out = value.get<uint64_t>();
        return true;
    }
    if (!value.is_number_integer() || value.get<int64_t>() < 0) return false;
    out = uint64_t(value.get<int64_t>());
    return true;
}

// The first `limit` of `available` records (all when the limit is 0).
size_t FirstCount(size_t limit, size_t available)
{
    return limit == 0 ? available : std::min(limit, available);
}

Json BlitJson(const BlitRecord& blit)
{
    const AmigaEmulator::BlitEvent& e = blit.event;
    Json channels = Json::object();
    const auto channel = [&](const char* letter, bool used, uint32_t address, int16_t modulo) {
        if (used) channels[letter] = Json{{"addr", ToHex(address, 6)}, {"mod", modulo}};
    };
    channel("A", blit.useA, e.apt, e.amod);
    channel("B", blit.useB, e.bpt, e.bmod);
    channel("C", blit.useC, e.cpt, e.cmod);
    channel("D", blit.useD, e.dpt, e.dmod);
    return Json{{"blit", blit.blitNumber},
                {"startCycle", blit.startLRef},
                {"lRef", blit.startLRef},
                {"line", blit.startLine},
                {"clock", blit.startClock},
                {"endLRef", blit.endLRef},
                {"endLine", blit.endLine},
                {"endClock", blit.endClock},
                {"trigger", e.byCopper ? "copper" : "cpu"},
                {"op", LogSnapshots::BlitOperation(e.bltcon0, e.bltcon1)},
                {"lineMode", blit.lineMode},
                {"widthPx", uint32_t(blit.words) * 16},
                {"wordsPerRow", blit.words},
                {"rows", blit.rows},
                {"minterm", ToHex(blit.minterm, 2)},
                {"bltcon0", ToHex(e.bltcon0, 4)},
                {"bltcon1", ToHex(e.bltcon1, 4)},
                {"dmaCycles", blit.cycles},
                {"channels", std::move(channels)}};
}

// A custom register's name and description by its offset from $DFF000, from the register table; a
// pointer pair's halves end in H and L. "-" for a register the table does not know.
ChipsetRegisterDescriptions::CustomEntry CustomRegister(const Json& table, uint16_t offset)
{
    ChipsetRegisterDescriptions::CustomEntry entry = ChipsetRegisterDescriptions::LookupCustom(table, offset);
    if (entry.name.empty())
        for (const ChipsetRegisterDescriptions::CustomSlot& slot : ChipsetRegisterDescriptions::CustomRegisterList()) {
            if (slot.width == 32 && offset == slot.offset) entry.name = slot.name + "H";
            if (slot.width == 32 && offset == slot.offset + 2) entry.name = slot.name + "L";
            if (slot.width != 32 && offset == slot.offset) entry.name = slot.name;
        }
    if (entry.name.empty()) entry.name = "-";
    return entry;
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
    size_t limit = 0;
    Json refusal;
    if (!ReadLimit(args, limit, refusal)) return refusal;
    const size_t count = FirstCount(limit, records.size());
    Json blits = Json::array();
    for (size_t i = 0; i < count; ++i) blits.push_back(BlitJson(records[i]));
    const BlitProfiler::FrameStats stats = harvest.Blits().ComputeStats();
    return Json{{"available", true},
                {"frame", HarvestedFrame(harvest)},
                {"blits", std::move(blits)},
                {"returned", count},
                {"truncated", count < records.size()},
                {"totalBlits", stats.totalBlits},
                {"cpuBlits", stats.cpuBlits},
                {"copperBlits", stats.copperBlits},
                {"totalDmaCycles", stats.totalDmaCycles},
                {"busPercent", double(stats.busPercent)},
                {"beam", mcp::BeamJson(emulator)}};
}

Json RegisterLog(const Json& args, const DebugFrameHarvest& harvest, const AmigaEmulator* emulator,
                 const Json& registerTable)
{
    const std::vector<RegWriteRecord>& records = harvest.RegisterWrites().Records();
    size_t limit = 0;
    Json refusal;
    if (!ReadLimit(args, limit, refusal)) return refusal;
    const size_t count = FirstCount(limit, records.size());
    Json writes = Json::array();
    for (size_t i = 0; i < count; ++i) {
        const RegWriteRecord& write = records[i];
        const ChipsetRegisterDescriptions::CustomEntry entry = CustomRegister(registerTable, write.event.offset);
        Json object{{"lRef", write.lRef},
                    {"line", write.event.line},
                    {"clock", write.event.clock},
                    {"source", write.event.byCopper ? "copper" : "cpu"},
                    {"register", entry.name},
                    {"offset", ToHex(write.event.offset, 3)},
                    {"value", ToHex(write.event.value, 4)},
                    {"changed", write.changed},
                    {"firstWrite", write.firstWrite},
                    {"pc", ToHex(write.event.pc, 6)}};
        if (!write.firstWrite) object["prevValue"] = ToHex(write.prevValue, 4);
        if (!entry.description.empty()) object["description"] = entry.description;
        writes.push_back(std::move(object));
    }
    const RegWriteProfiler::FrameStats stats = harvest.RegisterWrites().ComputeStats();
    return Json{{"available", true},
                {"coreSupported", true},
                {"frame", HarvestedFrame(harvest)},
                {"writes", std::move(writes)},
                {"returned", count},
                {"truncated", count < records.size()},
                {"totalWrites", stats.totalWrites},
                {"cpuWrites", stats.cpuWrites},
                {"copperWrites", stats.copperWrites},
                {"changedWrites", stats.changedWrites},
                {"distinctRegisters", stats.distinctRegisters},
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
                  {"startCycle", e.armedCycle},
                  {"endCycle", e.endCycle},
                  {"direction", write ? "write" : "read"},
                  {"pc", ToHex(e.pc, 6)},
                  {"trigger", e.byCopper ? "copper" : "cpu"},
                  {"dskpt", ToHex(e.startPointer, 6)},
                  {"dskptEnd", ToHex(e.endPointer, 6)},
                  {"dsklen", ToHex(e.dsklen, 4)},
                  {"drive", e.drive},
                  {"cyl", e.cylinder},
                  {"side", e.side},
                  {"track", record.Track()},
                  {"words", e.words},
                  {"bytes", uint32_t(e.words) * 2},
                  {"sha1", record.sha1},
                  {"standardTrack", record.standardTrack},
                  {"sectorCount", record.sectors.size()},
                  {"sectorsChecksumOk", record.sectorsChecksumOk}};
    if (e.turbo) transfer["turbo"] = true;
    if (e.aborted) transfer["aborted"] = true;
    if (write) transfer["persistedToFile"] = record.persisted;
    if (includeSectors && !record.sectors.empty()) {
        Json sectors = Json::array();
        for (size_t i = 0; i < record.sectors.size(); ++i) {
            const AmigaMfmDecoder::DecodedSector& sector = record.sectors[i];
            sectors.push_back(Json{{"track", sector.track},
                                   {"sector", sector.sector},
                                   {"sha1", i < record.sectorSha1.size() ? record.sectorSha1[i] : std::string()},
                                   {"checksumOk", sector.headerOk && sector.dataOk},
                                   {"headerOk", sector.headerOk},
                                   {"dataOk", sector.dataOk}});
        }
        transfer["sectors"] = std::move(sectors);
    }
    return transfer;
}

Json DiskLog(const Json& args, const DiskProfiler& disk)
{
    size_t limit = 0;
    Json refusal;
    if (!ReadLimit(args, limit, refusal)) return refusal;
    const std::string direction =
        HasValue(args, "direction") && args["direction"].is_string() ? args["direction"].get<std::string>() : "any";
    if (HasValue(args, "direction") && !args["direction"].is_string())
        return Err("direction must be read, write or any");
    if (direction != "any" && direction != "read" && direction != "write")
        return Err("direction must be read, write or any");
    if (HasValue(args, "includeSectors") && !args["includeSectors"].is_boolean())
        return Err("includeSectors must be a boolean");
    uint64_t sinceSeq = 0, sinceSession = 0, sinceOrdinal = 0;
    for (const auto& [key, out] : {std::pair<const char*, uint64_t*>{"sinceSeq", &sinceSeq},
                                   {"sinceSession", &sinceSession},
                                   {"sinceOrdinal", &sinceOrdinal}})
        if (HasValue(args, key) && !ReadWhole(args[key], *out))
            return Err(std::string(key) + " must be a whole number of 0 or more");
    std::optional<int64_t> session;
    if (HasValue(args, "session")) {
        const Json& value = args["session"];
        uint64_t number = 0;
        if (ReadWhole(value, number) && number >= 1)
            session = int64_t(std::min<uint64_t>(number, INT64_MAX));
        else if (value.is_string() && value.get<std::string>() == "current")
            session = disk.Session();
        else
            return Err("session must be \"current\" or a session number (>= 1)");
    }
    if (HasValue(args, "order") && !args["order"].is_string()) return Err("order must be newestFirst or oldestFirst");
    const std::string order = HasValue(args, "order") ? args["order"].get<std::string>() : "newestFirst";
    if (order != "newestFirst" && order != "oldestFirst") return Err("order must be newestFirst or oldestFirst");
    const bool includeSectors = args.value("includeSectors", true);
    // sinceSeq counts in the session sinceSession names, 0 naming the current one.
    const int64_t seqSession =
        sinceSession == 0 ? disk.Session() : int64_t(std::min<uint64_t>(sinceSession, INT64_MAX));

    std::vector<const DiskRecord*> matched;  // oldest first
    for (const DiskRecord& record : disk.Records()) {
        const bool write = record.event.direction == 3;
        if ((direction == "read" && write) || (direction == "write" && !write)) continue;
        if (session && record.session != *session) continue;
        if (sinceSeq != 0 && (record.session != seqSession || record.event.sequence < sinceSeq)) continue;
        if (sinceOrdinal != 0 && record.ordinal <= sinceOrdinal) continue;
        matched.push_back(&record);
    }
    // The most recent transfers that matched.
    const size_t count = FirstCount(limit, matched.size());
    Json transfers = Json::array();
    for (size_t i = matched.size() - count; i < matched.size(); ++i)
        transfers.push_back(DiskTransferJson(*matched[i], includeSectors));
    if (order == "newestFirst") std::reverse(transfers.begin(), transfers.end());

    const DiskProfiler::Stats stats = disk.ComputeStats();
    Json answer{{"available", true},
                {"order", order},
                {"transfers", std::move(transfers)},
                {"matched", matched.size()},
                {"returned", count},
                {"truncated", count < matched.size()},
                {"totalTransfers", stats.transfers},
                {"reads", stats.reads},
                {"writes", stats.writes},
                {"bytesRead", stats.bytesRead},
                {"bytesWritten", stats.bytesWritten},
                {"anyWrites", stats.writes > 0},
                {"currentSession", disk.Session()},
                {"sessionCount", disk.SessionCount()},
                {"scope", Json{{"matched", "filter"},
                               {"returned", "filter+limit"},
                               {"totalTransfers", "log"},
                               {"reads", "log"},
                               {"writes", "log"},
                               {"bytesRead", "log"},
                               {"bytesWritten", "log"},
                               {"anyWrites", "log"}}}};
    if (disk.SessionCount() > 1)
        answer["note"] = "the log spans more than one run of the machine. `seq` and `frame` both restart at each one - "
                         "order by `ordinal`, and compare `session` against currentSession to tell this run from an "
                         "earlier one.";
    if (disk.HasGap()) answer["droppedEvents"] = true;
    return answer;
}

}  // namespace

void AppendMcpChipLogTools(mcp::McpToolTable& tools, const McpHost& host, const std::function<const Json&()>& registers)
{
    tools
        .Add(
            570, "get_blitter_log",
            R"~(The current frame's blitter operations (mirrors the Blitter Operations window). Returns per-blit timing (startCycle/lRef, raster line+clock), trigger (cpu|copper), a friendly op label, size, minterm, BLTCON0/1, DMA cycle cost, and the active A/B/C/D channel addresses+modulos, plus frame totals and bus-usage percentage. Requires the emulator to be running; captured fresh each frame (no CPU trace needed). Also returns `beam` ({vpos, hpos}) when a core is loaded: the log covers the current frame up to the moment you asked, so how much of the frame it represents depends on where the beam is.)~",
            Json::object(
                {{"limit", Json{{"type", "integer"},
                                {"description", "max blits returned, newest frame (default 64, max 2000, 0 = all)"}}}}),
            Json::array())
        .Run([&host](const Json& args, AmigaEmulator* emulator) -> std::optional<Json> {
            if (host.frameHarvest == nullptr) return std::nullopt;
            if (emulator == nullptr || !emulator->IsRunning())
                return Json{{"available", false}, {"hint", "No blitter data. Start the emulator and run a frame."}};
            return BlitterLog(args, *host.frameHarvest, emulator);
        })
        .UnavailableAs("blitter log unavailable");
    tools
        .Add(
            890, "get_register_log",
            R"~(The current frame's custom-register writes in beam order (mirrors the Register Operations window) — who wrote a chipset register and when, which neither the copper trace (instructions, not effects) nor get_custom_registers (current value, no history) can answer. Per write: lRef (the vpos*228+hpos timestamp every other debugger view shares), raster line+clock, source (cpu|copper), register name+offset, value, whether it `changed` the previous value this frame, and the writing PC (for a copper write, the address of the MOVE itself). Covers CPU and Copper writes only: chipset activity that bypasses the register-write path — sprite DMA loading SPRxPOS/CTL/DATA, bitplane pointer auto-increment — does not appear here. Requires the emulator to be running and a core built with the register-log patch (`coreSupported` reports this). Also returns `beam` ({vpos, hpos}): the log covers the current frame up to the moment you asked.)~",
            Json::object({{"limit", Json{{"type", "integer"},
                                         {"description",
                                          "max writes returned, newest frame (default 64, max 2000, 0 = all)"}}}}),
            Json::array())
        .Run([&host, registers](const Json& args, AmigaEmulator* emulator) -> std::optional<Json> {
            if (host.frameHarvest == nullptr) return std::nullopt;
            if (emulator == nullptr || !emulator->IsRunning())
                return Json{{"available", false}, {"hint", "No register data. Start the emulator and run a frame."}};
            return RegisterLog(args, *host.frameHarvest, emulator, registers());
        })
        .UnavailableAs("register log unavailable");
    tools
        .Add(
            940, "get_disk_log",
            R"~(Every disk DMA transfer this session (mirrors the Disk I/O window) — the emulated program's own floppy traffic, as opposed to read_disk_* which read the image directly. Per transfer: direction (read|write), the PC that armed it (and cpu|copper trigger), DSKPT target, DSKLEN, drive/cyl/side, byte count, a SHA-1 of the transferred bytes, and the AmigaDOS sectors decoded out of the MFM payload with per-sector hashes and checksum status.)~"
            "\n"
            R"~(ORDER: `transfers` is newest-first by default; pass order:"oldestFirst" to read it chronologically. `limit` always keeps the most recent transfers whichever order is emitted, and the reply echoes `order`.)~"
            "\n"
            R"~(SESSIONS: the log survives restarts of the emulated machine, and BOTH `seq` and `frame` restart at 0 on each one - so neither orders the log on its own, and the same seq can appear several times. Every entry therefore carries `session` (compare against the reply's `currentSession`) and `ordinal`, which is strictly increasing across the whole log. Order by `ordinal`; poll incrementally with sinceOrdinal. `sessionCount` > 1 means more than one run is present and a `note` says so.)~"
            "\n"
            R"~(FIELD SCOPE, since two different ones live in the reply: `matched` (passed the filter) and `returned` (actually in `transfers`, i.e. after `limit`) are filter-scoped; `totalTransfers`, `reads`, `writes`, `bytesRead`, `bytesWritten` and `anyWrites` describe the WHOLE log and ignore the filter entirely, so 'did this program write anything back to the disk?' is answered in one call regardless of how you filtered. The reply also carries a `scope` map naming each one. Requires the emulator to be running and a core built from PuAE >= 1.19.0.)~",
            Json::object(
                {{"limit", Json{{"type", "integer"},
                                {"description", "max transfers returned, always the most recent ones (default 64, max "
                                                "2000, 0 = all). Whole-log totals are unaffected."}}},
                 {"order", Json{{"type", "string"},
                                {"enum", Json::array({"newestFirst", "oldestFirst"})},
                                {"default", "newestFirst"},
                                {"description", "order of the `transfers` array"}}},
                 {"direction", Json{{"type", "string"},
                                    {"enum", Json::array({"any", "read", "write"})},
                                    {"description", "filter by transfer direction (default any)"}}},
                 {"includeSectors",
                  Json{{"type", "boolean"}, {"description", "include per-sector decode and hashes (default true)"}}},
                 {"sinceSeq",
                  Json{{"type", "integer"},
                       {"description",
                        "only transfers with seq >= this. seq restarts at each session, so this is scoped to "
                        "sinceSession "
                        "(default: the current session). Prefer sinceOrdinal, which needs no such qualification."}}},
                 {"sinceSession",
                  Json{{"type", "integer"},
                       {"description", "which session sinceSeq is measured in (default: currentSession)"}}},
                 {"sinceOrdinal",
                  Json{{"type", "integer"},
                       {"description", "only transfers with ordinal > this. The session-proof way to poll "
                                       "incrementally: pass the highest ordinal you have already seen."}}},
                 {"session",
                  Json{
                      {"type", Json::array({"integer", "string"})},
                      {"description",
                       R"~(only this session's transfers: a session number, or "current" for the run now in the machine (the log keeps every run's))~"}}}}),
            Json::array())
        .Run([&host](const Json& args, AmigaEmulator* emulator) -> std::optional<Json> {
            if (host.frameHarvest == nullptr) return std::nullopt;
            if (emulator == nullptr || !emulator->IsRunning())
                return Json{
                    {"available", false},
                    {"hint",
                     "No disk DMA data. Start the emulator; a core built before PuAE 1.19.0 does not export the "
                     "disk log (rebuild via scripts/build_puae)."}};
            return DiskLog(args, host.frameHarvest->Disk());
        })
        .UnavailableAs("disk log unavailable");
}

}  // namespace vsl::core
