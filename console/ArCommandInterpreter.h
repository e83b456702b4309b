#pragma once
// The debugger console's interpreter: it takes the row the user pressed Return on (a typed command, or
// a dump, disassembly or register row the console printed earlier and the user typed over), decides
// what kind of row it is, runs it against the machine and prints coloured rows back. A small
// interactive state remembers what the last command listed, so Return on an empty row continues a
// listing, Return on an edited dump row writes it back and prints the next one, and long dumps stream
// over several frames (Tick).
//
// The printed rows are also the input: each row kind is parsed back from exactly the layout it was
// printed in, so printer and parser of a row kind live side by side.
//
// Guest memory goes through the ArMemoryAccess given at construction (not owned; it outlives the
// interpreter); everything else through the ArHost record. Bad input never throws: commands print
// "Error: ..." rows.
//
// UI thread only; nothing is locked.

#include "console/ArHost.h"
#include "console/ArLine.h"
#include "core/debug/ArMemoryAccess.h"
#include "core/debug/LibraryCallAnnotator.h"
#include "core/debug/MemoryLocks.h"
#include "core/settings/ToolOutputFolders.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vsl::core {

// A hexadecimal address with an optional "$" or "0x", blanks around; nothing for a number past 32 bits.
std::optional<uint32_t> ParseHexAddress(std::string_view text);

class ArCommandInterpreter {
public:
    // The interactive state: what Return on a row and the frame tick do next.
    //   None         -> (any listing command) -> HexDump / AsciiDump / BinDump / Disassembly /
    //                   CustomRegs / CopperList / HexScroll / AsciiScroll / Assemble
    //   any state    -> (any command, Escape, the end of a listing) -> None
    enum InteractiveState : int {
        None = 0,
        HexDump = 1,
        AsciiDump = 2,
        BinDump = 3,
        Disassembly = 4,
        CustomRegs = 5,
        CopperList = 6,
        HexScroll = 7,
        AsciiScroll = 8,
        Assemble = 9,
    };
    // What ClassifyLine finds a row to be.
    enum LineClass : int {
        kNothing = 0,
        kCommand = 1,
        kHexRow = 2,
        kAsciiRow = 3,
        kBinRow = 4,
        kRegisterRow = 5,
        kCustomRegRow = 6,
        kAddressRow = 7,
    };

    static constexpr int kStreamRowsPerTick = 32;
    static constexpr int kBinRowCap = 2000;
    static constexpr int kDisasmRowCap = 1000;
    static constexpr int kCopperRowsPerPage = 16;
    static constexpr size_t kAsmTextColumn = 36;

    // Receives every output line; set by the console window.
    std::function<void(const ArLine&)> OnOutput;
    // Replaces the row being executed; set by the window for the length of one ExecuteLine.
    std::function<void(const ArLine&)> OnRewriteCurrent;
    // Clears the console screen (CLS, CLEAR).
    std::function<void()> OnClear;

    ArCommandInterpreter(ArMemoryAccess* memory, ArHost host);

    // --- Entry points for the console window ---
    void ExecuteLine(const std::string& line);
    // Once per displayed frame: prints the next rows of a streaming listing.
    void Tick();
    // Escape: ends any listing or mode ("Cancelled." when one was active).
    void CancelInteractive();
    // The column the cursor goes to after a row ran; -1 for none.
    int PreferredCursorColumn() const;
    int State() const { return m_state; }
    // While an assistant's tool runs a line: its host paths go by name into the program's output
    // folders (see ToolOutputFolders), and it opens no dialog. Null: the user's own line.
    void SetToolFolders(ToolOutputFolders* folders) { m_toolFolders = folders; }
    // Ends the assembler's input mode quietly, so a tool call cannot leave it to swallow the next line.
    void EndAssembleMode()
    {
        if (m_state == Assemble) m_state = None;
    }
    // How many instructions one search through disassembled code (FA) decodes at most, undecodable words
    // included, before it ends with what it found (2,000,000 unless set; at least 1). A test or fuzzing
    // harness over a small memory sets fewer, so a range over the whole address space ends sooner.
    void SetDecodeLimit(uint64_t instructions) { m_decodeLimit = std::max<uint64_t>(instructions, 1); }
    uint64_t DecodeLimit() const { return m_decodeLimit; }

