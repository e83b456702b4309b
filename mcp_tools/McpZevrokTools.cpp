// The tracker's tools and the demo engine's profile: each forwards to one query of the tracker over the
// live session (or a snapshot of it), which reads its own arguments and builds the whole answer.

#include "core/settings/PrivateFeaturesFlag.h"
#include "mcp_tools/McpCatalogue.h"
#include "mcp_tools/McpToolArgs.h"
#include "mcp_tools/McpToolHandler.h"
#include "zevrok/ZevrokQuery.h"

#include <fmt/format.h>

namespace vsl::core {

namespace {

McpToolHandler::Json DroskProfileAnswer(const DroskProfileStats& stats)
{
    using Json = McpToolHandler::Json;
    Json answer{{"present", stats.present}};
    if (!stats.present) {
        answer["reason"] = "no valid PROFILE block registered by the running program";
        return answer;
    }
    answer["blockAddress"] = fmt::format("{:08X}", stats.blockAddress);
    answer["version"] = stats.version;
    answer["windowFields"] = stats.windowFields;
    answer["linesPer2Fields"] = stats.linesPer2Fields;
    answer["timingOk"] = stats.timingOk;
    if (!stats.timingOk)
        answer["hint"] = "the program's raster-line counter (CIA-B TOD/HSYNC) was not running at profile_init(), so "
                         "every line figure below is meaningless";
    answer["frames"] = Json{{"lastDropped", stats.lastDropped},
                            {"lastFields", stats.lastFields},
                            {"lastRendered", stats.lastRendered},
                            {"lastWorstGap", stats.lastWorstGap},
                            {"rendered", stats.rendered},
                            {"totalDropped", stats.totalDropped},
                            {"totalRendered", stats.totalRendered},
                            {"windowComplete", stats.lastFields != 0},
                            {"worstGap", stats.worstGap}};
    Json sections = Json::array();
    for (const DroskProfileSection& section : stats.sections)
        sections.push_back(Json{{"called", section.lastCount != 0},
                                {"lastAvg", section.lastAvg},
                                {"lastCount", section.lastCount},
                                {"lastLines", section.lastLines},
                                {"lastMax", section.lastMax},
                                {"lastMin", section.lastMin},
                                {"name", section.name},
                                {"windowCount", section.windowCount},
                                {"windowMax", section.windowMax},
                                {"windowMin", section.windowMin},
                                {"windowTotal", section.windowTotal}});
    answer["sections"] = std::move(sections);
    if (stats.sectionsTruncated) answer["sectionsTruncated"] = true;
    return answer;
}

}  // namespace

std::optional<McpToolHandler::Json>
McpToolHandler::WithZevrokSession(const Json& args,
                                  const std::function<Json(ZevrokSession& session, const Json& query)>& answer)
{
    ZevrokSession* session = m_host.getZevrokSession ? m_host.getZevrokSession() : nullptr;
    if (session == nullptr) return mcp::Err("zevrok unavailable");
    static const Json kNoArgs = Json::object();
    return answer(*session, args.is_object() ? args : kNoArgs);
}

void McpToolHandler::DeclareZevrokTools(mcp::McpToolTable& tools)
{
    using mcp::WithPlaceArguments, mcp::kPrivateFeature;
    tools
        .Add(
            580, "get_zevrok_timeline",
            R"~(The Zevrok song as a timeline: fps, total rows, frames and seconds; each song (order list, digest, module, its first and last played rows and frames); the playhead (its place, tick, song frame and clock) when the running demo is this pack's build; a window of played rows - place label, pattern, ticks, song frame, seconds, `break` on a row breakpoint and `cut` where the director is keyed; the cuts with their proofing (ready and made frames, margin, late); and the parts shown and loaded as runs of song frames with their phase (load, unpack, prep, run, hold). The window is `from` (a played row, or a place label) and `count` (default 33, max 2000), else centred on a place given, else on the playhead. A place is `playedRow`, `frame` (a song frame), `place` (the grid's label: "05:10", "05:10.1" for pass 1, "L1:00" for the lead, "1 05:10" for song 1) or `song`/`pos`/`row`/`pass` (song and pass default 0), or `bookmark` (a bookmark's slot 1-9 or its name: manage_zevrok_bookmarks).)~",
            WithPlaceArguments(Json::object(
                {{"from", Json{{"type", Json::array({"integer", "string"})}}}, {"count", Json{{"type", "integer"}}}})),
            Json::array())
        .Run([this](const Json& args, AmigaEmulator*) -> std::optional<Json> {
            return WithZevrokSession(
                args, [](ZevrokSession& session, const Json& query) { return ZevrokTimelineJson(session, query); });
        })
        .Traits(kPrivateFeature);
    tools
        .Add(
            590, "get_zevrok_grid",
            R"~(The Zevrok window's grid as data: a window of played rows (`from`/`count`, default 16 around the playhead, max 256) by tracks (`tracks` names, `groups` names, `keyedOnly`, else all). `tracks` - each column's index, group, type, range, default, text, named entries, key count and whether it has a key breakpoint. Each row - its place, ticks, `values` (what the keys give on the row's first tick, in the track's units: fix as a real, colour as "#RRGGBBAA"), `names` (a value's manifest name), `keys` on the row (tick, value, interp), `groups` (active/inactive as the demo was seen to run them) and, with `channels`, the four tracker cells. `live` - the running demo's own values at the playhead, beside them. A place is `playedRow`, `frame` (a song frame), `place` (the grid's label: "05:10", "05:10.1" for pass 1, "L1:00" for the lead, "1 05:10" for song 1) or `song`/`pos`/`row`/`pass` (song and pass default 0), or `bookmark` (a bookmark's slot 1-9 or its name: manage_zevrok_bookmarks).)~",
            WithPlaceArguments(Json::object({{"from", Json{{"type", Json::array({"integer", "string"})}}},
                                             {"count", Json{{"type", "integer"}}},
                                             {"tracks", Json{{"type", "array"}, {"items", Json{{"type", "string"}}}}},
                                             {"groups", Json{{"type", "array"}, {"items", Json{{"type", "string"}}}}},
                                             {"keyedOnly", Json{{"type", "boolean"}}},
                                             {"channels", Json{{"type", "boolean"}}}})),
            Json::array())
        .Run([this](const Json& args, AmigaEmulator*) -> std::optional<Json> {
            return WithZevrokSession(
                args, [](ZevrokSession& session, const Json& query) { return ZevrokGridJson(session, query); });
        })
        .Traits(kPrivateFeature);
    tools
        .Add(
            600, "get_zevrok_keys",
            R"~(Every key in the .zevrok as edited (saved or not), by track - or `track`'s alone: song, pos, row, pass, tick, interp, value (a colour as "#RRGGBBAA", a named value's name too) and, once the kit's check has the rows, the played row, song frame and label (`played` false: the song no longer plays that place).)~",
            Json::object({{"track", Json{{"type", "string"}}}}), Json::array())
        .Run([this](const Json& args, AmigaEmulator*) -> std::optional<Json> {
            return WithZevrokSession(
                args, [](ZevrokSession& session, const Json& query) { return ZevrokKeysJson(session, query); });
        })
        .Traits(kPrivateFeature);
    tools
        .Add(
            610, "set_zevrok_keys",
            R"~(Many Zevrok key edits as ONE undo step, all or nothing: `keys` is a list of {track, <place>, tick?, value?, interp?, delete?} - value as set_zevrok_key takes it, `delete` true to remove the key there instead. Every edit is checked as it is made; if one is refused nothing is left changed and the error names it. `save` writes the .zevrok too. A place is `playedRow`, `frame` (a song frame), `place` (the grid's label: "05:10", "05:10.1" for pass 1, "L1:00" for the lead, "1 05:10" for song 1) or `song`/`pos`/`row`/`pass` (song and pass default 0), or `bookmark` (a bookmark's slot 1-9 or its name: manage_zevrok_bookmarks).)~",
            Json::object({{"keys", Json{{"type", "array"}, {"items", Json{{"type", "object"}}}}},
                          {"save", Json{{"type", "boolean"}}}}),
            Json::array({"keys"}))
        .Run([this](const Json& args, AmigaEmulator*) -> std::optional<Json> {
            return WithZevrokSession(
                args, [](ZevrokSession& session, const Json& query) { return ZevrokSetKeysJson(session, query); });
        })
        .Traits(kPrivateFeature);
    tools
        .Add(620, "undo_zevrok", R"~(Undo the last Zevrok edit (the window's Ctrl+Z). Not saved.)~", Json::object(),
             Json::array())
        .Run([this](const Json& args, AmigaEmulator*) -> std::optional<Json> {
            return WithZevrokSession(
                args, [](ZevrokSession& session, const Json&) { return ZevrokEditJson(session, "undo"); });
        })
        .Traits(kPrivateFeature);
    tools
        .Add(630, "redo_zevrok", R"~(Redo the Zevrok edit last undone (Ctrl+Y). Not saved.)~", Json::object(),
             Json::array())
        .Run([this](const Json& args, AmigaEmulator*) -> std::optional<Json> {
            return WithZevrokSession(
                args, [](ZevrokSession& session, const Json&) { return ZevrokEditJson(session, "redo"); });
        })
        .Traits(kPrivateFeature);
    tools
        .Add(640, "save_zevrok", R"~(Save the .zevrok as edited (the window's Ctrl+S).)~", Json::object(),
             Json::array())
        .Run([this](const Json& args, AmigaEmulator*) -> std::optional<Json> {
            return WithZevrokSession(
                args, [](ZevrokSession& session, const Json&) { return ZevrokEditJson(session, "save"); });
        })
        .Traits(kPrivateFeature);
    tools
        .Add(
            650, "check_zevrok",
            R"~(Run the pack's kit's check now (the Zevrok window's Check): the song's played rows, the samples' report and the kit's issues. It runs on a worker thread; get_zevrok_issues' `checked`, `rows` and `checkSeconds` say when it is done. A kit runs Python from its folder, so it runs only once the user has trusted it with the banner of the Zevrok Control window; no tool call can trust it (`trust` true is refused while it is untrusted).)~",
            Json::object({{"trust", Json{{"type", "boolean"}}}}), Json::array())
        .Run([this](const Json& args, AmigaEmulator*) -> std::optional<Json> {
            return WithZevrokSession(
                args, [](ZevrokSession& session, const Json& query) { return ZevrokCheckJson(session, query); });
        })
        .Traits(kPrivateFeature);
    tools
        .Add(
            660, "seek_zevrok",
            R"~(Rewind the frame history to a place in the song, as clicking a Frame or Time cell in the grid does: the place's row (and `tick`), or the song `frame` itself. Only song frames played since the boot or the last push can be gone to - the error says which are held; run forward to one with a row breakpoint (manage_zevrok_breakpoints). Returns the song and machine frames. A place is `playedRow`, `frame` (a song frame), `place` (the grid's label: "05:10", "05:10.1" for pass 1, "L1:00" for the lead, "1 05:10" for song 1) or `song`/`pos`/`row`/`pass` (song and pass default 0), or `bookmark` (a bookmark's slot 1-9 or its name: manage_zevrok_bookmarks).)~",
            WithPlaceArguments(Json::object({{"tick", Json{{"type", "integer"}}}})), Json::array())
        .Run([this](const Json& args, AmigaEmulator*) -> std::optional<Json> {
            return WithZevrokSession(args, [this](ZevrokSession& session, const Json& query) {
                return ZevrokSeekJson(session, query, m_host.seekFrameHistory);
            });
        })
        .Traits(kPrivateFeature);
    tools
        .Add(
            670, "manage_zevrok_breakpoints",
            R"~(Zevrok breakpoints, which pause the emulator on what the demo does (only while it runs this pack's build and song, never during a history replay). `action`: list (default), add, remove, clear. `kind`: row - as the demo starts the place's row (one frame early, so that frame is the one shown); key - as it starts any row `track` has a key on; event - as event `track` fires, `value` (a number or an entry's name) or any; cut - as director `cut` (value or name; omitted: any) is made, or with `ready` as its part is ready. Every call returns the list and `lastBreak` (kind, what, place, song frame, hits): what stopped the machine last. A place is `playedRow`, `frame` (a song frame), `place` (the grid's label: "05:10", "05:10.1" for pass 1, "L1:00" for the lead, "1 05:10" for song 1) or `song`/`pos`/`row`/`pass` (song and pass default 0), or `bookmark` (a bookmark's slot 1-9 or its name: manage_zevrok_bookmarks).)~",
            WithPlaceArguments(Json::object({{"action", Json{{"type", "string"}}},
                                             {"kind", Json{{"type", "string"}}},
                                             {"track", Json{{"type", "string"}}},
                                             {"value", Json{{"type", Json::array({"integer", "string"})}}},
                                             {"cut", Json{{"type", Json::array({"integer", "string"})}}},
                                             {"ready", Json{{"type", "boolean"}}}})),
            Json::array())
        .Run([this](const Json& args, AmigaEmulator*) -> std::optional<Json> {
            return WithZevrokSession(
                args, [](ZevrokSession& session, const Json& query) { return ZevrokBreakpointsJson(session, query); });
        })
        .Traits(kPrivateFeature);
    tools
        .Add(
            680, "manage_zevrok_bookmarks",
            R"~(The Zevrok grid's bookmarks, saved in the .zevrok (the save is save_zevrok's; an edit is an undo step, as a key's): places in the song the editor marked, each with a slot 1-9 (the grid's Ctrl+1..9; null past the ninth) and a name. `action`: list (default), add - the place's row; a new one takes the lowest free slot, `slot` (0 for none) and `name` set or change it, a slot another has is taken from it - remove (the place's) or clear. Every call returns the list in song order, each with its place. Any tool that takes a place takes `bookmark` (slot or name), e.g. seek_zevrok to one. A place is `playedRow`, `frame` (a song frame), `place` (the grid's label: "05:10", "05:10.1" for pass 1, "L1:00" for the lead, "1 05:10" for song 1) or `song`/`pos`/`row`/`pass` (song and pass default 0), or `bookmark` (a bookmark's slot 1-9 or its name: manage_zevrok_bookmarks).)~",
            WithPlaceArguments(Json::object({{"action", Json{{"type", "string"}}},
                                             {"slot", Json{{"type", "integer"}}},
                                             {"name", Json{{"type", "string"}}}})),
            Json::array())
        .Run([this](const Json& args, AmigaEmulator*) -> std::optional<Json> {
            return WithZevrokSession(
                args, [](ZevrokSession& session, const Json& query) { return ZevrokBookmarksJson(session, query); });
        })
        .Traits(kPrivateFeature);
    tools
        .Add(
            690, "get_zevrok_disk_map",
            R"~(The Zevrok Disk Map: the production disk's own layout, read off the ADF by the map in the .zevrok's "disk" section. Geometry, the first sector past every block (`usedEnd`) and the free sectors; `regions` (sector ranges, bytes, cyl.head); the directory `header` fields; `kinds` (the map's packer and the one found on the blocks, blocks, sectors, packed and unpacked bytes); `runs` of one kind; `entries` - every block's kind, sector, sectors, cyl.head, packed and unpacked size, stream offset, packer and slices, `fits` false for a block past the disk or its sectors. `kind` (a name or value) keeps one kind's runs and entries; `entries` false leaves them out. `status` says why there is no map.)~",
            Json::object(
                {{"kind", Json{{"type", Json::array({"integer", "string"})}}}, {"entries", Json{{"type", "boolean"}}}}),
            Json::array())
        .Run([this](const Json& args, AmigaEmulator*) -> std::optional<Json> {
            return WithZevrokSession(args, [](ZevrokSession& session, const Json& query) {
                return mcp::ErrorUnlessOk(ZevrokDiskMapJson(session, query), "status", "no disk map");
            });
        })
        .Traits(kPrivateFeature);
    tools
        .Add(
            700, "get_zevrok_music",
            R"~(The Zevrok music, as the Music window has it: the song the samples are of, the auto 4-bit threshold (dB), each sample's bytes, volume, loop, whether the song plays it, the .zevrok's setting (auto/8bit/4bit), its hits (rows that trigger it) and, once the kit has assessed it, its 8-bit and 4-bit packed sizes, dB, worst error, the codec chosen and why; the channels' lights (trigger, level). `sample` (1-31) keeps one, with its hit rows as places.)~",
            Json::object({{"sample", Json{{"type", "integer"}}}}), Json::array())
        .Run([this](const Json& args, AmigaEmulator*) -> std::optional<Json> {
            return WithZevrokSession(
                args, [](ZevrokSession& session, const Json& query) { return ZevrokMusicJson(session, query); });
        })
        .Traits(kPrivateFeature);
    tools
        .Add(
            710, "get_zevrok",
            R"~(The Zevrok sync tracker's state: the running program's live block and the sync pack beside the active document. A Drosk-engine production's player publishes an ZevBlock - on the disk that ships, no separate build - which Vislanto finds by its 'ZEVB' magic (or as Orlimar resource type 4, where a program registers it); this reads it straight out of Amiga RAM, nothing armed. `block` - the played row and 65536ths into it being evaluated, the song frame, which clock drives it (music or the fallback frame clock), the enabled groups, the push handshake (`generation` Vislanto bumped, `seen` the runtime loaded; `settled` when equal), and the arena holding the program's zevrok.bin. `pack` - the `.zevrok` found beside the disk (same base name, else the one in the directory): its manifest hash, song digest and order, module and kit paths, key count. `manifestMatch` false means the disk and the `.zevrok` are from different builds. `tracks` - each track with its manifest name and type and this field's live value (`fix` also as a real, `color` also as "#RRGGBBAA"). `activity` - which groups the demo was seen to have enabled, per played row of the checked song: `seen` and each group's rows as [first, last] spans (kept across runs). `fired` - the last 16 events delivered, oldest first; `cuts` - when each director cut was ready and when it was made (row/frame, null until then). `block.present` false: the running program has no Zevrok timeline, or has not started it.)~",
            Json::object(), Json::array())
        .Run([this](const Json&, AmigaEmulator*) -> std::optional<Json> {
            if (!m_host.getZevrokSnapshot) return mcp::Err("zevrok unavailable");
            return ZevrokStatusJson(m_host.getZevrokSnapshot());
        })
        .Traits(kPrivateFeature);
    tools
        .Add(
            720, "get_zevrok_memory",
            R"~(The running disk's memory, as the Zevrok window's Memory section shows it: every allocation its programs made, named, laid over exec's own free list. A Drosk-engine production built with its memory map (ENGINE_MEMMAP, a diagnostic build) keeps a table of its allocations (engine/memmap) and points at it from its Zevrok block (version 2). `table` - its capacity, entries now, the most there have been, allocations it had no room for (`dropped`), changes ever; `changing` true when the machine stopped while its program was changing the table, which is then shown as it stood. `regions` - each exec MemHeader (chip, fast/slow): free bytes, the largest free piece (the biggest AllocMem that could succeed now), bytes the table accounts for (`allocated`) and bytes in use that no entry holds (`untracked`: exec, the OS, trackdisk); `overlaps` counts entries over free memory, which means a stale table. `allocations` - by address: the program that made it (`owner` letter and `program`), its name (or source file:line), address, size. `region` "chip" or "fast" keeps one; `segments` true adds each region's run of free / allocated / untracked spans. `present` false: no table.)~",
            Json::object(
                {{"region", Json{{"type", "string"}, {"description", R"~("chip" or "fast": only that region)~"}}},
                 {"segments", Json{{"type", "boolean"}, {"description", "each region's spans, in address order"}}}}),
            Json::array())
        .Run([this](const Json& args, AmigaEmulator*) -> std::optional<Json> {
            if (!m_host.getZevrokMemory) return mcp::Err("zevrok unavailable");
            return ZevrokMemoryJson(m_host.getZevrokMemory(), args.is_object() ? args : Json::object());
        })
        .Traits(kPrivateFeature);
    tools
        .Add(
            730, "set_zevrok_key",
            R"~(Key a track of the Zevrok sync on a place in the song, as typing a value in the Zevrok window's grid does: `track` ("lst.flash"), `song` (the .zevrok's songs index, default 0: the intro then the main song on a disk that plays two), `pos`/`row`/`pass` (pass 0 unless the song plays that place again; a negative pos is the song's lead), optional `tick` (the tick of that row the key sits on, 0 to the row's frames - 1; default 0, the row itself), `value` (in the track's own units: 1.5 on a fix track, "#RRGGBBAA" or "#RRGGBB" on a color track), optional `interp` (step, linear, smooth, ramp - the key's current one, else step), `save` to write the .zevrok too. Refused with the reason the kit would give for a value out of range, and when the rows are not known yet (the kit's check). The place may also be `playedRow`, `frame` or `place` ("05:10.1"), as every Zevrok tool takes it. Many edits at once, as one undo step: set_zevrok_keys.)~",
            WithPlaceArguments(Json::object({{"track", Json{{"type", "string"}}},
                                             {"tick", Json{{"type", "integer"}}},
                                             {"value", Json{{"type", Json::array({"number", "string"})}}},
                                             {"interp", Json{{"type", "string"}}},
                                             {"save", Json{{"type", "boolean"}}}})),
            Json::array({"track", "value"}))
        .Run([this](const Json& args, AmigaEmulator*) -> std::optional<Json> {
            return WithZevrokSession(args, [](ZevrokSession& session, const Json& query) {
                return ZevrokSetKeyJson(session, query, false);
            });
        })
        .Traits(kPrivateFeature);
    tools
        .Add(
            740, "delete_zevrok_key",
            R"~(Remove the Zevrok key on `track` at a place and `tick` (default 0); `save` to write the .zevrok. A place is `playedRow`, `frame` (a song frame), `place` (the grid's label: "05:10", "05:10.1" for pass 1, "L1:00" for the lead, "1 05:10" for song 1) or `song`/`pos`/`row`/`pass` (song and pass default 0), or `bookmark` (a bookmark's slot 1-9 or its name: manage_zevrok_bookmarks).)~",
            WithPlaceArguments(Json::object({{"track", Json{{"type", "string"}}},
                                             {"tick", Json{{"type", "integer"}}},
                                             {"save", Json{{"type", "boolean"}}}})),
            Json::array({"track"}))
        .Run([this](const Json& args, AmigaEmulator*) -> std::optional<Json> {
            return WithZevrokSession(
                args, [](ZevrokSession& session, const Json& query) { return ZevrokSetKeyJson(session, query, true); });
        })
        .Traits(kPrivateFeature);
    tools
        .Add(
            750, "key_zevrok_every_hit",
            R"~(The Zevrok window's Key every hit: the keys on `track` from the key at `song`/`pos`/`row`/`pass` - a row that triggers `sample` (1-31) - up to the sample's next hit are copied, at the same offsets, onto every other hit of the sample, each stopping short of the hit after it. Not saved: set_zevrok_key with save, or Ctrl+S.)~",
            WithPlaceArguments(
                Json::object({{"track", Json{{"type", "string"}}}, {"sample", Json{{"type", "integer"}}}})),
            Json::array({"track", "sample"}))
        .Run([this](const Json& args, AmigaEmulator*) -> std::optional<Json> {
            return WithZevrokSession(
                args, [](ZevrokSession& session, const Json& query) { return ZevrokEveryHitJson(session, query); });
        })
        .Traits(kPrivateFeature);
    tools
        .Add(
            760, "clear_zevrok_track",
            R"~(Remove every key on an Zevrok `track` ("lst.flash"), as Clear on the right-click of its name in the Zevrok window's grid does: one undo step (undo_zevrok brings them back). Returns how many were `cleared`. Refused, as every edit is, until the kit's check has the rows. `save` to write the .zevrok too.)~",
            Json::object({{"track", Json{{"type", "string"}}}, {"save", Json{{"type", "boolean"}}}}),
            Json::array({"track"}))
        .Run([this](const Json& args, AmigaEmulator*) -> std::optional<Json> {
            return WithZevrokSession(
                args, [](ZevrokSession& session, const Json& query) { return ZevrokClearTrackJson(session, query); });
        })
        .Traits(kPrivateFeature);
    tools
        .Add(
            770, "push_zevrok",
            R"~(The Zevrok window's Push: packs the keys as edited with the pack's kit (export of the module, then pack), writes zevrok.bin into the running demo's arena, bumps the block's generation and clears the whole frame history. The machine must be paused and the block's manifest the .zevrok's. Returns as soon as the kit has started; get_zevrok_proof's `lastPush` and `pushes` say how it went, and the demo takes the keys up on its next field once unpaused.)~",
            Json::object(), Json::array())
        .Run([this](const Json& args, AmigaEmulator*) -> std::optional<Json> {
            return WithZevrokSession(args, [](ZevrokSession& session, const Json&) { return ZevrokPushJson(session); });
        })
        .Traits(kPrivateFeature);
    tools
        .Add(
            780, "inject_music",
            R"~(The Zevrok window's Inject: the pack's module (or `module`) exported and the keys packed against it by the kit, then written into the paused machine - music.bin into the player's music buffer, zevrok.bin into the timeline's arena - with the played row to go to (the playhead's position/row/pass, found again in the new song) and `reseat` bumped; the frame history is cleared. On unpausing the player walks the new song silently to the row, unpacks the samples resident there and plays on. Returns once the kit has started; get_zevrok_issues' `lastInject` has the outcome, and the reseat's (`reseat_error` from the player) once it has run. Blocked by a kit issue that blocks `inject`, and by music bigger than the running disk's buffer.)~",
            Json::object({{"module", Json{{"type", "string"}}}}), Json::array())
        .Run([this](const Json& args, AmigaEmulator*) -> std::optional<Json> {
            // The one tracker tool listed with private features off says what it needs rather than that
            // nothing is there.
            const bool hasSession = m_host.getZevrokSession && m_host.getZevrokSession() != nullptr;
            if (!hasSession && !PrivateFeaturesFlag())
                return mcp::Err("inject_music works on a tracker document, which is open only with private features on "
                                "(Preferences > General, or --private-features)");
            return WithZevrokSession(
                args, [](ZevrokSession& session, const Json& query) { return ZevrokInjectJson(session, query); });
        });
    tools
        .Add(
            790, "write_zevrok_adf",
            R"~(The Zevrok window's Write ADF: a new disk from the inserted one, made by the pack's kit (export of the module, pack of the keys as edited, rebuild of the disk), written over the disk itself (a `path` other than the active document's own image is refused). The running machine is stopped first, the old disk kept as <path>.bak, the .zevrok saved with it and the document reloaded. Returns once the kit has started; get_zevrok_issues' `lastWrite` has the outcome. Blocked by any kit issue that blocks `write` (the music not fitting the disk, say).)~",
            Json::object({{"path", Json{{"type", "string"}}}}), Json::array())
        .Run([this](const Json& args, AmigaEmulator*) -> std::optional<Json> {
            return WithZevrokSession(
                args, [](ZevrokSession& session, const Json& query) { return ZevrokWriteJson(session, query); });
        })
        .Traits(kPrivateFeature);
    tools
        .Add(
            800, "get_zevrok_proof",
            R"~(Whether the sync did what the keys say, on the machine (the Zevrok window's proofing): `cuts` - each director cut's key, the song frame its part was ready and the frame it was made, the margin (frames ready before the key) or `late`; `events` - each event key on time, late (by frames) or never fired, from the block's fire ring; `divergence` - recorded frames where a value track read other than the keys give; the frames recorded, and the last push.)~",
            Json::object(), Json::array())
        .Run([this](const Json& args, AmigaEmulator*) -> std::optional<Json> {
            return WithZevrokSession(args,
                                     [](ZevrokSession& session, const Json&) { return ZevrokProofJson(session); });
        })
        .Traits(kPrivateFeature);
    tools
        .Add(
            810, "get_zevrok_issues",
            R"~(The Zevrok issues panel: the kit's (its check's, in the kit's own words) and Vislanto's (the tools, a stale build, late cuts and events, divergence, a refused push), each with level, code, title, text, anchors and the actions a block stops. Also the kit's state (none, missing, untrusted, ready), the tools found, whether the check has run, and why editing or a push is blocked.)~",
            Json::object(), Json::array())
        .Run([this](const Json& args, AmigaEmulator*) -> std::optional<Json> {
            return WithZevrokSession(args,
                                     [](ZevrokSession& session, const Json&) { return ZevrokIssuesJson(session); });
        })
        .Traits(kPrivateFeature);
    tools
        .Add(
            820, "get_drosk_profile",
            R"~(The running Amiga program's OWN profiler numbers - exact, and free. A Drosk-engine production built with `#define PROFILE` counts raster lines out of CIA-B's HSYNC time-of-day counter and publishes a block of counters, which this reads straight out of Amiga RAM. Nothing is armed in the emulator and the emulated machine is not perturbed, which matters: an armed log watchpoint over the same code slows the machine enough to drop the very fields being counted. Returns `frames` - rendered/dropped/worst gap for the last completed window of `windowFields` fields (250 = five seconds) plus the live counts for the window in progress - and `sections`, each named PROFILE_START/STOP pair with its most recent measurement and the last window's min/avg/max in raster lines (a PAL field is 312 or 313 of them, so a section over ~312 cannot fit in a frame). `present` false means the program simply was not built with PROFILE. Unrelated to get_profile, which is the host-side source-level profiler over the CPU trace; this one needs neither symbols nor a trace.)~",
            Json::object(), Json::array())
        .Run([this](const Json&, AmigaEmulator*) -> std::optional<Json> {
            if (!m_host.getDroskProfileStats) return mcp::Err("drosk profile unavailable");
            return DroskProfileAnswer(m_host.getDroskProfileStats());
        })
        .Traits(kPrivateFeature);
}

}  // namespace vsl::core
