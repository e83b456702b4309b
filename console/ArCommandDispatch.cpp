// The console's command words and the general commands: help, key help, clear and version.

#include "console/ArCommandInterpreter.h"
#include "console/ArText.h"
#include "core/settings/PrivateFeaturesFlag.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vsl::core {

void ArCommandInterpreter::HandleCommand(const std::string& line)
{
    if (line.empty()) return;
    m_state = None;
    m_listingEnd.reset();
    const size_t split = line.find_first_of(" \t");
    const std::string word = ar::ToUpper(line.substr(0, split));
    const std::string args = split == std::string::npos ? std::string() : ar::Trim(line.substr(split + 1));

    // The word table; words are never abbreviated. It is made once and looked up by the whole word:
    // a table of closures built for every row cost more than most commands it ran.
    using Self = ArCommandInterpreter;
    using Run = void (*)(Self&, const std::string&);
    struct Entry {
        const char* word;
        Run run;
    };
    static const Entry kTable[] = {
        {"M", [](Self& self, const std::string& text) { self.CmdMem(text, 1, false); }},
        {"MM", [](Self& self, const std::string& text) { self.CmdMem(text, 8, false); }},
        {"MMM", [](Self& self, const std::string& text) { self.CmdMem(text, 16, false); }},
        {"N", [](Self& self, const std::string& text) { self.CmdMem(text, 1, true); }},
        {"NN", [](Self& self, const std::string& text) { self.CmdMem(text, 8, true); }},
        {"NNN", [](Self& self, const std::string& text) { self.CmdMem(text, 16, true); }},
        {"NO", [](Self& self, const std::string& text) { self.CmdAsciiOffset(text); }},
        {"Y", [](Self& self, const std::string& text) { self.CmdMemBin(text, 1); }},
        {"YY", [](Self& self, const std::string& text) { self.CmdMemBin(text, 8); }},
        {"YYY", [](Self& self, const std::string& text) { self.CmdMemBin(text, 16); }},
        {"YS", [](Self& self, const std::string& text) { self.CmdBinSize(text); }},
        {"MQ", [](Self& self, const std::string& text) { self.CmdMemQuick(text, false); }},
        {"NQ", [](Self& self, const std::string& text) { self.CmdMemQuick(text, true); }},
        {"D", [](Self& self, const std::string& text) { self.CmdDisasm(text, 1); }},
        {"DD", [](Self& self, const std::string& text) { self.CmdDisasm(text, 8); }},
        {"DDD", [](Self& self, const std::string& text) { self.CmdDisasm(text, 16); }},
        {"R", [](Self& self, const std::string& text) { self.CmdRegisters(text); }},
        {"RC", [](Self& self, const std::string&) { self.CmdCpuExtRegs('C'); }},
        {"RF", [](Self& self, const std::string&) { self.CmdCpuExtRegs('F'); }},
        {"RM", [](Self& self, const std::string&) { self.CmdCpuExtRegs('M'); }},
        {"E", [](Self& self, const std::string& text) { self.CmdCustomRegs(text); }},
        {"C", [](Self& self, const std::string& text) { self.CmdCopper(text); }},
        {"A", [](Self& self, const std::string& text) { self.CmdAssemble(text); }},
        {"?",
         [](Self& self, const std::string& text) {
             if (text.empty())
                 self.CmdHelp(text);
             else
                 self.CmdCalc(text);
         }},
        {"HELP", [](Self& self, const std::string& text) { self.CmdHelp(text); }},
        {"H", [](Self& self, const std::string& text) { self.CmdHelp(text); }},
        {"KEYS", [](Self& self, const std::string& text) { self.CmdKeys(text); }},
        {"CLS", [](Self& self, const std::string& text) { self.CmdClear(text); }},
        {"CLEAR", [](Self& self, const std::string& text) { self.CmdClear(text); }},
        {"VERSION", [](Self& self, const std::string& text) { self.CmdVersion(text); }},
        {"VER", [](Self& self, const std::string& text) { self.CmdVersion(text); }},
        {"V", [](Self& self, const std::string& text) { self.CmdVersion(text); }},
        {"W", [](Self& self, const std::string& text) { self.CmdCia(text); }},
        {"PALETTE", [](Self& self, const std::string& text) { self.CmdPalette(text); }},
        {"PAL", [](Self& self, const std::string& text) { self.CmdPalette(text); }},
        {"CHIPREGS", [](Self& self, const std::string& text) { self.CmdChipRegs(text); }},
        {"DCHIP", [](Self& self, const std::string& text) { self.CmdDChip(text); }},
        {"BPL", [](Self& self, const std::string& text) { self.CmdDisplayMask(text, kBitplaneGroup); }},
        {"BITPLANES", [](Self& self, const std::string& text) { self.CmdDisplayMask(text, kBitplaneGroup); }},
        {"SPR", [](Self& self, const std::string& text) { self.CmdDisplayMask(text, kSpriteGroup); }},
        {"SPRITES", [](Self& self, const std::string& text) { self.CmdDisplayMask(text, kSpriteGroup); }},
        {"PF", [](Self& self, const std::string& text) { self.CmdDisplayMask(text, kPlayfieldGroup); }},
        {"PLAYFIELDS", [](Self& self, const std::string& text) { self.CmdDisplayMask(text, kPlayfieldGroup); }},
        {"DISPLAY", [](Self& self, const std::string& text) { self.CmdDisplay(text); }},
        {"DISP", [](Self& self, const std::string& text) { self.CmdDisplay(text); }},
        {"HD", [](Self& self, const std::string& text) { self.CmdHardDrives(text); }},
        {"G", [](Self& self, const std::string& text) { self.CmdGo(text); }},
        {"X", [](Self& self, const std::string&) { self.CmdGo(std::string()); }},
        {"STOP", [](Self& self, const std::string& text) { self.CmdStop(text); }},
        {"START", [](Self& self, const std::string& text) { self.CmdStart(text); }},
        {"TURBO", [](Self& self, const std::string& text) { self.CmdTurbo(text); }},
        {"WARP", [](Self& self, const std::string& text) { self.CmdTurbo(text); }},
        {"SF", [](Self& self, const std::string& text) { self.CmdStepFrame(text); }},
        {"EF", [](Self& self, const std::string& text) { self.CmdEndFrame(text); }},
        {"RUNTO", [](Self& self, const std::string& text) { self.CmdRunUntilFrame(text); }},
        {"PAUSE", [](Self& self, const std::string& text) { self.CmdPause(text); }},
        {"S", [](Self& self, const std::string& text) { self.CmdStep(text, false); }},
        {"ST", [](Self& self, const std::string& text) { self.CmdStep(text, false); }},
        {"TR", [](Self& self, const std::string& text) { self.CmdStep(text, true); }},
        {"TA", [](Self& self, const std::string& text) { self.CmdTraceUntil(text); }},
        {"RESET", [](Self& self, const std::string& text) { self.CmdReset(text); }},
        {"BS", [](Self& self, const std::string& text) { self.CmdBreakSet(text); }},
        {"BD", [](Self& self, const std::string& text) { self.CmdBreakDelete(text); }},
        {"B", [](Self& self, const std::string& text) { self.CmdBreakList(text); }},
        {"BDA", [](Self& self, const std::string& text) { self.CmdBreakDeleteAll(text); }},
        {"MS", [](Self& self, const std::string& text) { self.CmdWatchSet(text); }},
        {"MD", [](Self& self, const std::string& text) { self.CmdWatchDelete(text); }},
        {"MW", [](Self& self, const std::string& text) { self.CmdWatchList(text); }},
        {"MDA", [](Self& self, const std::string& text) { self.CmdWatchDeleteAll(text); }},
        {"COMP", [](Self& self, const std::string& text) { self.CmdCompare(text); }},
        {"TRANS", [](Self& self, const std::string& text) { self.CmdTransfer(text); }},
        {"EX", [](Self& self, const std::string& text) { self.CmdExchange(text); }},
        {"O", [](Self& self, const std::string& text) { self.CmdFill(text); }},
        {"WS", [](Self& self, const std::string& text) { self.CmdWriteString(text); }},
        {"MEMCODE", [](Self& self, const std::string& text) { self.CmdByteOperation(text, false); }},
        {"ADD", [](Self& self, const std::string& text) { self.CmdByteOperation(text, true); }},
        {"LM", [](Self& self, const std::string& text) { self.CmdLoadMem(text); }},
        {"SM", [](Self& self, const std::string& text) { self.CmdSaveMem(text); }},
        {"CRC16", [](Self& self, const std::string& text) { self.CmdCrc(text, false); }},
        {"CRC32", [](Self& self, const std::string& text) { self.CmdCrc(text, true); }},
        {"BKS", [](Self& self, const std::string& text) { self.CmdKprintfSet(text); }},
        {"BK", [](Self& self, const std::string& text) { self.CmdKprintfList(text); }},
        {"BKD", [](Self& self, const std::string& text) { self.CmdKprintfDelete(text); }},
        {"BKDA", [](Self& self, const std::string& text) { self.CmdKprintfDeleteAll(text); }},
        {"KPRINTF", [](Self& self, const std::string& text) { self.CmdKprintfLines(text); }},
        {"EXECBASE", [](Self& self, const std::string& text) { self.CmdExecBase(text); }},
        {"AVAIL", [](Self& self, const std::string& text) { self.CmdAvail(text); }},
        {"LIBRARIES", [](Self& self, const std::string& text) { self.CmdLibraries(text); }},
        {"LIBS", [](Self& self, const std::string& text) { self.CmdLibraries(text); }},
        {"DEVICES", [](Self& self, const std::string& text) { self.CmdDevices(text); }},
        {"RESOURCES", [](Self& self, const std::string& text) { self.CmdResources(text); }},
        {"TASKS", [](Self& self, const std::string& text) { self.CmdTasks(text); }},
        {"PORTS", [](Self& self, const std::string& text) { self.CmdPorts(text); }},
        {"INTERRUPTS", [](Self& self, const std::string& text) { self.CmdInterrupts(text); }},
        {"INTS", [](Self& self, const std::string& text) { self.CmdInterrupts(text); }},
        {"EXCEPTIONS", [](Self& self, const std::string& text) { self.CmdExceptions(text); }},
        {"KICKVER", [](Self& self, const std::string& text) { self.CmdKickVer(text); }},
        {"TM", [](Self& self, const std::string& text) { self.CmdTag(text, TagKind::Comment); }},
        {"TL", [](Self& self, const std::string& text) { self.CmdTag(text, TagKind::Label); }},
        {"TB", [](Self& self, const std::string& text) { self.CmdTag(text, TagKind::Block); }},
        {"TMD", [](Self& self, const std::string& text) { self.CmdTagDelete(text, false); }},
        {"TBD", [](Self& self, const std::string& text) { self.CmdTagDelete(text, true); }},
        {"TMS", [](Self& self, const std::string& text) { self.CmdTagMemShow(text); }},
        {"FRAME", [](Self& self, const std::string& text) { self.CmdFrame(text); }},
        {"HISTORY", [](Self& self, const std::string& text) { self.CmdHistory(text); }},
        {"HIST", [](Self& self, const std::string& text) { self.CmdHistory(text); }},
        {"REWIND", [](Self& self, const std::string& text) { self.CmdRewind(text); }},
        {"RW", [](Self& self, const std::string& text) { self.CmdRewind(text); }},
        {"GOTO", [](Self& self, const std::string& text) { self.CmdGoto(text); }},
        {"DIFF", [](Self& self, const std::string& text) { self.CmdFrameDiff(text); }},
        {"LOOP", [](Self& self, const std::string& text) { self.CmdLoop(text); }},
        {"SCEN", [](Self& self, const std::string& text) { self.CmdScenario(text); }},
        {"SCENARIO", [](Self& self, const std::string& text) { self.CmdScenario(text); }},
        {"COV", [](Self& self, const std::string& text) { self.CmdCoverage(text); }},
        {"COVERAGE", [](Self& self, const std::string& text) { self.CmdCoverage(text); }},
        {"STATE", [](Self& self, const std::string& text) { self.CmdState(text); }},
        {"STATES", [](Self& self, const std::string& text) { self.CmdState(text); }},
        {"F", [](Self& self, const std::string& text) { self.CmdFind(text, false); }},
        {"FS", [](Self& self, const std::string& text) { self.CmdFind(text, true); }},
        {"FR", [](Self& self, const std::string& text) { self.CmdFindRelative(text); }},
        {"FA", [](Self& self, const std::string& text) { self.CmdFindAccess(text, false); }},
        {"FAQ", [](Self& self, const std::string& text) { self.CmdFindAccess(text, true); }},
        {"FB", [](Self& self, const std::string& text) { self.CmdBreakBootblock(text); }},
        {"TRB", [](Self& self, const std::string& text) { self.CmdBreakBootblock(text); }},
        {"EB", [](Self& self, const std::string& text) { self.CmdExceptionBreak(text); }},
        {"BL", [](Self& self, const std::string& text) { self.CmdBeamBreak(text); }},
        {"BC", [](Self& self, const std::string& text) { self.CmdCopperBreak(text); }},
        {"BDSK", [](Self& self, const std::string& text) { self.CmdDiskBreak(text); }},
        {"RT", [](Self& self, const std::string& text) { self.CmdDiskRead(text, 5632); }},
        {"RS", [](Self& self, const std::string& text) { self.CmdDiskRead(text, 512); }},
        {"RB", [](Self& self, const std::string& text) { self.CmdDiskRead(text, 1); }},
        {"WT", [](Self& self, const std::string& text) { self.CmdDiskWrite(text, 5632); }},
        {"WDS", [](Self& self, const std::string& text) { self.CmdDiskWrite(text, 512); }},
        {"WDB", [](Self& self, const std::string& text) { self.CmdDiskWrite(text, 1); }},
        {"BOOTCHK", [](Self& self, const std::string& text) { self.CmdBlockChecksum(text, 0); }},
        {"DATACHK", [](Self& self, const std::string& text) { self.CmdBlockChecksum(text, 1); }},
        {"BAMCHK", [](Self& self, const std::string& text) { self.CmdBlockChecksum(text, 2); }},
        {"TS", [](Self& self, const std::string& text) { self.CmdTrainerStart(text); }},
        {"T", [](Self& self, const std::string& text) { self.CmdTrainerContinue(text); }},
        {"TX", [](Self& self, const std::string& text) { self.CmdTrainerExit(text); }},
        {"TF", [](Self& self, const std::string& text) { self.CmdTrainerFind(text, false); }},
        {"TFD", [](Self& self, const std::string& text) { self.CmdTrainerFind(text, true); }},
        {"TDS", [](Self& self, const std::string& text) { self.CmdDeepStart(text); }},
        {"TDC", [](Self& self, const std::string& text) { self.CmdDeepChanged(text); }},
        {"TD", [](Self& self, const std::string& text) { self.CmdDeepList(text); }},
        {"TDI", [](Self& self, const std::string& text) { self.CmdDeepInspect(text); }},
        {"TDD", [](Self& self, const std::string& text) { self.CmdDeepDelete(text); }},
        {"TDX", [](Self& self, const std::string& text) { self.CmdDeepExit(text); }},
        {"TRACE", [](Self& self, const std::string& text) { self.CmdTrace(text); }},
        {"CALLSTACK", [](Self& self, const std::string& text) { self.CmdCallStack(text); }},
        {"CS", [](Self& self, const std::string& text) { self.CmdCallStack(text); }},
        {"PROFILE", [](Self& self, const std::string& text) { self.CmdProfile(text); }},
        {"PROF", [](Self& self, const std::string& text) { self.CmdProfile(text); }},
        {"STACK", [](Self& self, const std::string& text) { self.CmdStack(text); }},
        {"CALL", [](Self& self, const std::string& text) { self.CmdCall(text); }},
        {"PAULA", [](Self& self, const std::string& text) { self.CmdPaulaState(text); }},
        {"AUDIO", [](Self& self, const std::string& text) { self.CmdAudioStats(text); }},
        {"AUD", [](Self& self, const std::string& text) { self.CmdAudioStats(text); }},
        {"AUDREC", [](Self& self, const std::string& text) { self.CmdAudioRecord(text); }},
        {"PR", [](Self& self, const std::string& text) { self.CmdProtect(text); }},
        {"PROTECT", [](Self& self, const std::string& text) { self.CmdProtect(text); }},
        {"SERIAL", [](Self& self, const std::string& text) { self.CmdSerial(text); }},
        {"MODEL", [](Self& self, const std::string& text) { self.CmdModel(text); }},
        {"MACHINE", [](Self& self, const std::string& text) { self.CmdMachine(text); }},
        {"BLIT", [](Self& self, const std::string& text) { self.CmdBlitLog(text); }},
        {"BLITLOG", [](Self& self, const std::string& text) { self.CmdBlitLog(text); }},
        {"REGLOG", [](Self& self, const std::string& text) { self.CmdRegLog(text); }},
        {"REGS", [](Self& self, const std::string& text) { self.CmdRegLog(text); }},
        {"DSKLOG", [](Self& self, const std::string& text) { self.CmdDiskLog(text); }},
        {"LOAD", [](Self& self, const std::string& text) { self.CmdLoad(text); }},
        {"L", [](Self& self, const std::string& text) { self.CmdLoad(text); }},
        {"LIST", [](Self& self, const std::string& text) { self.CmdList(text); }},
        {"NETWORK", [](Self& self, const std::string& text) { self.CmdNetwork(text); }},
        {"SOUNDCARD", [](Self& self, const std::string& text) { self.CmdSoundCard(text); }},
        {"MIDI", [](Self& self, const std::string& text) { self.CmdMidi(text); }},
        {"DOCS", [](Self& self, const std::string& text) { self.CmdDocs(text); }},
        {"CLOSE", [](Self& self, const std::string& text) { self.CmdCloseDoc(text); }},
        {"CD", [](Self& self, const std::string& text) { self.CmdCd(text); }},
        {"WHD", [](Self& self, const std::string& text) { self.CmdWhdload(text); }},
        {"WHDLOAD", [](Self& self, const std::string& text) { self.CmdWhdload(text); }},
        {"PARALLEL", [](Self& self, const std::string& text) { self.CmdParallel(text); }},
        {"LIVE", [](Self& self, const std::string& text) { self.CmdFloppyBridge(text); }},
        {"FLOPPYBRIDGE", [](Self& self, const std::string& text) { self.CmdFloppyBridge(text); }},
    };
    // The tracker's command exists only while private features are on.
    if ((word == "ZEV" || word == "ZEVROK") && PrivateFeaturesFlag()) {
        CmdZevrok(args);
        return;
    }
    // Built on the first row; a word named twice would keep its first entry.
    static const std::unordered_map<std::string_view, Run> kRuns = [] {
        std::unordered_map<std::string_view, Run> runs;
        for (const Entry& entry : kTable) runs.emplace(entry.word, entry.run);
        return runs;
    }();
    if (const auto found = kRuns.find(word); found != kRuns.end()) {
        found->second(*this, args);
        return;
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
      {"ZEV PUSH / INJECT (<module>) / WRITE", "Push keys, inject music, write the open ADF"},
      {"ZEV JSON TL|GRID|MUSIC|DISK", "The whole answer of the timeline, grid, music or disk query, as JSON"}},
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
       "Record input to a scenario file: from here with a restorable seed, or from power-on with COLD"},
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
      {"KPRINTF [count]",
       "The last KPrintF lines, whole (count hexadecimal; !200 for decimal; default 20 = !32; the log summarises "
       "floods)"},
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
      {"WHD (<lha|dir|slave>|OFF)",
       "Boot a WHDLoad install on DH0, show status, or end it (the built-in core cannot run WHDLoad archives)"},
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
      {"VERSION / VER / V", "Show VISLanto, Amiga core and console versions"},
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