    // --- Output operations, used by every handler ---
    void Emit(const ArLine& line);
    // Default gives a line without spans, any other role one span over the whole text.
    void Emit(const std::string& text, ArColor color);
    // A failure (or usage) line; the first since the last TakeFirstError is kept for tool answers. A
    // "Warning:" line in the error colour is not a failure.
    void Error(const std::string& text)
    {
        if (m_firstError.empty() && text.rfind("Warning:", 0) != 0) m_firstError = text.empty() ? "Error" : text;
        Emit(text, ArColor::Error);
    }
    // The first failure line printed since the last call, and forgets it; empty when none.
    std::string TakeFirstError() { return std::exchange(m_firstError, std::string()); }
    void Info(const std::string& text) { Emit(text, ArColor::Info); }
    // The text as a heading and a line of as many dashes.
    void EmitTableHead(const std::string& text);
    // Redraws the row being executed (or prints it when no row is being executed).
    void RewriteCurrent(const ArLine& line);
    // False, after printing "Error: emulator not running", when no machine runs.
    bool RequireRunning();
    // True, after printing the host's reason, when the paused machine may not run on now.
    bool ResumeRefused();
    // Tells the debugger windows that the console changed the machine.
    void StateChanged();

    // --- Parsers shared by every handler ---
    static int ClassifyLine(const std::string& line);
    // "$"/"0x" hex, "!" decimal, "%" binary, else hex; blanks around. The rest is only digits of the base
    // and fits 32 bits, else nothing: no sign, no blank after the prefix, never wrapped.
    static std::optional<uint32_t> ParseNumber(const std::string& text);
    // White-space separated tokens; double quotes group (and are dropped), \" and \\ inside quotes.
    static std::vector<std::string> Tokenize(const std::string& text);
    // Splits at the last comma outside double quotes; false (outputs untouched) when there is none.
    static bool SplitAtLastComma(const std::string& text, std::string& left, std::string& right);
    // A quoted text (up to the next quote) or hex byte tokens ("4E75 $4e71 A"); false without a byte.
    static bool ParsePattern(const std::string& text, std::vector<uint8_t>& bytes);

    // --- Memory rows (dump, edit, stream) ---
    static std::string FormatMemHexText(uint32_t address, const uint8_t* bytes, const std::vector<bool>& readable);
    static std::string FormatMemAsciiText(uint32_t address, const uint8_t* bytes, const std::vector<bool>& readable,
                                          int64_t offset);
    static std::string FormatMemBinText(uint32_t address, const uint8_t* bytes, const std::vector<bool>& readable,
                                        int count);
    static bool ParseMemHexLine(const std::string& line, uint32_t& address, uint8_t bytes[16], bool known[16],
                                char chars[16], bool charPresent[16]);
    static bool ParseMemAsciiLine(const std::string& line, uint32_t& address, char chars[16]);
    static bool ParseMemBinLine(const std::string& line, uint32_t& address, uint8_t bytes[8], int& count);
    ArLine MakeMemHexArLine(uint32_t address) const;
    ArLine MakeMemAsciiArLine(uint32_t address) const;
    ArLine MakeMemBinArLine(uint32_t address, int count) const;
    ArLine MakeMemHexArLineHighlighted(uint32_t address, uint32_t from, uint32_t to) const;
    void EmitMemHexLine(uint32_t address);
    void EmitMemAsciiLine(uint32_t address);
    void EmitMemBinLine(uint32_t address);

    // --- Disassembly, assembly and copper ---
    bool MakeDisasmArLine(uint32_t address, ArLine& line, uint32_t& next) const;
    bool EmitDisasmLine(uint32_t address);
    bool EmitDisasmAtPc();
    bool EmitCopperLine(uint32_t address);

    // --- Registers ---
    void EmitRegisters(const ArCpuState& cpu);
    int EmitExtRegisterPairs(const CpuExtendedState& state, std::initializer_list<CpuRegId> ids);
    bool SetExtRegister(const CpuExtendedState& state, const CpuRegDef& def, uint32_t value, std::string& error);
    ArLine MakeCustomRegArLine(uint32_t offset) const;
    void EmitCustomRegLine(uint32_t offset);
    std::optional<uint32_t> ResolveCustomReg(const std::string& text) const;
    // True when the row begins with an extended register pair such as VBR=00000000.
    static bool LooksLikeExtRegLine(const std::string& line);

