#pragma once
// The one record through which the console interpreter reaches everything outside itself: run
// control, CPU and chip state, breakpoints, files, the assembler and the change notice. Guest memory
// is the exception: it goes through the ArMemoryAccess handed to the interpreter beside this record.
//
// Every callable may be empty, which means the feature is unavailable in this build or wiring; a
// command that needs an empty member prints one error line and changes nothing. The console window
// fills the record (WireEmulatorHostHooks for the machine-generic members) and moves it into the
// interpreter, which keeps it for its lifetime.
//
// UI thread only, like the interpreter.

#include "core/debug/Anchor.h"
#include "core/debug/Assembler.h"
#include "core/debug/AudioRecords.h"
#include "core/debug/BreakpointEntry.h"
#include "core/debug/FrameDiffRun.h"
#include "core/debug/ProfileSnapshot.h"
#include "core/debug/ScenarioRequest.h"

#include "core/debug/ChipLogRecords.h"
#include "core/launch/HostDirectoryMount.h"
#include "core/launch/HostPortsStatus.h"
#include "core/launch/SerialPortTarget.h"
#include "emulator/CpuRegisterCatalog.h"
#include "emulator/DebugRecords.h"
#include "emulator/Disassembler.h"
#include "emulator/DisplayMasks.h"
#include "emulator/KprintfBreakpoints.h"
#include "emulator/MachineConfigDecoding.h"
#include "platform/UniqueFd.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vsl::core {

class MemoryAnnotations;
class MemoryLocks;
class ZevrokSession;

// The 68000 registers as the console shows and edits them.
struct ArCpuState {
    std::array<uint32_t, 8> d{};
    std::array<uint32_t, 8> a{};
    uint32_t pc = 0;
    uint16_t sr = 0;
};

struct ArHost {
    // One bit field of a 16-bit custom register; lowBit <= highBit, both 0..15.
    struct RegBitField {
        int highBit = 0;
        int lowBit = 0;
        std::string name;
    };

    // --- Run control (filled by ui::WireEmulatorHostHooks, which also fills the tool server's record) ---
    // True while the machine runs (also while paused).
    std::function<bool()> isRunning;
    // True while the running machine is paused.
    std::function<bool()> isPaused;
    // Pauses a running, unpaused machine; otherwise nothing.
    std::function<void()> pause;
    // Arms the core's debugger trace and lets a paused machine run.
    std::function<void()> resume;
    // Why a paused machine may not run on now (empty when it may).
    std::function<std::string()> resumeRefusal;
    // While paused, executes one instruction; false only without an emulator view.
    std::function<bool()> stepInstruction;
    // While paused, steps over a BSR/JSR (runs until it returns) or steps any other instruction.
    std::function<bool()> stepOver;
    // Runs until the frame counter reaches the frame (in turbo when asked); false when refused.
    std::function<bool(uint64_t frame, bool turbo)> runUntilFrame;

    // --- CPU, disassembly and the core's debugger ------------------------------------------------
    // Fills the 68000 registers; false without a machine.
    std::function<bool(ArCpuState&)> GetCpuState;
    // Fills the control, MMU and FPU registers; false when the core lacks them.
    std::function<bool(CpuExtendedState&)> GetCpuExtendedState;
    // Sets one CPU register by name ("d0", "pc", "VBR" ...); false when refused.
    std::function<bool(const std::string& name, uint32_t value)> SetRegister;
    // Disassembles the instruction at the address.
    std::function<bool(uint32_t address, Disassembler::Line&)> DisassembleOne;
    // Runs one text command of the core's own debugger and returns what it printed.
    std::function<bool(const std::string& command, std::string& output)> RunCoreDebugCommand;

