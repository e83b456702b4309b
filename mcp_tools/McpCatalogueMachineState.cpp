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
    tools
        .Add(
            30, "get_extended_cpu_registers",
            R"~(Every CPU register beyond D/A/PC/SR, for the configured CPU (68000-68060): `stack` (USP, ISP - SSP on a 68000/010 - and MSP), `control` (VBR, SFC, DFC, CACR, CAAR, BUSCR, PCR), `mmu` (68030: TC, CRP, SRP as hi:lo, TT0/1, MMUSR; 68040/060: TC, URP, SRP, ITT0/1, DTT0/1, MMUSR) and `fpu` (FP0-FP7 as raw 96-bit extended plus decimal value, FPCR/FPSR decoded, FPIAR). Only registers this CPU has carry values; `unsupported` lists the others with the CPUs that have them.)~",
            Json::object(
                {{"group", Json{{"type", "string"},
                                {"enum", Json::array({"all", "control", "mmu", "fpu"})},
                                {"description", "which registers (default all); control includes the stacks"}}},
                 {"variant", Json{{"type", "string"},
                                  {"enum", Json::array({"RC", "RF", "RM"})},
                                  {"description", "the console's spelling of group (RC control, RF fpu, RM mmu)"}}}}),
            Json::array())
        .Traits(kAnsweredBetweenFrames | kReadsOnlyTheMachine);
    tools
        .Add(
            40, "get_custom_registers",
            R"~(Amiga custom chip (DFF000) registers: DMA/interrupt/bitplane control, copper/bitplane/sprite pointers, colors, and the input registers JOY0DAT (Amiga port 0 / mouse port), JOY1DAT (port 1 / joystick port), POTGO and POTINP. The JOY registers are live chipset reads, so they track a stick set by set_joystick - but both read 0000 with nothing held, so sample them with a direction applied. Fire buttons live in CIA-A PRA, not here (get_cia_registers, or read_memory at $BFE001). Also returns `screenMode` — the decoded resolution (lores/hires/shres), interlace, bitplane count and display size in the pixels the program actually draws. Prefer that over deriving a size from DIWSTRT/DDFSTRT: those registers are in lores units at every resolution, so a 640x256 hires screen looks like 320x256 if you read them literally. Also returns `beam` ({vpos, hpos}) when a core is loaded. Read the snapshot against it: several of these registers move during a frame — bitplane DMA advances bplpt as it fetches, and the copper rewrites colors per scanline — so the same list sampled at a different raster position legitimately holds different values.)~",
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
        .Add(
            90, "disassemble_copper",
            R"~(Disassemble Copper instructions from COP1, COP2, an explicit address, or the current frame's execution Trace. Each instruction includes its four raw bytes, packed hex, words, text disassembly, and MOVE destination register name. Trace rows also include COP1/COP2 list assignment and raster timing. count defaults to 256, is capped at 4096 for lists and 16384 for Trace, and 0 requests the full capped result.)~",
            Json::object({{"source", Json{{"type", Json::array({"integer", "string"})},
                                          {"description", "COP1, COP2, Trace, or an address such as $400 or 0x400"}}},
                          {"count", Json{{"type", "integer"},
                                         {"minimum", 0},
                                         {"default", 256},
                                         {"description", "instruction count; 0 requests the full capped result"}}}}),
            Json::array({"source"}))
        .Traits(kAnsweredBetweenFrames);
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
    tools.Add(
        160, "write_memory", R"~(Write a hex byte string into emulated memory (fails on unmapped/ROM).)~",
        Json::object({{"addr", AddressSchema()},
                      {"hex", Json{{"type", "string"}, {"description", R"~(even-length hex bytes, e.g. "4e75")~"}}}}),
        Json::array({"addr", "hex"}));
    tools.Add(170, "write_custom_register", R"~(Write a 16-bit value to a custom chip register (full DFF000 addr).)~",
              Json::object({{"addr", AddressSchema()}, {"value", AddressSchema()}}), Json::array({"addr", "value"}));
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
    tools.Add(
        270, "click_mouse",
        R"~(Click the Amiga mouse's left or right button for a configurable number of emulated frames. The mouse lives on the Amiga's port 0; if set_joystick has attached a joystick there (port:0), this no longer reaches the guest until the emulator is restarted. The injected button is independent of physical mouse capture and releases automatically after durationFrames (default 1, maximum 10000). This also works while paused; use step_frame or resume to advance the click.)~",
        Json::object({{"button", Json{{"type", "string"}, {"enum", Json::array({"left", "right"})}}},
                      {"durationFrames", Json{{"type", "integer"},
                                              {"minimum", 1},
                                              {"maximum", 10000},
                                              {"default", 1},
                                              {"description", "click duration in emulated frames"}}}}),
        Json::array({"button"}));
    tools.Add(
        280, "press_key",
        R"~(Press an Amiga keyboard key for a number of emulated frames, then release it automatically. The injected hold is independent of the physical keyboard and survives losing window focus. Works while paused: the press only advances under step_frame or resume. Keys are named (case-insensitive, e.g. "F1", "Return", "Escape", "Space", "Num1" for the top-row 1, "Kp5" for the keypad, "Up"), or given as a raw RETROK number. Raw Amiga/CIA keycodes are not accepted: the core translates a key press into the correct raw code on the emulated keyboard line, so a program reading raw codes still sees the right one.)~"
        "\n"
        R"~(Repeated presses of the same key QUEUE rather than merge. Two press_key calls made on the same frame - which is every call made while paused, since the frame counter is not advancing - used to collapse into one longer hold, so the guest saw a single keystroke while both calls returned ok:true. The second press is now scheduled after the first has been released, with one frame of key-up between them. The reply carries `pressFrame` (when the key actually goes down), `releaseFrame`, and `queued`:true when it had to wait behind an earlier press. Nothing lands until frames advance: run the machine to at least releaseFrame with resume, step_frame or run_until_frame.)~",
        Json::object(
            {{"key", Json{{"type", Json::array({"string", "integer"})}, {"description", "key name or RETROK code"}}},
             {"durationFrames", Json{{"type", "integer"},
                                     {"minimum", 1},
                                     {"maximum", 10000},
                                     {"default", 2},
                                     {"description", "hold duration in emulated frames"}}},
             {"modifiers", Json{{"type", "array"},
                                {"items", Json{{"type", "string"}}},
                                {"description", "modifier keys held for the same window: shift, ctrl, alt, lalt, ralt, "
                                                "amiga/meta (l/r variants accepted)"}}}}),
        Json::array({"key"}));
    tools.Add(
        290, "type_text",
        R"~(Type an ASCII string on the Amiga keyboard. The whole string is queued up front as timed key presses, so call this once and then advance the machine with step_frame or resume until frameCount reaches the returned releaseFrame. Assumes a US keyboard layout (which is what the core's default translation uses). Supports printable ASCII plus newline (Return), tab and backspace; any unmappable character is rejected before anything is queued.)~",
        Json::object(
            {{"text", Json{{"type", "string"}, {"description", "text to type (max 1024 chars)"}}},
             {"framesPerKey", Json{{"type", "integer"},
                                   {"minimum", 2},
                                   {"maximum", 1000},
                                   {"default", 2},
                                   {"description", "emulated frames per character; the key is held for all but the "
                                                   "last frame so repeated characters register separately"}}}}),
        Json::array({"text"}));
    tools.Add(
        300, "set_joystick",
        R"~(Set an emulated joystick's directions and fire buttons. Level-triggered: each named button stays held until you change it, unlike press_key's auto-release. Omitted buttons keep their current state; pass release:true to let go of everything. Works while paused; the state is sampled as the machine runs.)~"
        "\n"
        R"~(`port` is an AMIGA PORT NUMBER, matching the hardware:)~"
        "\n"
        R"~(  port 1 (DEFAULT) = the joystick port: JOY1DAT ($DFF00C), fire on CIA-A PRA bit 7.)~"
        "\n"
        R"~(  port 0           = the mouse port:    JOY0DAT ($DFF00A), fire on CIA-A PRA bit 6.)~"
        "\n"
        R"~(Port 1 is where a joystick normally goes and is what a one-player game reads, which is why it is the default - calls that omit `port` behave exactly as before. NOTE for anyone carrying over older code: this tool used to call the joystick port "0" and reject port 1 outright. The numbers now follow the hardware, so an explicit port:0 means the MOUSE port and drives different registers than it used to. Set both ports to test two-player input.)~"
        "\n"
        R"~(The Amiga's port 0 is shared with the emulated mouse - one socket, one set of pins, exactly as on real hardware. Driving a joystick there attaches one in the mouse's place, and click_mouse / mouse motion stop reaching the guest on that port until the emulator is restarted (stop then start). Port 1 never disturbs the mouse.)~"
        "\n"
        R"~(To confirm a port moved, read its data register: JOY0DAT ($DFF00A) and JOY1DAT ($DFF00C) are live chipset reads, available through read_memory and in get_custom_registers, and a held direction shows up in the matching one while the other stays at rest. Both read 0000 with nothing held, so sample them WITH a direction applied - a rest reading tells you nothing. Fire buttons are not in those registers; they are CIA-A PRA bits 7 (port 1) and 6 (port 0), readable at $BFE001.)~"
        "\n"
        R"~(The reply echoes the hardware it drove - port, dataRegister (JOY0DAT|JOY1DAT), dataRegisterAddr, fireBit - plus `state`, the level of every button after the call, so there is no need to dump registers to find out which port moved.)~",
        Json::object(
            {{"port", Json{{"type", "integer"},
                           {"enum", Json::array({0, 1})},
                           {"default", 1},
                           {"description", "Amiga port number: 1 = joystick port (JOY1DAT, PRA bit 7, default), 0 = "
                                           "mouse port (JOY0DAT, PRA bit 6, displaces the emulated mouse)"}}},
             {"up", Json{{"type", "boolean"}}},
             {"down", Json{{"type", "boolean"}}},
             {"left", Json{{"type", "boolean"}}},
             {"right", Json{{"type", "boolean"}}},
             {"fire", Json{{"type", "boolean"}, {"description", "primary fire button"}}},
             {"fire2", Json{{"type", "boolean"}, {"description", "second button"}}},
             {"release", Json{{"type", "boolean"}, {"description", "release every button"}}}}),
        Json::array());
}

}  // namespace vsl::core::mcp