    // --- Display masks ---
    // One layer group the mask commands edit: its command word, title, item names and mask byte.
    struct DisplayMaskGroup {
        const char* word;
        const char* title;
        const char* itemPrefix;
        int count;
        int firstIndex;
        uint8_t allMask;
        uint8_t DisplayMasks::*member;
    };
    static const DisplayMaskGroup kBitplaneGroup;
    static const DisplayMaskGroup kSpriteGroup;
    static const DisplayMaskGroup kPlayfieldGroup;
    // False, after printing the error, when the host cannot read and set the masks.
    bool GetDisplayMasksOrError(DisplayMasks& masks);
    void EmitDisplayMaskLine(const DisplayMaskGroup& group, uint8_t mask);
    // The bitplanes a hidden playfield hides too, when that differs from the bitplane mask.
    void EmitEffectiveBitplaneNote(const DisplayMasks& masks);
    // Runs a command of the core's built-in debugger; its output split into lines (empty on failure).
    std::vector<std::string> CaptureUaeLines(const std::string& command);

    // The stop report: the registers and the instruction at the PC.
    void OnDebugBreak();

private:
    void HandleCommand(const std::string& line);
    void HandleMemHexEdit(const std::string& line);
    void HandleMemAsciiEdit(const std::string& line);
    void HandleMemBinEdit(const std::string& line);
    void HandleRegisterEdit(const std::string& line);
    void HandleCustomRegEdit(const std::string& line);
    void HandleAddressedListing();
    void HandleAssembleLine(const std::string& line);