    // --- Breakpoints, watchpoints and KPrintF rules (filled by ui::WireEmulatorHostHooks) ---
    // Adds an execution breakpoint.
    std::function<bool(uint32_t address)> addBreakpoint;
    // Adds an execution breakpoint with a register condition, an ignore count and the one-shot flag.
    std::function<bool(uint32_t address, bool hasCondition, const std::string& registerName,
                       const std::string& comparison, uint32_t value, uint32_t mask, int32_t ignoreCount, bool oneShot)>
        addSmartBreakpoint;
    // Removes the execution breakpoint at the address; false when there is none.
    std::function<bool(uint32_t address)> removeBreakpoint;
    // Every execution breakpoint.
    std::function<std::vector<PcBreakpointInfo>()> listBreakpoints;
    // Removes every execution breakpoint.
    std::function<void()> clearBreakpoints;
    // Adds a write watchpoint.
    std::function<bool(uint32_t address)> addWriteWatchpoint;
    // Removes the write watchpoint at the address; false when there is none.
    std::function<bool(uint32_t address)> removeWriteWatchpoint;
    // Addresses of every entry that is not an execution breakpoint.
    std::function<std::vector<uint32_t>()> listWatchpointAddresses;
    // Removes every watchpoint (read, write and both).
    std::function<void()> ClearWatchpoints;
    // Adds a rule matched against the machine's debug output; its id, 0 when refused.
    std::function<int32_t(const std::string& text, KprintfMatch match, bool caseSensitive, bool oneShot)>
        addKprintfBreakpoint;
    // Removes the rule with the id; false when there is none.
    std::function<bool(int32_t id)> removeKprintfBreakpoint;
    // Removes every rule.
    std::function<void()> clearKprintfBreakpoints;
    // Every rule, in order.
    std::function<std::vector<KprintfBreakpoint>()> listKprintfBreakpoints;

    // --- Copper and custom-register names --------------------------------------------------------
    // Start address of copper list 1 or 2 (any other number means 2).
    std::function<bool(int list, uint32_t& address)> GetCopperListAddress;
    // Text of one copper instruction from its two words.
    std::function<std::string(uint16_t first, uint16_t second)> DisassembleCopperInstruction;
    // Register name for an address (bit 0 and bits above 8 ignored); empty when unknown.
    std::function<std::string(uint32_t address)> CustomRegisterName;
    // One-line description of the register; empty when unknown.
    std::function<std::string(uint32_t address)> CustomRegisterDescription;
    // The register's bit fields; empty when it has none.
    std::function<std::vector<RegBitField>(uint32_t address)> GetRegisterBitFields;

    // --- Display masks and the chips' registers ---
    // The layers shown now (all of them without a machine).
    std::function<DisplayMasks()> getDisplayMasks;
    // Stores the masks and pushes them to the core.
    std::function<void(const DisplayMasks&)> setDisplayMasks;
    // Fills a snapshot of the custom registers; false without a machine.
    std::function<bool(Custom&)> getCustomRegisters;
    // The registers that tell the mode the last frame showed (the Display window's reading), with
    // where they came from when not the frame's end; false without a machine.
    std::function<bool(Custom&, std::string& from)> getShownDisplayRegisters;

    // --- Files, documents, change notice and assembler -------------------------------------------
    // Lets the user choose a file to read; empty when cancelled or when no dialog may be shown.
    std::function<std::optional<std::string>()> PickOpenFile;
    // Lets the user choose a file to write; empty as above.
    std::function<std::optional<std::string>()> PickSaveFile;
    // Tells the debugger windows that registers, memory, breakpoints or run state changed.
    std::function<void()> NotifyDebuggerChanged;
    // Opens a file as a document; with force it replaces a modified one; false when refused, with
    // the sentence saying why in failure (left empty when there is none). With opened (a tool's
    // file, opened and checked in its folder) the bytes are read from that descriptor, never from
    // path again.
    std::function<bool(const std::string& path, bool force, std::shared_ptr<const platform::UniqueFd> opened,
                       std::string& failure)>
        LoadDocument;
    // The recent-file list.
    std::function<std::vector<std::string>()> GetRecentFiles;
    // The one host folder the console's file commands read and write in; empty member: no host files.
    std::function<std::filesystem::path()> getFileFolder;
    // The one-line 68000 assembler; null when there is none.
    std::shared_ptr<vsl::core::Assembler> Assembler;

