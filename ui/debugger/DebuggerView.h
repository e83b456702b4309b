#pragma once
// The debugger's container: it builds the debugger's windows around the emulator view, hands them
// the program's breakpoint registry (which GDB and the console share, and which outlives it), gives
// the application one place to reach them (their open flags, the per-frame upkeep, the stop notice),
// and hands each window's state to the program's checks. It has no window of its own, so it is no
// View: the Debug menu, workspaces and panels see only the windows it adds.
//
// The windows are Views added to the program's view registry, so the Debug menu, workspaces and
// panels treat them as every other window (a panel may show one as a tab); the registry draws them
// once a frame. The container is drawn once a frame after them (Draw): it keeps the breakpoint
// registry in step with the core, writes the turbo flag the windows read on the next frame, and
// clears the windows' per-machine state when the machine goes away.
//
// UI thread only.

#include "core/debug/BeamPositionService.h"
#include "core/debug/BlitProfiler.h"
#include "core/debug/BreakpointRegistry.h"
#include "core/debug/LiveCallStack.h"
#include "core/debug/MemoryAnnotations.h"
#include "core/debug/ProfileService.h"
#include "core/debug/ShadowStackFlame.h"
#include "core/debug/StackUnwinder.h"
#include "core/settings/UserPreferences.h"
#include "ui/debugger/AddressActionContext.h"
#include "ui/debugger/LockUi.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vsl::core {
class UserPreferences;
class BlitProfiler;
class DiskProfiler;
class DmaDebugUsers;
class FrameActivity;
class RegWriteProfiler;
struct BlitRecord;
}  // namespace vsl::core

namespace vsl::ui {

class EmulatorView;
class ViewRegistry;
class DebuggerCPUView;
class DebuggerDisassemblyView;
class DebuggerCustomView;
class BlitterMintermView;
class BlitterView;
class DiskIoView;
class RegisterOpsView;
class DmaStatsView;
class DebuggerCIAView;
class DebuggerCopperView;
class DebuggerSpritesView;
class DebuggerDisplayView;
class DebuggerBitplanesView;
class DebuggerAudioView;
class MemoryMapView;
class DebuggerOrlimarView;
class TextureManager;
class DebuggerProfileView;
class DebuggerCallStackView;
class DebuggerFrameScrubberView;
class PictureOverlays;
class View;

class DebuggerView {
public:
    // cpuSetting and disassemblySetting: the saved open flags (may be null).
    // breakpoints: the program's one registry, shared with its other debugger faces; it outlives this.
    DebuggerView(EmulatorView* emulatorView, ViewRegistry& views, core::BreakpointRegistry& breakpoints,
                 bool* cpuSetting, bool* disassemblySetting);
    ~DebuggerView();
    DebuggerView(const DebuggerView&) = delete;
    DebuggerView& operator=(const DebuggerView&) = delete;

    // Once a frame, after the windows were drawn.
    void Draw();

    bool* GetCpuOpenPtr();
    bool* GetDisassemblyOpenPtr();
    // True while any debugger window is open: the container's own and those added below.
    bool IsAnyWindowOpen() const;
    // Debugger windows the application owns (Memory, Trainer, Breakpoints, Annotations, the console);
    // they outlive the container. Null entries are skipped.
    void AddOtherWindows(const std::vector<const View*>& windows);
    // What those windows drop when the machine goes away; run by Clear after the container's own.
    void AddClearHook(std::function<void()> hook) { m_clearHooks.push_back(std::move(hook)); }
    // A window's picture is being made on another thread and waits for a frame to show it.
    bool PictureOwed();
    void RestoreWindows(bool cpu, bool disassembly);
    // Drops every window's per-machine state; breakpoints stay.
    void Clear();

    // The machine stopped at a breakpoint, watchpoint or beam break: the registry counts it, the
    // Disassembly window centres the program counter.
    void NotifyDebugBreak();
    // A break the registry only logs (the machine runs on); true when it took it.
    bool ConsumeLogModeBreak() { return m_breakpoints->ConsumeLogModeBreak(); }
    // A machine was (re)started: the registry arms its breaks again and reads the core's list; held
    // register values are sent to the new machine.
    void NotifyEmulatorReset();

