// Tool catalogue entries: The demo engine's profile, frame history, register log, audio and disk DMA.
// The descriptions are what an assistant reads about each tool before it calls it.

#include "mcp_tools/McpCatalogue.h"

namespace vsl::core::mcp {

void AppendHistoryAudioDiskEntries(McpToolTable& tools)
{
    tools
        .Add(
            820, "get_drosk_profile",
            R"~(The running Amiga program's OWN profiler numbers - exact, and free. A Drosk-engine production built with `#define PROFILE` counts raster lines out of CIA-B's HSYNC time-of-day counter and publishes a block of counters, which this reads straight out of Amiga RAM. Nothing is armed in the emulator and the emulated machine is not perturbed, which matters: an armed log watchpoint over the same code slows the machine enough to drop the very fields being counted. Returns `frames` - rendered/dropped/worst gap for the last completed window of `windowFields` fields (250 = five seconds) plus the live counts for the window in progress - and `sections`, each named PROFILE_START/STOP pair with its most recent measurement and the last window's min/avg/max in raster lines (a PAL field is 312 or 313 of them, so a section over ~312 cannot fit in a frame). `present` false means the program simply was not built with PROFILE. Unrelated to get_profile, which is the host-side source-level profiler over the CPU trace; this one needs neither symbols nor a trace.)~",
            Json::object(), Json::array())
        .Traits(kPrivateFeature);
    tools.Add(
        830, "get_frame_history",
        R"~(State of the rolling per-frame save-state timeline (the "state buffer") that backs rewind. Reports the recorded frame range, the range goto_frame, rewind and loop_frames can reach (`seekableFrom`-`seekableTo`: every held frame but the oldest, whose state only seeds the re-run of the next), where the timeline is parked, memory used against its budget, the measured per-frame delta size and record cost, and how far back the budget reaches at that rate. Recording needs the frameHistoryEnabled preference (off by default; `record: true` switches it on and saves it) and a CPU or Disassembly window open; `recordingWait` says which is missing.)~",
        Json::object({{"record", Json{{"type", "boolean"},
                                      {"description", "switch recording on or off first (the saved frameHistoryEnabled "
                                                      "preference)"}}}}),
        Json::array());
    tools.Add(
        840, "rewind",
        R"~(Step back through recorded frames and re-run the frame you land on. The re-run is the point: because the frame is executed again, the blitter log, copper trace, DMA record and CPU trace all repopulate for a frame that has already gone past — so you can turn the CPU trace on *after* seeing a glitch, rewind, and get a trace of it. Pauses the emulator. Restore is frame-granular, not cycle-exact.)~",
        Json::object(
            {{"frames", Json{{"type", "integer"}, {"description", "how many frames to step back (default 1)"}}}}),
        Json::array());
    tools.Add(
        850, "goto_frame",
        R"~(Seek the frame-history timeline to an absolute recorded frame and re-run it, regenerating that frame's debugger telemetry. Same mechanism as `rewind`, addressed absolutely rather than relatively. Use get_frame_history for the seekable range.)~",
        Json::object({{"frame", Json{{"type", "integer"}, {"description", "recorded frame to seek to"}}}}),
        Json::array());
    tools.Add(
        860, "clear_frame_history",
        R"~(Throw the recorded timeline away - states, scrub previews, the armed loop and any playback with it. Recording stays armed and starts filling again from the next frame, so this is how you drop everything before the run you care about instead of hunting for it in a timeline full of boot.)~",
        Json::object(), Json::array());
    tools.Add(
        870, "loop_frames",
        R"~(Replay a recorded frame range on repeat, so an effect can be watched over and over with full per-frame telemetry. Pauses live running for the duration. Call with no arguments (or end 0) to clear the loop. The transport arguments work on their own too, on whatever is already playing: slow a running loop down, reverse it, hold it on a frame, or walk it one frame at a time. get_frame_history reports all four back.)~",
        Json::object(
            {{"start", Json{{"type", "integer"}, {"description", "first frame of the loop"}}},
             {"end", Json{{"type", "integer"}, {"description", "last frame of the loop; 0 clears"}}},
             {"playing", Json{{"type", "boolean"},
                              {"description", "run the replay (true) or hold it on the current frame (false)"}}},
             {"speed", Json{{"type", "number"},
                            {"description",
                             "playback rate as a share of the machine's own frame rate, 0.125-2.0 (1.0 = real time)"}}},
             {"direction", Json{{"type", "string"},
                                {"enum", Json::array({"forward", "reverse", "pingpong"})},
                                {"description", "pingpong plays the range forwards then backwards. Reverse costs a "
                                                "state restore per frame, so it is the expensive direction."}}},
             {"step", Json{{"type", "integer"},
                           {"description", "move this many frames and stop playback; negative steps backwards"}}}}),
        Json::array());
    tools.Add(
        880, "diff_frames",
        R"~(Which emulated RAM addresses changed between two recorded frames. Answers "what did those frames actually touch?" without having to guess an address first — the counterpart to a watchpoint when you do not yet know what to watch. Returns contiguous changed ranges as Amiga addresses with their bank name, not save-state offsets.)~",
        Json::object({{"frameA", Json{{"type", "integer"}, {"description", "first recorded frame"}}},
                      {"frameB", Json{{"type", "integer"}, {"description", "second recorded frame"}}},
                      {"limit", Json{{"type", "integer"},
                                     {"description", "max changed ranges returned (default 256, max 4096)"}}}}),
        Json::array());
    tools
        .Add(
            890, "get_register_log",
            R"~(The current frame's custom-register writes in beam order (mirrors the Register Operations window) — who wrote a chipset register and when, which neither the copper trace (instructions, not effects) nor get_custom_registers (current value, no history) can answer. Per write: lRef (the vpos*228+hpos timestamp every other debugger view shares), raster line+clock, source (cpu|copper), register name+offset, value, whether it `changed` the previous value this frame, and the writing PC (for a copper write, the address of the MOVE itself). Covers CPU and Copper writes only: chipset activity that bypasses the register-write path — sprite DMA loading SPRxPOS/CTL/DATA, bitplane pointer auto-increment — does not appear here. Requires the emulator to be running and a core built with the register-log patch (`coreSupported` reports this). Also returns `beam` ({vpos, hpos}): the log covers the current frame up to the moment you asked.)~",
            Json::object({{"limit", Json{{"type", "integer"},
                                         {"description",
                                          "max writes returned, newest frame (default 64, max 2000, 0 = all)"}}}}),
            Json::array())
        .UnavailableAs("register log unavailable");
    tools.Add(
        900, "get_audio_stats",
        R"~(Health of the emulator's audio path — the counters that say whether Vislanto itself is corrupting the sound, as opposed to the emulated program producing bad audio. `producer` covers what the core hands over per retro_run(): a steady stream is ~882 frames/block at 44.1 kHz PAL, so a wide min/max spread means the guest delivers uneven blocks. `consumer` covers the host side: `framesHeld` counts output frames faked by repeating the last sample when the ring ran dry (audible as crunch, not as a gap), `framesDroppedResampler` counts input frames the resampler never consumed, and `framesDroppedOverrun` counts emulated audio thrown away because the ring was full. `ring.levelMin` near zero means the device callback is starving. `latencyMs` is how long after its frame was emulated a sample reaches the sound card: `ring.levelMean` plus the device's own buffer (`device.bufferFrames`), so how late the sound runs against the picture before the display's own refresh or two is subtracted. The ring is held at `ring.target`; audio queued beyond it is dropped oldest-first (`ring.framesTrimmed`), which happens after a main-thread stall. `backend` `wasapi-push` (Windows) writes each frame's audio straight into the sound card's own queue, WinUAE-style, so there `ring.*` describes that queue, `latencyMs` is all of it, `ring.target` adapts (up a period per starve, counted in `underrunCallbacks`) and `ring.pacePpm` is the +-0.6% emulation pace holding it there; `miniaudio` is the callback device with a ring in front. `producer.gapHistogram` shows how evenly the host loop delivers frames, which sets the cushion needed. All counters are session-scoped and reset when a recording starts. Requires the emulator to be running.)~",
        Json::object(), Json::array());
    tools.Add(
        910, "get_paula_state",
        R"~(Chipset-side state of Paula's four audio voices — the sibling of get_audio_stats, which measures the host path instead. Per channel: AUDxLC (sample start address), AUDxLEN (words), AUDxPER and the playback rate it implies, the ProTracker note that period corresponds to, AUDxVOL, whether that channel's DMA is on, whether its interrupt is pending/enabled, and the ADKCON attach bits (channel n modulating channel n+1's volume or period). `audible` is false when the Audio window has muted that voice via PuAE's audio_channel_mask; `channelMask` is the raw mask, bit n per channel. `peak`/`rms`/`sampleCount` come from the core's per-sample tap and read 0 when `traceAvailable` is false (a core built before the audio patch). `ledFilterOn` is the live low-pass state, which in 'emulated' filter mode follows the power LED rather than any setting. Requires the emulator to be running.)~",
        Json::object(), Json::array());
    tools.Add(
        920, "start_audio_record",
        R"~(Start capturing emulator audio to WAV at one or both debug taps. `core` captures the libretro batch payload before Vislanto's ring buffer — what PuAE actually synthesised — and works even with no host audio device, so it is the deterministic/headless tap. `device` captures the buffer handed to the sound card — what you actually hear. Recording both writes a matched pair (the device file gets a '.device' infix) so the two can be compared directly: clean at core but corrupt at device isolates the fault to Vislanto's host audio path. Each WAV gets a '<path>.json' sidecar with per-block ring level, held-frame and dropped-frame counts.)~",
        Json::object(
            {{"tap", Json{{"type", "string"},
                          {"enum", Json::array({"core", "device", "both"})},
                          {"description", "which tap(s) to capture (default both)"}}},
             {"path", Json{{"type", "string"},
                           {"description", "file name of the .wav in the program's recordings folder: a plain name "
                                           "without folders; end it with ! to replace a recording the program made"}}},
             {"seconds", Json{{"type", "number"},
                              {"description", "stop automatically after this much audio (0 = until stopped)"}}}}),
        Json::array({"path"}));
    tools.Add(930, "stop_audio_record", R"~(Stop audio capture at both taps and finalise the WAV files.)~",
              Json::object(), Json::array());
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
        .UnavailableAs("disk log unavailable");
    tools.Add(
        950, "add_disk_breakpoint",
        R"~(Break when the emulated program starts a disk DMA transfer, so a disk write traps at the instruction that caused it. access/track/cyl/side/addr predicates are evaluated when DSKLEN is written, halting on the arming instruction; a sector predicate needs the MFM headers and so halts at transfer completion instead (the disk log still reports the arming PC). Requires a core built from PuAE >= 1.19.0.)~",
        Json::object(
            {{"access", Json{{"type", "string"},
                             {"enum", Json::array({"any", "read", "write"})},
                             {"description", "which transfers to trap on: any, read or write (required)"}}},
             {"track", Json{{"type", "integer"}, {"description", "cyl*2+side, 0-159; shorthand for cyl+side"}}},
             {"cyl", Json{{"type", "integer"}, {"description", "cylinder 0-82 (omit for any)"}}},
             {"side", Json{{"type", "integer"}, {"description", "head 0 or 1 (omit for any)"}}},
             {"sector",
              Json{{"type", "integer"}, {"description", "AmigaDOS sector 0-10 (omit for any); breaks at completion"}}},
             {"addrLo", AddressSchema()},
             {"addrHi", AddressSchema()}}),
        Json::array({"access"}));
    tools.Add(960, "remove_disk_breakpoint", R"~(Disarm the disk DMA breakpoint set by add_disk_breakpoint.)~",
              Json::object(), Json::array());
}

}  // namespace vsl::core::mcp