    // --- Machine run control ---------------------------------------------------------------------
    // Starts the machine with the current configuration.
    std::function<void()> StartEmulator;
    // Stops a running machine.
    std::function<void()> StopEmulator;

    // --- Versions --------------------------------------------------------------------------------
    // The program's version text.
    std::function<std::string()> GetAppVersion;
    // The loaded core's version text; empty without a machine.
    std::function<std::string()> GetCoreVersion;

    // --- Hard drives DH0 and DH1 -----------------------------------------------------------------
    // The configured drives (what the next start uses), DH0 first.
    std::function<std::array<HostDirectoryMount, 2>()> getConfiguredHostMounts;
    // The drives the running machine was started with, DH0 first.
    std::function<std::array<HostDirectoryMount, 2>()> getEffectiveHostMounts;
    // Validates the configured pair with this drive replaced and stores it; false with the reason.
    std::function<bool(const HostDirectoryMount& mount, std::string& error)> setConfiguredHostMount;
    // Restarts the machine cold with the configured drives; false with the reason.
    std::function<bool(std::string& error)> applyHostMounts;
    // The drive's state as the Hard Drives window shows it, with a failure's reason or how far its
    // unpacking is ("Failed: DH1: ...", "Unpacking: ...").
    std::function<std::string(HostMountDevice device)> describeHardDriveState;
    // Opens the drive's folder or hardfile as a document; false when refused.
    std::function<bool(HostMountDevice device)> openHostMount;
    // Reopens the drive's document from the host; false when refused.
    std::function<bool(HostMountDevice device)> refreshHostMount;
    // The SCSI cards' boot ROM files.
    std::function<HardDriveControllerRoms()> getControllerRoms;
    // Stores the boot ROM files for the next start; false with the reason.
    std::function<bool(const HardDriveControllerRoms& roms, std::string& error)> setControllerRoms;
    // The selected machine model's short name.
    std::function<std::string()> getCurrentModelId;

    // The debugger's one annotation store (not owned); null: annotations unavailable.
    MemoryAnnotations* memoryAnnotations = nullptr;

    // --- Frames, turbo and reset -----------------------------------------------------------------
    // While paused, runs one whole frame and pauses again.
    std::function<void()> stepFrame;
    // While paused, runs to the end of the current frame, passing over breaks on the way.
    std::function<void()> endFrame;
    // The frames the machine has run since it started.
    std::function<uint64_t()> getFrameCount;

    // --- Frame history ---------------------------------------------------------------------------
    struct FrameHistoryInfo {
        bool recording = false;
        bool empty = true;
        uint64_t firstFrame = 0, lastFrame = 0;
        uint64_t frameCount = 0;
        uint64_t keyframeCount = 0;
        uint64_t usedBytes = 0, budgetBytes = 0;
        uint64_t stateBytes = 0;
        uint64_t droppedFrames = 0;
        uint64_t gapCount = 0;
        double averageDeltaBytes = 0.0;
        double recordMilliseconds = 0.0;
        uint64_t reachFrames = 0;
        std::string message;
        uint64_t parkedFrame = 0;
        uint64_t loopStart = 0, loopEnd = 0;  // loopEnd 0: no loop
        bool playing = false;
        int direction = 0;  // 0 forward, 1 reverse, 2 ping-pong
        double speed = 1.0;
    };
    // The frame history's figures and the playback state.
    std::function<FrameHistoryInfo()> getFrameHistoryInfo;
    // Throws the recorded timeline away.
    std::function<void()> clearFrameHistory;
    // Steps back count recorded frames and re-runs that frame; empty text on success.
    std::function<std::string(uint64_t count)> rewindFrames;
    // Seeks to a recorded frame (the nearest when not held) and re-runs it; empty text on success.
    std::function<std::string(uint64_t frame)> seekToFrame;
    // The in-house tracker's live session; set (and non-null) only while private features are on.
    std::function<ZevrokSession*()> getZevrokSession;
    // The RAM ranges that differ between two recorded frames, at most maxRuns of them.
    std::function<std::string(uint64_t a, uint64_t b, std::vector<FrameDiffRun>& runs, uint64_t maxRuns,
                              bool& truncated)>
        diffFrames;
    // Sets the A-B loop and starts playing it; 0 and 0 clears it.
    std::function<std::string(uint64_t start, uint64_t end)> setFrameLoop;
    // Starts or stops playback of the recorded frames.
    std::function<void(bool playing)> setFramePlaying;
    // Moves one recorded frame, +1 or -1.
    std::function<std::string(int direction)> stepFramePlayback;
    // 0 forward, 1 reverse, 2 ping-pong.
    std::function<void(int direction)> setFramePlaybackDirection;
    // The playback speed factor (the timeline keeps it within 0.125 to 2).
    std::function<void(double speed)> setFramePlaybackSpeed;
    // Switches turbo; the emulator window may refuse (a drive backed by real hardware).
    std::function<void()> toggleTurbo;
    // Whether turbo is on.
    std::function<bool()> isTurbo;
    // Resets the running machine.
    std::function<void()> resetMachine;