    // The chipset windows (Custom Registers, Copper, CIA) with their saved open flags (may be null),
    // and the store of held register values they share.
    void AddChipsetWindows(bool* customSetting, bool* copperSetting, bool* ciaSetting);
    // The picture windows (Display, Sprites, Bitplanes, Audio, Memory Map) with their saved open flags
    // (may be null); textures: the program's texture manager, which outlives them.
    void AddPictureWindows(TextureManager* textures, bool* displaySetting, bool* spritesSetting, bool* bitplanesSetting,
                           bool* audioSetting, bool* memoryMapSetting);
    // The picture windows (null until added): the application keeps their panel sizes and the
    // Display window's sections.
    DebuggerDisplayView* Display() { return m_display; }
    DebuggerSpritesView* Sprites() { return m_sprites; }
    MemoryMapView* MemoryMap() { return m_memoryMap; }
    // The window of the bitmaps a program registered with the debug gate, with its saved open flag
    // (may be null); textures: the program's texture manager, which outlives it.
    void AddDebugBitmapsWindow(TextureManager* textures, bool* setting);
    // The Blitter Minterm window with its saved open flag (may be null); textures as above.
    void AddBlitterMintermWindow(TextureManager* textures, bool* setting);
    // The explainer of the blitter's control words (null until added).
    BlitterMintermView* BlitterMinterm() { return m_blitterMinterm; }
    // The Blitter Operations window over the frame's blit profiler (which outlives it), with its saved
    // open flag (may be null). Its minterm links open the Blitter Minterm window, its pointers the
    // Memory window; a row picked becomes the active blit the Memory Map marks and the minterm follows.
    // Added after the Blitter Minterm window, that window follows the blit at the shared beam position.
    void AddBlitterWindow(const core::BlitProfiler* profiler, TextureManager* textures, bool* setting);
    // The Disk I/O window over the disk profiler (which outlives it), with its saved open flag (may be
    // null). Its DSKPT links open the Memory window on the transfer, its PC links the Disassembly.
    void AddDiskIoWindow(const core::DiskProfiler* profiler, bool* setting);
    // The Register Operations window over the register-write profiler (which outlives it), with its
    // saved open flag and the two filters kept in the preferences (each may be null). A write picked
    // goes to the copper trace (copper writes) or the Disassembly at its PC; a register name opens
    // the register in the Custom Registers window.
    // The DMA Stats window over the harvested frame activity, with its saved open flag (may be null),
    // and the counter of who wants the core's bus-slot record that it, the Frame Scrubber and the
    // raster overlay share (both outlive them).
    void AddDmaStatsWindow(const core::FrameActivity* activity, core::DmaDebugUsers* users, bool* setting);
    DmaStatsView* DmaStats() { return m_dmaStats; }
    void AddRegisterOpsWindow(const core::RegWriteProfiler* profiler, bool* setting, int* sourceSetting,
                              bool* changedOnlySetting);
    // The blit whose channels the Memory Map marks (the blit overlay's pick; null: none). It must
    // outlive the next frame's draw.
    void SetActiveBlit(const core::BlitRecord* blit);
    void FollowPictureBlitChoice();
    // Where the Audio and Bitplanes windows keep their settings (it outlives the container; null: nowhere).
    void SetAudioPreferences(core::UserPreferences* preferences);
    // The preferences that keep the picture overlays' blit and raster settings (null: none kept).
    void SetOverlayPreferences(core::UserPreferences* prefs);
    // What brings the Breakpoints window forward, for the picture overlays' beam-break menu.
    void SetOnRevealBreakpoints(std::function<void()> hook);
    // Called when the Display window changed one of the renderer's display options.
    void SetOnDisplayOptionsChanged(std::function<void()> hook);
    // Opens the Custom Registers window on a register, its decoder preset to value.
    void NavigateToCustomRegister(uint32_t address, uint32_t value);
    // Opens the Custom Registers window at the register this far from $DFF000, its value left alone
    // (a register name clicked in the console).
    void ShowCustomRegister(uint32_t offset);
    // The lock store the register windows (Custom Registers, CIA, Copper) place their locks in.
    void SetRegisterLocks(const LockUi& locks);
    void NavigateToDisassembly(uint32_t address);