// A topic's name: its heading up to the note in brackets ("DISK", "DISPLAY MASKING", "ZEVROK").
std::string TopicName(const char* heading)
{
    const std::string text = heading;
    const size_t note = text.find(" (");
    return note == std::string::npos ? text : text.substr(0, note);
}

// The words a row's syntax is made of, upper-cased, without its placeholders: "ZEV BR ROW <place> /
// KEY <track>" is ZEV, BR, ROW and KEY.
std::vector<std::string> SyntaxWords(const char* syntax)
{
    std::vector<std::string> words;
    std::string word;
    int placeholder = 0;
    for (const char* c = syntax;; ++c) {
        const bool part = *c != '\0' && placeholder == 0 && (std::isalnum(static_cast<unsigned char>(*c)) || *c == '?');
        if (part) {
            word += char(std::toupper(static_cast<unsigned char>(*c)));
            continue;
        }
        if (!word.empty()) words.push_back(word);
        word.clear();
        if (*c == '\0') break;
        if (*c == '<') ++placeholder;
        if (*c == '>' && placeholder > 0) --placeholder;
    }
    return words;
}

// "  {:<width} {}" with the keyword colour over columns 2 .. 2 + width - 1.
ArLine KeywordRow(const std::string& key, const std::string& text, int width)
{
    ArLine line;
    line.text = fmt::format("  {:<{}} {}", key, width, text);
    line.spans.push_back({2, uint32_t(width), ArColor::Keyword, 0});
    return line;
}

}  // namespace