    // --- What stopped the machine (each empty member: no hit of that kind) -----------------------
    // The watchpoint hit recorded with the current break.
    struct WatchpointHit {
        uint32_t pc = 0;
        uint32_t address = 0;
        uint32_t value = 0;
        uint32_t accessFlags = 0;  // bit 1: a write
        uint32_t size = 0;         // 1 byte, 2 word, else long
        uint32_t agentMask = 0;    // who accessed: 0 or bits 0-2 the CPU, then the DMA channels
    };
    // A disk DMA transfer that broke.
    struct DiskBreakHit {
        bool isWrite = false;
        uint8_t drive = 0;
        uint8_t cylinder = 0;
        uint8_t side = 0;
        uint32_t armingPc = 0;  // the instruction that started the transfer
        uint32_t address = 0;
        uint32_t byteCount = 0;
    };
    // True once when the machine stopped entering a boot block.
    std::function<bool()> consumeBootblockHit;
    // Where the boot block was entered.
    std::function<uint32_t()> getBootblockEntry;
    // True once, with the vector, when the machine stopped on an exception.
    std::function<bool(int& vector)> consumeExceptionHit;
    // True once when the machine stopped at the beam position asked for.
    std::function<bool()> consumeBeamHit;
    // True once, with the transfer, when the machine stopped on a disk transfer.
    std::function<bool(DiskBreakHit& hit)> consumeDiskBreakHit;
    // True, with the hit, when the current break came from a watchpoint.
    std::function<bool(WatchpointHit& hit)> getLastWatchpointHit;
    // True once, with the rule and the line, when a debug-output rule stopped the machine.
    std::function<bool(KprintfHit& hit)> consumeKprintfHit;
    // The newest KPrintF lines the guest printed, whole (at most count, oldest first), and how many
    // came since the start; false without an emulator. Empty: KPRINTF is unavailable.
    std::function<bool(size_t count, std::vector<std::string>& lines, uint64_t& total)> kprintfLines;

    // Named snapshots of the whole machine, as the state store lists them.
    struct StateEntry {
        std::string name;
        uint64_t sizeBytes = 0;
        uint64_t frame = 0;   // the frame counter when it was taken
        bool onDisk = false;  // kept as a file as well as in memory
        std::string created;
    };
    std::function<std::vector<StateEntry>()> listStates;
    // Empty, or the store's reason for refusing; a warning when the state was kept in memory only.
    std::function<std::string(const std::string& name, bool persist, std::string& warning)> saveState;
    std::function<std::string(const std::string& name)> loadState;
    std::function<bool(const std::string& name)> deleteState;
    // A snapshot was taken, restored or deleted.
    std::function<void()> notifyStateChanged;
    // Records, stops, replays or reports input scenarios.
    std::function<ScenarioResult(const ScenarioRequest&)> runScenario;

