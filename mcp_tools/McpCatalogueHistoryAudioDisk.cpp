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
    tools
        .Add(
            890, "get_register_log",
            R"~(The current frame's custom-register writes in beam order (mirrors the Register Operations window) — who wrote a chipset register and when, which neither the copper trace (instructions, not effects) nor get_custom_registers (current value, no history) can answer. Per write: lRef (the vpos*228+hpos timestamp every other debugger view shares), raster line+clock, source (cpu|copper), register name+offset, value, whether it `changed` the previous value this frame, and the writing PC (for a copper write, the address of the MOVE itself). Covers CPU and Copper writes only: chipset activity that bypasses the register-write path — sprite DMA loading SPRxPOS/CTL/DATA, bitplane pointer auto-increment — does not appear here. Requires the emulator to be running and a core built with the register-log patch (`coreSupported` reports this). Also returns `beam` ({vpos, hpos}): the log covers the current frame up to the moment you asked.)~",
            Json::object({{"limit", Json{{"type", "integer"},
                                         {"description",
                                          "max writes returned, newest frame (default 64, max 2000, 0 = all)"}}}}),
            Json::array())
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
        .UnavailableAs("disk log unavailable");
}

}  // namespace vsl::core::mcp
