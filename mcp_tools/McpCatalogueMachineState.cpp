// Tool catalogue entries: Machine state, memory, annotations, writes, run control and input.
// The descriptions are what an assistant reads about each tool before it calls it.

#include "mcp_tools/McpCatalogue.h"

namespace vsl::core::mcp {

void AppendMachineStateEntries(McpToolTable& tools)
{
    tools
        .Add(
            10, "get_status",
            R"~(Emulator status: core/game loaded, running/paused, model, versions, frame count, and — only once a core is loaded — `beam` ({vpos, hpos}, the current raster position) and `partialFrame`, true when the machine is stopped part-way through a frame. Those two keys are absent rather than null when there is no core, so check `coreLoaded` before reading them. Any result that depends on WHEN in the frame it was sampled (screenshot, read_memory, get_custom_registers, get_blitter_log) should be read against that beam position. `frameCount` is a host-side counter of frames run since the emulator started, not emulated time: load_state does not rewind it. It IS rebased to 0 by start() and by compile-and-run, but NOT by reset_emulator, which keeps counting - so a frame number only identifies a moment together with `frameSession`, which advances on exactly those rebases. Save both if you intend to reuse a frame number as a run_until_frame target.)~",
            Json::object(), Json::array())
        .Traits(kAnsweredBetweenFrames | kReadsOnlyTheMachine);
    tools
        .Add(
            20, "get_registers",
            R"~(68k CPU registers (D0-7, A0-7, PC, SR + decoded flags incl. IPL and STOP), the instruction at PC, the configured `cpu` (model, fpu, mmu, addressBits) and the three `stack` pointers with the one A7 currently is. Control/MMU/FPU registers: get_extended_cpu_registers.)~",
            Json::object(), Json::array())
        .Traits(kAnsweredBetweenFrames | kReadsOnlyTheMachine);
    tools.Add(50, "get_cia_registers", R"~(CIA-A and CIA-B register snapshot.)~", Json::object(), Json::array())
        .Traits(kAnsweredBetweenFrames | kReadsOnlyTheMachine);
    tools
        .Add(60, "list_memory_regions", R"~(List host-mapped Amiga memory regions (chip/slow/fast/ROM).)~",
             Json::object(), Json::array())
        .Traits(kAnsweredBetweenFrames | kReadsOnlyTheMachine);
    tools
        .Add(
            70, "read_memory",
            R"~(Read bytes from emulated memory as hex + ASCII (len capped at 8192). Covers mapped RAM/ROM regions, the custom chip registers at $DFF000-$DFF1FF, and CIA space: CIA-A on odd addresses from $BFE001 (so $BFE001 is PRA - the fire buttons and drive status), CIA-B on even addresses from $BFD000, each register at +$100. CIA and custom reads come from a side-effect-free snapshot, so reading ICR does not clear it the way a real bus cycle would; get_cia_registers dumps both chips by name. Bytes no chip or region answers for come back as "??" with partial:true (and, inside CIA space, a `hint` naming the addresses that do decode) rather than as fake zeroes.)~",
            Json::object({{"addr", AddressSchema()},
                          {"len", Json{{"type", "integer"}, {"description", "byte count (default 256)"}}}}),
            Json::array({"addr"}))
        .Traits(kAnsweredBetweenFrames | kReadsOnlyTheMachine);
    tools
        .Add(
            80, "disassemble",
            R"~(Disassemble 68k instructions starting at addr (count capped at 512). Each line includes any existing label/comment/block annotation. Caution: UAE resolves indirect operands against the CPU's CURRENT register file, so a trailing '== $xxxxxxxx' on a form like (a3,$0002) is only correct for code the CPU is actually stopped in. When disassembling anywhere else, treat those resolved addresses as meaningless.)~",
            Json::object({{"addr", AddressSchema()},
                          {"count", Json{{"type", "integer"}, {"description", "instruction count (default 16)"}}}}),
            Json::array({"addr"}))
        .Traits(kAnsweredBetweenFrames | kReadsOnlyTheMachine);
    tools
        .Add(100, "get_annotations", R"~(List user/AI annotations (label/comment/block) in an optional range.)~",
             Json::object({{"start", AddressSchema()}, {"end", AddressSchema()}}), Json::array())
        .Traits(kAnsweredBetweenFrames);
    tools.Add(
        110, "screenshot",
        R"~(Capture the current emulator display as a PNG (base64). The capture is taken from the display texture *after* the core composited it, so it honours the debug display masks set by set_display_masks: any bitplane, sprite or playfield that is masked off is absent from the image. When masking is active the response also carries a `displayMasks` block and a `note`, so a missing layer is never mistaken for a bug in the program. Masking is cosmetic only — it changes what is drawn, never what the machine executes. Works while paused (changing a mask re-renders the current frame). Alongside the image the response carries `partialFrame`, and `beam` ({vpos, hpos}) when the loaded core exports it — these ride next to the PNG, so there is no need to call get_status to find out whether the picture can be trusted. When partialFrame is true the machine was stopped part-way through a field, so the image holds only the scanlines drawn so far and the previous frame shows through below them — a band drawn late in the field will be missing. That is a capture artefact, not a bug in the program: call end_frame (while paused) and screenshot again. The frame is never auto-completed, so a capture taken at a breakpoint stays exactly what the machine had drawn at that instant.)~",
        Json::object(), Json::array());
    tools.Add(120, "set_label", R"~(Set the symbolic label rendered above the instruction at addr.)~",
              Json::object({{"addr", AddressSchema()}, {"text", Json{{"type", "string"}}}}),
              Json::array({"addr", "text"}));
    tools.Add(130, "set_comment", R"~(Set the trailing ';' comment on the instruction at addr.)~",
              Json::object({{"addr", AddressSchema()}, {"text", Json{{"type", "string"}}}}),
              Json::array({"addr", "text"}));
    tools.Add(140, "set_block", R"~(Set the multi-line comment block (header) above the label at addr.)~",
              Json::object({{"addr", AddressSchema()}, {"text", Json{{"type", "string"}}}}),
              Json::array({"addr", "text"}));
    tools.Add(150, "remove_annotation",
              R"~(Remove annotation at addr. Optional fields=["label","comment","block"]; omit to remove all.)~",
              Json::object({{"addr", AddressSchema()},
                            {"fields", Json{{"type", "array"}, {"items", Json{{"type", "string"}}}}}}),
              Json::array({"addr"}));
    tools.Add(180, "pause", R"~(Pause the running emulator.)~", Json::object(), Json::array());
    tools.Add(190, "resume", R"~(Resume (arm trace + un-pause) the emulator.)~", Json::object(), Json::array());
    tools.Add(200, "step", R"~(Step one or more instructions (step into).)~",
              Json::object({{"count", Json{{"type", "integer"},
                                           {"minimum", 1},
                                           {"maximum", 65536},
                                           {"description", "instruction count (default 1)"}}}}),
              Json::array());
    tools.Add(210, "step_over", R"~(Step over the instruction at PC (over BSR/JSR).)~", Json::object(), Json::array());
    tools.Add(
        220, "step_frame",
        R"~(Step whole emulated frames (emulator must be paused). Steps `count` frames (default 1) and returns the new frameCount.)~",
        Json::object({{"count", Json{{"type", "integer"}, {"description", "frames to step (default 1)"}}}}),
        Json::array());
    tools.Add(
        230, "run_until_frame",
        R"~(Run the emulator until the emulated frame counter reaches at least `frame`, then auto-pause (like a breakpoint stop). Set turbo=true to run in warp mode. Prefer wait=true: the call then returns only once the run has ended, which is one round trip instead of polling get_status. Without it the call returns immediately and you must poll. A target at/behind the current frame is not an error — it returns alreadyPast:true, since "run until at least frame N" is already satisfied. With wait=true the reply says how it ended: reached:true at the target, stoppedEarly:true if a breakpoint got there first, or timedOut:true if timeoutMs (default 300 s) ran out — a timeout does not cancel the run, so poll get_status or use turbo. `frame` is an absolute frame number on the CURRENT session's clock. start() rebases that clock to 0 (reset_emulator does not), so a target computed before a start() no longer means what it did: compare the `frameSession` in the reply against the one you saw when you computed the target.)~",
        Json::object(
            {{"frame", Json{{"type", "integer"}, {"description", "target emulated frame number"}}},
             {"turbo", Json{{"type", "boolean"}, {"description", "run in warp mode (default false)"}}},
             {"wait",
              Json{{"type", "boolean"},
                   {"default", false},
                   {"description",
                    "block until the run ends and report the final frame count, instead of returning immediately"}}},
             {"timeoutMs", Json{{"type", "integer"},
                                {"minimum", 1},
                                {"maximum", 1795000},
                                {"default", 300000},
                                {"description", "with wait=true, how long to wait for the run to end before answering "
                                                "timedOut (the run carries on)"}}}}),
        Json::array({"frame"}));
    tools.Add(
        240, "start",
        R"~(Start the emulator with the active document (same as the Run/F5 button). Fails if the emulator is already running. This reloads the game, so it also REBASES the frame counter: frameCount restarts at 0 and `frameSession` (reported here and by get_status) advances. Any frame number captured before this call is stale - recompute run_until_frame targets afterwards. reset_emulator does the opposite: it keeps counting. The active document is mounted into DF0 from its in-memory contents, so load the file first if it has changed on disk (load_document re-reads it by default).)~",
        Json::object(), Json::array());
    tools.Add(250, "stop", R"~(Stop the running emulator session.)~", Json::object(), Json::array());
    tools.Add(
        260, "end_frame",
        R"~(Complete the current partially-executed frame, stepping past any breakpoints, and stop at the frame boundary. The emulator must be running and paused. Returns the new frameCount.)~",
        Json::object(), Json::array());
}

}  // namespace vsl::core::mcp
