// The tracker's queries about the kit and the running demo: the check request, the issues and the
// proofs, the music, the disk map, the memory map, the push, injection and disk write, the seek into
// the frame history, and the bookmarks and breakpoints.

#include "zevrok/ZevrokQuery.h"

#include "zevrok/ZevrokDiskMap.h"
#include "zevrok/ZevrokMemoryOwner.h"

#include <fmt/format.h>

#include <cmath>
#include <filesystem>

namespace vsl::core {

using json = nlohmann::json;
using namespace zevrok_query;

namespace {

// Answers questions about the kit, the disk, the machine's memory and the running demo by copying
// state into JSON, and starts the slower jobs. The job queries first ask the session whether they
// may run, start the job and return at once; its outcome is read later from the issues and proofs
// answers, through members such as lastInject, lastWrite and lastPush. Seek and the bookmark and
// row-break edits turn a place into a played row and work on that. Played rows belong to the
// current check, so stored bookmarks and row breaks are kept as song, pos, row and pass and looked
// up again for each listing.
std::string ZevrokJobName(const ZevrokSession& session)
{
    return session.Busy() ? session.BusyWhat() : std::string();
}

// KitState::None has no case of its own and takes the default, so a state added to the enum would
// also read "none" until it is named here.
const char* ZevrokKitStateName(ZevrokSession::KitState state)
{
    switch (state) {
    case ZevrokSession::KitState::Error: return "missing";
    case ZevrokSession::KitState::Untrusted: return "untrusted";
    case ZevrokSession::KitState::Ready: return "ready";
    default: return "none";
    }
}

// Gives an empty name, not an error, when no document is open or the index is outside its track
// list, so a proof can still be listed. The negative test stands before the cast to size_t.
std::string ZevrokTrackName(const ZevrokSession& session, int track)
{
    const std::shared_ptr<ZevrokPack>& pack = session.Pack();
    return pack && track >= 0 && size_t(track) < pack->tracks.size() ? pack->tracks[size_t(track)].name : std::string();
}

std::string ZevrokCylHead(uint32_t sector, uint32_t perTrack)
{
    // Counts tracks from sector 0 and splits them over two heads, the even ones on head 0. With 11
    // sectors per track, sector 35 is on track 3 and reads "1.1". The max keeps a layout that
    // gives 0 sectors per track from dividing by zero.
    const uint32_t track = sector / std::max<uint32_t>(perTrack, 1);
    return fmt::format("{}.{}", track / 2, track % 2);
}

// Whether a disk item of this kind passes the "kind" argument.
bool ZevrokKindPasses(const json& args, int32_t kind, const std::string& name)
{
    // Without the argument every item passes. A kind that is neither integer nor text, such as
    // true or 2.5, passes nothing, so the lists come back empty instead of as an error.
    if (!args.contains("kind")) return true;
    const json& wanted = args["kind"];
    // The JSON parser keeps non-negative integers as unsigned, so both forms are compared in 64
    // bits. A kind of -1 widened to uint64_t equals 18446744073709551615, and the kind >= 0 test
    // stops that number from matching it.
    if (wanted.is_number_integer())
        return wanted.is_number_unsigned() ? wanted.get<uint64_t>() == uint64_t(int64_t(kind)) && kind >= 0
                                           : wanted.get<int64_t>() == kind;
    if (wanted.is_string()) return wanted.get<std::string>() == name;
    return false;
}

}  // namespace

// ---- Check, issues and proofs

json ZevrokCheckJson(ZevrokSession& session, const json& args)
{
    if (!session.Pack()) return Err(kNoDocument);
    // Only the user's click trusts a kit: a tool's word for it runs nothing.
    const bool askedTrust = args.value("trust", false);
    // The refusals return from inside the switch, so the request below is reached only when the
    // state is none of these three.
    switch (session.GetKitState()) {
    case ZevrokSession::KitState::Untrusted:
        return Err(std::string("the kit is not trusted") + (askedTrust ? " (a tool cannot trust it)" : "") +
                   ": it runs Python from " + session.Kit().dir +
                   ". Trust it with the banner of the Zevrok Control window");
    case ZevrokSession::KitState::None: return Err("the .zevrok names no kit");
    case ZevrokSession::KitState::Error: return Err("the kit is missing: " + session.KitError());
    default: break;
    }
    // This only asks for the check. The busy text is read right after it and may still be empty
    // during the debounce, so an empty busy here does not mean that the check is done.
    session.RequestCheck();
    json answer{{"busy", ZevrokJobName(session)},
                {"note", "the check runs on a worker thread after a short debounce; get_zevrok_issues' `checked`, "
                         "`rows` and `checkSeconds` say when it is done"},
                {"requested", true}};
    // Asked to trust a kit the user has trusted, the answer names the trust it runs under.
    if (askedTrust) answer["trusted"] = session.KitHash();
    return answer;
}

// Gathers what a caller polls after starting a job. A blocked member holds the reason as text and
// is empty when nothing blocks that action. The rows count is 0 while the check is not ok, so read
// it together with checked.
json ZevrokIssuesJson(ZevrokSession& session)
{
    json issues = json::array();
    for (const ZevrokIssue& issue : session.Issues()) issues.push_back(issue.ToJson());
    const ZevrokToolVersions& tools = session.ToolVersions();
    json answer{{"busy", ZevrokJobName(session)},
                {"checkSeconds", session.CheckSeconds()},
                {"checked", session.Check().ok},
                {"editBlocked", session.EditBlockedReason()},
                {"injectBlocked", session.InjectBlockedReason()},
                {"issues", std::move(issues)},
                {"kit", ZevrokKitStateName(session.GetKitState())},
                {"kitDir", session.Kit().dir},
                {"kitHash", session.KitHash()},
                {"lastInject", session.InjectStatus()},
                {"lastWrite", session.WriteStatus()},
                {"pushBlocked", session.PushBlockedReason()},
                {"rows", session.Check().ok ? session.Check().rows.size() : 0},
                {"tools", {{"lz4", tools.lz4}, {"python", tools.python}, {"salvador", tools.salvador}}},
                {"writeBlocked", session.WriteBlockedReason()}};
    // Added only in the Error state; in the others the member is absent rather than empty.
    if (session.GetKitState() == ZevrokSession::KitState::Error) answer["kitError"] = session.KitError();
    return answer;
}

json ZevrokProofJson(ZevrokSession& session)
{
    json events = json::array(), divergence = json::object();
    // Indexed by the proof's status, 0 to 3. The clamp below maps a status outside that range to
    // the nearer end, so 7 would read "never fired" instead of running past the array.
    static const char* const kStates[] = {"pending", "on time", "late", "never fired"};
    for (const ZevrokSession::EventProof& proof : session.Events()) {
        json event{{"key", ZevrokPlaceJson(session.Check(), proof.row)},
                   {"state", kStates[std::clamp(proof.status, 0, 3)]},
                   {"track", ZevrokTrackName(session, proof.track)},
                   {"value", proof.value}};
        // A negative firedRow means that no firing is on record. The three members are then left
        // out, so a caller cannot mistake a filler 0 for a real frame or for an event that came on
        // time.
        if (proof.firedRow >= 0) {
            event["firedRow"] = proof.firedRow;
            event["firedFrame"] = proof.firedFrame;
            event["lateFrames"] = proof.late;
        }
        events.push_back(std::move(event));
    }
    // Tracks with a count of 0 are skipped, so an empty object means that no track has a
    // divergence to report.
    for (const auto& [track, count] : session.Divergence())
        if (count > 0) divergence[ZevrokTrackName(session, track)] = count;
    json answer{{"busy", ZevrokJobName(session)},
                {"cuts", CutProofsJson(session)},
                {"divergence", std::move(divergence)},
                {"events", std::move(events)},
                {"lastPush", session.PushStatus()},
                {"pushes", session.PushCount()},
                {"recordedFrames", session.Samples().size()}};
    // The ends of an empty map may not be read, so both members are missing when recordedFrames is
    // 0. The map is ordered by song frame, but may have gaps: frames 10, 11 and 40 give firstFrame
    // 10, lastFrame 40 and recordedFrames 3.
    if (!session.Samples().empty()) {
        answer["firstFrame"] = session.Samples().begin()->first;
        answer["lastFrame"] = session.Samples().rbegin()->first;
    }
    return answer;
}

// ---- Music

json ZevrokMusicJson(ZevrokSession& session, const json& args)
{
    const std::shared_ptr<ZevrokPack>& pack = session.Pack();
    if (!pack) return Err(kNoDocument);
    // The sample list is part of the check's result, so without a good check the answer is why the
    // rows are unknown.
    if (!session.Check().ok) return Err(RowsUnknown(session));
    const int64_t wanted = args.value("sample", int64_t(0));
    const ZevrokCheck& check = session.Check();
    json samples = json::array();
    for (const ZevrokSampleInfo& info : check.samples) {
        // 0 stands for no filter, so it lists every sample. The comparison is made in 64 bits, so
        // a number too large for int cannot wrap round to a real index.
        if (wanted != 0 && info.index != wanted) continue;
        const std::vector<int> hits = session.HitRows(info.index);
        const std::string setting = pack->SampleSetting(info.index);
        json sample{{"bytes", info.bytes}, {"hits", hits.size()},  {"index", info.index},
                    {"loop", info.loop},   {"name", info.name},    {"setting", setting.empty() ? "auto" : setting},
                    {"used", info.used},   {"volume", info.volume}};
        // The codec figures exist only for a sample that has a codec recorded; the members are
        // left out otherwise, not set to 0.
        if (info.hasCodec) {
            sample["codec"] = info.codec;
            sample["db"] = info.db;
            sample["packed8"] = info.packed;
            sample["packed4"] = info.delta4;
            sample["why"] = info.why;
            sample["worst"] = info.worst;
        }
        // Each hit becomes a full place object, so the rows are spelled out only when one sample
        // is asked for. The listing of all samples gives just their number.
        if (wanted != 0) {
            json rows = json::array();
            for (int row : hits) rows.push_back(ZevrokPlaceJson(check, row));
            sample["hitRows"] = std::move(rows);
        }
        samples.push_back(std::move(sample));
    }
    // An unknown sample number is an error, while a song without samples is a normal answer with
    // an empty list.
    if (wanted != 0 && samples.empty()) return Err("no sample " + std::to_string(wanted) + " in the song");
    // Three decimals in single precision, as the lights are kept.
    const auto rounded = [](float value) { return double(std::round(value * 1000.0f) / 1000.0f); };
    // Lights and meters carry no channel number; their position in the array, which is the
    // session's order, is the only link to a channel.
    json lights = json::array();
    for (const ZevrokSession::ChannelLight& light : session.ChannelLights())
        lights.push_back(json{{"level", rounded(light.level)}, {"trigger", rounded(light.trigger)}});
    json meters = json::array();
    for (const ZevrokVoiceMeter& meter : session.VoiceMeters())
        meters.push_back(json{{"flash", rounded(meter.flash)}, {"level", rounded(meter.level)}});
    json answer{{"autoDb", pack->AutoDb()},    {"channels", check.channels},       {"lights", std::move(lights)},
                {"meters", std::move(meters)}, {"musicSong", session.MusicSong()}, {"samples", std::move(samples)}};
    // Present only once there is an audition status to show.
    if (!session.AuditionStatus().empty()) answer["lastAudition"] = session.AuditionStatus();
    return answer;
}

// ---- Disk map

json ZevrokDiskMapJson(ZevrokSession& session, const json& args)
{
    const bool withEntries = args.value("entries", true);
    // The text for the case that no document is open: the error from opening the pack if there was
    // one, else the plain statement that none was found.
    const std::string noPack =
        session.PackError().empty() ? std::string("No .zevrok beside the disk.") : session.PackError();
    // An absent document does not end this query. The loader gets the pack pointer, which is then
    // null, together with the text above.
    const ZevrokDiskMapLoad load = LoadZevrokDiskMap(session.Pack().get(), noPack, session.DiskPath());
    json answer{{"disk", session.DiskPath()}, {"ok", load.map.ok}};
    // An error from loading takes precedence over the map's own, and status is left out when
    // neither has a text.
    const std::string status = !load.error.empty() ? load.error : load.map.error;
    if (!status.empty()) answer["status"] = status;
    // The answer grows in stages. Without a parsed layout it holds only disk, ok and perhaps
    // status; with a layout but no good map it adds the layout's figures; the lists come only with
    // a good map. Callers must therefore look at ok before they read regions or runs.
    if (!load.specParsed) return answer;
    const ZevrokDiskLayout& spec = load.spec;
    answer["name"] = spec.name;
    answer["text"] = spec.text;
    answer["sectorBytes"] = spec.sectorBytes;
    answer["sectors"] = spec.sectors;
    answer["sectorsPerTrack"] = spec.sectorsPerTrack;
    if (!load.map.ok) return answer;
    const ZevrokDiskMap& map = load.map;
    answer["usedEnd"] = map.usedEnd;
    // Compared before subtracting, so a used end past the disk gives 0 and not a wrapped or
    // negative number. With 1760 sectors, a used end of 1500 leaves 260 free and one of 1800
    // leaves 0.
    answer["freeSectors"] = map.usedEnd < spec.sectors ? spec.sectors - map.usedEnd : 0;
    answer["warnings"] = map.warnings;
    json regions = json::array(), header = json::array(), kinds = json::array(), runs = json::array();
    // The count is widened to 64 bits before the multiplication, since sectors times bytes can
    // pass 32 bits: 10000000 sectors of 512 bytes are 5120000000 bytes.
    for (const ZevrokDiskRegion& region : map.regions)
        regions.push_back(json{{"name", region.name},
                               {"text", region.text},
                               {"first", region.first},
                               {"count", region.count},
                               {"bytes", uint64_t(region.count) * spec.sectorBytes},
                               {"cylHead", ZevrokCylHead(region.first, spec.sectorsPerTrack)},
                               {"fromEntries", region.fromEntries}});
    // A header value refers to its field by index into the layout. An index past the layout's
    // fields gets an empty name, and the value is still listed.
    for (const ZevrokDiskHeaderValue& value : map.header)
        header.push_back(json{{"name", value.field < spec.header.size() ? spec.header[value.field].name : ""},
                              {"value", value.value},
                              {"text", value.text}});
    // The totals ignore the kind argument. Filtering the runs and entries therefore does not
    // change them, and a caller can find in this list the names and numbers that the filter takes.
    for (const ZevrokDiskKindTotal& kind : map.kinds)
        kinds.push_back(json{{"kind", kind.kind},
                             {"name", kind.label},
                             {"text", kind.text},
                             {"packer", kind.declaredPacker},
                             {"found", kind.foundPacker},
                             {"blocks", kind.entries},
                             {"sectors", kind.sectors},
                             {"packed", kind.packed},
                             {"unpacked", kind.unpacked}});
    for (const ZevrokDiskRun& run : map.runs) {
        // Runs and entries go through the same filter, on number or label, so the two lists cover
        // the same kinds.
        if (!ZevrokKindPasses(args, run.kind, run.label)) continue;
        runs.push_back(json{{"kind", run.label},
                            {"firstEntry", run.firstEntry},
                            {"lastEntry", run.lastEntry},
                            {"firstSector", run.firstSector},
                            {"endSector", run.endSector},
                            {"cylHead", ZevrokCylHead(run.firstSector, spec.sectorsPerTrack)},
                            {"blocks", run.entries},
                            {"packed", run.packed},
                            {"unpacked", run.unpacked},
                            {"packer", run.packer},
                            {"packerOk", run.packerOk}});
    }
    answer["regions"] = std::move(regions);
    answer["header"] = std::move(header);
    answer["kinds"] = std::move(kinds);
    answer["runs"] = std::move(runs);
    // With "entries": false the member is missing altogether, which differs from the empty array
    // that a filter without matches leaves.
    if (withEntries) {
        json entries = json::array();
        for (const ZevrokDiskEntry& entry : map.entries) {
            if (!ZevrokKindPasses(args, entry.kind, entry.label)) continue;
            entries.push_back(json{{"index", entry.index},
                                   {"kind", entry.label},
                                   {"sector", entry.sector},
                                   {"sectors", entry.sectors},
                                   {"cylHead", ZevrokCylHead(entry.sector, spec.sectorsPerTrack)},
                                   {"packed", entry.packed},
                                   {"unpacked", entry.unpacked},
                                   {"streamOffset", entry.streamOffset},
                                   {"packer", entry.packer},
                                   {"slices", entry.slices},
                                   {"fits", entry.fits},
                                   {"packerOk", entry.packerOk}});
        }
        answer["entries"] = std::move(entries);
    }
    return answer;
}

// ---- Memory map

json ZevrokMemoryJson(const ZevrokMemoryState& state, const json& args)
{
    // Having no map is a normal state, so it is answered with present false and a reason, not with
    // the error object.
    if (!state.present)
        return json{{"present", false},
                    {"reason", "no memory map: the running program's Zevrok block (get_zevrok) is missing, older than "
                               "version 2, or its build keeps no map"}};
    const std::string wanted = args.value("region", std::string());
    const bool segments = args.value("segments", false);
    const DroskMemMapTable& table = state.table;
    json answer{{"present", true},
                {"table",
                 {{"address", ToHex(table.address)},
                  {"capacity", table.capacity},
                  {"count", table.count},
                  {"peak", table.peak},
                  {"dropped", table.dropped},
                  {"generation", table.generation},
                  {"changes", table.changes},
                  {"changing", table.changing}}}};
    // Span kinds 0 and 1 pick the first two names, and any other value is shown as untracked, so
    // the index stays inside the array.
    static const char* const kSpanKinds[] = {"free", "allocated", "untracked"};
    json regions = json::array();
    for (const DroskMemRegion& region : state.layout) {
        const std::string kind = region.chip ? "chip" : "fast";
        // Both region names are tested as whole words. Another text matches no region and gives
        // empty lists, not an error.
        if (!wanted.empty() && wanted != kind) continue;
        // The upper bound is exclusive, which the size here and the address test further down both
        // rely on. A region from 0x1000 to 0x1800 has 2048 bytes, and the address 0x1800 is
        // outside it.
        json object{{"name", region.name},
                    {"kind", kind},
                    {"lower", ToHex(region.lower)},
                    {"upper", ToHex(region.upper)},
                    {"size", region.upper - region.lower},
                    {"free", region.free},
                    {"largestFree", region.largestFree},
                    {"freeChunks", region.freeChunks},
                    {"allocated", region.allocated},
                    {"untracked", region.untracked},
                    {"overlaps", region.overlaps}};
        if (segments) {
            json list = json::array();
            for (const DroskMemSpan& span : region.spans) {
                json segment{{"start", ToHex(span.start)},
                             {"bytes", span.end - span.start},
                             {"kind", kSpanKinds[span.kind == 0   ? 0
                                                 : span.kind == 1 ? 1
                                                                  : 2]}};
                // Only an allocated span can have a label, and only if its owner is a valid index
                // into the table. The negative test has to precede the cast to size_t.
                if (span.kind == 1 && span.owner >= 0 && size_t(span.owner) < table.entries.size())
                    segment["label"] = table.entries[size_t(span.owner)].Label();
                list.push_back(std::move(segment));
            }
            object["segments"] = std::move(list);
        }
        regions.push_back(std::move(object));
    }
    json allocations = json::array();
    for (const DroskMemMapEntry& entry : table.entries) {
        // With a region filter an allocation is listed if its start address lies in a region of
        // that kind; its size is not looked at. One that lies in no region shows up only when no
        // filter is given.
        if (!wanted.empty()) {
            bool inside = false;
            // A shortcut: "chip" and "fast" both have four letters, so a text of another length
            // cannot match and the regions need not be searched.
            if (wanted.size() == 4)
                for (const DroskMemRegion& region : state.layout)
                    inside = inside || ((region.chip ? "chip" : "fast") == wanted && region.lower <= entry.address &&
                                        entry.address < region.upper);
            if (!inside) continue;
        }
        const ZevrokMemoryOwner owner = ZevrokMemoryOwner::Of(state, entry.owner);
        // The chip member comes from the entry's own flag, not from the region that holds the
        // address, so it is also known for an allocation outside the regions.
        allocations.push_back(json{{"owner", owner.id},
                                   {"program", owner.DisplayName()},
                                   {"name", entry.Label()},
                                   {"address", ToHex(entry.address)},
                                   {"size", entry.size},
                                   {"chip", (entry.flags & 1) != 0},
                                   {"named", (entry.flags & 2) != 0},
                                   {"noted", (entry.flags & 8) != 0}});
    }
    answer["regions"] = std::move(regions);
    answer["allocations"] = std::move(allocations);
    return answer;
}

// ---- Push, injection, write and seek

json ZevrokPushJson(ZevrokSession& session)
{
    // The reason is asked for before the start because Push answers only true or false and could
    // not say why.
    if (const std::string reason = session.PushBlockedReason(); !reason.empty()) return Err(reason);
    if (!session.Push()) return Err("the push could not start");
    return json{{"pushesBefore", session.PushCount()}, {"started", true}};
}

json ZevrokInjectJson(ZevrokSession& session, const json& args)
{
    std::string module = args.value("module", std::string());
    // A module named by the caller is one of the production's files, as the document's own are: inside
    // the document's folder, and a regular file.
    if (!module.empty() && session.Pack()) {
        std::string error;
        // From here on the resolved path is used, not the caller's text, so the file that is
        // tested is also the one handed to Inject.
        const std::string resolved = session.Pack()->ResolveInFolder(module, &error);
        std::error_code ec;
        if (resolved.empty()) return Err("module: " + module + " lies outside the .zevrok's folder");
        // The overload with an error code answers false for a path it cannot examine, where the
        // other one would throw.
        if (!std::filesystem::is_regular_file(resolved, ec)) return Err("module: " + module + " is not a file");
        module = resolved;
    }
    if (const std::string reason = session.InjectBlockedReason(); !reason.empty()) return Err(reason);
    // Without a module argument the text is still empty here and is passed on as such.
    if (!session.Inject(module)) return Err("the injection could not start");
    return json{{"note", "the kit exports and packs on a worker thread, Vislanto writes the paused machine, and the "
                         "player reseats when it runs: get_zevrok_issues' `lastInject` follows it"},
                {"started", true}};
}

json ZevrokWriteJson(ZevrokSession& session, const json& args)
{
    if (const std::string reason = session.WriteBlockedReason(); !reason.empty()) return Err(reason);
    const std::string path = args.value("path", std::string());
    // A new disk replaces the open image and nothing else: any other path is refused before the kit runs.
    if (!path.empty()) {
        std::error_code error;
        // Both paths are brought to canonical form first, so another spelling of the image,
        // through a link or a ".." part, still compares equal to it.
        const std::filesystem::path given = std::filesystem::weakly_canonical(path, error);
        const std::filesystem::path own = std::filesystem::weakly_canonical(session.DiskPath(), error);
        // Without an open image no given path can name it, so the call is refused even before the
        // comparison.
        if (session.DiskPath().empty() || given != own)
            return Err("path: a new disk replaces only the active document's own image, " + session.DiskPath());
    }
    // The path named the open image itself: the session writes that one.
    if (!session.WriteAdf(std::string())) return Err("the write could not start");
    return json{{"note", "the kit exports, packs and rebuilds on a worker thread; get_zevrok_issues' `lastWrite` says "
                         "when the disk is written"},
                {"started", true},
                {"target", session.DiskPath()}};
}

json ZevrokSeekJson(ZevrokSession& session, const json& args, const std::function<std::string(uint64_t)>& seek)
{
    // Tested first, because calling an empty std::function throws.
    if (!seek) return Err("frame history unavailable");
    std::string message;
    const int row = ZevrokResolvePlace(session, args, &message, true);
    if (row < 0) return Err(message);
    const ZevrokCheck& check = session.Check();
    uint32_t songFrame = 0;
    // A frame names the song frame directly, and a tick beside it is not read. Without a frame,
    // the row's first frame plus the tick is used.
    if (args.contains("frame")) {
        songFrame = uint32_t(args.value("frame", int64_t(0)));
        // A frame beside another place key must lie on the row that key names, or the call says two things.
        const int byFrame = check.RowAtFrame(songFrame);
        if (byFrame != row)
            return Err(fmt::format("frame {} is on {}, not on {} that the place names: give one of them", songFrame,
                                   PlaceLabel(check, byFrame), PlaceLabel(check, row)));
    } else {
        const int64_t tick = args.value("tick", int64_t(0));
        const int ticks = session.RowTicks(row);
        // The tick must stay inside the row, or the sum would land on a later one. For a row that
        // starts at frame 960 and has 6 ticks, tick 4 gives 964, while tick 6 is refused.
        if (tick < 0 || tick >= ticks) return Err(fmt::format("tick {}: that row has {} ticks", tick, ticks));
        songFrame = check.rows[size_t(row)].frame + uint32_t(tick);
    }
    // The map leads from song frames to the machine frames that seek takes. Only an exact match is
    // followed: the history is not moved to a neighbour, which is just named in the error below.
    const auto shown = session.FrameMap().find(songFrame);
    if (shown != session.FrameMap().end()) {
        // A non-empty text from seek is its refusal and is passed on unchanged.
        if (std::string refusal = seek(shown->second); !refusal.empty()) return Err(refusal);
        return json{{"machineFrame", shown->second},
                    {"place", ZevrokPlaceJson(check, row)},
                    {"seeked", true},
                    {"songFrame", songFrame}};
    }
    // From here the call can only fail; the rest works out which error helps the caller most.
    const std::map<uint32_t, ZevrokSession::Sample>& recorded = session.Samples();
    if (recorded.empty())
        return Err(fmt::format("song frame {} was not played since the boot or the last push: nothing is recorded. "
                               "Set a row breakpoint on it and run to it instead",
                               songFrame));
    // These reads need a map with at least one frame, which the return above ensures.
    const uint32_t firstFrame = recorded.begin()->first, lastFrame = recorded.rbegin()->first;
    // Finds the first recorded frame that is not before the wanted one. That leaves three cases:
    // none (the last frame is nearest), the very first (it is nearest itself), or one with a
    // neighbour before it.
    const auto later = recorded.lower_bound(songFrame);
    uint32_t nearest = 0;
    if (later == recorded.end()) {
        nearest = lastFrame;
    } else if (later == recorded.begin()) {
        nearest = later->first;
    } else {
        const uint32_t before = std::prev(later)->first;
        // The nearer neighbour wins, and on a tie the later one. Between 100 and 110, frame 103
        // gives 100 and frame 105 gives 110. Neither unsigned difference can wrap, because before
        // < songFrame <= later.
        nearest = songFrame - before < later->first - songFrame ? before : later->first;
    }
    // Inside the recorded span the frame was passed over; outside it, playback did not get there.
    const char* reason = songFrame >= firstFrame && songFrame <= lastFrame
                             ? "is a frame the demo did not evaluate (it was loading, or its clock jumped)"
                             : "was not played since the boot or the last push";
    return Err(fmt::format("song frame {} {}; {} of song frames {} to {} were seen since the boot or the last push. "
                           "The nearest is song frame {} ({}). Ahead of what was played, set a row breakpoint and run "
                           "to it instead",
                           songFrame, reason, recorded.size(), firstFrame, lastFrame, nearest,
                           PlaceLabel(check, check.RowAtFrame(nearest))));
}

// ---- Bookmarks and breakpoints

namespace {

// Stands in for the full place object when the place has no row in the check, so the caller still
// learns where the mark or break was set.
json ZevrokShortPlace(int song, int pos, int row, int pass)
{
    return json{{"song", song}, {"pos", pos}, {"row", row}, {"pass", pass}};
}

const std::string* ZevrokNamedValue(const ZevrokTrackInfo* info, int64_t value)
{
    if (info == nullptr) return nullptr;
    // The first entry with the value decides. If that entry has no name the answer is null, even
    // when a later one has. The pointer leads into the track's own entries, so it must not be kept
    // beyond a change to them.
    for (const auto& [entryValue, name] : info->entries)
        if (entryValue == value) return name.empty() ? nullptr : &name;
    return nullptr;
}

// The value an entry name stands for on a track; the last entry of that name wins.
std::optional<int64_t> ZevrokValueNamed(const ZevrokTrackInfo* info, const std::string& name)
{
    // The loop has no early exit, which is what lets the last entry win: with 3 and 7 both named
    // "intro", the answer is 7.
    std::optional<int64_t> found;
    if (info != nullptr)
        for (const auto& [value, entryName] : info->entries)
            if (entryName == name) found = value;
    return found;
}

json ZevrokBookmarkList(ZevrokSession& session)
{
    const ZevrokCheck& check = session.Check();
    json list = json::array();
    for (const ZevrokBookmarkInfo& mark : session.Pack()->Bookmarks()) {
        // Looked up anew on each listing, because a bookmark stores its place and not a played
        // row. When the check is not ok or no longer plays that place, the bookmark is still
        // listed, with played false.
        const int row = check.ok ? check.FindRow(mark.song, mark.pos, mark.row, mark.pass) : -1;
        json entry =
            row >= 0 ? ZevrokPlaceJson(check, row) : ZevrokShortPlace(mark.song, mark.pos, mark.row, mark.pass);
        if (row < 0) entry["played"] = false;
        // Slot 0 means that the bookmark has no slot, and is shown as null.
        entry["slot"] = mark.slot != 0 ? json(mark.slot) : json(nullptr);
        entry["name"] = mark.name;
        list.push_back(std::move(entry));
    }
    return list;
}

}  // namespace

json ZevrokBookmarksJson(ZevrokSession& session, const json& args)
{
    // Holds the document for the whole call, since dirty is read from it again after the action.
    const std::shared_ptr<ZevrokPack> pack = session.Pack();
    if (!pack) return Err(kNoDocument);
    const std::string action = args.value("action", std::string("list"));
    json answer = json::object();
    if (action == "clear") {
        // Clearing goes straight to the pack and not through the session, so the edit block has to
        // be tested here.
        if (const std::string reason = session.EditBlockedReason(); !reason.empty()) return Err(reason);
        answer["removed"] = pack->ClearBookmarks();
    } else if (action == "add" || action == "remove") {
        std::string message;
        // Only add and remove need a place; list and clear ignore one that is given.
        const int row = ZevrokResolvePlace(session, args, &message, true);
        if (row < 0) return Err(message);
        const ZevrokBookmarkInfo* mark = session.BookmarkAt(row);
        if (action == "remove") {
            if (mark == nullptr) return Err("no bookmark at " + PlaceLabel(session.Check(), row));
            session.RemoveBookmark(row);
        } else {
            // Adding where a bookmark already lies changes it: the slot and name that the
            // arguments leave out keep their old values. A new bookmark takes the slot that the
            // session offers as free.
            int64_t slot = mark != nullptr ? mark->slot : session.FreeBookmarkSlot();
            std::string name = mark != nullptr ? mark->name : std::string();
            if (args.contains("slot")) {
                if (!args["slot"].is_number_integer()) return Err("slot: 1 to 9, or 0 for none");
                // Capped before the cast to a signed type, where 18446744073709551615 would turn
                // into -1. The cap is far above slot 9, so it does not make a wrong slot valid.
                slot = args["slot"].is_number_unsigned()
                           ? int64_t(std::min<uint64_t>(args["slot"].get<uint64_t>(), 1000))
                           : args["slot"].get<int64_t>();
            }
            if (args.contains("name")) name = args["name"].is_string() ? args["name"].get<std::string>() : "";
            // Keeps the cast to int below from wrapping: -4294967295 would otherwise arrive as
            // slot 1. The range of 1 to 9 is not tested here; a refusal and its text come from
            // SetBookmark.
            if (slot < INT32_MIN || slot > INT32_MAX) slot = -1;
            if (!session.SetBookmark(row, int(slot), name, &message)) return Err(message);
        }
    } else if (action != "list") {
        return Err("action: list, add, remove or clear");
    }
    // Built after the action, so every action answers with the list as it now stands.
    answer["bookmarks"] = ZevrokBookmarkList(session);
    answer["count"] = answer["bookmarks"].size();
    answer["dirty"] = pack->dirty;
    return answer;
}

json ZevrokBreakpointsJson(ZevrokSession& session, const json& args)
{
    const std::shared_ptr<ZevrokPack> pack = session.Pack();
    if (!pack) return Err(kNoDocument);
    const std::string action = args.value("action", std::string("list"));
    const std::string kind = args.value("kind", std::string());
    // The director track supplies the names of the cuts. It is null when the document names none
    // or the track is not found; cuts can then still be given by number, but not by name.
    const ZevrokTrackInfo* director = pack->director.empty() ? nullptr : pack->FindTrack(pack->director);
    if (action == "clear") {
        session.ClearBreaks();
    } else if (action == "add" || action == "remove") {
        // Add and remove share one path; this flag is what the session's setters get to tell them
        // apart.
        const bool add = action == "add";
        const auto findTrack = [&](const ZevrokTrackInfo** out) -> std::string {
            const std::string name = args.value("track", std::string());
            *out = pack->FindTrack(name);
            if (*out != nullptr) return {};
            return name.empty() ? std::string("track is required") : "no track \"" + name + "\"";
        };
        if (kind == "row") {
            std::string message;
            const int row = ZevrokResolvePlace(session, args, &message, true);
            if (row < 0) return Err(message);
            session.SetRowBreak(row, add);
        } else if (kind == "key" || kind == "event") {
            const ZevrokTrackInfo* track = nullptr;
            if (std::string message = findTrack(&track); !message.empty()) return Err(message);
            const int index = session.FindTrackIndex(track->name);
            if (kind == "key") {
                session.SetKeyBreak(index, add);
            } else {
                // Tested for add and remove alike, before any break is touched.
                if (track->type != "event")
                    return Err(track->name + " is a " + track->type +
                               " track; an event break is on an event track (a key break stops on any keyed row)");
                // Stays empty when no value is given, and the listing shows such a break with a
                // null value.
                std::optional<int64_t> value;
                if (args.contains("value") && args["value"].is_number_integer()) {
                    value = args["value"].get<int64_t>();
                } else if (args.contains("value") && args["value"].is_string()) {
                    const std::string name = args["value"].get<std::string>();
                    value = ZevrokValueNamed(track, name);
                    if (!value) return Err("no value named \"" + name + "\" on " + track->name);
                }
                session.SetEventBreak(index, value, add);
            }
        } else if (kind == "cut") {
            // -1 stands for any cut. It is used when no cut is named, and the listing turns a
            // negative number back into "any".
            int64_t cut = -1;
            if (args.contains("cut") && args["cut"].is_number_integer()) {
                cut = args["cut"].get<int64_t>();
            } else if (args.contains("cut") && args["cut"].is_string()) {
                const std::string name = args["cut"].get<std::string>();
                const std::optional<int64_t> value = ZevrokValueNamed(director, name);
                if (!value) return Err("no cut named \"" + name + "\"");
                cut = *value;
            }
            // Clamped rather than just cast: 5000000000 becomes 2147483647, where a cast would
            // make it 705032704 and so name some other cut.
            session.SetCutBreak(int(std::clamp<int64_t>(cut, INT32_MIN, INT32_MAX)), args.value("ready", false), add);
        } else {
            return Err("kind: row, key, event or cut");
        }
    } else if (action != "list") {
        return Err("action: list, add, remove or clear");
    }
    const ZevrokCheck& check = session.Check();
    json rows = json::array(), keys = json::array(), events = json::array(), cuts = json::array();
    for (const ZevrokSession::Place& place : session.RowBreakPlaces()) {
        // As with bookmarks, a break keeps its place and not a played row, so one on a place that
        // the check no longer plays is listed in the short form.
        const int row = check.ok ? check.FindRow(place[0], place[1], place[2], place[3]) : -1;
        rows.push_back(row >= 0 ? ZevrokPlaceJson(check, row)
                                : ZevrokShortPlace(place[0], place[1], place[2], place[3]));
    }
    // The session gives track numbers, which are turned into names here. A number that no track of
    // the open document has adds no name to the list.
    for (int number : session.KeyBreaks())
        for (const ZevrokTrackInfo& info : pack->tracks)
            if (info.number == number) keys.push_back(info.name);
    std::vector<std::tuple<int, std::optional<int64_t>, std::string>> eventList;
    // Breaks on tracks that the document does not have are dropped here, because the sort needs
    // the track's number.
    for (const auto& [name, value] : session.EventBreakList())
        if (const ZevrokTrackInfo* info = pack->FindTrack(name)) eventList.emplace_back(info->number, value, name);
    // Orders by track number and then by value. An empty optional compares less than any number,
    // so a break without a value comes before those for 0 or 5 on the same track.
    std::sort(eventList.begin(), eventList.end(), [](const auto& a, const auto& b) {
        if (std::get<0>(a) != std::get<0>(b)) return std::get<0>(a) < std::get<0>(b);
        return std::get<1>(a) < std::get<1>(b);
    });
    for (const auto& [number, value, name] : eventList) {
        json event{{"track", name}, {"value", value ? json(*value) : json(nullptr)}};
        // The name is added only when the value has one on its track; otherwise the caller gets
        // the bare number.
        if (value)
            if (const std::string* entry = ZevrokNamedValue(pack->FindTrack(name), *value)) event["name"] = *entry;
        events.push_back(std::move(event));
    }
    for (const auto& [cut, ready] : session.CutBreakList()) {
        json entry{{"cut", cut < 0 ? json("any") : json(cut)}, {"ready", ready}};
        // Names are looked up for real cuts only, since "any" has no entry on the director track.
        if (cut >= 0)
            if (const std::string* name = ZevrokNamedValue(director, cut)) entry["name"] = *name;
        cuts.push_back(std::move(entry));
    }
    json last = nullptr;
    // Until a break has been hit there is nothing to describe, and lastBreak stays null. Its place
    // can be null as well, when the row is outside the check's rows. The max turns a negative
    // frame into 0, because -1 would become 4294967295 as an unsigned number.
    if (session.BreakCount() != 0)
        last = json{{"kind", session.BreakKind()},
                    {"what", session.BreakName()},
                    {"place", ZevrokPlaceJson(check, session.BreakRow())},
                    {"songFrame", uint32_t(std::max(session.BreakFrame(), 0))},
                    {"hits", session.BreakCount()}};
    return json{{"count", session.BreakpointCount()}, {"cuts", std::move(cuts)},
                {"events", std::move(events)},        {"keys", std::move(keys)},
                {"lastBreak", std::move(last)},       {"rows", std::move(rows)}};
}

}  // namespace vsl::core