    core::BreakpointRegistry& Breakpoints() { return *m_breakpoints; }

    // The Profile and Call Stack windows with their saved open flags (may be null). Both read the
    // container's profile of the last traced frame, which Draw refreshes once per emulated frame
    // while the CPU trace is on.
    void AddProfileWindows(bool* profileSetting, bool* callStackSetting);
    core::ProfileService& Profile() { return *m_profile; }
    // The Frame Scrubber over the frame's activity (owned by the frame harvest, which outlives this),
    // with its saved open flag (may be null). Its playhead moves the Disassembly window's trace row.
    // The frame history's transport is the owner's to wire through the window's callbacks.
    DebuggerFrameScrubberView& AddFrameScrubber(bool* setting, const core::FrameActivity* activity,
                                                TextureManager* textures);
    DebuggerFrameScrubberView* FrameScrubber() { return m_scrubber; }
    // Moves every time-aware window to one beam position: the scrubber's playhead, the Copper
    // window's trace row, the Disassembly window's trace row, the Display window's crosshair and the
    // raster's marker, and the blit and register write running there in the two logs.
    void JumpToLRef(uint32_t lref);
    // The one beam position the windows share, with the selections they light in each other. Every
    // window that shows a position in the frame follows it; every pick of a position goes through it.
    core::BeamPositionService& BeamPositions() { return *m_beam; }
    // The scrubber's playhead.
    uint32_t GetScrubberLRef() const;
    // The scrubber's drawn rows ("scrubber.txt" of the program's checks); empty while it is closed.
    std::string DescribeScrubber() const;
    // The running program's function symbols and segments (the first its code), for the function
    // roll-up and the frames' names.
    void SetFunctionSymbols(core::FunctionSymbolTable symbols, std::vector<core::AmigaSegment> segments);
    // The file the function symbols came from (empty: the program's own), shown beside the profile's grouping.
    void SetSymbolsPath(const std::string& path);
    DebuggerDisassemblyView& Disassembly() { return *m_disassembly; }
    // What the tools ask of the profile; the same rows the windows show.
    core::ProfileSnapshot GetProfileSnapshot(const core::ProfileQuery& query);
    // The halted machine's stack; false while the machine runs or is not paused.
    bool ComputeLiveCallStack(core::UnwindResult& result, std::string& stopRegion);
    // The running program's call-frame information and what names its frames (any may be null),
    // with its runtime-to-link translation; where it covers the PC the live call stack is unwound
    // by it, elsewhere by the stack scan.
    using CallFrameTables = core::LiveCallStack::Tables;
    void SetCallFrameTables(CallFrameTables tables);
    // The profile, trace and call stack windows as drawn ("profile.txt" of the program's checks).
    std::string DescribeProfile();

    // What address links and the address menus act through, shared by the windows. The hooks into
    // windows and services the container does not own are set by the application when they exist
    // (each may stay empty: its menu item then does nothing).
    const AddressActionContext& AddressContext() const { return m_addressContext; }
    // The program's labels, comments and comment blocks on guest addresses (null: none shown).
    void SetAnnotations(core::MemoryAnnotations* annotations) { m_addressContext.annotations = annotations; }
    void SetOnShowInMemory(std::function<void(uint32_t, uint64_t)> show)
    {
        m_addressContext.showInMemory = std::move(show);
    }
    void SetOnShowInMemoryMap(std::function<void(uint32_t)> show)
    {
        m_addressContext.showInMemoryMap = std::move(show);
    }
    // Runs a console line; the registry reads the core's list again afterwards, so a command that
    // changed breakpoints shows at once.
    void SetConsoleRunner(std::function<void(const std::string&)> run);

    // What the windows show, for checking from outside: the Disassembly window's drawn rows and the
    // CPU window's values; empty while the window is closed.
    std::string DescribeDisassembly() const;
    std::string DescribeCpu() const;
    // The items of the context menu drawn in the latest frame, with their centres ("menu\t<label>\tx\ty").
    static std::string DescribeMenu();
    // The chipset windows' rows and panels; empty while a window is closed.
    std::string DescribeChipset() const;

private:
    // The blit starting at the L-Ref becomes the one the windows show (Memory Map marks, Blitter
    // Operations row, minterm); nothing when the frame has none there.
    void PickBlit(uint32_t lref);
    void BuildAddressContext();
    // Once a frame: the new traced frame into the profile, the call stack window's two stacks.
    void UpdateProfile();
    void UpdateCallStack();
    // The CPU window shows the registers of the Disassembly window's selected trace row while that
    // window is in trace mode, else the live ones.
    void FollowTraceSelection();

