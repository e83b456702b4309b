// The console's command words and the general commands: help, key help, clear and version.

#include "console/ArCommandInterpreter.h"
#include "console/ArText.h"
#include "core/settings/PrivateFeaturesFlag.h"

#include <fmt/format.h>

namespace vsl::core {

void ArCommandInterpreter::HandleCommand(const std::string& line)
{
    if (line.empty()) return;
    m_state = None;
    m_listingEnd.reset();
    const size_t split = line.find_first_of(" \t");
    const std::string word = ar::ToUpper(line.substr(0, split));
    const std::string args = split == std::string::npos ? std::string() : ar::Trim(line.substr(split + 1));

    // The word table, in comparison order; words are never abbreviated.
    struct Entry {
        const char* word;
        std::function<void()> run;
    };
    const Entry table[] = {
        {"M", [&] { CmdMem(args, 1, false); }},
        {"MM", [&] { CmdMem(args, 8, false); }},
        {"MMM", [&] { CmdMem(args, 16, false); }},
        {"N", [&] { CmdMem(args, 1, true); }},
        {"NN", [&] { CmdMem(args, 8, true); }},
        {"NNN", [&] { CmdMem(args, 16, true); }},
        {"NO", [&] { CmdAsciiOffset(args); }},
        {"Y", [&] { CmdMemBin(args, 1); }},
        {"YY", [&] { CmdMemBin(args, 8); }},
        {"YYY", [&] { CmdMemBin(args, 16); }},
        {"YS", [&] { CmdBinSize(args); }},
        {"MQ", [&] { CmdMemQuick(args, false); }},
        {"NQ", [&] { CmdMemQuick(args, true); }},
        {"D", [&] { CmdDisasm(args, 1); }},
        {"DD", [&] { CmdDisasm(args, 8); }},
        {"DDD", [&] { CmdDisasm(args, 16); }},
        {"R", [&] { CmdRegisters(args); }},
        {"RC", [&] { CmdCpuExtRegs('C'); }},
        {"RF", [&] { CmdCpuExtRegs('F'); }},
        {"RM", [&] { CmdCpuExtRegs('M'); }},
        {"E", [&] { CmdCustomRegs(args); }},
        {"C", [&] { CmdCopper(args); }},
        {"A", [&] { CmdAssemble(args); }},
        {"?",
         [&] {
             if (args.empty())
                 CmdHelp(args);
             else
                 CmdCalc(args);
         }},
        {"HELP", [&] { CmdHelp(args); }},
        {"H", [&] { CmdHelp(args); }},
        {"KEYS", [&] { CmdKeys(args); }},
        {"CLS", [&] { CmdClear(args); }},
        {"CLEAR", [&] { CmdClear(args); }},
        {"VERSION", [&] { CmdVersion(args); }},
        {"VER", [&] { CmdVersion(args); }},
        {"V", [&] { CmdVersion(args); }},
        {"W", [&] { CmdCia(args); }},
        {"PALETTE", [&] { CmdPalette(args); }},
        {"PAL", [&] { CmdPalette(args); }},
        {"CHIPREGS", [&] { CmdChipRegs(args); }},
        {"DCHIP", [&] { CmdDChip(args); }},
        {"BPL", [&] { CmdDisplayMask(args, kBitplaneGroup); }},
        {"BITPLANES", [&] { CmdDisplayMask(args, kBitplaneGroup); }},
        {"SPR", [&] { CmdDisplayMask(args, kSpriteGroup); }},
        {"SPRITES", [&] { CmdDisplayMask(args, kSpriteGroup); }},
        {"PF", [&] { CmdDisplayMask(args, kPlayfieldGroup); }},
        {"PLAYFIELDS", [&] { CmdDisplayMask(args, kPlayfieldGroup); }},
        {"DISPLAY", [&] { CmdDisplay(args); }},
        {"DISP", [&] { CmdDisplay(args); }},
        {"HD", [&] { CmdHardDrives(args); }},
        {"G", [&] { CmdGo(args); }},
        {"X", [&] { CmdGo(std::string()); }},
        {"STOP", [&] { CmdStop(args); }},
        {"START", [&] { CmdStart(args); }},
        {"TURBO", [&] { CmdTurbo(args); }},
        {"WARP", [&] { CmdTurbo(args); }},
        {"SF", [&] { CmdStepFrame(args); }},
        {"EF", [&] { CmdEndFrame(args); }},
        {"RUNTO", [&] { CmdRunUntilFrame(args); }},
        {"PAUSE", [&] { CmdPause(args); }},
        {"S", [&] { CmdStep(args, false); }},
        {"ST", [&] { CmdStep(args, false); }},
        {"TR", [&] { CmdStep(args, true); }},
        {"TA", [&] { CmdTraceUntil(args); }},
        {"RESET", [&] { CmdReset(args); }},
        {"BS", [&] { CmdBreakSet(args); }},
        {"BD", [&] { CmdBreakDelete(args); }},
        {"B", [&] { CmdBreakList(args); }},
        {"BDA", [&] { CmdBreakDeleteAll(args); }},
        {"MS", [&] { CmdWatchSet(args); }},
        {"MD", [&] { CmdWatchDelete(args); }},
        {"MW", [&] { CmdWatchList(args); }},
        {"MDA", [&] { CmdWatchDeleteAll(args); }},
        {"COMP", [&] { CmdCompare(args); }},
        {"TRANS", [&] { CmdTransfer(args); }},
        {"EX", [&] { CmdExchange(args); }},
        {"O", [&] { CmdFill(args); }},
        {"WS", [&] { CmdWriteString(args); }},
        {"MEMCODE", [&] { CmdByteOperation(args, false); }},
        {"ADD", [&] { CmdByteOperation(args, true); }},
        {"LM", [&] { CmdLoadMem(args); }},
        {"SM", [&] { CmdSaveMem(args); }},
        {"CRC16", [&] { CmdCrc(args, false); }},
        {"CRC32", [&] { CmdCrc(args, true); }},
        {"BKS", [&] { CmdKprintfSet(args); }},
        {"BK", [&] { CmdKprintfList(args); }},
        {"BKD", [&] { CmdKprintfDelete(args); }},
        {"BKDA", [&] { CmdKprintfDeleteAll(args); }},
        {"EXECBASE", [&] { CmdExecBase(args); }},
        {"AVAIL", [&] { CmdAvail(args); }},
        {"LIBRARIES", [&] { CmdLibraries(args); }},
        {"LIBS", [&] { CmdLibraries(args); }},
        {"DEVICES", [&] { CmdDevices(args); }},
        {"RESOURCES", [&] { CmdResources(args); }},
        {"TASKS", [&] { CmdTasks(args); }},
        {"PORTS", [&] { CmdPorts(args); }},
        {"INTERRUPTS", [&] { CmdInterrupts(args); }},
        {"INTS", [&] { CmdInterrupts(args); }},
        {"EXCEPTIONS", [&] { CmdExceptions(args); }},
        {"KICKVER", [&] { CmdKickVer(args); }},
        {"TM", [&] { CmdTag(args, TagKind::Comment); }},
        {"TL", [&] { CmdTag(args, TagKind::Label); }},
        {"TB", [&] { CmdTag(args, TagKind::Block); }},
        {"TMD", [&] { CmdTagDelete(args, false); }},
        {"TBD", [&] { CmdTagDelete(args, true); }},
        {"TMS", [&] { CmdTagMemShow(args); }},
        {"FRAME", [&] { CmdFrame(args); }},
        {"HISTORY", [&] { CmdHistory(args); }},
        {"HIST", [&] { CmdHistory(args); }},
        {"REWIND", [&] { CmdRewind(args); }},
        {"RW", [&] { CmdRewind(args); }},
        {"GOTO", [&] { CmdGoto(args); }},
        {"DIFF", [&] { CmdFrameDiff(args); }},
        {"LOOP", [&] { CmdLoop(args); }},
        {"SCEN", [&] { CmdScenario(args); }},
        {"SCENARIO", [&] { CmdScenario(args); }},
        {"COV", [&] { CmdCoverage(args); }},
        {"STATE", [&] { CmdState(args); }},
        {"STATES", [&] { CmdState(args); }},
        {"F", [&] { CmdFind(args, false); }},
        {"FS", [&] { CmdFind(args, true); }},
        {"FR", [&] { CmdFindRelative(args); }},
        {"FA", [&] { CmdFindAccess(args, false); }},
        {"FAQ", [&] { CmdFindAccess(args, true); }},
        {"FB", [&] { CmdBreakBootblock(args); }},
        {"TRB", [&] { CmdBreakBootblock(args); }},
        {"EB", [&] { CmdExceptionBreak(args); }},
        {"BL", [&] { CmdBeamBreak(args); }},
        {"BC", [&] { CmdCopperBreak(args); }},
        {"BDSK", [&] { CmdDiskBreak(args); }},
        {"RT", [&] { CmdDiskRead(args, 5632); }},
        {"RS", [&] { CmdDiskRead(args, 512); }},
        {"RB", [&] { CmdDiskRead(args, 1); }},
        {"WT", [&] { CmdDiskWrite(args, 5632); }},
        {"WDS", [&] { CmdDiskWrite(args, 512); }},
        {"WDB", [&] { CmdDiskWrite(args, 1); }},
        {"BOOTCHK", [&] { CmdBlockChecksum(args, 0); }},
        {"DATACHK", [&] { CmdBlockChecksum(args, 1); }},
        {"BAMCHK", [&] { CmdBlockChecksum(args, 2); }},
        {"TS", [&] { CmdTrainerStart(args); }},
        {"T", [&] { CmdTrainerContinue(args); }},
        {"TX", [&] { CmdTrainerExit(args); }},
        {"TF", [&] { CmdTrainerFind(args, false); }},
        {"TFD", [&] { CmdTrainerFind(args, true); }},
        {"TDS", [&] { CmdDeepStart(args); }},
        {"TDC", [&] { CmdDeepChanged(args); }},
        {"TD", [&] { CmdDeepList(args); }},
        {"TDI", [&] { CmdDeepInspect(args); }},
        {"TDD", [&] { CmdDeepDelete(args); }},
        {"TDX", [&] { CmdDeepExit(args); }},
        {"TRACE", [&] { CmdTrace(args); }},
        {"CALLSTACK", [&] { CmdCallStack(args); }},
        {"CS", [&] { CmdCallStack(args); }},
        {"PROFILE", [&] { CmdProfile(args); }},
        {"PROF", [&] { CmdProfile(args); }},
        {"STACK", [&] { CmdStack(args); }},
        {"CALL", [&] { CmdCall(args); }},
        {"PAULA", [&] { CmdPaulaState(args); }},
        {"AUDIO", [&] { CmdAudioStats(args); }},
        {"AUD", [&] { CmdAudioStats(args); }},
        {"AUDREC", [&] { CmdAudioRecord(args); }},
        {"PR", [&] { CmdProtect(args); }},
        {"PROTECT", [&] { CmdProtect(args); }},
        {"SERIAL", [&] { CmdSerial(args); }},
        {"MODEL", [&] { CmdModel(args); }},
        {"MACHINE", [&] { CmdMachine(args); }},
        {"BLIT", [&] { CmdBlitLog(args); }},
        {"BLITLOG", [&] { CmdBlitLog(args); }},
        {"REGLOG", [&] { CmdRegLog(args); }},
        {"REGS", [&] { CmdRegLog(args); }},
        {"DSKLOG", [&] { CmdDiskLog(args); }},
        {"LOAD", [&] { CmdLoad(args); }},
        {"L", [&] { CmdLoad(args); }},
        {"LIST", [&] { CmdList(args); }},
        {"NETWORK", [&] { CmdNetwork(args); }},
        {"SOUNDCARD", [&] { CmdSoundCard(args); }},
        {"MIDI", [&] { CmdMidi(args); }},
        {"DOCS", [&] { CmdDocs(args); }},
        {"CLOSE", [&] { CmdCloseDoc(args); }},
        {"CD", [&] { CmdCd(args); }},
        {"WHD", [&] { CmdWhdload(args); }},
        {"WHDLOAD", [&] { CmdWhdload(args); }},
        {"PARALLEL", [&] { CmdParallel(args); }},
        {"LIVE", [&] { CmdFloppyBridge(args); }},
        {"FLOPPYBRIDGE", [&] { CmdFloppyBridge(args); }},
    };
    // The tracker's command exists only while private features are on.
    if ((word == "ZEV" || word == "ZEVROK") && PrivateFeaturesFlag()) {
        CmdZevrok(args);
        return;
    }
    for (const Entry& entry : table) {
        if (word == entry.word) {
            entry.run();
            return;
        }
    }
    if (IsGluedTrainerCommand(word, args)) return;
    Error("Error: unknown command (type help)");
}

namespace {

struct HelpRow {
    const char* syntax;
    const char* text;
};
struct HelpTopic {
    const char* heading;
    std::initializer_list<HelpRow> rows;
    std::initializer_list<const char*> notes;
    bool privateOnly = false;
};

const HelpTopic kHelp[] = {
    {"MEMORY",
     {{"M/MM/MMM <addr> (<end>)", "Hex dump 1/8/16 lines \u2014 edit + Return writes back"},
      {"N/NN/NNN <addr> (<end>)", "ASCII dump 1/8/16 lines \u2014 edit + Return writes back"},
      {"Y/YY/YYY <addr> (<end>)", "Binary dump 1/8/16 lines \u2014 edit + Return writes back"},
      {"YS (<bytes>)", "Set binary dump width (1-8 bytes/line)"},
      {"NO (<offset>)", "ASCII display offset for N commands"},
      {"MQ/NQ <addr> (<end>)", "Scrolling hex/ASCII dump \u2014 Escape stops"},
      {"? <expr>", "Calculator: + - * / and ( ) \u2014 shows hex/dec/bin"},
      {"CRC16/CRC32 <s> <e>", "Checksum a memory range"}},
     {}},
    {"CODE",
     {{"D/DD/DDD (<addr>) (<end>)", "Disassemble 1/8/16 lines \u2014 Return continues"},
      {"A <addr>", "Assemble \u2014 type over lines, Return writes, ESC exits"},
      {"R (<reg> <value>)", "Show/set CPU registers \u2014 edit lines + Return"},
      {"RC / RF / RM", "Stack + control / FPU / MMU registers for the configured CPU"},
      {"STACK (<n>)", "Dump n longwords from A7 with region hints"},
      {"CALL (<n>)", "Heuristic call chain from BSR/JSR return addresses"}},
     {}},
    {"PROFILING (needs CPU trace; symbols from a sibling .elf)",
     {{"TRACE (ON|OFF)", "Show/toggle CPU instruction trace (required for profiling)"},
      {"COV <file>:<line> [frame]",
       "Did a source line run? Shows every stretch of code it produced and how often each executed - the "
       "question a breakpoint cannot answer on optimised code"},
      {"PROFILE (<view>) (<n>)", "Profiler snapshot; view = FUNC|INSTR|FLAT|FLAME (default FUNC)"},
      {"CALLSTACK / CS (LIVE|TRACE)",
       "Call stack: LIVE unwinds the halted CPU (DWARF, no trace needed), TRACE reconstructs it at the "
       "frame-scrubber playhead. Defaults to LIVE when paused"}},
     {}},
    {"TRAINER",
     {{"TS <value> (<start>)", "Start trainer search for lives value"},
      {"T <value>", "Continue search with new value"},
      {"TX", "Exit trainer search"},
      {"TF/TFD <addr> (<s> <e>)", "Find (TFD: remove) instruction decrementing addr"},
      {"TDS / TDC / TDX", "Deep trainer: start / value changed / exit"},
      {"TD / TDI / TDD <s> <e>", "Deep trainer: list values / matches / delete range"},
      {"PR", "List memory locks (protections)"},
      {"PR <addr> BLOCK (LEN=<n>)", "Block guest writes to an address or range"},
      {"PR <addr> SET=<v> (SIZE=8|16|32)", "Force a value at an address"},
      {"PR ON|OFF <id> / PR DEL <addr>", "Enable / disable / remove a lock"},
      {"PR CLEAR / PR RESCAN", "Remove every lock / re-resolve every anchor"},
      {"PR LOAD|SAVE|IMPORT <path>", "Trainer file: read / write / import a RetroArch .cht"}},
     {"  Locks catch CPU writes and copper MOVEs. Blitter and disk DMA bypass both hooks",
      "  and are not blocked - which only matters for a range in chip RAM, not a register."}},
    {"ZEVROK (the sync tracker; a place is pp:rr, pp:rr.pass, L1:rr, s:pp:rr, #row, F<frame> or @<bookmark "
     "slot|name>)",
     {{"ZEV", "The live block, the pack and whether they are one build"},
      {"ZEV TL (<place>) (<n>)", "Timeline: songs, playhead, played rows, cuts, parts"},
      {"ZEV GRID (<place>) (<n>) (<track|group>...) (CH)",
       "The grid: values and keys by row (CH adds the tracker channels)"},
      {"ZEV KEYS (<track>)", "Every key, or one track's"},
      {"ZEV KEY <track> <place> <value> (<interp>) (T<tick>)", "Set a key (not saved)"},
      {"ZEV DELKEY <track> <place> (T<tick>)", "Remove a key"},
      {"ZEV EVERYHIT <track> <sample> <place>", "Copy a hit's keys onto every hit"},
      {"ZEV CLEAR <track>", "Remove every key on a track"},
      {"ZEV UNDO / REDO / SAVE", "The .zevrok's undo, redo and save"},
      {"ZEV CHECK", "Run the kit's check (a kit is trusted only in the Zevrok Control window)"},
      {"ZEV SEEK <place> (T<tick>)", "Rewind the frame history to a recorded place"},
      {"ZEV BR", "List Zevrok breakpoints and the last one hit"},
      {"ZEV BR ROW <place> / KEY <track>", "Break as the demo starts a row / a keyed row"},
      {"ZEV BR EVENT <track> (<value|name>)", "Break as an event track fires"},
      {"ZEV BR CUT (<cut|name>) (READY)", "Break as a director cut is made (or ready)"},
      {"ZEV BD ROW|KEY|EVENT|CUT ... / ZEV BR CLEAR", "Remove one / all"},
      {"ZEV BM", "List the .zevrok's bookmarks"},
      {"ZEV BM <place> (S<slot>) (<name>)", "Bookmark a row, or set its slot / name"},
      {"ZEV BMD <place> / ZEV BM CLEAR", "Remove one bookmark / all"},
      {"ZEV MUSIC (<sample>)", "Samples: packing, hits, channel lights"},
      {"ZEV DISK (<kind>) (ENTRIES)", "The production disk's map"},
      {"ZEV MEM (CHIP|FAST)", "The disk's memory map: regions and allocations"},
      {"ZEV PROOF / ISSUES", "Proofing (cuts, events, divergence) / the issues panel"},
      {"ZEV PUSH / INJECT (<module>) / WRITE", "Push keys, inject music, write the open ADF"}},
     {},
     true},
    {"HARDWARE",
     {{"E (<offset>)", "View/edit custom chip registers"},
      {"C <1|2|addr>", "Disassemble copper list"},
      {"BLIT (<n> | ALL)", "This frame's blitter operations log (mirrors the Blitter window)"},
      {"REGLOG (<n> | ALL)", "This frame's custom-register writes (mirrors the Register Operations window)"},
      {"AUDIO", "Audio path health: ring level, underruns, drops, producer jitter"},
      {"AUDREC (CORE|DEVICE|BOTH) <file.wav> [secs]",
       "Record audio: CORE = what PuAE synthesised, DEVICE = what you hear"},
      {"AUDREC STOP", "Stop audio recording and close the WAV files"},
      {"SCEN REC <file.vlscn> [COLD] [notes]",
       "Record this session - input plus a restorable seed - to a scenario file"},
      {"SCEN STOP", "Finish the recording and write the file"},
      {"SCEN PLAY <file.vlscn>", "Replay a scenario; reports against its goldens if blessed"},
      {"SCEN BLESS <file.vlscn>", "Replay a scenario and keep what it gave as its golden table"},
      {"PAULA", "Paula channel state: AUDxLC/LEN/PER/VOL, DMA, mute mask, filter"},
      {"DSKLOG (<n>|ALL) (READ|WRITE)", "This session's disk DMA transfers (mirrors the Disk I/O window)"},
      {"LIVE (<df> <type> <port> [mode] [cable] [cache] [smart] | <df> OFF)",
       "Back a drive slot with a real floppy via Greaseweazle/DrawBridge/SCP; LIVE alone lists"},
      {"W", "Dump CIA-A/CIA-B registers (read-only)"},
      {"PALETTE / PAL", "Dump the 32 OCS/ECS colour registers"}},
     {}},
    {"DISPLAY MASKING (cosmetic \u2014 hides layers, never changes emulation)",
     {{"DISPLAY (ALL|NONE)", "Screen mode (640x256 hires 4bpl ...) + show/set every layer toggle at once"},
      {"BPL (ALL|NONE|<1-8>..)", "Show/toggle bitplanes \u2014 BPL 3 OFF, BPL MASK $0F"},
      {"SPR (ALL|NONE|<0-7>..)", "Show/toggle sprites \u2014 SPR 0 OFF, SPR MASK %10000001"},
      {"PF (ALL|NONE|<1-2>..)", "Show/toggle playfields (PF1 = BPL1/3/5, PF2 = BPL2/4/6)"}},
     {}},
    {"EXECUTION",
     {{"G (<addr>) / X", "Resume/start emulator (optionally at address)"},
      {"S/ST (<steps>)", "Step into (trace) \u2014 shows next instruction"},
      {"TR (<steps>)", "Step over subroutines"},
      {"SF (<n>)", "Step n frames (default 1) \u2014 emulator must be paused"},
      {"RUNTO <frame> (T)", "Run until emulator reaches decimal frame # then pause (T = turbo)"},
      {"EF", "End frame: finish the current mid-execution frame (skips breakpoints)"},
      {"PAUSE", "Toggle pause/resume"},
      {"TA <addr> (<end>)", "Trace until PC reaches address/range"},
      {"START", "Start the emulator with the effective ADF/directory profile"},
      {"STOP", "Stop the running emulator"},
      {"RESET", "Reset the running emulator session"},
      {"TURBO/WARP (<ON|OFF>)", "Toggle/set turbo (warp) mode"},
      {"TRB / FB", "Toggle break on bootblock entry (address-agnostic)"}},
     {}},
    {"BREAKPOINTS",
     {{"BS/BD <addr>", "Set/delete breakpoint"},
      {"BS .. IF <r> <op> <v>", "Conditional breakpoint, e.g. BS $400 IF D0 == 5"},
      {"BS .. N <n> / ONESHOT", "Ignore n hits / remove after first hit"},
      {"B / BDA", "List / delete all breakpoints"},
      {"BK (<text>) / BKS <text>", "List / set break on KPrintF debug output text"},
      {"BKS /EXACT /PREFIX /REGEX", "Match mode (default: contains) \u2014 also /CASE, /ONCE"},
      {"BKD <n|text> / BKDA", "Delete one (by BK row # or text) / all KPrintF breakpoints"},
      {"EB <vec..|ALL|OFF>", "Break on CPU exception, e.g. EB ILLEGAL ZERO"},
      {"BL <line> [hpos]", "Break at raster scanline, hex (BL OFF to clear)"},
      {"BDSK <READ|WRITE|ANY> [k=v]", "Break on disk DMA; track=/cyl=/side=/sector=/addr=$lo-$hi (BDSK OFF to clear)"},
      {"BC <addr>", "Toggle break on Copper instruction at addr"},
      {"MS/MD <addr>", "Set/delete memory write watchpoint"},
      {"MW / MDA", "List / delete all watchpoints"}},
     {}},
    {"SEARCH",
     {{"F/FS (-L) <str|bytes>(,<s> <e>)", "Find (FS = case-insensitive; -L dumps matches)"},
      {"FR <str>(,<s> <e>)", "Relative (offset) string search"},
      {"FA/FAQ <addr> (<s> <e>)", "Find instructions accessing address"}},
     {}},
    {"BLOCKS",
     {{"COMP/TRANS/EX <s> <e> <d>", "Compare/copy/exchange memory blocks"},
      {"O <str|bytes>, <s> <e>", "Fill memory"},
      {"WS <str|bytes>, <addr>", "Write bytes/string"},
      {"MEMCODE <s> <e> <code>", "EOR memory with byte"},
      {"ADD <s> <e> <value>", "Add value to each byte"}},
     {}},
    {"FILES",
     {{"LOAD / L (<path|fx|dx|file:|doc:>) (FORCE|!)",
       "Open ADF/EXE/DMS/directory \u2014 fx: recent, dx: open doc, file:/doc: prefixes; FORCE/! replaces a "
       "modified doc"},
      {"LIST", "List recent files as f1:/f2:... with file: paths"},
      {"DOCS (<dx>)", "List open docs as d1:/d2:... \u2014 LOAD dx to boot one"},
      {"HD (MOUNT|UNMOUNT|SET|INFO|OPEN|REFRESH|ROM|APPLY)",
       "List or configure DH0:/DH1: - host directories or .hdf/.hdz hardfiles"},
      {"HD MOUNT DH0 <dir|hdf> (RO|RW) (PRI n) (LABEL s)",
       "Hardfile options: CTRL UAE|IDE|A590|A2091|A4091, UNIT n, GEOM AUTO|RDB|s/h/r/b"},
      {"HD INFO DH0|DH1|<hdf>", "Show a hardfile's RDB partition table and geometry"},
      {"HD ROM (A590|A2091|A4091 <path>|CLEAR)", "Boot ROM for a SCSI card"},
      {"MODEL (<id>)", "List machine presets, or select one (restarts a running machine)"},
      {"WHD (<lha|dir|slave>|OFF)", "Boot a WHDLoad install on DH0, show status, or end it"},
      {"CD (INSERT <image|7z>|EJECT)", "Show CD0, or change its disc (archives are extracted)"},
      {"SERIAL (LISTEN [host:]port|CONNECT host:port|<device>|<TCP://..>|OFF)",
       "Show the serial port, or connect it to TCP or a host serial device"},
      {"PARALLEL (<file>|OFF)", "Show the parallel port, or capture its output to a file"},
      {"SOUNDCARD (OFF|TOCCATA|PRELUDE|PRELUDE1200|UAESND|UAESNDZ3|APPLY)",
       "Show or change the expansion sound card beside Paula"},
      {"NETWORK (BSDSOCKET ON|OFF|A2065 OFF|NAT|OPEN|UAENET ON|OFF|APPLY)",
       "Show or change networking: bsdsocket.library, an A2065 card, uaenet.device"},
      {"MIDI (OUT <n>|MAPPER|NONE) (IN <n>|NONE)",
       "Show or choose host MIDI devices for the serial port at MIDI speed"},
      {"MACHINE (<setting> (<value>)|APPLY|DEFAULTS)",
       "Below the model: CHIPSET, EXTRA, AGNUS, AGNUSSIZE, DENISE, MMU"},
      {"WHD SET <key> <value>", "BUTTONWAIT|NOWRITECACHE ON|OFF, PREFS NONE|CONFIG|SPLASH|BOTH, THEME DEFAULT|NATIVE"},
      {"CLOSE <dx>", "Close the open document dx (see DOCS)"},
      {"LM <file>,<addr>", "Load file into memory"},
      {"SM <file>,<s> <e>", "Save memory to file"},
      {"VERSION / VER / V", "Show VISLanto, PuAE core and console versions"},
      {"KEYS", "Show cursor-movement & line-editing key bindings"},
      {"CLS / CLEAR", "Clear the console (same as the Clear button)"},
      {"FRAME", "Show current emulator frame count (same as Display window overlay)"},
      {"HISTORY / HIST", "Frame-history timeline: recorded range, memory used, how far back it reaches"},
      {"HISTORY CLEAR", "Throw the recorded timeline away and start filling it again"},
      {"REWIND / RW [n]", "Step back n recorded frames (decimal, default 1) and re-run that frame"},
      {"GOTO <frame>", "Seek to a recorded frame (decimal) and re-run it"},
      {"DIFF <a> <b>", "RAM addresses that differ between two recorded frames (decimal)"},
      {"LOOP <a> <b> | OFF", "Replay a recorded frame range on repeat"},
      {"LOOP (PLAY|PAUSE|STEP <n>|SPEED <x>|DIR (FWD|REV|PP))",
       "Transport for the replay: run/hold it, step frames, set rate or direction"},
      {"STATE (LIST|SAVE|LOAD|DELETE <name>)",
       "Machine snapshots: LIST (or no args) lists them; SAVE ... PERSIST writes to disk"}},
     {}},
    {"DISK (DF0:, 160 TRACKS, 1760 SECTORS, 880KB)",
     {{"RT <trk> (<n> <addr>)", "Read n tracks (0-!159) into memory; alloc buffer if no addr"},
      {"RS <sec> (<n> <addr>)", "Read n sectors (0-!1759) into memory"},
      {"RB <off> (<n> <addr>)", "Read n bytes at ADF byte offset (0-!901119)"},
      {"WT <trk> <n> <addr>", "Write n tracks to disk from addr (T<t>/S<s> for buf refs)"},
      {"WDS <sec> <n> <addr>", "Write n sectors to disk from addr"},
      {"WDB <off> <n> <addr>", "Write n bytes to disk at ADF byte offset"},
      {"BOOTCHK <addr>", "Fix bootblock checksum (1024 bytes, chksum at +4)"},
      {"DATACHK <addr>", "Fix OFS data block checksum (512 bytes, chksum at +20)"},
      {"BAMCHK <addr>", "Fix bitmap block checksum (512 bytes, chksum at +0)"}},
     {}},
    {"SYSTEM (needs a booted Kickstart/AmigaOS)",
     {{"EXECBASE", "Dump key ExecBase fields"},
      {"KICKVER", "Kickstart version, date and ROM address range"},
      {"AVAIL", "Chip/Fast RAM totals and free space"},
      {"LIBRARIES / DEVICES", "List loaded libraries / devices"},
      {"RESOURCES", "List system resources"},
      {"TASKS", "List running/ready/waiting tasks"},
      {"PORTS", "List public message ports"},
      {"INTERRUPTS / INTS", "List Exec interrupt vectors"},
      {"EXCEPTIONS", "List 68000 exception vector table"},
      {"CHIPREGS", "Dump all custom chip registers with values"},
      {"DCHIP <reg>", "Decode one custom register bit-by-bit"}},
     {}},
    {"ANNOTATIONS",
     {{"TM <addr> \"<comment>\"", "Tag an address with a comment (trailing ; in disassembly)"},
      {"TL <addr> \"<label>\"", "Tag an address with a label (line above; shown on branches)"},
      {"TB <addr> \"<text>\"", "Set a multi-line comment block (use \\n for line breaks)"},
      {"TMS", "Show all labels and comments sorted by address"},
      {"TMD <addr>", "Delete the label and comment at an address"},
      {"TBD <addr>", "Delete the comment block at an address"}},
     {}},
};

// "  {:<width} {}" with the keyword colour over columns 2 .. 2 + width - 1.
ArLine KeywordRow(const std::string& key, const std::string& text, int width)
{
    ArLine line;
    line.text = fmt::format("  {:<{}} {}", key, width, text);
    line.spans.push_back({2, uint32_t(width), ArColor::Keyword, 0});
    return line;
}

}  // namespace

void ArCommandInterpreter::CmdHelp(const std::string&)
{
    const bool privateFeatures = PrivateFeaturesFlag();
    for (const HelpTopic& topic : kHelp) {
        if (topic.privateOnly && !privateFeatures) continue;
        Emit(topic.heading, ArColor::Heading);
        for (const HelpRow& row : topic.rows) Emit(KeywordRow(row.syntax, row.text, 28));
        for (const char* note : topic.notes) Emit(note, ArColor::Default);
    }
    Emit("", ArColor::Default);
    Info("Numbers are hex. $/0x = hex, ! = decimal, % = binary. ESC cancels modes.");
}

void ArCommandInterpreter::CmdKeys(const std::string&)
{
    struct Topic {
        const char* heading;
        std::initializer_list<HelpRow> rows;
    };
    const Topic topics[] = {
        {"CURSOR MOVEMENT",
         {{"Left / Right", "Move one character"},
          {"Up / Down", "Move one line"},
          {"Home / End", "Start / end of line"},
          {"Page Up / Page Down", "Move up / down one screen"},
          {"Tab", "Jump to next 8-column tab stop"},
          {"Ctrl-Left / Ctrl-Right", "Move one word left / right"},
          {"Ctrl-Home / Ctrl-End", "Top / bottom of buffer"}}},
        {"EDITING",
         {{"Insert", "Toggle insert / overwrite mode"},
          {"Backspace", "Delete character before cursor"},
          {"Delete", "Delete character at cursor"},
          {"Ctrl-Backspace", "Delete word before cursor"},
          {"Ctrl-Delete", "Delete word after cursor"}}},
        {"CLIPBOARD",
         {{"Ctrl-C / Ctrl-V", "Copy selection / paste"},
          {"Ctrl-A", "Select all"},
          {"Enter", "Submit the line under the cursor"},
          {"Escape", "Clear selection / cancel mode"}}},
    };
    for (const Topic& topic : topics) {
        Emit(topic.heading, ArColor::Heading);
        for (const HelpRow& row : topic.rows) Emit(KeywordRow(row.syntax, row.text, 22));
    }
    Emit("", ArColor::Default);
    Info("Default mode is overwrite (OVR); the Insert key toggles to INS.");
}

void ArCommandInterpreter::CmdClear(const std::string&)
{
    if (OnClear)
        OnClear();
    else
        Error("Error: clear unavailable");
}

void ArCommandInterpreter::CmdVersion(const std::string&)
{
    const auto ask = [](const std::function<std::string()>& member) {
        const std::string text = member ? member() : std::string();
        return text.empty() ? std::string("unknown") : text;
    };
    const std::string app = ask(m_host.GetAppVersion);
    const std::string core = ask(m_host.GetCoreVersion);
    Emit(KeywordRow("VISLanto", app, 16));
    Emit(KeywordRow("PuAE core", core, 16));
    Emit(KeywordRow("Console", "0.3", 16));
}

}  // namespace vsl::core