    // General commands.
    void CmdHelp(const std::string& args);
    void CmdKeys(const std::string& args);
    void CmdClear(const std::string& args);
    void CmdVersion(const std::string& args);
    // Memory.
    void CmdMem(const std::string& args, int rows, bool ascii);
    void CmdMemQuick(const std::string& args, bool ascii);
    void CmdMemBin(const std::string& args, int rows);
    void CmdBinSize(const std::string& args);
    void CmdAsciiOffset(const std::string& args);
    // Calculator.
    void CmdCalc(const std::string& args);
    // Code.
    void CmdDisasm(const std::string& args, int rows);
    void CmdAssemble(const std::string& args);
    void CmdCopper(const std::string& args);
    // CPU registers.
    void CmdRegisters(const std::string& args);
    void CmdCpuExtRegs(char kind);
    // Chipset registers.
    void CmdCustomRegs(const std::string& args);
    void CmdChipRegs(const std::string& args);
    void CmdDChip(const std::string& args);
    void CmdCia(const std::string& args);
    void CmdPalette(const std::string& args);
    // Display masks.
    void CmdDisplayMask(const std::string& args, const DisplayMaskGroup& group);
    void CmdDisplay(const std::string& args);
    // Hard drives.
    void CmdHardDrives(const std::string& args);
    void ListHardDrives();
    void HardDriveApply(const std::vector<std::string>& words);
    void HardDriveRom(const std::vector<std::string>& words);
    void HardDriveInfo(const std::vector<std::string>& words);
    // The MOUNT/SET options from `first` on into the mount; false after printing the first refusal.
    bool ApplyHardDriveOptions(const std::vector<std::string>& words, size_t first, HostDirectoryMount& mount);
    // Why the model cannot use an enabled hardfile drive's controller; empty when it can.
    std::string ControllerWarning(const HostDirectoryMount& mount) const;
    // Run control.
    void CmdGo(const std::string& args);
    void CmdStop(const std::string& args);
    void CmdStart(const std::string& args);
    void CmdTurbo(const std::string& args);
    void CmdStepFrame(const std::string& args);
    void CmdEndFrame(const std::string& args);
    void CmdRunUntilFrame(const std::string& args);
    void CmdPause(const std::string& args);
    void CmdStep(const std::string& args, bool over);
    void CmdTraceUntil(const std::string& args);
    void CmdReset(const std::string& args);
    // Stop reports: the banner of a watchpoint hit and the line under it.
    void EmitWatchBanner(const ArHost::WatchpointHit& hit);
    // PC breakpoints and write watchpoints.
    void CmdBreakSet(const std::string& args);
    void CmdBreakDelete(const std::string& args);
    void CmdBreakList(const std::string& args);
    void CmdBreakDeleteAll(const std::string& args);
    void CmdWatchSet(const std::string& args);
    void CmdWatchDelete(const std::string& args);
    void CmdWatchList(const std::string& args);
    void CmdWatchDeleteAll(const std::string& args);
    // Debug-output rules.
    void CmdKprintfSet(const std::string& args);
    void CmdKprintfList(const std::string& args);
    void CmdKprintfDelete(const std::string& args);
    void CmdKprintfDeleteAll(const std::string& args);
    void CmdKprintfLines(const std::string& args);
    // The guest OS's structures.
    void CmdExecBase(const std::string& args);
    void CmdAvail(const std::string& args);
    void CmdLibraries(const std::string& args);
    void CmdDevices(const std::string& args);
    void CmdResources(const std::string& args);
    void CmdTasks(const std::string& args);
    void CmdPorts(const std::string& args);
    void CmdInterrupts(const std::string& args);
    void CmdExceptions(const std::string& args);
    void CmdKickVer(const std::string& args);
    // ExecBase, or 0 after printing why there is none.
    uint32_t ExecBaseAddr();
    // [start, end) of every region named as a ROM (Kickstart and extension), in map order.
    std::vector<std::pair<uint32_t, uint32_t>> RomRanges() const;
    void DumpLibraryList(uint32_t list, const char* empty, bool openCount);
    void ShowExecBase(uint32_t base);
    void ListInterrupts(uint32_t base);
    void ListExceptions();
    // Where the CPU's vector table lies: its VBR on a 68010 or later; none on a 68000 (address 0).
    std::optional<uint32_t> VectorBase() const;
    // The exception frame at the stack pointer of a handler's first instruction, as a line.
    void EmitExceptionFrame(const ArCpuState& cpu);
    void ShowKickVersion(uint32_t base);
    // The loaded core is the program's own (its version text says so).
    bool RunsBuiltInCore() const;
    // The refusal for a feature the loaded core lacks: the built-in core says it plainly; another core
    // is told which core release brought the feature (`since`).
    std::string CoreLacks(const std::string& feature, const std::string& since) const;
    // The frame counter; HISTORY, REWIND, GOTO, DIFF and LOOP (no frame history is kept).
    void CmdFrame(const std::string& args);
    void CmdHistory(const std::string& args);
    void CmdRewind(const std::string& args);
    void CmdGoto(const std::string& args);
    void CmdFrameDiff(const std::string& args);
    void CmdLoop(const std::string& args);
    void CmdScenario(const std::string& args);
    void CmdCoverage(const std::string& args);
    // Named snapshots: LIST, SAVE, LOAD, DELETE.
    void CmdState(const std::string& args);
    // Annotations.
    enum class TagKind { Comment, Label, Block };
    void CmdTag(const std::string& args, TagKind kind);
    // TMD (everything at the address) or TBD (the comment block only).
    void CmdTagDelete(const std::string& args, bool blockOnly);
    void CmdTagMemShow(const std::string& args);
    // "<addr> \"<text>\""; false after printing the usage or the error.
    bool ParseTagArgs(const std::string& args, const char* word, const char* name, uint32_t& address,
                      std::string& text);
    // Memory blocks and host files.
    void CmdCompare(const std::string& args);
    void CmdTransfer(const std::string& args);
    void CmdExchange(const std::string& args);
    void CmdFill(const std::string& args);
    void CmdWriteString(const std::string& args);
    // MEMCODE (EOR) or ADD.
    void CmdByteOperation(const std::string& args, bool add);
    void CmdLoadMem(const std::string& args);
    void CmdSaveMem(const std::string& args);
    void CmdCrc(const std::string& args, bool crc32);
    // CPU trace switch, the call stack (live or traced) and the profile of the last traced frame.
    void CmdTrace(const std::string& args);
    void CmdCallStack(const std::string& args);
    void CmdProfile(const std::string& args);
    // Longwords from A7 with the region each points into, and the call chain guessed from them.
    void CmdStack(const std::string& args);
    void CmdCall(const std::string& args);
    // An inclusive range of at most 16 MB; false after printing `badText` or the size refusal.
    bool ParseBlockRange(const std::string& startText, const std::string& endText, uint32_t& start, uint64_t& length,
                         const char* badText);
    // "<start> <end>" and, when `third` is given, one more number; false after printing the usage or
    // `badText` (also when no machine runs).
    bool ParseBlockArgs(const std::string& args, const char* usage, const char* badText, uint32_t& start,
                        uint64_t& length, uint32_t* third);
    // The whole block; false when any byte of it is unreadable.
    bool ReadBlock(uint32_t start, uint64_t length, std::vector<uint8_t>& bytes);
    // One all-or-nothing write; false after printing the memory's reason.
    bool WriteBlock(uint32_t address, const std::vector<uint8_t>& bytes);
    // The typed file name, or the one the dialog gives when none was typed; none after printing
    // "no file given" (no dialog) or when the dialog was cancelled.
    std::optional<std::string> HostFileName(const std::string& typed,
                                            const std::function<std::optional<std::string>()>& pick);
    // The typed host path inside the console's file folder (links followed); none after printing why.
    // For a tool's line: the plain name in the kind's output folder, with the refusals of
    // ToolOutputFolders (companions: further files the write makes, checked the same way).
    std::optional<std::filesystem::path> ConfinedHostPath(
        const std::string& typed, bool forWrite, ToolOutput kind,
        const std::function<std::vector<std::filesystem::path>(const std::filesystem::path&)>& companions = {});
    // A tool's disc: the plain file of that name in the CD images folder and the track files it
    // names beside it, opened there without following a link and pinned (ToolOutputFolders::Pin);
    // the pinned image's path, or none with the reason in error.
    std::optional<std::filesystem::path> PinToolDisc(const std::string& name, std::string& error);
    // After a tool's line wrote the file: the program wrote it (so a later call may replace it).
    void NoteToolWrite(const std::filesystem::path& path);
    // A host path a tool's line may not use at all: prints why and answers true.
    bool RefuseForTool(const std::string& what);