    // --- Boot-block, exception, beam, copper and disk traps (one setting each, copper per address) ---
    // Arms (true) or disarms the core's break on entering the boot block.
    std::function<void(bool armed)> setBootblockBreak;
    // Whether the boot-block break is armed now.
    std::function<bool()> isBootblockBreakArmed;
    // Breaks on every 68000 exception vector whose bit is set; 0 disarms.
    std::function<void(uint64_t mask)> setExceptionMask;
    // Breaks when the beam reaches the line and position (-1: any position); line -1 disarms.
    std::function<void(int32_t line, int32_t position)> setBeamBreak;
    // Sets the Copper breakpoint at the address, or removes the one there.
    std::function<void(uint32_t address)> toggleCopperBreakpoint;
    // Breaks on disk DMA: mode -1 off, 0 any, 1 read, 2 write; -1 is any cylinder, side or sector;
    // low = high = 0 any address. False when the machine cannot break on disk DMA.
    std::function<bool(int32_t mode, int32_t cylinder, int32_t side, int32_t sector, uint32_t low, uint32_t high)>
        setDiskBreak;

    // --- The disk in a floppy drive, byte for byte as an ADF image ---
    // Reads one decoded track into the buffer; negative on failure.
    std::function<int(int drive, int track, uint8_t* buffer, int size)> readDiskTrack;
    // Writes bytes into the drive's disk image; false when refused (the disk is then unchanged).
    std::function<bool(int drive, uint32_t offset, const uint8_t* data, uint32_t length)> writeDiskBytes;
    // True when a disk is in the drive; unset: not known, and a failed read says only that it failed.
    std::function<bool(int drive)> isDiskInserted;
    // --- CPU trace and the profile of the last traced frame ---
    // Whether the per-instruction CPU trace (which the profile needs) is on.
    std::function<bool()> isCpuTraceEnabled;
    // Switches the CPU trace.
    std::function<void(bool enabled)> setCpuTraceEnabled;
    // Whether the CPU trace history (the traced frames kept for queries) records, and its switch.
    std::function<bool()> isTraceHistoryEnabled;
    std::function<void(bool enabled)> setTraceHistoryEnabled;
    // How many instructions the history holds (kept while it is stopped, emptied when it starts).
    std::function<uint64_t()> traceHistoryRecords;
    // How often each stretch of a source line's code ran in the recorded trace (frame 0: every
    // recorded frame), as the assistant's line_coverage tool answers.
    std::function<nlohmann::json(const std::string& file, uint32_t line, uint64_t frame)> queryLineCoverage;
    // Whether a debug line table is loaded, so that COV can answer at all; empty: taken as loaded.
    std::function<bool()> hasLineTable;
    // The debugger's profile answer for the query, the same the Profile and Call Stack windows show.
    std::function<ProfileSnapshot(const ProfileQuery&)> getProfileSnapshot;

    // --- Sound ---
    // Paula's four voices as the Audio window sees them; available false without a machine.
    std::function<PaulaStateSnapshot()> getPaulaState;
    // The host sound path's counters and the recording taps; available false without a machine.
    std::function<AudioLogSnapshot()> getAudioStats;
    // Starts or stops WAV recording at the core and device taps.
    std::function<AudioRecordResult(const AudioRecordRequest&)> recordAudio;

    // --- Memory locks ---
    // The debugger's one lock store (not owned); null: locks unavailable.
    MemoryLocks* memoryLocks = nullptr;
    // The segments of the running AmigaDOS program, first first; empty member or list: none known.
    std::function<std::vector<AmigaSegment>()> getActiveSegments;
    // Whether the loaded core enforces write protection; empty member: not known (no note printed).
    std::function<bool()> hasProtectionHooks;

