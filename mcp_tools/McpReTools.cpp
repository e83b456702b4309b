#include "mcp_tools/McpReTools.h"

#include "mcp_tools/McpCatalogue.h"
#include "mcp_tools/McpDiskFileTools.h"
#include "mcp_tools/McpDosBreakpointTools.h"
#include "mcp_tools/McpExecTools.h"
#include "mcp_tools/McpMemoryTools.h"
#include "mcp_tools/McpSourceTools.h"
#include "mcp_tools/McpToolArgs.h"
#include "mcp_tools/McpTraceTools.h"

#include <map>

namespace vsl::core {

namespace {

using Json = nlohmann::json;
using mcp::Err;
using mcp::Unavailable;

Json Described(const char* type, const char* text)
{
    return Json{{"type", type}, {"description", text}};
}

// Addresses, and also lengths, block numbers and register values: an integer or a hex text.
Json AddrSchema(const char* text)
{
    return Json{{"type", Json::array({"integer", "string"})}, {"description", text}};
}

Json IntSchema(const char* text)
{
    return Described("integer", text);
}

Json BoolSchema(const char* text)
{
    return Described("boolean", text);
}

Json StrSchema(const char* text)
{
    return Described("string", text);
}

Json EnumSchema(const char* text, std::initializer_list<const char*> values)
{
    Json choices = Json::array();
    for (const char* value : values) choices.push_back(value);
    return Json{{"type", "string"}, {"enum", std::move(choices)}, {"description", text}};
}

// What each tool answers while the service it stands on is missing from the host record.
const std::map<std::string, std::string>& MissingServiceHints()
{
    static const std::map<std::string, std::string> hints = [] {
        std::map<std::string, std::string> table;
        for (const char* tool : {"configure_cpu_trace_history", "get_cpu_trace", "find_in_trace"})
            table[tool] = "Trace history needs a running emulator.";
        table["trace_library_calls"] = "Library call tracing needs a running emulator.";
        for (const char* tool : {"add_dos_breakpoint", "remove_dos_breakpoint", "list_dos_breakpoints"})
            table[tool] = "DOS breakpoints need a running emulator.";
        return table;
    }();
    return hints;
}

}  // namespace

void AppendMcpReToolManifest(mcp::McpToolTable& tools)
{
    const Json rangeList{{"type", "array"},
                         {"items", Json{{"type", "object"},
                                        {"properties", Json{{"addr", AddrSchema("start address")},
                                                            {"len", AddrSchema("length in bytes")}}}}},
                         {"description", "list of {addr, len} ranges"}};
    tools.Add(
        970, "snapshot_memory",
        R"~(Record the current contents of emulated memory under a name, for later comparison with diff_snapshots. With no ranges it captures every writable region, which is what you want for a blind before/after. Snapshots are held server-side and survive load_state, so you can snapshot at a menu, restore, make a different choice and snapshot again — the pair then differ only where that choice was recorded. Distinct from save_state (a whole machine you can restore) and from trainer_search (which hunts for a value rather than recording bytes). All snapshots together hold at most 96 MiB: a capture that would pass that is refused, so delete the ones you are done with.)~",
        Json::object({{"name", StrSchema(R"~(snapshot name (letters, digits, - _ . ; max 64 chars))~")},
                      {"ranges", rangeList},
                      {"replace", BoolSchema(R"~(overwrite an existing snapshot of this name (default true))~")}}),
        Json::array({"name"}));
    tools.Add(
        980, "diff_snapshots",
        R"~(Compare two memory snapshots and report the contiguous runs of bytes that changed (or, with mode:"same", that did not). stableWith names a third snapshot and narrows the result to bytes that changed between A and B and then stayed put — which is how you separate the one byte a menu selection wrote from everything that is merely busy. minRun/maxRun filter by run length, so maxRun:1 finds isolated single-byte differences. Refuses if the snapshots were taken over different memory layouts.)~",
        Json::object({{"a", StrSchema(R"~(earlier snapshot name)~")},
                      {"b", StrSchema(R"~(later snapshot name)~")},
                      {"mode", EnumSchema(R"~(changed (default) reports differing bytes; same reports identical ones)~",
                                          {"changed", "same"})},
                      {"stableWith", StrSchema(R"~(third snapshot C: also require B == C over the whole run)~")},
                      {"exclude", rangeList},
                      {"minRun", IntSchema(R"~(ignore runs shorter than this (default 1))~")},
                      {"maxRun", IntSchema(R"~(ignore runs longer than this (default 0 = no limit))~")},
                      {"limit", IntSchema(R"~(max runs returned (default 256, 0 = all); totals cover everything)~")},
                      {"includeBytes", BoolSchema(R"~(include the before/after bytes (default true))~")}}),
        Json::array({"a", "b"}));
    tools.Add(990, "list_memory_snapshots",
              R"~(Every memory snapshot taken this session, newest first, with the ranges each covers.)~",
              Json::object(), Json::array());
    tools.Add(1000, "delete_memory_snapshot", R"~(Forget a memory snapshot.)~",
              Json::object({{"name", StrSchema(R"~(snapshot name)~")}}), Json::array({"name"}));
    tools.Add(
        1010, "describe_address",
        R"~(Explain what an address actually is, so a raw number from any other tool stops being a raw number. Reports every layer that applies at once: which memory region it is in, which custom or CIA register it is, which 68k exception vector (for anything below $400), which loaded segment and hunk offset, which function from the debug symbols, which ExecBase field, whether it sits in an allocated or a free chunk of a memory pool, whose task stack it belongs to, whether it is a library base or one of that library's jump-table entries (with the LVO), and any label or comment you set earlier.)~",
        Json::object(
            {{"addr", AddrSchema(R"~(the address to explain)~")},
             {"inspectOs",
              BoolSchema(
                  R"~(walk AmigaOS structures (default true; set false when no OS is booted or Exec has been torn down))~")}}),
        Json::array({"addr"}));
    tools.Add(
        1020, "list_segments",
        R"~(Where the running AmigaDOS program's hunks were loaded: the base, size and end of each segment, plus the program base to subtract from a PC to get a link-time address. Walks ExecBase -> ThisTask -> pr_CLI -> cli_Module in emulated memory, so it needs a program started from a booted disk.)~",
        Json::object(), Json::array());
    tools.Add(
        1030, "map_file_to_memory",
        R"~(Pair an AmigaDOS executable's hunks with where they were loaded, and translate between a runtime address and a file offset in either direction. Defaults to the active document; point `path` at the executable itself, not at the disk image containing it. Works on the file alone when nothing is running — the hunk table is reported either way, just without bases. A fileOffset is the position of that very byte in the file (xxd -s shows it); BSS bytes are in no file. Only a plain file of at most 16 MiB is read.)~",
        Json::object({{"path", StrSchema(R"~(host path of the executable (defaults to the active document))~")},
                      {"addr", AddrSchema(R"~(runtime address to translate to a file offset)~")},
                      {"offset", AddrSchema(R"~(file offset to translate to a runtime address)~")}}),
        Json::array());
    tools.Add(
        1040, "list_disk_files",
        R"~(The AmigaDOS directory tree of the mounted disk image, with each entry's full path, header block, size, protection bits, comment and date. This reads the image through its filesystem, unlike read_disk_sectors which reads the emulated drive's raw tracks. Pull s/startup-sequence and the loader out statically, before booting and again afterwards, to test whether anything on disk was rewritten.)~",
        Json::object({{"path", StrSchema(R"~(only list entries under this directory (default: the whole disk))~")},
                      {"recursive", BoolSchema(R"~(descend into subdirectories (default true))~")},
                      {"includeDeleted",
                       BoolSchema(R"~(also list deleted files still recoverable from the bitmap (default false))~")},
                      {"limit", IntSchema(R"~(max entries returned (default 500, 0 = all))~")}}),
        Json::array());
    tools.Add(
        1050, "read_disk_file",
        R"~(Read a file out of the mounted disk image by path or header block. Returns the content plus the list of blocks it occupies, so a later find_disk_bytes hit can be tied back to it. encoding:"text" escapes non-printable bytes, which is what you want for a startup-sequence; use hex or base64 for binaries.)~",
        Json::object(
            {{"path", StrSchema(R"~(volume-relative path, e.g. "s/startup-sequence")~")},
             {"headerBlock", AddrSchema(R"~(file header block, as reported by list_disk_files)~")},
             {"offset", IntSchema(R"~(byte offset to start at (default 0))~")},
             {"length", IntSchema(R"~(max bytes to return (default 0 = the whole file))~")},
             {"encoding", EnumSchema(R"~(how to render the bytes (default text))~", {"text", "hex", "base64"})}}),
        Json::array());
    tools.Add(
        1060, "find_disk_bytes",
        R"~(Search the whole disk image, byte by byte and across block boundaries, and report which file owns each hit. A match in a block no file claims is the interesting case: that is a stash written into a spare or free sector. Searches the image directly, so it works without booting.)~",
        Json::object({{"text", StrSchema(R"~(ASCII string to look for)~")},
                      {"pattern", StrSchema(R"~(hex digit pairs to look for, e.g. "4E75")~")},
                      {"caseSensitive", BoolSchema(R"~(default true; only affects text searches)~")},
                      {"resolveOwners", BoolSchema(R"~(resolve the owning file for each hit (default true))~")},
                      {"limit", IntSchema(R"~(max matches returned (default 100, 0 = all))~")}}),
        Json::array());
    tools.Add(
        1070, "which_file_owns",
        R"~(Name the file that owns a block of the mounted image, or say plainly that nothing does. Reports the block's type, whether the bitmap has it marked free, and the owning file's path and size. Accepts a block number or a byte offset into the image.)~",
        Json::object({{"block", AddrSchema(R"~(512-byte block number)~")},
                      {"offset", AddrSchema(R"~(byte offset into the image (converted to a block))~")}}),
        Json::array());
    tools.Add(
        1080, "list_free_memory",
        R"~(Exec's free memory, chunk by chunk: for every MemHeader on ExecBase->MemList its name, attributes, bounds, mh_Free, the free chunks (address and size, in list order) and the largest - what an AllocMem of a given size can actually get, which a total cannot say. `consistent` is false when the chunks do not add up to mh_Free (a damaged list). chip/fast give each type's free total and largest chunk.)~",
        Json::object({{"minSize", IntSchema(R"~(only list chunks at least this big (default 0))~")},
                      {"limit", IntSchema(R"~(chunks listed per MemHeader (default 64, 0 = all))~")}}),
        Json::array());
    tools.Add(
        1090, "get_debug_resources",
        R"~(Orlimar's debug registry: everything the running program registered with debug_register_bitmap/palette/copperlist (and the Profile and Zevrok blocks) - type, address, size, name, and for a bitmap its width, height, planes and layout. `generation` changes on every registration. Needs Orlimar debug support on before the program runs; the reply says when it is off.)~",
        Json::object(), Json::array());
    tools.Add(
        1100, "set_core_option",
        R"~(Set one PuAE core option (puae_floppy_speed, puae_cpu_compatibility, ...) for THIS session: it beats the saved setting and the model preset until Vislanto exits, and your saved preferences are not touched. persist:true saves it the way the Emulator Preferences dialog does instead. clear:true removes a session value. The core reads options on its next update: some apply at once, the machine's shape (CPU, memory, chipset, Kickstart) on the next start or reset. An unknown key or a value the option does not take is an error naming what it does take.)~",
        Json::object({{"key", StrSchema(R"~(the option, e.g. puae_floppy_speed)~")},
                      {"value", StrSchema(R"~(its new value, e.g. "800" (turbo floppy))~")},
                      {"persist", BoolSchema(R"~(save it to the preferences instead of this session only)~")},
                      {"clear", BoolSchema(R"~(remove this session's value for key)~")}}),
        Json::array());
    tools.Add(
        1110, "attach_symbols",
        R"~(Give symbols, source lines and call frames to a program no seglist describes - one a disk's own loader put in memory (flattened, relocated, its .data and .bss not where the ELF has them). Each ELF section is placed at the address you pass - text/data/bss for the first executable, data and bss sections, or `sections` by name - or, when not passed, wherever its bytes are found in memory (relocation sites ignored; a .bss can only be passed). The reply lists every section with where it went and how. From then on resolve_source_line, line_coverage, the profiler's function view and the Call Stack use them, until the next compile-and-run.)~",
        Json::object(
            {{"elf", StrSchema(R"~(path to the program's .elf)~")},
             {"text", AddrSchema(R"~(where its code section is)~")},
             {"data", AddrSchema(R"~(where its data section is)~")},
             {"bss", AddrSchema(R"~(where its bss section is)~")},
             {"sections", Json{{"type", "object"},
                               {"description", R"~(other sections by name, e.g. {".MEMF_CHIP": "0x20000"})~"}}}}),
        Json::array({"elf"}));
    tools.Add(
        1120, "list_resident_modules",
        R"~(Everything on ExecBase->ResModules: the ROM's own RomTags plus anything added to the list. Entries reached through the bit-31 redirect are flagged, which is how an injected module in RAM shows up next to the ROM ones. Each tag's matchword and matchtag are validated, so a bogus pointer is reported as bogus rather than as a module.)~",
        Json::object(), Json::array());
    tools.Add(
        1130, "get_reboot_survivors",
        R"~(The specific list of things that outlive a reset: the three capture vectors (ColdCapture/CoolCapture/WarmCapture, flagged when they point outside ROM), KickTagPtr and KickMemPtr with the tags and memory blocks they name, and any memory pool whose mh_Upper sits below the end of its region — i.e. memory stolen off the top. Use this when a program reboots the machine rather than chaining into the DOS boot. Note a stock boot already shows a few KB missing off the top of a pool (Exec reserves it), so compare against a clean boot rather than reading any stolenMemory entry as tampering.)~",
        Json::object(), Json::array());
    tools.Add(
        1140, "configure_cpu_trace_history",
        R"~(Turn on the rolling instruction history that get_cpu_trace and find_in_trace search. The core's own trace buffer only holds the current frame, so without this a provenance question can only be asked about the frame you are sitting in. Off by default because each record is about 90 bytes and a traced frame is 14-17k instructions. This is only the history; the per-instruction trace itself is switched on with set_cpu_trace.)~",
        Json::object(
            {{"enabled",
              BoolSchema(
                  R"~(start (true) or stop (false) recording; starting clears the existing history, stopping keeps it searchable)~")},
             {"maxRecords",
              IntSchema(
                  R"~(ring capacity in instructions (default 500000, about 30 frames and 44 MB; 1000-5000000))~")},
             {"clear", BoolSchema(R"~(discard the recorded history)~")}}),
        Json::array());
    tools.Add(
        1150, "get_cpu_trace",
        R"~(Page through the recorded instruction history: sequence number, frame, cycle and beam-relative position, PC and raw bytes, optionally the whole register file. Needs configure_cpu_trace_history and set_cpu_trace both on, and at least one frame run.)~",
        Json::object({{"frame", IntSchema(R"~(only this emulated frame)~")},
                      {"startSeq", IntSchema(R"~(begin at this sequence number (default: the oldest kept))~")},
                      {"limit", IntSchema(R"~(max records (default 64, 0 = all))~")},
                      {"newestFirst", BoolSchema(R"~(walk backwards from the most recent (default false))~")},
                      {"includeRegs", BoolSchema(R"~(include D0-D7/A0-A7/SR per record (default false))~")}}),
        Json::array());
    tools.Add(
        1160, "find_in_trace",
        R"~(Search the recorded instruction history. mode:"filter" matches on PC range, frame and a register value. mode:"accesses" decodes each instruction's effective address from the registers captured with it and returns everything that touched a range — "who reads this?" answered after the fact. mode:"lastWriter" returns the single most recent instruction to write the range; pass its seq back as beforeSeq to step to the writer before that, and keep walking the provenance backwards.)~",
        Json::object({{"mode", EnumSchema(R"~(which search (default filter))~", {"filter", "accesses", "lastWriter"})},
                      {"addr", AddrSchema(R"~(target address (required for accesses and lastWriter))~")},
                      {"len", AddrSchema(R"~(target length in bytes (default 1))~")},
                      {"readsOnly", BoolSchema(R"~(accesses mode: only reads)~")},
                      {"writesOnly", BoolSchema(R"~(accesses mode: only writes)~")},
                      {"beforeSeq", IntSchema(R"~(only consider records before this sequence number)~")},
                      {"pcLo", AddrSchema(R"~(lowest PC to match (with pcHi))~")},
                      {"pcHi", AddrSchema(R"~(first PC above the range (with pcLo))~")},
                      {"frame", IntSchema(R"~(only this emulated frame)~")},
                      {"reg", StrSchema(R"~(register name to test, e.g. "d0", "a6", "pc", "sp")~")},
                      {"regValue", AddrSchema(R"~(value that register must hold)~")},
                      {"limit", IntSchema(R"~(max records (default 64, 0 = all))~")},
                      {"newestFirst", BoolSchema(R"~(walk backwards (defaults true for address searches))~")},
                      {"includeRegs", BoolSchema(R"~(include the register file per record (default false))~")}}),
        Json::array());
    tools.Add(
        1170, "trace_library_calls",
        R"~(Every AmigaOS library call in the recorded instruction history, with its arguments decoded — including the strings they point at — and D0 on return. A call through a library executes the JMP at its jump-table entry, so the trace's PCs identify the call and the registers captured alongside give the arguments; nothing is hooked and nothing is patched. Watch dos.library for Open/Read/Seek/LoadSeg/Execute, and exec.library for the classic hiding places: AllocAbs, FindPort, FindResident, FindSemaphore, OpenResource. Needs configure_cpu_trace_history and set_cpu_trace on.)~",
        Json::object(
            {{"library",
              StrSchema(R"~(Amiga node name, e.g. "dos.library" (default: every open library, device and resource))~")},
             {"functions", Json{{"type", "array"},
                                {"items", Json{{"type", "string"}}},
                                {"description", R"~(only these function names (default: all))~"}}},
             {"sinceSeq", IntSchema(R"~(only calls at or after this trace sequence number)~")},
             {"limit", IntSchema(R"~(max calls returned (default 64, 0 = all))~")}}),
        Json::array());
    tools.Add(
        1180, "resolve_source_line",
        R"~(Where a source line's machine code actually is, and whether it has any. This is the reverse of a symbol lookup, and on an optimised build it is the question that matters: under -Ofast -flto -fwhole-program many lines generate no code of their own (folded into a caller) while others generate several disjoint stretches (inlined or unrolled), so a breakpoint on them either never fires or covers only part of the line.
`status` is the useful part: "exact" (the line has code), "moved" (it does not, but a later line within the search window does -- `resolvedLine` says which), "none" (the file is covered and this line genuinely produced nothing), "file_unknown" (no such file in this build's line table), or "file_not_covered" (the file is named but its compilation unit could not be read).
`sites` lists every address range, link-time and relocated, with `isStmt` marking the locations the compiler recommends stopping at.)~",
        Json::object(
            {{"file", StrSchema(R"~(Source path; matched by trailing components, so a bare basename usually works.)~")},
             {"line", IntSchema(R"~(1-based source line.)~")},
             {"stmtOnly",
              BoolSchema(
                  R"~(Prefer is_stmt locations (default true). Set false to see every address the line touched.)~")}}),
        Json::array({"file", "line"}));
    tools.Add(
        1190, "line_coverage",
        R"~(Did this source line execute, in which of its copies, and with what register values? The retrospective counterpart to a breakpoint, and on a -Ofast -flto -fwhole-program build usually the only thing that can answer: most lines generate no code of their own to break on, and those that do are often scattered across several inlined or unrolled copies, so one breakpoint address covers only part of the line.
Every stretch of code the line produced is listed, executed or not -- "the line ran, but only two of its four copies did" is usually the interesting answer, and it is invisible if unexecuted stretches are dropped. Each carries its hit count, its inline chain when the line was inlined, and the register file at its first execution.
Needs CPU trace history (see configure_cpu_trace_history) and a relocated program; without either it returns the addresses and says so in `hint` rather than reporting zero hits, which would read as "never ran".)~",
        Json::object(
            {{"file", StrSchema(R"~(Source path; matched by trailing components, so a bare basename usually works.)~")},
             {"line", IntSchema(R"~(1-based source line.)~")},
             {"frame",
              IntSchema(
                  R"~(Only count hits in this emulated frame. Omit or 0 for every frame still in the trace.)~")}}),
        Json::array({"file", "line"}));
    tools.Add(
        1200, "add_dos_breakpoint",
        R"~(Break when a library function is called, optionally only when a string argument matches — "stop when anything opens a file called loader", without knowing an address in advance. The breakpoint sits on the library's jump-table entry; on each call the named argument is read out of emulated memory and execution silently resumes when it does not match. That costs a host round-trip per call, which is nothing for Open or LoadSeg and slow if you point it at Read. Needs the library to be open already.)~",
        Json::object(
            {{"function", StrSchema(R"~(function name, e.g. "Open" or "LoadSeg")~")},
             {"library", StrSchema(R"~(Amiga node name (default "dos.library"))~")},
             {"nameMatch",
              StrSchema(
                  R"~(only break when the function's string argument matches this (default: break on every call))~")},
             {"matchMode", EnumSchema(R"~(how nameMatch is applied (default contains))~",
                                      {"contains", "equals", "prefix", "suffix"})},
             {"caseSensitive", BoolSchema(R"~(default false, matching AmigaDOS)~")},
             {"oneShot", BoolSchema(R"~(remove the rule after it stops once (default false))~")}}),
        Json::array({"function"}));
    tools.Add(1210, "remove_dos_breakpoint", R"~(Remove a DOS breakpoint by id.)~",
              Json::object({{"id", IntSchema(R"~(id from add_dos_breakpoint / list_dos_breakpoints)~")}}),
              Json::array({"id"}));
    tools.Add(
        1220, "list_dos_breakpoints",
        R"~(Every DOS breakpoint currently set, with the calls each has seen, how many actually stopped, and the last string argument observed.)~",
        Json::object(), Json::array());
}