    EmulatorView* m_emulatorView = nullptr;
    // Built before the windows, which subscribe to it as they are added.
    std::unique_ptr<core::BeamPositionService> m_beam = std::make_unique<core::BeamPositionService>();
    // The frame along beam time the scrubber shows (null until it is added); where a break stopped the
    // machine inside the frame comes from it.
    const core::FrameActivity* m_activity = nullptr;
    AddressActionContext m_addressContext;
    DebuggerCPUView* m_cpu = nullptr;  // owned by the view registry, as is the next
    core::BreakpointRegistry* m_breakpoints = nullptr;
    DebuggerDisassemblyView* m_disassembly = nullptr;
    bool m_wasRunning = false;
    DebuggerCustomView* m_custom = nullptr;  // owned by the view registry, as are the next two
    DebuggerCIAView* m_cia = nullptr;
    DebuggerCopperView* m_copper = nullptr;
    DebuggerSpritesView* m_sprites = nullptr;
    DebuggerDisplayView* m_display = nullptr;
    DebuggerBitplanesView* m_bitplanes = nullptr;
    DebuggerAudioView* m_audio = nullptr;
    MemoryMapView* m_memoryMap = nullptr;
    DebuggerOrlimarView* m_debugBitmaps = nullptr;
    BlitterMintermView* m_blitterMinterm = nullptr;
    BlitterView* m_blitter = nullptr;
    DiskIoView* m_diskIo = nullptr;
    RegisterOpsView* m_registerOps = nullptr;
    DmaStatsView* m_dmaStats = nullptr;
    core::DmaDebugUsers* m_dmaUsers = nullptr;
    int* m_registerOpsSource = nullptr;
    bool* m_registerOpsChangedOnly = nullptr;
    const core::BlitProfiler* m_blitProfiler = nullptr;
    // The picked blit, kept here so the Memory Map's marks never point into a frame that moved on.
    std::unique_ptr<core::BlitRecord> m_pickedBlit;
    ViewRegistry* m_views = nullptr;
    std::unique_ptr<core::ProfileService> m_profile;
    DebuggerProfileView* m_profileView = nullptr;  // owned by the view registry, as is the next
    DebuggerCallStackView* m_callStack = nullptr;
    DebuggerFrameScrubberView* m_scrubber = nullptr;  // owned by the view registry
    uint64_t m_tracedFrame = ~uint64_t(0);            // the emulated frame the profile holds the trace of
    uint32_t m_tracedRunningStart = 0;                // the running frame's start clock then
    std::vector<AmigaEmulator::CpuTraceEntry> m_traceBuffer;
    // The live stack is unwound again only when the machine ran or its PC moved.
    bool m_liveCached = false;
    core::LiveCallStack m_liveStack;
    // The program's debug tables the call stack names frames with; the scrubber's flame and band
    // tooltips read the same.
    CallFrameTables m_callFrameTables;
    // The scrubber's flame frames, from the traced A7, rebuilt when the trace or the tables change.
    core::ShadowStackFlame m_flame;
    uint64_t m_flameTrace = ~uint64_t(0);
    uint64_t m_flameTables = 0, m_tablesGeneration = 1;
    // Builds the flame frames again when they are stale.
    void UpdateFlame();
    uint64_t m_liveFrame = 0;
    uint32_t m_livePc = 0;
    std::vector<const View*> m_otherWindows;
    std::vector<std::function<void()>> m_clearHooks;
    std::unique_ptr<PictureOverlays> m_overlays;
    // The active blit the picture's overlay last chose (-1: none), to tell its clicks apart.
    int64_t m_overlayBlitLRef = -1;
    int m_overlayId = 0;  // the overlays' painter in the emulator window
};

}  // namespace vsl::ui
