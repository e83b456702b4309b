#pragma once
// The callbacks through which the tool groups reach the rest of the program. The application
// fills the record once while it sets up the tool server; every member may be empty, and a tool
// whose member is empty answers that it is unavailable.
//
// Threading: every callback runs on the UI thread.

#include "core/capture/AppCapture.h"
#include "core/debug/AddressDescriber.h"
#include "core/debug/AmigaSegment.h"
#include "core/debug/AudioRecords.h"
#include "core/debug/BreakpointEntry.h"
#include "core/debug/ExecReaders.h"
#include "core/debug/FrameDiffRun.h"
#include "core/debug/FrameHistoryStats.h"
#include "core/debug/MemorySnapshotStore.h"
#include "core/debug/ProfileSnapshot.h"
#include "core/interface/UiDockRequest.h"
#include "core/interface/UiInputEvent.h"
#include "core/interface/UiLayoutSnapshot.h"
#include "core/interface/UiLogSnapshot.h"
#include "emulator/KprintfBreakpoints.h"
#include "zevrok/DroskProfile.h"
#include "zevrok/ZevrokMemoryState.h"
#include "zevrok/ZevrokSnapshot.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vsl {
class AmigaEmulator;
}

namespace vsl::core {

class AdfHandler;
class DebugFrameHarvest;
class DosBreakpoints;
class EmulatorStateStore;
class LibraryCallTracer;
class MemoryAnnotations;
class ZevrokSession;

// The active disk document as the disk tools see it; all empty when no document is active.
struct DiskDocumentAccess {
    AdfHandler* handler = nullptr;  // the document's image, used only within one call
    std::string imagePath;
    std::string volumeName;  // empty when the image is not mounted as a volume
};

// The function symbols in force, as the segment tools report them.
struct DebugSymbolsInfo {
    bool loaded = false;  // an ELF's symbol table is in force
    std::string path;
    uint32_t functionCount = 0;
};

// What a tool's load of a document came to: ok, else the sentence why not; notice names what of
// the file could not be read although the document opened (empty: all of it).
struct McpDocumentLoad {
    bool ok = false;
    std::string failure;
    std::string notice;
};

struct McpHost {
    // The running emulator frontend, or null.
    std::function<AmigaEmulator*()> getEmulator;

    // Run control of the emulator window.
    std::function<bool()> isRunning;
    std::function<bool()> isPaused;
    std::function<void()> pause;
    std::function<void()> resume;
    // Why a paused machine may not run on now (empty when it may).
    std::function<std::string()> resumeRefusal;
    std::function<void()> stepInstruction;
    std::function<bool()> stepOver;
    std::function<void()> stepFrame;
    std::function<void()> endFrame;
    // Runs until the frame counter reaches the target, then pauses; false when nothing was started.
    std::function<bool(uint64_t frame, bool turbo)> runUntilFrame;
    // Withdraws the stop of a run to a frame (and the warp speed it switched on); the machine runs on.
    std::function<void()> endFrameRun;
    // Starts the machine with the active document, as the Run button does (false with the reason in
    // failure when it did not start); stops it.
    std::function<bool(std::string& failure)> start;
    std::function<void()> stop;
    std::function<uint64_t()> frameCount;
    // True when the caller of a waiting call has gone (a cancel) and the call is not yet let go: a
    // tool that steps many frames in one run stops before the next one.
    std::function<bool()> callerGone;
    // The disk in DF0 (its file, or its name when it has none); empty when the drive is empty.
    std::function<std::string()> diskInDf0;

    // The debugger's breakpoint registry: PC breakpoints and watchpoints, shown in its windows too.
    std::function<bool(uint32_t address)> addBreakpoint;
    std::function<bool(uint32_t address, bool conditional, const std::string& reg, const std::string& oper,
                       uint32_t value, uint32_t mask, int32_t ignoreCount, bool oneShot)>
        addSmartBreakpoint;
    std::function<bool(uint32_t address)> removeBreakpoint;
    std::function<std::vector<PcBreakpointInfo>()> listBreakpoints;
    std::function<void()> clearBreakpoints;
    std::function<bool(uint32_t address)> addWriteWatchpoint;
    std::function<bool(uint32_t address)> removeWriteWatchpoint;
    std::function<std::vector<uint32_t>()> listWatchpointAddresses;
    // The slot of the new watchpoint, or -1 with the reason in error.
    std::function<int32_t(const WatchpointSpec& spec, std::string& error)> addWatchpoint;
    std::function<bool(int32_t slot)> removeWatchpointSlot;
    std::function<std::vector<WatchpointInfo>()> listWatchpoints;
    // The recorded hits of one slot (all for a negative slot), the newest limit of them when limit > 0.
    std::function<std::vector<WatchpointHit>(int32_t slot, int32_t limit, bool clear)> watchpointLog;

    // KPrintF rules on the serial debug output: the new rule's id, 0 when refused.
    std::function<int32_t(const std::string& text, KprintfMatch match, bool caseSensitive, bool oneShot)>
        addKprintfBreakpoint;
    std::function<bool(int32_t id)> removeKprintfBreakpoint;
    std::function<void()> clearKprintfBreakpoints;
    std::function<std::vector<KprintfBreakpoint>()> listKprintfBreakpoints;