    // The edit of one memory row: reads the row's current bytes, writes each changed readable byte on
    // its own, and reports whether every write went through.
    bool WriteChangedBytes(uint32_t address, int count,
                           const std::function<std::optional<uint8_t>(int index, uint8_t current)>& wanted);
    // The start and optional end (not below it) of a dump command; false after printing the usage or
    // the error.
    bool ParseDumpRange(const std::string& args, const char* usage, uint32_t& start, std::optional<uint32_t>& end);
    // After a row was written back: redraws it and, in the row's own dump state, prints the next row.
    void FinishRowEdit(const ArLine& redrawn, int rowState, uint32_t address, uint32_t step,
                       void (ArCommandInterpreter::*emitNext)(uint32_t));
    uint16_t ReadWord(uint32_t address, bool* readable) const;

    // Sound: Paula's voices, the host sound path, WAV recording.
    void CmdPaulaState(const std::string& args);
    void CmdAudioStats(const std::string& args);
    void CmdAudioRecord(const std::string& args);
    // Memory locks: list, add, switch, delete, re-resolve, and trainer files.
    void CmdProtect(const std::string& args);
    void ProtectList(const MemoryLocks& locks);
    void ProtectAdd(MemoryLocks& locks, const std::vector<std::string>& words, const LockContext& context);
    void ProtectTrainerFile(MemoryLocks& locks, const std::vector<std::string>& words, const LockContext& context);
    // The serial port: where it goes on this computer.
    void CmdSerial(const std::string& args);
    // Networking options and the expansion sound card, for the next power-on.
    void CmdNetwork(const std::string& args);
    void CmdSoundCard(const std::string& args);
    void CmdMidi(const std::string& args);
    // The machine preset and the chipset settings below it.
    void CmdModel(const std::string& args);
    void CmdMachine(const std::string& args);
    // The APPLY words: power-cycles the machine with the stored settings, then the confirmation.
    void RestartMachineNow(const std::string& confirmation);
    // The last frame's blits and custom-register writes.
    void CmdBlitLog(const std::string& args);
    void CmdRegLog(const std::string& args);
    void CmdDiskLog(const std::string& args);
    // Opening documents: LOAD (a path, a recent file, the dialog) and the recent-file list.
    void CmdLoad(const std::string& args);
    void CmdList(const std::string& args);
    // The open documents (run one, close one), the disc in CD0 and WHDLoad games on DH0.
    void CmdDocs(const std::string& args);
    void CmdCloseDoc(const std::string& args);
    void CmdCd(const std::string& args);
    void CmdWhdload(const std::string& args);
    // Runs document `number` (from 1) of the list; false after printing why not.
    bool RunDocumentNumber(uint64_t number, const std::vector<std::string>& documents);
    // The open documents' paths; none after printing that there are no documents (or no list).
    std::optional<std::vector<std::string>> OpenDocumentsOrError();
    // The parallel port's output file, inside the console's file folder.
    void CmdParallel(const std::string& args);
    // The host ports when the port's setter is wired and the core has them; none after printing why.
    std::optional<ArHost::HostPortsInfo> HostPortsOrError(bool setterSet, const char* port);
    // A real floppy drive behind a USB controller in one of the slots DF0-DF3.
    void CmdFloppyBridge(const std::string& args);
    // ZEV / ZEVROK: the in-house tracker's queries as console tables (private features only).
    void CmdZevrok(const std::string& args);
    void CmdZevrokWords(const std::string& args);
    // A JSON value as indented text, one console line per line.
    void EmitZevrokJson(const nlohmann::json& value);

