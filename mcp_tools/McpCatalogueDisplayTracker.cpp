// Tool catalogue entries: Display masks, the blitter log and the tracker (most of them private).
// The descriptions are what an assistant reads about each tool before it calls it.

#include "mcp_tools/McpCatalogue.h"

namespace vsl::core::mcp {

void AppendDisplayTrackerEntries(McpToolTable& tools)
{
    tools
        .Add(
            550, "get_display_masks",
            R"~(Current debug display masks (which bitplanes, sprites and playfields are drawn), plus `hardware`: the decoded screen mode — resolution (lores/hires/shres), interlace, display width/height in the program's own pixels, bitplane count (BPLCON0 BPU), bitplane/sprite DMA and dual-playfield state. Debug display masking decides which layers Denise is allowed to draw: bitplanes BPL1-8 (bit 0 = BPL1), hardware sprites SPR0-7 (bit 0 = SPR0), and playfields PF1/PF2 (bit 0 = PF1). It is purely cosmetic — the emulated machine still fetches, blits and executes everything, only the final pixel composition is filtered — so it is safe to use at any time and never changes program behaviour. In dual-playfield mode PF1 is drawn from the odd bitplanes (BPL1/3/5) and PF2 from the even ones (BPL2/4/6), so hiding a playfield also hides those planes; `effectiveBitplaneMask` is the composed mask actually handed to the renderer. Because masking happens inside the renderer, the `screenshot` tool captures the masked image — mask a layer, screenshot, and you see exactly what that layer contributes. This is the same state as the debugger's Display window and the AR console BPL/SPR/PF commands.)~",
            Json::object(), Json::array())
        .Traits(kAnsweredBetweenFrames);
    tools.Add(
        560, "set_display_masks",
        R"~(Show or hide individual bitplanes, sprites and playfields to isolate what each layer draws, then call `screenshot` to see the result (the capture reflects these masks; it re-renders immediately, so this works while paused too). Pass any combination of bitplanes/sprites/playfields; reset:true restores everything first. Returns the resulting state. Debug display masking decides which layers Denise is allowed to draw: bitplanes BPL1-8 (bit 0 = BPL1), hardware sprites SPR0-7 (bit 0 = SPR0), and playfields PF1/PF2 (bit 0 = PF1). It is purely cosmetic — the emulated machine still fetches, blits and executes everything, only the final pixel composition is filtered — so it is safe to use at any time and never changes program behaviour. In dual-playfield mode PF1 is drawn from the odd bitplanes (BPL1/3/5) and PF2 from the even ones (BPL2/4/6), so hiding a playfield also hides those planes; `effectiveBitplaneMask` is the composed mask actually handed to the renderer. Because masking happens inside the renderer, the `screenshot` tool captures the masked image — mask a layer, screenshot, and you see exactly what that layer contributes. This is the same state as the debugger's Display window and the AR console BPL/SPR/PF commands.)~",
        Json::object(
            {{"bitplanes", MaskArgument("bitplanes", "1-8")},
             {"sprites", MaskArgument("sprites", "0-7")},
             {"playfields", MaskArgument("playfields", "1-2")},
             {"reset",
              Json{{"type", "boolean"},
                   {"description",
                    "restore every bitplane/sprite/playfield before applying the other arguments (default false)"}}}}),
        Json::array());
    tools
        .Add(
            570, "get_blitter_log",
            R"~(The current frame's blitter operations (mirrors the Blitter Operations window). Returns per-blit timing (startCycle/lRef, raster line+clock), trigger (cpu|copper), a friendly op label, size, minterm, BLTCON0/1, DMA cycle cost, and the active A/B/C/D channel addresses+modulos, plus frame totals and bus-usage percentage. Requires the emulator to be running; captured fresh each frame (no CPU trace needed). Also returns `beam` ({vpos, hpos}) when a core is loaded: the log covers the current frame up to the moment you asked, so how much of the frame it represents depends on where the beam is.)~",
            Json::object(
                {{"limit", Json{{"type", "integer"},
                                {"description", "max blits returned, newest frame (default 64, max 2000, 0 = all)"}}}}),
            Json::array())
        .UnavailableAs("blitter log unavailable");
    tools
        .Add(
            580, "get_zevrok_timeline",
            R"~(The Zevrok song as a timeline: fps, total rows, frames and seconds; each song (order list, digest, module, its first and last played rows and frames); the playhead (its place, tick, song frame and clock) when the running demo is this pack's build; a window of played rows - place label, pattern, ticks, song frame, seconds, `break` on a row breakpoint and `cut` where the director is keyed; the cuts with their proofing (ready and made frames, margin, late); and the parts shown and loaded as runs of song frames with their phase (load, unpack, prep, run, hold). The window is `from` (a played row, or a place label) and `count` (default 33, max 2000), else centred on a place given, else on the playhead. A place is `playedRow`, `frame` (a song frame), `place` (the grid's label: "05:10", "05:10.1" for pass 1, "L1:00" for the lead, "1 05:10" for song 1) or `song`/`pos`/`row`/`pass` (song and pass default 0), or `bookmark` (a bookmark's slot 1-9 or its name: manage_zevrok_bookmarks).)~",
            WithPlaceArguments(Json::object(
                {{"from", Json{{"type", Json::array({"integer", "string"})}}}, {"count", Json{{"type", "integer"}}}})),
            Json::array())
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
        .Traits(kPrivateFeature);
    tools
        .Add(
            600, "get_zevrok_keys",
            R"~(Every key in the .zevrok as edited (saved or not), by track - or `track`'s alone: song, pos, row, pass, tick, interp, value (a colour as "#RRGGBBAA", a named value's name too) and, once the kit's check has the rows, the played row, song frame and label (`played` false: the song no longer plays that place).)~",
            Json::object({{"track", Json{{"type", "string"}}}}), Json::array())
        .Traits(kPrivateFeature);
    tools
        .Add(
            610, "set_zevrok_keys",
            R"~(Many Zevrok key edits as ONE undo step, all or nothing: `keys` is a list of {track, <place>, tick?, value?, interp?, delete?} - value as set_zevrok_key takes it, `delete` true to remove the key there instead. Every edit is checked as it is made; if one is refused nothing is left changed and the error names it. `save` writes the .zevrok too. A place is `playedRow`, `frame` (a song frame), `place` (the grid's label: "05:10", "05:10.1" for pass 1, "L1:00" for the lead, "1 05:10" for song 1) or `song`/`pos`/`row`/`pass` (song and pass default 0), or `bookmark` (a bookmark's slot 1-9 or its name: manage_zevrok_bookmarks).)~",
            Json::object({{"keys", Json{{"type", "array"}, {"items", Json{{"type", "object"}}}}},
                          {"save", Json{{"type", "boolean"}}}}),
            Json::array({"keys"}))
        .Traits(kPrivateFeature);
    tools
        .Add(620, "undo_zevrok", R"~(Undo the last Zevrok edit (the window's Ctrl+Z). Not saved.)~", Json::object(),
             Json::array())
        .Traits(kPrivateFeature);
    tools
        .Add(630, "redo_zevrok", R"~(Redo the Zevrok edit last undone (Ctrl+Y). Not saved.)~", Json::object(),
             Json::array())
        .Traits(kPrivateFeature);
    tools
        .Add(640, "save_zevrok", R"~(Save the .zevrok as edited (the window's Ctrl+S).)~", Json::object(),
             Json::array())
        .Traits(kPrivateFeature);
    tools
        .Add(
            650, "check_zevrok",
            R"~(Run the pack's kit's check now (the Zevrok window's Check): the song's played rows, the samples' report and the kit's issues. It runs on a worker thread; get_zevrok_issues' `checked`, `rows` and `checkSeconds` say when it is done. A kit runs Python from its folder, so it runs only once the user has trusted it with the banner of the Zevrok Control window; no tool call can trust it (`trust` true is refused while it is untrusted).)~",
            Json::object({{"trust", Json{{"type", "boolean"}}}}), Json::array())
        .Traits(kPrivateFeature);
    tools
        .Add(
            660, "seek_zevrok",
            R"~(Rewind the frame history to a place in the song, as clicking a Frame or Time cell in the grid does: the place's row (and `tick`), or the song `frame` itself. Only song frames played since the boot or the last push can be gone to - the error says which are held; run forward to one with a row breakpoint (manage_zevrok_breakpoints). Returns the song and machine frames. A place is `playedRow`, `frame` (a song frame), `place` (the grid's label: "05:10", "05:10.1" for pass 1, "L1:00" for the lead, "1 05:10" for song 1) or `song`/`pos`/`row`/`pass` (song and pass default 0), or `bookmark` (a bookmark's slot 1-9 or its name: manage_zevrok_bookmarks).)~",
            WithPlaceArguments(Json::object({{"tick", Json{{"type", "integer"}}}})), Json::array())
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
        .Traits(kPrivateFeature);
    tools
        .Add(
            680, "manage_zevrok_bookmarks",
            R"~(The Zevrok grid's bookmarks, saved in the .zevrok (the save is save_zevrok's; an edit is an undo step, as a key's): places in the song the editor marked, each with a slot 1-9 (the grid's Ctrl+1..9; null past the ninth) and a name. `action`: list (default), add - the place's row; a new one takes the lowest free slot, `slot` (0 for none) and `name` set or change it, a slot another has is taken from it - remove (the place's) or clear. Every call returns the list in song order, each with its place. Any tool that takes a place takes `bookmark` (slot or name), e.g. seek_zevrok to one. A place is `playedRow`, `frame` (a song frame), `place` (the grid's label: "05:10", "05:10.1" for pass 1, "L1:00" for the lead, "1 05:10" for song 1) or `song`/`pos`/`row`/`pass` (song and pass default 0), or `bookmark` (a bookmark's slot 1-9 or its name: manage_zevrok_bookmarks).)~",
            WithPlaceArguments(Json::object({{"action", Json{{"type", "string"}}},
                                             {"slot", Json{{"type", "integer"}}},
                                             {"name", Json{{"type", "string"}}}})),
            Json::array())
        .Traits(kPrivateFeature);
    tools
        .Add(
            690, "get_zevrok_disk_map",
            R"~(The Zevrok Disk Map: the production disk's own layout, read off the ADF by the map in the .zevrok's "disk" section. Geometry, the first sector past every block (`usedEnd`) and the free sectors; `regions` (sector ranges, bytes, cyl.head); the directory `header` fields; `kinds` (the map's packer and the one found on the blocks, blocks, sectors, packed and unpacked bytes); `runs` of one kind; `entries` - every block's kind, sector, sectors, cyl.head, packed and unpacked size, stream offset, packer and slices, `fits` false for a block past the disk or its sectors. `kind` (a name or value) keeps one kind's runs and entries; `entries` false leaves them out. `status` says why there is no map.)~",
            Json::object(
                {{"kind", Json{{"type", Json::array({"integer", "string"})}}}, {"entries", Json{{"type", "boolean"}}}}),
            Json::array())
        .Traits(kPrivateFeature);
    tools
        .Add(
            700, "get_zevrok_music",
            R"~(The Zevrok music, as the Music window has it: the song the samples are of, the auto 4-bit threshold (dB), each sample's bytes, volume, loop, whether the song plays it, the .zevrok's setting (auto/8bit/4bit), its hits (rows that trigger it) and, once the kit has assessed it, its 8-bit and 4-bit packed sizes, dB, worst error, the codec chosen and why; the channels' lights (trigger, level). `sample` (1-31) keeps one, with its hit rows as places.)~",
            Json::object({{"sample", Json{{"type", "integer"}}}}), Json::array())
        .Traits(kPrivateFeature);
    tools
        .Add(
            710, "get_zevrok",
            R"~(The Zevrok sync tracker's state: the running program's live block and the sync pack beside the active document. A Drosk-engine production's player publishes an ZevBlock - on the disk that ships, no separate build - which Vislanto finds by its 'ZEVB' magic (or as Orlimar resource type 4, where a program registers it); this reads it straight out of Amiga RAM, nothing armed. `block` - the played row and 65536ths into it being evaluated, the song frame, which clock drives it (music or the fallback frame clock), the enabled groups, the push handshake (`generation` Vislanto bumped, `seen` the runtime loaded; `settled` when equal), and the arena holding the program's zevrok.bin. `pack` - the `.zevrok` found beside the disk (same base name, else the one in the directory): its manifest hash, song digest and order, module and kit paths, key count. `manifestMatch` false means the disk and the `.zevrok` are from different builds. `tracks` - each track with its manifest name and type and this field's live value (`fix` also as a real, `color` also as "#RRGGBBAA"). `activity` - which groups the demo was seen to have enabled, per played row of the checked song: `seen` and each group's rows as [first, last] spans (kept across runs). `fired` - the last 16 events delivered, oldest first; `cuts` - when each director cut was ready and when it was made (row/frame, null until then). `block.present` false: the running program has no Zevrok timeline, or has not started it.)~",
            Json::object(), Json::array())
        .Traits(kPrivateFeature);
    tools
        .Add(
            720, "get_zevrok_memory",
            R"~(The running disk's memory, as the Zevrok window's Memory section shows it: every allocation its programs made, named, laid over exec's own free list. A Drosk-engine production built with its memory map (ENGINE_MEMMAP, a diagnostic build) keeps a table of its allocations (engine/memmap) and points at it from its Zevrok block (version 2). `table` - its capacity, entries now, the most there have been, allocations it had no room for (`dropped`), changes ever; `changing` true when the machine stopped while its program was changing the table, which is then shown as it stood. `regions` - each exec MemHeader (chip, fast/slow): free bytes, the largest free piece (the biggest AllocMem that could succeed now), bytes the table accounts for (`allocated`) and bytes in use that no entry holds (`untracked`: exec, the OS, trackdisk); `overlaps` counts entries over free memory, which means a stale table. `allocations` - by address: the program that made it (`owner` letter and `program`), its name (or source file:line), address, size. `region` "chip" or "fast" keeps one; `segments` true adds each region's run of free / allocated / untracked spans. `present` false: no table.)~",
            Json::object(
                {{"region", Json{{"type", "string"}, {"description", R"~("chip" or "fast": only that region)~"}}},
                 {"segments", Json{{"type", "boolean"}, {"description", "each region's spans, in address order"}}}}),
            Json::array())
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
        .Traits(kPrivateFeature);
    tools
        .Add(
            740, "delete_zevrok_key",
            R"~(Remove the Zevrok key on `track` at a place and `tick` (default 0); `save` to write the .zevrok. A place is `playedRow`, `frame` (a song frame), `place` (the grid's label: "05:10", "05:10.1" for pass 1, "L1:00" for the lead, "1 05:10" for song 1) or `song`/`pos`/`row`/`pass` (song and pass default 0), or `bookmark` (a bookmark's slot 1-9 or its name: manage_zevrok_bookmarks).)~",
            WithPlaceArguments(Json::object({{"track", Json{{"type", "string"}}},
                                             {"tick", Json{{"type", "integer"}}},
                                             {"save", Json{{"type", "boolean"}}}})),
            Json::array({"track"}))
        .Traits(kPrivateFeature);
    tools
        .Add(
            750, "key_zevrok_every_hit",
            R"~(The Zevrok window's Key every hit: the keys on `track` from the key at `song`/`pos`/`row`/`pass` - a row that triggers `sample` (1-31) - up to the sample's next hit are copied, at the same offsets, onto every other hit of the sample, each stopping short of the hit after it. Not saved: set_zevrok_key with save, or Ctrl+S.)~",
            WithPlaceArguments(
                Json::object({{"track", Json{{"type", "string"}}}, {"sample", Json{{"type", "integer"}}}})),
            Json::array({"track", "sample"}))
        .Traits(kPrivateFeature);
    tools
        .Add(
            760, "clear_zevrok_track",
            R"~(Remove every key on an Zevrok `track` ("lst.flash"), as Clear on the right-click of its name in the Zevrok window's grid does: one undo step (undo_zevrok brings them back). Returns how many were `cleared`. Refused, as every edit is, until the kit's check has the rows. `save` to write the .zevrok too.)~",
            Json::object({{"track", Json{{"type", "string"}}}, {"save", Json{{"type", "boolean"}}}}),
            Json::array({"track"}))
        .Traits(kPrivateFeature);
    tools
        .Add(
            770, "push_zevrok",
            R"~(The Zevrok window's Push: packs the keys as edited with the pack's kit (export of the module, then pack), writes zevrok.bin into the running demo's arena, bumps the block's generation and clears the whole frame history. The machine must be paused and the block's manifest the .zevrok's. Returns as soon as the kit has started; get_zevrok_proof's `lastPush` and `pushes` say how it went, and the demo takes the keys up on its next field once unpaused.)~",
            Json::object(), Json::array())
        .Traits(kPrivateFeature);
    tools.Add(
        780, "inject_music",
        R"~(The Zevrok window's Inject: the pack's module (or `module`) exported and the keys packed against it by the kit, then written into the paused machine - music.bin into the player's music buffer, zevrok.bin into the timeline's arena - with the played row to go to (the playhead's position/row/pass, found again in the new song) and `reseat` bumped; the frame history is cleared. On unpausing the player walks the new song silently to the row, unpacks the samples resident there and plays on. Returns once the kit has started; get_zevrok_issues' `lastInject` has the outcome, and the reseat's (`reseat_error` from the player) once it has run. Blocked by a kit issue that blocks `inject`, and by music bigger than the running disk's buffer.)~",
        Json::object({{"module", Json{{"type", "string"}}}}), Json::array());
    tools
        .Add(
            790, "write_zevrok_adf",
            R"~(The Zevrok window's Write ADF: a new disk from the inserted one, made by the pack's kit (export of the module, pack of the keys as edited, rebuild of the disk), written over the disk itself (a `path` other than the active document's own image is refused). The running machine is stopped first, the old disk kept as <path>.bak, the .zevrok saved with it and the document reloaded. Returns once the kit has started; get_zevrok_issues' `lastWrite` has the outcome. Blocked by any kit issue that blocks `write` (the music not fitting the disk, say).)~",
            Json::object({{"path", Json{{"type", "string"}}}}), Json::array())
        .Traits(kPrivateFeature);
    tools
        .Add(
            800, "get_zevrok_proof",
            R"~(Whether the sync did what the keys say, on the machine (the Zevrok window's proofing): `cuts` - each director cut's key, the song frame its part was ready and the frame it was made, the margin (frames ready before the key) or `late`; `events` - each event key on time, late (by frames) or never fired, from the block's fire ring; `divergence` - recorded frames where a value track read other than the keys give; the frames recorded, and the last push.)~",
            Json::object(), Json::array())
        .Traits(kPrivateFeature);
    tools
        .Add(
            810, "get_zevrok_issues",
            R"~(The Zevrok issues panel: the kit's (its check's, in the kit's own words) and Vislanto's (the tools, a stale build, late cuts and events, divergence, a refused push), each with level, code, title, text, anchors and the actions a block stops. Also the kit's state (none, missing, untrusted, ready), the tools found, whether the check has run, and why editing or a push is blocked.)~",
            Json::object(), Json::array())
        .Traits(kPrivateFeature);
}

}  // namespace vsl::core::mcp