    // One console command line in, its output out.
    std::function<std::string(const std::string&)> executeConsole;
    // The first error (or usage) line the console printed since the last take, forgotten as it is read;
    // empty when none. Unset: console failures read as output only.
    std::function<std::string()> takeConsoleError;
    // A console tool call ran its last line: the assembler's input mode ends, so it cannot take the
    // next line (the user's or another call's) as source.
    std::function<void()> endConsoleCall;

    // Documents, by their place in the document list.
    // Loads path as a document (force: unsaved changes of the document it replaces may go; reload:
    // a path open already is read again). done hears how the load ended exactly once, on the UI
    // thread: before this returns when wait is set or the outcome is known at once, else when a
    // later frame has read and converted the file on a worker. Empty: no loads.
    std::function<void(const std::string& path, bool force, bool reload, bool wait,
                       std::function<void(const McpDocumentLoad&)> done)>
        loadDocument;
    std::function<std::vector<std::string>()> listDocuments;
    // Puts the document into DF0 and starts the machine; false with the sentence when refused.
    std::function<bool(int32_t index, std::string& refusal)> runDocument;
    std::function<bool(int32_t index, bool force)> closeDocument;
    std::function<void()> markMemoryRegionsDirty;

    // The debugger's labels, comments and comment blocks of guest addresses; null when there are none.
    MemoryAnnotations* annotations = nullptr;
    // The application's named states of the whole machine; null when there is none.
    EmulatorStateStore* stateStore = nullptr;
    // The active document's file path (empty when none): the document a named state belongs to.
    std::function<std::string()> activeDocumentPath;
    // The breakpoint window reads its state from the core again (after a state was restored).
    std::function<void()> markBreakpointsDirty;
    // The active disk document, for the disk file tools.
    std::function<DiskDocumentAccess()> diskDocumentAccess;
    // The analysis back-ends fed once per emulated frame (blits, register writes, disk DMA, CPU trace
    // history); null when there are none.
    DebugFrameHarvest* frameHarvest = nullptr;
    // The DOS-call breakpoint rules the emulator window checks at each stop; null when there are none.
    DosBreakpoints* dosBreakpoints = nullptr;
    // The library tables that name functions and their arguments; null when there are none.
    const LibraryCallTracer* libraryCallTracer = nullptr;
    // The breakpoint registry's one disk DMA break: access 0 any, 1 read, 2 write, -1 disarms; -1 any
    // cylinder, side or sector; addrHi 0: no DSKPT range. False when the registry refused.
    std::function<bool(int32_t access, int32_t cylinder, int32_t side, int32_t sector, uint32_t addrLo,
                       uint32_t addrHi)>
        armDiskBreak;
    // The host sound path's counters and taps, and Paula's voices, as the console's AUDIO and PAULA
    // print them; available false without a running machine.
    std::function<AudioLogSnapshot()> makeAudioLogSnapshot;
    std::function<PaulaStateSnapshot()> buildPaulaSnapshot;
    // Starts (its path a plain name in the recordings folder) or stops WAV recording.
    std::function<AudioRecordResult(const AudioRecordRequest&)> applyAudioRecordRequest;
    // The debugger's profile answer for a query (the one the console's PROFILE reads); empty: no profiler.
    std::function<ProfileSnapshot(const ProfileQuery&)> getProfileSnapshot;

    // The program's own interface, not the emulated Amiga. Windows are named as the View menu shows
    // them, by their ImGui identity, as a user panel or as any live window's full title.
    // Every window, panel and dock node (a panel) as the last frame left them.
    std::function<UiLayoutSnapshot()> uiLayout;
    // Sets a window's or a panel's open flag for the next frame; false with the reason.
    std::function<bool(const std::string& window, bool open, std::string& error)> setWindowOpen;
    // Brings the window to the front and selects its tab in the panel holding it.
    std::function<bool(const std::string& window, std::string& error)> focusWindow;
    // Places a window into a panel, beside another window, into the main area or floating.
    std::function<bool(const UiDockRequest& request, std::string& error)> dockWindow;
    // Posts a picture of the program's window for the next rendered frames; refused while one is pending.
    std::function<bool(const UiCaptureRequest& request, std::string& error)> requestCapture;
    // The finished picture, a failure, or nothing yet.
    std::function<std::optional<UiCaptureResult>()> takeCapture;
    // Fills the request with the window's last rectangle (and clears wholeWindow).
    std::function<bool(const std::string& window, UiCaptureRequest& request, std::string& error)> windowCaptureRect;
    // The saved workspaces' names, in their stored order.
    std::function<std::vector<std::string>()> listWorkspaces;
    // Switches to a saved workspace, as the Workspaces menu does.
    std::function<bool(const std::string& name, std::string& error)> loadWorkspace;
    // Saves the live layout under the name for the live screen profile.
    std::function<bool(const std::string& name, std::string& error)> saveWorkspace;
    // "hires" or "lores".
    std::function<std::string()> screenProfileName;
    // Switches to "hires" or "lores" (exactly those words).
    std::function<bool(const std::string& name, std::string& error)> setScreenProfile;
    // Whether the workspace holds a layout of its own for the live screen profile.
    std::function<bool(const std::string& name)> workspaceHasProfileLayout;
    // The Log window's newest entries at the level (all levels when empty), oldest first.
    std::function<UiLogSnapshot(int32_t limit, const std::string& level)> uiLogSnapshot;
    // ImGui's live settings text.
    std::function<std::string()> imguiIni;
    // Queues one pointer, key or text event for the interface's next frames.
    std::function<bool(const UiInputEvent& event, std::string& error)> injectInput;
    // Queued input is still waiting or playing.
    std::function<bool()> inputBusy;
    // How many injected presses the interface's controls refused so far, and the last one's sentence.
    std::function<std::pair<uint64_t, std::string>()> refusedPresses;