    ArMemoryAccess* m_memory;
    ArHost m_host;
    uint64_t m_decodeLimit = 2000000;
    ToolOutputFolders* m_toolFolders = nullptr;
    std::string m_firstError;
    // The scenario a tool's SCEN REC is writing, noted as the program's own once SCEN STOP wrote it.
    std::string m_toolScenarioPath;
    int m_state = None;
    uint32_t m_nextAddress = 0;
    std::optional<uint32_t> m_listingEnd;
    std::optional<uint32_t> m_lastDisasmAddress;
    int64_t m_asciiOffset = 0;
    int m_binWidth = 2;
    uint32_t m_streamEnd = 0xFFFFFFFF;
    // The temporary breakpoint TA placed; the next stop report removes it.
    uint32_t m_pendingTraceBreakpoint = 0;
    bool m_hasPendingTraceBreakpoint = false;

    // --- Memory search (F, FS, FR, FA, FAQ) ---
public:
    // An inclusive range of guest addresses.
    struct SearchRange {
        uint32_t start = 0;
        uint32_t end = 0;
    };
    // The error text for a pattern that looks like it holds a range without its comma; empty otherwise.
    static std::string SearchRangeWithoutComma(const std::string& patternText);
    // The range of tokens[index..]: none given means every writable region, or every mapped region, RAM
    // and ROM, when `everyRegion`; false on a bad range.
    bool ResolveSearchRange(const std::vector<std::string>& tokens, size_t index, std::vector<SearchRange>& ranges,
                            bool everyRegion = false) const;
    // The addresses four a line, then the cap and count lines (or "Not found.").
    void ReportMatches(const std::vector<uint32_t>& matches);
    // The host bytes of one search range inside one mapped region.
    struct SearchOverlap {
        const uint8_t* data = nullptr;
        uint32_t base = 0;
        uint64_t size = 0;
        std::string region;  // the name of the region it lies in
    };
    // For each range in order, its overlap with each region (only the writable ones when asked), in the
    // memory access's order.
    std::vector<SearchOverlap> SearchOverlaps(const std::vector<SearchRange>& ranges, bool writableOnly) const;
    // "Searched Chip RAM $000000-$07FFFF, Kickstart ROM $F80000-$FFFFFF." for the overlaps a search read.
    static std::string DescribeSearched(const std::vector<SearchOverlap>& overlaps);

private:
    void CmdFind(const std::string& args, bool ignoreCase);
    void CmdFindRelative(const std::string& args);
    void CmdFindAccess(const std::string& args, bool quick);