    // --- Host ports ---
    // The serial and parallel ports as the machine has them.
    struct HostPortsInfo {
        bool available = false;  // the emulator window exists
        SerialPortTarget serialTarget;
        std::string parallelOutputPath;
        std::optional<HostPortsStatus> status;  // only while a machine runs
        std::vector<std::string> serialDevices;
    };
    std::function<HostPortsInfo()> getHostPortsInfo;
    // Routes the serial port (at once, and for the next starts); a target that cannot open shows in
    // the status.
    std::function<void(const SerialPortTarget&)> setSerialTarget;
    // The host MIDI devices the serial port plays through at MIDI speed.
    struct MidiDevice {
        int number = 0;
        std::string name;
    };
    struct MidiInfo {
        bool available = false;
        // Why there is no host MIDI, for the core that runs or the next start loads (empty: say
        // what the running core lacks).
        std::string unavailableReason;
        int out = -2;  // a device number, -1 the system mapper, -2 none
        int in = -1;   // a device number, -1 none
        std::vector<MidiDevice> outputs;
        std::vector<MidiDevice> inputs;
        std::optional<HostPortsStatus> status;  // only while a machine runs
    };
    std::function<MidiInfo()> getMidiInfo;
    // Chooses the devices (at once, and for the next starts).
    std::function<void(int out, int in)> setMidiDevices;

    // --- Machine model and chipset settings ---
    // One machine preset in menu order.
    struct ModelInfo {
        std::string name;  // short name, "A1200OG"
        std::string description;
        bool available = true;
        std::string reason;  // why it cannot start; empty when available
    };
    std::function<std::vector<ModelInfo>()> listModels;
    // Selects the preset of exactly this short name (a running machine restarts); false with the reason.
    std::function<bool(const std::string& name, std::string& error)> selectModel;
    struct MachineStatus {
        bool hasChipsetOptions = false;
        std::map<std::string, std::string> configured;  // core key -> the value it resolves to now
        MachineConfig running;                          // valid only while a machine runs
    };
    std::function<MachineStatus()> getMachineStatus;
    // Stores a core variable for the next power-on (and in the user preferences).
    std::function<void(const std::string& key, const std::string& value)> setMachineSetting;
    // Power-cycles the running machine with the stored settings; false with the reason.
    std::function<bool(std::string& error)> restartMachine;

    // --- Chip logs of the last frame ---
    // The first `limit` blits (0: all); available false without a harvest.
    std::function<BlitLogSnapshot(size_t limit)> getBlitLog;
    // The first `limit` custom-register writes (0: all).
    std::function<RegLogSnapshot(size_t limit)> getRegLog;
    // The session's floppy DMA transfers matching the query.
    std::function<DiskLogSnapshot(const DiskLogQuery& query)> getDiskLog;

    // --- Networking and the expansion sound card (core variables for the next power-on) ---
    struct NetworkInfo {
        bool bsdsocketAvailable = false;  // no core loaded, or the core declares "puae_bsdsocket"
        bool bsdsocketOn = false;
        bool a2065Available = false;  // no core loaded, or the core declares "puae_a2065"
        std::string a2065Mode = "disabled";
        bool uaenetOn = false;
    };
    std::function<NetworkInfo()> getNetworkInfo;
    // Stores one networking core variable (and keeps it in the user preferences).
    std::function<void(const std::string& key, const std::string& value)> setNetworkSetting;
    struct SoundCardInfo {
        bool available = false;  // no core loaded, or the core declares "puae_sound_board"
        std::string board = "disabled";
    };
    std::function<SoundCardInfo()> getSoundCardInfo;
    std::function<void(const std::string& value)> setSoundBoard;

    // --- Open documents (numbered from 1 in the program's order) ---
    // One open document: its kind ("ADF", "Hardfile", "HostDirectory"), and the hard drive it is
    // mounted as while it is mounted.
    struct DocumentInfo {
        std::string kind;
        HostMountDevice hardDrive = HostMountDevice::DH0;
        bool mounted = false;
    };
    // The documents' paths (empty for a document without a file).
    std::function<std::vector<std::string>()> getOpenDocuments;
    // One record per document, in the same order.
    std::function<std::vector<DocumentInfo>()> getOpenDocumentInfo;
    // Puts the document (0-based) into DF0 and starts the machine with it; false with the sentence
    // when the disk was refused (a document another drive holds stays there).
    std::function<bool(size_t index, std::string& refusal)> runDocument;
    // Closes the document (0-based); one with unsaved work asks first.
    std::function<void(size_t index)> closeDocument;