    // --- Frame history (forwards to the frame timeline) ---------------------------------------------
    struct FrameHistoryPlayback {
        bool playing = false;
        int32_t direction = 0;  // 0 forward, 1 reverse, 2 pingpong
        double speed = 1.0;
        bool looping = false;
        uint64_t loopStart = 0, loopEnd = 0;
    };
    // The history's figures.
    std::function<FrameHistoryStats()> getFrameHistoryStats;
    // Switches recording on or off: the frameHistoryEnabled preference, saved.
    std::function<void(bool enabled)> setFrameHistoryRecording;
    // The frame the machine shows: the last recorded, or the one sought; 0 after clearing.
    std::function<uint64_t()> getFrameHistoryValue;
    // Seeks to a recorded frame and re-runs it; empty text on success.
    std::function<std::string(uint64_t frame)> seekFrameHistory;
    // Steps back count recorded frames; empty text on success.
    std::function<std::string(uint64_t count)> rewindFrameHistory;
    // Sets the A-B loop and starts playing it; (0, 0) clears it.
    std::function<std::string(uint64_t start, uint64_t end)> setFrameHistoryLoop;
    // Throws the recorded timeline away.
    std::function<void()> clearFrameHistory;
    // Starts or stops playback.
    std::function<void(bool playing)> setFrameHistoryPlaying;
    // One recorded frame in the sign's direction.
    std::function<std::string(int32_t direction)> stepFrameHistory;
    // 0 forward, 1 reverse, 2 pingpong.
    std::function<void(int32_t mode)> setFrameHistoryPlayMode;
    // The playback speed (clamped to 0.125..2 by the timeline).
    std::function<void(double speed)> setFrameHistorySpeed;
    std::function<FrameHistoryPlayback()> getFrameHistoryPlayback;
    // The RAM ranges that differ between two recorded frames, at most limit of them.
    std::function<std::string(uint64_t a, uint64_t b, std::vector<FrameDiffRun>& runs, uint64_t limit, bool& truncated)>
        diffFrameHistory;

    // Source-level debugging: guest memory readers for the AmigaOS walks, the symbols in force, and
    // the answers of the symbol attach and the source-line tools (their JSON is the tools' answer).
    std::function<exec::Readers()> execReaders;
    std::function<DebugSymbolsInfo()> debugSymbolsInfo;
    std::function<nlohmann::json(const std::string& elfPath, const std::map<std::string, uint32_t>& addresses)>
        attachSymbols;
    std::function<nlohmann::json(const std::string& path, uint32_t line, bool stmtOnly)> resolveSourceLine;
    std::function<nlohmann::json(const std::string& path, uint32_t line, uint64_t frame)> lineCoverage;
    // The reverse-engineering tools: the run's memory snapshots, the machine's mapped memory (with its
    // bytes for a capture), the custom-chip register names and descriptions by offset from $DFF000,
    // and the debug symbol holding a link address of the running program's first hunk.
    MemorySnapshotStore* memorySnapshots = nullptr;
    std::function<std::vector<LiveMemoryRegion>()> liveMemoryRegions;
    std::function<std::vector<AddressRegion>()> addressRegions;
    std::function<std::string(uint32_t offset)> customRegisterName;
    std::function<std::string(uint32_t offset)> customRegisterDescription;
    std::function<bool(uint32_t link, std::string& name, uint32_t& start, uint32_t& size)> resolveSymbol;
    // One core option for this session, or saved (persist); an empty value clears it.
    std::function<nlohmann::json(const std::string& key, const std::string& value, bool persist)> setCoreOption;

    // The in-house tracker (present only while private features are on): a snapshot of the running
    // demo's block with the document beside the active disk, the demo engine's memory map, and the live
    // session (null when there is none). The demo engine's own PROFILE block of the current frame.
    std::function<ZevrokSnapshot()> getZevrokSnapshot;
    std::function<ZevrokMemoryState()> getZevrokMemory;
    std::function<ZevrokSession*()> getZevrokSession;
    std::function<DroskProfileStats()> getDroskProfileStats;

    std::string appVersion;
};

}  // namespace vsl::core