const std::vector<std::string>& McpReToolNames()
{
    static const std::vector<std::string> kToolNames = {"snapshot_memory",       "diff_snapshots",
                                                        "list_memory_snapshots", "delete_memory_snapshot",
                                                        "describe_address",      "list_segments",
                                                        "map_file_to_memory",    "list_disk_files",
                                                        "read_disk_file",        "find_disk_bytes",
                                                        "which_file_owns",       "list_resident_modules",
                                                        "get_reboot_survivors",  "configure_cpu_trace_history",
                                                        "get_cpu_trace",         "find_in_trace",
                                                        "trace_library_calls",   "add_dos_breakpoint",
                                                        "remove_dos_breakpoint", "list_dos_breakpoints",
                                                        "resolve_source_line",   "line_coverage",
                                                        "list_free_memory",      "get_debug_resources",
                                                        "set_core_option",       "attach_symbols"};
    return kToolNames;
}

std::optional<Json> DispatchMcpReTool(const std::string& name, const Json& args, const McpHost& host)
{
    if (std::optional<Json> answer = DispatchMcpMemoryTool(name, args, host)) return answer;
    if (std::optional<Json> answer = DispatchMcpExecTool(name, args, host)) return answer;
    if (std::optional<Json> answer = DispatchMcpDiskFileTool(name, args, host)) return answer;
    if (std::optional<Json> answer = DispatchMcpDosBreakpointTool(name, args, host)) return answer;
    if (std::optional<Json> answer = DispatchMcpTraceTool(name, args, host)) return answer;
    if (std::optional<Json> answer = DispatchMcpSourceTool(name, args, host)) return answer;
    const auto hint = MissingServiceHints().find(name);
    if (hint == MissingServiceHints().end()) return std::nullopt;
    return Unavailable(hint->second);
}

}  // namespace vsl::core
