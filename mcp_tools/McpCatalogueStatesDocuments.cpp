// Tool catalogue entries: Saved states, breakpoints, watchpoints, KPrintF rules, documents, the console and the CPU trace.
// The descriptions are what an assistant reads about each tool before it calls it.

#include "mcp_tools/McpCatalogue.h"

namespace vsl::core::mcp {

void AppendStateBreakpointDocumentEntries(McpToolTable& tools)
{
    tools.Add(
        310, "save_state",
        R"~(Snapshot the entire machine (CPU, chip state, RAM and the beam position) under a name, so you can return to this moment later instead of re-booting. The snapshot is the machine as it stands, wherever the beam is: taken mid-frame (at a breakpoint, after steps or steps back), a restore resumes at that same beam position and runs on exactly as the machine would have from the moment of the save. Kept in memory by default; pass persist:true to also write it to disk so it survives an app restart. The core build and mounted document are recorded and checked on restore.)~",
        Json::object(
            {{"name", Json{{"type", "string"}, {"description", "1-64 chars: letters, digits, '-', '_', '.'"}}},
             {"persist",
              Json{{"type", "boolean"}, {"default", false}, {"description", "also write the snapshot to disk"}}}}),
        Json::array({"name"}));
    tools.Add(
        320, "load_state",
        R"~(Restore a snapshot taken with save_state. The machine comes back exactly as it was saved — PC, registers, RAM, chip state and the beam position — and runs on from there as it would have from the moment of the save, so chipset state compares equal either side of a round trip. This does not change the run/pause state: a restore made while paused (the usual case, since you snapshot at a stop) leaves the machine paused, and injected input from click_mouse / press_key is duration-based and does not advance until you resume. `frameCount` is a host-side counter and is NOT rewound by a restore; the snapshot's own frame comes back in the reply's `frame` field. Refuses a snapshot taken on a different core build or with a different document mounted. Breakpoint/watchpoint state is re-read from the core afterwards.)~",
        Json::object({{"name", Json{{"type", "string"}}}}), Json::array({"name"}));
    tools.Add(
        330, "list_states",
        R"~(List saved machine-state snapshots (name, size, frame, whether persisted, core version, document, capture time), newest first.)~",
        Json::object(), Json::array());
    tools.Add(340, "delete_state", R"~(Delete a saved snapshot and its file.)~",
              Json::object({{"name", Json{{"type", "string"}}}}), Json::array({"name"}));
    tools.Add(
        470, "load_document",
        R"~(Load an ADF/EXE/DMS/etc. document by file path, ALWAYS re-reading it from disk. Replaces the currently open document; if that one has unsaved changes the load is refused unless force is true. `force` is about discarding unsaved edits - it has nothing to do with re-reading, which now happens unconditionally. Re-loading a path that is already open used to focus the existing tab and return ok:true WITHOUT touching the file, so an edit-build-test loop silently kept testing the previous build; that is fixed, and close_document is no longer needed in between. Loading a document that is currently in a drive performs a DISK SWAP: the new image is ejected and re-inserted into every drive that held the old copy, immediately, without stopping the machine. So the loop for a rebuilt image is load_document then reset_emulator (a warm reset keeps the disk in the drive and reboots off it). A full stop/start also works but is not required. The path must lie below a folder open in the program (a host folder document) or below one of Vislanto's own folders; a plain file name is read from the profile's documents folder, as a tool's console LOAD is. Any other path, a link leading out of those folders, or anything but a regular file is refused with a sentence naming this rule.)~",
        Json::object({{"path", Json{{"type", "string"}}},
                      {"force", Json{{"type", "boolean"},
                                     {"default", false},
                                     {"description", "replace the open document even if it has unsaved changes"}}},
                      {"reload", Json{{"type", "boolean"},
                                      {"default", true},
                                      {"description", "re-read the file when this path is already open (default true). "
                                                      "Only set false to deliberately keep in-memory edits."}}}}),
        Json::array({"path"}));
    tools.Add(
        480, "load_document_bytes",
        R"~(Load an image sent as bytes rather than a path - for a caller with no file to point at, such as a page in a browser (which cannot write one). The bytes are written to `name` in Vislanto's temp folder (vislanto-documents) and loaded as load_document loads a path, so sending the same name again re-reads it and swaps it into any drive that holds it: load_document_bytes then reset_emulator reboots off the new image. The reply gives the path it was written to.)~",
        Json::object({{"name", Json{{"type", "string"},
                                    {"description", "a plain file name whose extension says what it is: sync.adf, "
                                                    "demo.exe (letters, digits, . - _; 64 at most)"}}},
                      {"data", Json{{"type", "string"}, {"description", "the image, base64"}}},
                      {"force", Json{{"type", "boolean"},
                                     {"default", false},
                                     {"description", "replace the open document even if it has unsaved changes"}}}}),
        Json::array({"name", "data"}));
    tools.Add(490, "list_documents", R"~(List currently open documents (with indices).)~", Json::object(),
              Json::array());
    tools.Add(500, "run_document", R"~(Boot the open document at the given index in the emulator.)~",
              Json::object({{"index", Json{{"type", "integer"}}}}), Json::array({"index"}));
    tools.Add(
        510, "close_document",
        R"~(Close the open document at the given 0-based index (see list_documents). If it has unsaved changes the close is refused unless force is true.)~",
        Json::object(
            {{"index", Json{{"type", "integer"}}},
             {"force", Json{{"type", "boolean"}, {"description", "close even if the document has unsaved changes"}}}}),
        Json::array({"index"}));
    tools.Add(
        530, "set_cpu_trace",
        R"~(Enable/disable the per-instruction CPU trace buffer. Required before get_profile has data (records every 68k instruction each frame; ~14-17k entries/frame on an A500). Run at least one frame after enabling.)~",
        Json::object({{"enabled", Json{{"type", "boolean"}, {"description", "true to record, false to stop"}}}}),
        Json::array({"enabled"}));
    tools.Add(
        540, "get_profile",
        R"~(Source-level CPU profiler snapshot for the last traced frame. view=functions (per-function cycle rollup, default), instructions (per-PC hot spots), flat (leaf-function timeline bands), flame (call-stack timeline bands), or callstack. view=callstack returns two stacks: liveStack, a real DWARF unwind of the halted CPU (needs the machine paused, but NO CPU trace) and callStack, the traced reconstruction at the frame-scrubber playhead. The other views require CPU trace enabled (see set_cpu_trace); functions/flame/callstack also need debug symbols (a sibling .elf next to the loaded program).)~",
        Json::object(
            {{"view", Json{{"type", "string"},
                           {"enum", Json::array({"functions", "instructions", "flat", "flame", "callstack"})},
                           {"description", "which profiling surface (default functions)"}}},
             {"limit",
              Json{{"type", "integer"},
                   {"description", "max rows (default 32, max 1000). Rows are sorted by cycles, so a limit drops the "
                                   "cheapest; the reply's truncated/droppedRows/droppedCycles say what it left out"}}},
             {"pcLo", Json{{"type", Json::array({"integer", "string"})},
                           {"description", "view=instructions: only PCs from here (applied before limit)"}}},
             {"pcHi", Json{{"type", Json::array({"integer", "string"})},
                           {"description", "view=instructions: only PCs below here (exclusive)"}}}}),
        Json::array());
}

}  // namespace vsl::core::mcp