    // --- Boot-block, exception, beam, copper and disk breaks ---
    void CmdBreakBootblock(const std::string& args);
    void CmdExceptionBreak(const std::string& args);
    void CmdBeamBreak(const std::string& args);
    void CmdCopperBreak(const std::string& args);
    void CmdDiskBreak(const std::string& args);

    // --- The disk in DF0 (RT, RS, RB, WT, WDS, WDB) and block checksums ---
    // unitSize 5632 (tracks), 512 (sectors) or 1 (bytes).
    void CmdDiskRead(const std::string& args, uint32_t unitSize);
    void CmdDiskWrite(const std::string& args, uint32_t unitSize);
    // BOOTCHK (1024 bytes, checksum at 4), DATACHK (512, at 20) or BAMCHK (512, at 0).
    void CmdBlockChecksum(const std::string& args, int kind);
    // The guest address of a buffer at the top of the largest writable region, or 0.
    uint32_t AllocateDiskBuffer(uint32_t size) const;
    // Says why a disk read or write ("read", "write") of the range cannot be made: no such road in
    // the host, a range past the disk's end, no disk in DF0.
    bool DiskRangeUsable(bool available, const char* what, uint32_t offset, uint32_t length);
    bool DiskReadRange(uint32_t offset, uint32_t length, uint32_t destination);
    bool DiskWriteRange(uint32_t offset, uint32_t length, uint32_t source);
    // A plain address, or T<n> / S<n> relative to the last buffer a read chose.
    std::optional<uint32_t> ParseDiskAddr(const std::string& text) const;
    uint32_t m_diskBufferAddress = 0;

    // --- Trainers: the value search (TS, T, TX, TF, TFD) and the deep trainer (TDS ... TDX) ---
    void CmdTrainerStart(const std::string& args);
    void CmdTrainerContinue(const std::string& args);
    void CmdTrainerExit(const std::string& args);
    void CmdTrainerFind(const std::string& args, bool remove);
    // T<value> and TS<value> typed without a space; false when the word is neither.
    bool IsGluedTrainerCommand(const std::string& word, const std::string& rest);
    void EmitTrainerAddresses(const std::vector<uint32_t>& addresses);
    void EmitLabeledAddress(const std::string& label, uint32_t address, int digits);
    // True, with the error printed, when a deep-trainer command that takes no arguments was given some.
    bool RefuseDeepArguments(const char* command, const std::string& args);
    void CmdDeepStart(const std::string& args);
    void CmdDeepChanged(const std::string& args);
    void CmdDeepList(const std::string& args);
    void CmdDeepInspect(const std::string& args);
    void CmdDeepDelete(const std::string& args);
    void CmdDeepExit(const std::string& args);
    // False, after printing why, when the deep trainer cannot list.
    bool DeepListable();
    bool DeepSnapshot();
    void ResetDeepTrainer();
    struct DeepSnapshotRegion {
        uint32_t base = 0;
        std::vector<uint8_t> bytes;
    };
    bool m_trainerActive = false;
    std::vector<uint32_t> m_trainerCandidates;
    bool m_deepActive = false;
    bool m_deepAwaitingFirstCompare = true;
    std::vector<uint32_t> m_deepCandidates;
    std::vector<DeepSnapshotRegion> m_deepSnapshots;

    // --- The library-call suffix of disassembled lines ---
public:
    // "  ; library/function()" for a disassembled instruction text that calls a function the library
    // tables know, through a base the row vouches for (at the PC, or loaded in `above`, the listing's
    // rows before it, nearest last); empty otherwise. The tables are read once per interpreter, at the
    // first call.
    std::string LibraryCallSuffix(const std::string& text, bool atPc = true,
                                  const std::vector<std::string>& above = {}) const;

private:
    mutable LibraryCallAnnotator m_libraryCalls;
    mutable bool m_libraryCallsLoaded = false;
    // The rows a disassembly listing has shown so far, for the next row's note, and where it goes on.
    mutable std::vector<std::string> m_disasmAbove;
    mutable std::optional<uint32_t> m_disasmAboveNext;
};

}  // namespace vsl::core