// HELP alone prints every topic. HELP and a topic's name (or its first word) prints that topic; HELP
// and command words prints the rows whose syntax holds all of them, under their topics' headings.
void ArCommandInterpreter::CmdHelp(const std::string& args)
{
    const bool privateFeatures = PrivateFeaturesFlag();
    std::vector<std::string> asked = Tokenize(args);
    for (std::string& word : asked)
        for (char& c : word) c = char(std::toupper(static_cast<unsigned char>(c)));
    const auto emitTopic = [&](const HelpTopic& topic) {
        Emit(topic.heading, ArColor::Heading);
        for (const HelpRow& row : topic.rows) Emit(KeywordRow(row.syntax, row.text, 28));
        for (const char* note : topic.notes) Emit(note, ArColor::Default);
    };
    if (asked.empty()) {
        for (const HelpTopic& topic : kHelp)
            if (!topic.privateOnly || privateFeatures) emitTopic(topic);
        Emit("", ArColor::Default);
        Info("Numbers are hex. $/0x = hex, ! = decimal, % = binary. ESC cancels modes.");
        return;
    }
    std::string wanted;
    for (const std::string& word : asked) wanted += (wanted.empty() ? "" : " ") + word;
    for (const HelpTopic& topic : kHelp) {
        if (topic.privateOnly && !privateFeatures) continue;
        const std::string name = TopicName(topic.heading);
        if (name == wanted || name.substr(0, name.find(' ')) == wanted) {
            emitTopic(topic);
            return;
        }
    }
    bool found = false;
    for (const HelpTopic& topic : kHelp) {
        if (topic.privateOnly && !privateFeatures) continue;
        bool headed = false;
        for (const HelpRow& row : topic.rows) {
            const std::vector<std::string> words = SyntaxWords(row.syntax);
            const bool holds = std::all_of(asked.begin(), asked.end(), [&](const std::string& word) {
                return std::find(words.begin(), words.end(), word) != words.end();
            });
            if (!holds) continue;
            if (!headed) Emit(topic.heading, ArColor::Heading);
            headed = found = true;
            Emit(KeywordRow(row.syntax, row.text, 28));
        }
    }
    if (!found) Error("Error: no help for " + wanted + " (HELP alone lists every command)");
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

bool ArCommandInterpreter::RunsBuiltInCore() const
{
    return m_host.GetCoreVersion && m_host.GetCoreVersion().rfind("Vislanto built-in core", 0) == 0;
}

std::string ArCommandInterpreter::CoreLacks(const std::string& feature, const std::string& since) const
{
    if (RunsBuiltInCore()) return fmt::format("Error: the built-in core has no {}", feature);
    return fmt::format("Error: this PuAE core has no {} ({})", feature, since);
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
    Emit(KeywordRow("Core", core, 16));
    Emit(KeywordRow("Console", "0.3", 16));
}

}  // namespace vsl::core