    // --- The CD drive ---
    struct CdStatus {
        std::string disc;      // the disc chosen (an image or an archive); empty: none
        std::string image;     // the image the emulator uses for it
        std::string inserted;  // what the running machine's drive holds
        bool powered = false;
        bool hasDrive = false;        // the running machine was started with a CD drive
        bool pendingPowerOn = false;  // the chosen disc goes in at the next power-on
        bool extracting = false;
        std::string message;
        bool coreHasDrive = true;  // false: the loaded core fits no CD drive at all
    };
    std::function<CdStatus()> getCdStatus;
    // Chooses a disc; false with the reason.
    std::function<bool(const std::string& path, std::string& error)> insertCd;
    std::function<void()> ejectCd;

    // --- WHDLoad ---
    struct WhdloadStatus {
        std::string name;
        bool archive = false;  // else a directory
        std::string path;
    };
    struct WhdloadSettings {
        bool buttonWait = true;
        bool noWriteCache = true;
        int prefsMode = 0;  // 0 none, 1 config, 2 splash, 3 both
        int theme = 0;      // 0 default, 1 native
    };
    // Boots a WHDLoad game (archive, folder, .slave or .info) on DH0; false with the reason.
    std::function<bool(const std::string& path, std::string& error)> launchWhdload;
    // Why the machine's core cannot launch WHDLoad at all (the built-in core has no WHDLoad); empty, or
    // an empty member: it can.
    std::function<std::string()> whdloadUnavailableReason;
    // Restarts with the saved drives, ending a WHDLoad launch; false with the reason.
    std::function<bool(std::string& error)> endWhdload;
    // The game running now; empty member or none: no launch known.
    std::function<std::optional<WhdloadStatus>()> getWhdloadStatus;
    std::function<WhdloadSettings()> getWhdloadSettings;
    // Stores the settings for the next launch.
    std::function<void(const WhdloadSettings&)> setWhdloadSettings;
    // The folder WHDLoad keeps its saved games in.
    std::function<std::string()> getWhdloadSavesDirectory;

    // --- The parallel port ---
    // Appends the port's output to the file (UTF-8 path), empty to disconnect.
    std::function<void(const std::string& path)> setParallelOutput;

    // --- Live floppy drives (a real drive behind a USB floppy controller in slot DF0-DF3) ---
    struct FloppyBridgeAttach {
        int drive = 0;
        int type = 0;  // index into the bridge type list
        std::string port;
        int mode = 0;  // 0 Fast, 1 Compatible, 2 TurboAmigaDOS, 3 Stalling
        int density = 0;
        int cable = 0;  // 0 drive A / IBM PC, 1 drive B, 2-5 Shugart drive 0-3
        bool cache = true;
        bool smart = true;
        bool write = false;  // the machine may write to the physical disk
    };
    struct FloppyBridgeStatus {
        bool live = false;
        bool pending = false;  // recorded, opens when the machine starts
        bool motor = false;
        int cylinder = -1;  // negative: unknown
        bool media = false;
        bool protect = false;
        bool coreProtect = false;
        int drift = 0;
        bool writeGate = false;
        bool diskProtected = false;
    };
    // The bridge hardware types the core offers, in index order.
    std::function<std::vector<std::string>()> listBridgeTypes;
    // False when the slot, type or port is refused.
    std::function<bool(const FloppyBridgeAttach&)> attachBridgeDrive;
    std::function<std::vector<std::string>()> listBridgePorts;
    std::function<void(int drive)> detachBridgeDrive;
    std::function<FloppyBridgeStatus(int drive)> getBridgeDriveStatus;
};

}  // namespace vsl::core
