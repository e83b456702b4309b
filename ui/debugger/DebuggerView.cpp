/*
 * Creates the debugger's windows through the view registry, joins them with callbacks and pushes
 * fresh state into them once per frame. The windows share beam positions through m_beam, address
 * jumps through m_addressContext and the chosen blit through m_pickedBlit and m_overlayBlitLRef.
 * Only the CPU and Disassembly windows exist from construction on; the other pointers stay null
 * until their Add method runs, so uses outside those methods test them. Some links are made only
 * if the other window already exists: add the picture windows and the scrubber before the DMA
 * statistics, and the minterm window before the Blitter window.
 */
#include "ui/debugger/DebuggerView.h"

#include "core/debug/ArMemoryAccess.h"
#include "core/debug/ChipsetRegisterDescriptions.h"
#include "core/debug/DmaDebugUsers.h"
#include "core/debug/EmulatorMemoryAccess.h"
#include "core/debug/FrameActivity.h"
#include "emulator/AmigaEmulator.h"
#include "emulator/Disassembler.h"
#include "emulator/MachineConfigDecoding.h"
#include "ui/debugger/AddressLink.h"
#include "ui/debugger/BlitBoxOverlay.h"
#include "ui/debugger/BlitterMintermView.h"
#include "ui/debugger/BlitterView.h"
#include "ui/debugger/DebuggerAudioView.h"
#include "ui/debugger/DebuggerBitplanesView.h"
#include "ui/debugger/DebuggerCIAView.h"
#include "ui/debugger/DebuggerCPUView.h"
#include "ui/debugger/DebuggerCallStackView.h"
#include "ui/debugger/DebuggerCopperView.h"
#include "ui/debugger/DebuggerCustomView.h"
#include "ui/debugger/DebuggerDisassemblyView.h"
#include "ui/debugger/DebuggerDisplayView.h"
#include "ui/debugger/DebuggerFrameScrubberView.h"
#include "ui/debugger/DebuggerOrlimarView.h"
#include "ui/debugger/DebuggerProfileView.h"
#include "ui/debugger/DebuggerSpritesView.h"
#include "ui/debugger/DiskIoView.h"
#include "ui/debugger/DmaStatsView.h"
#include "ui/debugger/MemoryMapView.h"
#include "ui/debugger/PictureOverlays.h"
#include "ui/debugger/RegisterOpsView.h"
#include "ui/emulator/EmulatorView.h"
#include "ui/shell/ViewRegistry.h"

#include <algorithm>

#include <fmt/format.h>

#include <utility>

namespace vsl::ui {

namespace {

// One instruction of the running machine as text, without the live register values; empty when no
// machine runs or the address holds none.
core::ProfileService::Disassembler LiveDisassembler(EmulatorView* view)
{
    // Captures only the view, so the machine is tested on each call and the function stays usable
    // across stops and restarts.
    return [view](uint32_t address) {
        if (view == nullptr || !view->IsRunning()) return std::string();
        char text[core::Disassembler::kTextCapacity], hex[core::Disassembler::kHexCapacity];
        // Required as an output argument; its value is not used here.
        uint32_t next = 0;
        if (!view->GetEmulator().Disassemble(address, text, sizeof text, hex, sizeof hex, next)) return std::string();
        return core::Disassembler::WithoutLiveAnnotations(text);
    };
}

}  // namespace

// The order of the body matters: both windows must exist before BuildAddressContext hands them the
// address context, and the profile service before the Disassembly window is given it.
DebuggerView::DebuggerView(EmulatorView* emulatorView, ViewRegistry& views, core::BreakpointRegistry& breakpoints,
                           bool* cpuSetting, bool* disassemblySetting)
    : m_emulatorView(emulatorView), m_breakpoints(&breakpoints), m_views(&views)
{
    m_cpu = &views.Add<DebuggerCPUView>(cpuSetting, emulatorView);
    m_disassembly = &views.Add<DebuggerDisassemblyView>(disassemblySetting, emulatorView, m_breakpoints);
    m_profile = std::make_unique<core::ProfileService>();
    m_disassembly->SetProfileService(m_profile.get());
    using Beam = core::BeamPositionService;
    m_disassembly->FollowBeamPositions(*m_beam);
    // The source names the window a jump came from; each window that moves the shared position
    // passes its own.
    m_disassembly->onTraceLRef = [this](uint32_t lref) { m_beam->JumpTo(lref, Beam::Source::Disassembly); };
    BuildAddressContext();
}

void DebuggerView::AddProfileWindows(bool* profileSetting, bool* callStackSetting)
{
    EmulatorView* view = m_emulatorView;
    // Set here and not in the constructor, so the service has no disassembler until the profile
    // windows are added.
    m_profile->SetDisassembler(LiveDisassembler(view));
    m_profileView = &m_views->Add<DebuggerProfileView>(profileSetting, view, m_profile.get());
    // The Disassembly window is brought forward only when the trace holds the chosen instruction;
    // otherwise the click changes no focus.
    m_profileView->onInstructionChosen = [this](uint32_t pc) {
        if (m_disassembly->ShowTracedAddress(pc)) m_disassembly->Focus();
    };
    m_profileView->onFunctionChosen = [this](uint32_t address) {
        // Leaves the trace mode (1, the mode FollowTraceSelection tests for) before going to the
        // address.
        m_disassembly->SetMode(0);
        NavigateToDisassembly(address);
    };
    m_profileView->sourceAt = [this](uint32_t pc) { return m_disassembly->SourceLineAt(pc); };
    m_profileView->haveSourceLines = [this] { return m_disassembly->HasSourceLines(); };
    m_callStack = &m_views->Add<DebuggerCallStackView>(callStackSetting);
    m_callStack->onGoToAddress = [this](uint32_t pc) { NavigateToDisassembly(pc); };
}

// Also sets m_activity, without which UpdateFlame returns at once and Draw reports no stop
// position to m_beam.
DebuggerFrameScrubberView& DebuggerView::AddFrameScrubber(bool* setting, const core::FrameActivity* activity,
                                                          TextureManager* textures)
{
    using Beam = core::BeamPositionService;
    m_activity = activity;
    m_scrubber = &m_views->Add<DebuggerFrameScrubberView>(setting, m_emulatorView, activity, textures);
    m_scrubber->FollowBeamPositions(*m_beam);
    m_scrubber->onScrub = [this](uint32_t lref) { m_beam->JumpTo(lref, Beam::Source::Scrubber); };
    m_scrubber->onCpuSlotHover = [this](uint32_t lref) { m_beam->HoverInstruction(lref, Beam::Source::Scrubber); };
    m_scrubber->onActiveBlit = [this](uint32_t lref) { m_beam->HighlightBlit(lref, Beam::Source::Scrubber); };
    // A pinned blit is the one the Memory Map marks, the Blitter Operations row and the minterm shown.
    m_scrubber->onPinBlit = [this](uint32_t lref) {
        // kNone means that nothing is pinned any more; the last picked blit then stays picked in
        // the other windows.
        if (lref != DebuggerFrameScrubberView::kNone) PickBlit(lref);
    };
    m_scrubber->onOpenMinterm = [this](uint16_t bltcon0, uint16_t bltcon1) {
        // Tested at the click and not when the callback is set, so the minterm window may be added
        // after the scrubber.
        if (m_blitterMinterm == nullptr) return;
        m_blitterMinterm->LoadFromBlit(bltcon0, bltcon1);
        m_blitterMinterm->Focus();
    };
    m_scrubber->disassemble = LiveDisassembler(m_emulatorView);
    // The band tooltip's source line, from the tables the call stack names its frames with.
    m_scrubber->sourceLineAt = [this](uint32_t pc) {
        return core::FunctionBandTooltip::FromLineTable(m_callFrameTables.lines, m_callFrameTables.toLink)(pc);
    };
    m_scrubber->addressContext = &m_addressContext;
    // The registry's one beam break, which the Breakpoints window and the console show alike.
    m_scrubber->onBreakAtScanline = [this](int line) { m_breakpoints->SetBeamBreak(line, -1); };
    // Moves the shared position first, then the Copper window's trace if that window exists.
    m_scrubber->onCopperClick = [this](uint32_t lref) {
        m_beam->JumpTo(lref, Beam::Source::Scrubber);
        if (m_copper != nullptr) m_copper->JumpToTraceLRef(lref);
    };
    return *m_scrubber;
}

void DebuggerView::JumpToLRef(uint32_t lref)
{
    // Program marks a jump that no single window made.
    m_beam->JumpTo(lref, core::BeamPositionService::Source::Program);
}

uint32_t DebuggerView::GetScrubberLRef() const
{
    // Without a scrubber the position reported is 0.
    return m_scrubber != nullptr ? m_scrubber->Playhead() : 0;
}

std::string DebuggerView::DescribeScrubber() const
{
    return m_scrubber != nullptr && m_scrubber->IsOpen() ? m_scrubber->Describe() : std::string();
}

void DebuggerView::SetFunctionSymbols(core::FunctionSymbolTable symbols, std::vector<core::AmigaSegment> segments)
{
    // The cached live stack was named with the old symbols, so it is dropped, and the raised
    // generation makes UpdateFlame rebuild even when the trace is unchanged.
    m_profile->SetSymbols(std::move(symbols), std::move(segments));
    m_liveCached = false;
    ++m_tablesGeneration;
}

void DebuggerView::SetSymbolsPath(const std::string& path)
{
    // The path goes straight to the profile window and is not kept here, so AddProfileWindows has
    // to run first.
    if (m_profileView != nullptr) m_profileView->symbolsPath = path;
}

void DebuggerView::SetCallFrameTables(CallFrameTables tables)
{
    // The copy must come before the move in the next statement, which leaves tables without its
    // contents. Both owners need them: the live stack for unwinding, this class for the flame and
    // the band tooltip.
    m_callFrameTables = tables;
    m_liveStack.SetTables(std::move(tables));
    m_liveCached = false;
    ++m_tablesGeneration;
}

// Rebuilds the flame only when the trace or the symbol tables have changed since the last build,
// by comparing two generation counters. Draw calls it only while the scrubber shows the flame
// band, so a change made meanwhile is picked up when the band is shown again.
void DebuggerView::UpdateFlame()
{
    if (m_activity == nullptr) return;
    if (m_flameTrace == m_activity->TraceGeneration() && m_flameTables == m_tablesGeneration) return;
    m_flameTrace = m_activity->TraceGeneration();
    m_flameTables = m_tablesGeneration;
    const core::ProfileService* profile = m_profile.get();
    // Functions are named through the profile service and inlined calls through the call frame
    // tables, so both setters raise m_tablesGeneration.
    m_flame.Build(m_activity->CpuSpans(),
                  core::ShadowStackFlame::FromDebugInfo(m_callFrameTables.inlines, m_callFrameTables.toLink,
                                                        [profile](uint32_t pc) { return profile->FunctionAt(pc); }));
}

// Copies the emulator's CPU trace into the profile service, at most once per frame position. With
// no machine running or tracing switched off it returns early and the service keeps the trace it
// has.
void DebuggerView::UpdateProfile()
{
    if (m_emulatorView == nullptr || !m_emulatorView->IsRunning()) return;
    AmigaEmulator& emulator = m_emulatorView->GetEmulator();
    if (!emulator.IsCpuTraceEnabled()) return;
    // A frame a stop inside it counted keeps its number when it ends: its end shows as the running
    // frame's new start.
    uint32_t start = 0, cycles = 0;
    const uint32_t running = emulator.GetFramePosition(start, cycles) ? start : 0;
    // Both values must match for the trace to count as read. With the frame count at 100 and the
    // start going from 5000 to 9000, the count alone would miss the end of the stopped frame; the
    // new start causes another read.
    if (emulator.GetTotalFrames() == m_tracedFrame && running == m_tracedRunningStart) return;
    m_tracedFrame = emulator.GetTotalFrames();
    m_tracedRunningStart = running;
    // Caps the trace at 65536 entries per read. The vector keeps its size, so only the first call
    // allocates.
    m_traceBuffer.resize(65536);
    const int count = emulator.GetCpuTrace(m_traceBuffer.data(), static_cast<int>(m_traceBuffer.size()));
    m_profile->SetTrace(m_traceBuffer.data(), count);
}

// Unwinds the halted CPU's stack into result. It returns false unless the machine is running and
// paused, because the registers and the stack must hold still while they are read.
bool DebuggerView::ComputeLiveCallStack(core::UnwindResult& result, std::string& stopRegion)
{
    if (m_emulatorView == nullptr || !m_emulatorView->IsRunning() || !m_emulatorView->IsPaused()) return false;
    const core::ProfileService* profile = m_profile.get();
    return m_liveStack.Unwind(
        m_emulatorView->GetEmulator(), [profile](uint32_t address) { return profile->FunctionAt(address); }, result,
        stopRegion);
}

// Brings the Call Stack window up to date in two independent halves: the live stack of a halted
// machine and the traced stack at a beam position. A closed window costs nothing, and under turbo
// it is left as it is.
void DebuggerView::UpdateCallStack()
{
    if (m_callStack == nullptr || !m_callStack->IsOpen() || m_callStack->turboActive) return;
    AmigaEmulator::CpuState cpu;
    // The order of the tests matters: GetEmulator is reached only once a machine is known to run,
    // and cpu is filled only when the whole condition holds.
    const bool halted = m_emulatorView != nullptr && m_emulatorView->IsRunning() && m_emulatorView->IsPaused() &&
                        m_emulatorView->GetEmulator().GetCpuState(cpu);
    if (!halted) {
        m_callStack->liveAvailable = false;
        m_liveCached = false;
    } else {
        const uint64_t frame = m_emulatorView->GetEmulator().GetTotalFrames();
        // Frame and PC together identify the stop. A step within frame 100 from $1000 to $1002
        // keeps the frame but changes the PC, so the stack is unwound again; sitting at one stop
        // reuses it.
        if (!m_liveCached || frame != m_liveFrame || cpu.pc != m_livePc) {
            // A failed unwind leaves the cache flag false, so it is tried again on the next Draw.
            m_liveCached = ComputeLiveCallStack(m_callStack->live, m_callStack->stopRegion);
            m_callStack->liveAvailable = m_liveCached;
            m_liveFrame = frame;
            m_livePc = cpu.pc;
        }
    }
    // The traced stack at the Disassembly window's selected trace row, else at the frame's end.
    const std::vector<AmigaEmulator::CpuTraceEntry>& trace = m_profile->Trace();
    // Must come before the use of trace.back() below, which needs at least one entry.
    if (trace.empty()) {
        m_callStack->traceStatus = DebuggerCallStackView::TraceStatus::TracingOff;
        m_callStack->traceFrames.clear();
        return;
    }
    const std::optional<uint32_t> selected = m_disassembly->SelectedTraceLRef();
    m_callStack->tracePosition = selected ? *selected : core::TraceCallBands::LRefOf(trace.back());
    m_callStack->traceFrames = m_profile->CallBands().At(m_callStack->tracePosition);
    m_callStack->traceStatus = DebuggerCallStackView::TraceStatus::Ok;
}

// Shows the selected trace row's registers in the CPU window, and hands that window back to the
// live state once when the selection ends.
void DebuggerView::FollowTraceSelection()
{
    const std::vector<AmigaEmulator::CpuTraceEntry>& trace = m_profile->Trace();
    const int selected = m_disassembly->Mode() == 1 ? m_disassembly->Trace().Selected() : -1;
    // The bound matters because the trace is replaced as frames go by, and a selected index can
    // lie past the end of a shorter one.
    if (selected >= 0 && static_cast<size_t>(selected) < trace.size()) {
        m_cpu->SetTraceEntry(true, trace[static_cast<size_t>(selected)]);
    } else if (m_cpu->ShowsTraceEntry()) {
        m_cpu->SetTraceEntry(false, {});
    }
}

core::ProfileSnapshot DebuggerView::GetProfileSnapshot(const core::ProfileQuery& query)
{
    // Refreshes the trace first, so a query made between two Draws does not answer from an older
    // frame.
    UpdateProfile();
    const std::optional<uint32_t> selected = m_disassembly->SelectedTraceLRef();
    // The unwinder is passed as a callback and works straight from the machine, not from
    // UpdateCallStack's cache, so it does not depend on the Call Stack window being open.
    return m_profile->Snapshot(query, selected.value_or(0), [this](core::UnwindResult& result, std::string& region) {
        return ComputeLiveCallStack(result, region);
    });
}

std::string DebuggerView::DescribeProfile()
{
    std::string text;
    if (m_profileView != nullptr && m_profileView->IsOpen()) text += m_profileView->Describe();
    if (m_callStack != nullptr && m_callStack->IsOpen()) text += m_callStack->Describe();
    if (m_disassembly->IsOpen()) text += m_disassembly->DescribeTrace(40);
    return text;
}

// Fills the table of actions an address link offers. Entries that need other windows or the
// console are set later by AddPictureWindows and SetConsoleRunner, and users reach them through
// the pointer to this one object.
void DebuggerView::BuildAddressContext()
{
    m_addressContext.breakpoints = m_breakpoints;
    m_addressContext.openDisassembly = [this](uint32_t address) { NavigateToDisassembly(address); };
    EmulatorView* view = m_emulatorView;
    m_addressContext.readLong = [view](uint32_t address, uint32_t& value) {
        if (view == nullptr || !view->IsRunning()) return false;
        // Built anew for each read, so it never refers to an emulator from an earlier run. The
        // result tells an unreadable address apart from a long that really holds 0.
        core::ArMemoryAccess memory;
        BuildEmulatorMemoryAccess(memory, &view->GetEmulator());
        bool readable = false;
        value = memory.ReadLong(address, &readable);
        return readable;
    };
    m_addressContext.addressMask = [view] {
        // A 32-bit address bus keeps the whole address; otherwise, and while no machine runs, the
        // top byte is dropped, so $01DFF180 becomes $DFF180.
        const bool wide =
            view != nullptr && view->IsRunning() && core::AddressBits(view->GetEmulator().GetMachineConfig()) == 32;
        return wide ? 0xFFFFFFFFu : 0xFFFFFFu;
    };
    m_addressContext.isPaused = [view] { return view != nullptr && view->IsRunning() && view->IsPaused(); };
    m_cpu->SetAddressContext(&m_addressContext);
    m_disassembly->SetAddressContext(&m_addressContext);
}

void DebuggerView::SetConsoleRunner(std::function<void(const std::string&)> run)
{
    // An empty function is stored as null, so a test of runConsoleCommand finds no console instead
    // of a wrapper around nothing.
    if (!run) {
        m_addressContext.runConsoleCommand = nullptr;
        return;
    }
    m_addressContext.runConsoleCommand = [this, run = std::move(run)](const std::string& line) {
        run(line);
        // A console command can change breakpoints, so the registry is marked for a refresh after
        // each one.
        m_breakpoints->MarkNeedsRefresh();
    };
}

DebuggerView::~DebuggerView()
{
    // The registered painter holds a raw pointer to m_overlays, so it must go before the members
    // are destroyed, and a destructor's body runs before that happens. An id of 0 means nothing
    // was registered.
    if (m_emulatorView && m_overlayId != 0) m_emulatorView->RemovePictureOverlay(m_overlayId);
}

// Runs once per frame and updates what the windows will show; it does not draw their contents,
// only the address link modals. UpdateProfile comes before the flame, the call stack and the trace
// selection, which all read the trace it fetches.
void DebuggerView::Draw()
{
    const bool running = m_emulatorView != nullptr && m_emulatorView->IsRunning();
    // A paused machine does not count as turbo, so the windows show their contents again as soon
    // as it halts.
    const bool turbo = running && m_emulatorView->IsTurbo() && !m_emulatorView->IsPaused();
    m_cpu->turboActive = turbo;
    m_disassembly->turboActive = turbo;
    if (m_profileView != nullptr) m_profileView->turboActive = turbo;
    if (m_callStack != nullptr) m_callStack->turboActive = turbo;
    UpdateProfile();
    if (m_scrubber != nullptr) {
        m_scrubber->FollowDrawnState();
        m_scrubber->turboActive = turbo;
        // The flame frames follow the traced stack pointer, built only while someone shows them.
        const bool flame = m_scrubber->IsOpen() && m_scrubber->Bands() == DebuggerFrameScrubberView::BandMode::Flame;
        if (flame) UpdateFlame();
        // Points into m_flame, or is null when the flame band is not shown, so the scrubber never
        // draws frames that were not brought up to date.
        m_scrubber->flameFrames = flame ? &m_flame.Frames() : nullptr;
        // The pinned or hovered blit's destination is marked against the planes the display fetches now.
        core::Custom registers{};
        // The registers are read only when a machine runs, the scrubber is open and a blit is
        // pinned or hovered. In every other case an empty layout is passed, which replaces the one
        // from the frame before.
        const bool known = running && m_scrubber->IsOpen() &&
                           (m_scrubber->PinnedBlit() != DebuggerFrameScrubberView::kNone ||
                            m_scrubber->HoveredBlit() != DebuggerFrameScrubberView::kNone) &&
                           m_emulatorView->GetEmulator().GetCustomRegisters(registers);
        m_scrubber->SetDestinationLayout(known ? BlitBoxOverlay::LayoutOf(registers) : core::BitplaneLayout{});
    }
    // A break that stopped the machine inside the frame: no window chooses a position past the stop.
    if (m_activity != nullptr) m_beam->SetStop(m_activity->StoppedInside(), m_activity->StopLRef());
    UpdateCallStack();
    FollowTraceSelection();
    DrawAddressLinkModals();
    if (m_custom) m_custom->turboActive = turbo;
    if (m_cia) m_cia->turboActive = turbo;
    if (m_copper) m_copper->turboActive = turbo;
    // Collects the flags of those windows that exist; a window not yet added contributes null and
    // is skipped.
    for (bool* flag :
         {m_sprites ? &m_sprites->turboActive : nullptr, m_bitplanes ? &m_bitplanes->turboActive : nullptr,
          m_audio ? &m_audio->turboActive : nullptr, m_debugBitmaps ? &m_debugBitmaps->turboActive : nullptr})
        if (flag != nullptr) *flag = turbo;
    m_breakpoints->FrameStep();
    // Takes up clicks made on the picture's overlays since the last Draw.
    FollowPictureBlitChoice();
    if (m_audio) m_audio->FollowOpenState();
    if (m_dmaStats != nullptr) {
        m_dmaStats->turboActive = turbo;
        m_dmaStats->FollowOpenState();
    }
    // The users' DMA debug needs are applied to the emulator again on every frame it runs.
    if (m_dmaUsers != nullptr && running) m_dmaUsers->Reassert(m_emulatorView->GetEmulator());
    if (m_blitter != nullptr && running)
        m_blitter->SetDataCapture(m_emulatorView->GetEmulator().IsBlitDataCaptureEnabled(), true);
    if (m_registerOps != nullptr) {
        // The filters the preferences keep follow the window's own.
        if (m_registerOpsSource != nullptr) *m_registerOpsSource = m_registerOps->Model().sourceFilter;
        if (m_registerOpsChangedOnly != nullptr) *m_registerOpsChangedOnly = m_registerOps->Model().changedOnly;
    }
    // Acts on the change from running to stopped, so the data of the ended run is cleared once and
    // not on every idle frame.
    if (m_wasRunning && !running) Clear();
    m_wasRunning = running;
}

bool* DebuggerView::GetCpuOpenPtr()
{
    return m_cpu->OpenFlag();
}

bool* DebuggerView::GetDisassemblyOpenPtr()
{
    return m_disassembly->OpenFlag();
}

bool DebuggerView::IsAnyWindowOpen() const
{
    const View* own[] = {m_cpu,       m_disassembly, m_custom,         m_cia,       m_copper,       m_sprites,
                         m_display,   m_bitplanes,   m_audio,          m_memoryMap, m_debugBitmaps, m_profileView,
                         m_callStack, m_blitter,     m_blitterMinterm, m_diskIo,    m_registerOps,  m_scrubber};
    for (const View* view : own)
        if (view != nullptr && view->IsOpen()) return true;
    // No null test is needed here, because AddOtherWindows leaves null pointers out.
    for (const View* view : m_otherWindows)
        if (view->IsOpen()) return true;
    return false;
}

// Keeps plain pointers without owning the windows, so they must outlive this object or at least
// its last IsAnyWindowOpen. Repeated calls add to the list.
void DebuggerView::AddOtherWindows(const std::vector<const View*>& windows)
{
    for (const View* view : windows)
        if (view != nullptr) m_otherWindows.push_back(view);
}

bool DebuggerView::PictureOwed()
{
    return m_memoryMap != nullptr && m_memoryMap->PictureOwed();
}

void DebuggerView::RestoreWindows(bool cpu, bool disassembly)
{
    // The first pair is spelled out so that the list's type is known and both window types convert
    // to View*.
    for (auto [view, open] : {std::pair<View*, bool>{m_cpu, cpu}, {m_disassembly, disassembly}}) {
        if (open) {
            view->Restore();
        } else {
            view->Close();
        }
    }
}

// Drops everything that belongs to the machine that ran: traces, stacks, pictures, beam position
// and picked blit. The windows, their links and the symbol tables stay. Draw calls it when the
// machine stops running.
void DebuggerView::Clear()
{
    m_disassembly->Clear();
    m_profile->Clear();
    // No real frame count reaches this value, so the next UpdateProfile cannot take an old trace
    // for the current one.
    m_tracedFrame = ~uint64_t(0);
    m_liveCached = false;
    if (m_callStack != nullptr) {
        m_callStack->liveAvailable = false;
        m_callStack->live = {};
        m_callStack->traceFrames.clear();
    }
    if (m_custom) m_custom->Clear();
    if (m_cia) m_cia->Clear();
    if (m_copper) m_copper->Clear();
    if (m_sprites) m_sprites->Clear();
    if (m_debugBitmaps) m_debugBitmaps->Clear();
    if (m_overlays) m_overlays->Clear();
    // Negative means no blit. It is reset along with the overlays, so that FollowPictureBlitChoice
    // does not compare with a blit of the old run.
    m_overlayBlitLRef = -1;
    m_beam->Clear();
    // The windows were given the record's raw address, so they get null before it is freed.
    if (m_pickedBlit) {
        SetActiveBlit(nullptr);
        m_pickedBlit.reset();
    }
    // The hooks run last, when the debugger's own state is already empty.
    for (const std::function<void()>& hook : m_clearHooks) hook();
}

void DebuggerView::NotifyEmulatorReset()
{
    m_breakpoints->NotifyEmulatorReset();
}

// Reaches only windows that exist already, and keeps no copy for later, so call it after
// AddChipsetWindows.
void DebuggerView::SetRegisterLocks(const LockUi& locks)
{
    if (m_custom) m_custom->SetLocks(locks);
    if (m_cia) m_cia->SetLocks(locks);
    if (m_copper) m_copper->SetLocks(locks);
}

void DebuggerView::AddChipsetWindows(bool* customSetting, bool* copperSetting, bool* ciaSetting)
{
    // Their locks are the program's memory locks, handed over by SetRegisterLocks.
    m_custom = &m_views->Add<DebuggerCustomView>(customSetting, m_emulatorView);
    m_cia = &m_views->Add<DebuggerCIAView>(ciaSetting, m_emulatorView);
    m_copper = &m_views->Add<DebuggerCopperView>(copperSetting, m_emulatorView, m_breakpoints);
    m_copper->addressContext = &m_addressContext;
    m_copper->onRegisterClick = [this](uint32_t offset, uint16_t value) { NavigateToCustomRegister(offset, value); };
    // A Copper row chosen moves every window to its beam position and marks it in the scrubber.
    m_copper->FollowBeamPositions(*m_beam);
    m_copper->onTraceSelect = [this](uint32_t lref) {
        m_beam->JumpTo(lref, core::BeamPositionService::Source::Copper);
        m_beam->HighlightCopper(lref, core::BeamPositionService::Source::Copper);
    };
}

// Adds the windows that show pictures and memory, and then the overlays they control. The setters
// below that test m_overlays, m_display or m_audio do nothing until this has run.
void DebuggerView::AddPictureWindows(TextureManager* textures, bool* displaySetting, bool* spritesSetting,
                                     bool* bitplanesSetting, bool* audioSetting, bool* memoryMapSetting)
{
    m_display = &m_views->Add<DebuggerDisplayView>(displaySetting, m_emulatorView);
    m_sprites = &m_views->Add<DebuggerSpritesView>(spritesSetting, m_emulatorView, textures);
    m_bitplanes = &m_views->Add<DebuggerBitplanesView>(bitplanesSetting, m_emulatorView, textures);
    m_audio = &m_views->Add<DebuggerAudioView>(audioSetting, m_emulatorView);
    m_memoryMap = &m_views->Add<MemoryMapView>(memoryMapSetting, m_emulatorView, textures);
    MemoryMapView* memoryMap = m_memoryMap;
    // From here on address links can offer the Memory Map; until then this entry is unset.
    m_addressContext.showInMemoryMap = [memoryMap](uint32_t address) { memoryMap->ShowAddress(address); };
    // The overlays over the emulator picture, switched from the Display window.
    m_overlays = std::make_unique<PictureOverlays>(m_emulatorView, textures);
    m_display->SetOverlays(m_overlays.get());
    m_sprites->SetOverlays(m_overlays.get());
    m_sprites->addressContext = &m_addressContext;
    m_bitplanes->addressContext = &m_addressContext;
    m_memoryMap->addressContext = &m_addressContext;
    m_overlays->SetBreakpoints(m_breakpoints);
    m_overlays->SetBeamPositions(*m_beam);
    if (m_emulatorView) {
        PictureOverlays* overlays = m_overlays.get();
        // The id is kept for the destructor, which must take the painter out again.
        m_overlayId = m_emulatorView->AddPictureOverlay(
            [overlays](const PictureOverlayFrame& frame) { return overlays->Paint(frame); });
    }
}

void DebuggerView::SetOnRevealBreakpoints(std::function<void()> hook)
{
    if (m_overlays) m_overlays->SetOnRevealBreakpoints(std::move(hook));
}

void DebuggerView::SetOverlayPreferences(core::UserPreferences* prefs)
{
    if (m_overlays) m_overlays->SetUserPreferences(prefs);
}

void DebuggerView::SetOnDisplayOptionsChanged(std::function<void()> hook)
{
    if (m_display) m_display->onOptionsChanged = std::move(hook);
}

void DebuggerView::NavigateToCustomRegister(uint32_t address, uint32_t value)
{
    if (m_custom) m_custom->NavigateToRegister(address, true, value);
}

void DebuggerView::ShowCustomRegister(uint32_t offset)
{
    // The mask keeps an even register offset within the 512-byte block, so $180, $181 and $DFF180
    // all lead to $DFF180.
    if (m_custom) m_custom->NavigateToRegister(0xDFF000u + (offset & 0x1FE), false, 0);
}

void DebuggerView::AddDebugBitmapsWindow(TextureManager* textures, bool* setting)
{
    m_debugBitmaps = &m_views->Add<DebuggerOrlimarView>(setting, m_emulatorView, textures);
    m_debugBitmaps->SetAddressContext(&m_addressContext);
}

void DebuggerView::AddBlitterMintermWindow(TextureManager* textures, bool* setting)
{
    m_blitterMinterm = &m_views->Add<BlitterMintermView>(setting, textures);
}

void DebuggerView::AddBlitterWindow(const core::BlitProfiler* profiler, TextureManager* textures, bool* setting)
{
    m_blitProfiler = profiler;
    m_blitter = &m_views->Add<BlitterView>(setting, profiler, textures);
    m_blitter->onMintermLink = [this](uint16_t bltcon0, uint16_t bltcon1) {
        if (m_blitterMinterm == nullptr) return;
        m_blitterMinterm->LoadFromBlit(bltcon0, bltcon1);
        m_blitterMinterm->Focus();
    };
    m_blitter->onAddressLink = [this](uint32_t address, uint32_t length) {
        // Tested at the click, because showInMemory is not set in BuildAddressContext and may
        // still be empty.
        if (m_addressContext.showInMemory) m_addressContext.showInMemory(address, length);
    };
    m_blitter->FollowBeamPositions(*m_beam);
    // Decided now and not later: a minterm window added after this call does not follow the beam.
    if (m_blitterMinterm != nullptr && profiler != nullptr) m_blitterMinterm->FollowBeamPositions(*m_beam, *profiler);
    m_blitter->onSelectBlit = [this](uint32_t lref) {
        // Picking sets the blit in the other windows; the highlight then marks it for those that
        // follow m_beam.
        PickBlit(lref);
        m_beam->HighlightBlit(lref, core::BeamPositionService::Source::BlitterLog);
    };
}

// Makes the blit that starts at lref the active one in every window that shows it. The profiler's
// records are searched in order and the first match is taken; with no profiler or no match, the
// earlier choice stays.
void DebuggerView::PickBlit(uint32_t lref)
{
    if (m_blitProfiler == nullptr) return;
    for (const core::BlitRecord& record : m_blitProfiler->Records()) {
        if (record.startLRef != lref) continue;
        // A copy is kept, so the pointer handed to the windows does not depend on the profiler's
        // list, which changes as frames run.
        m_pickedBlit = std::make_unique<core::BlitRecord>(record);
        SetActiveBlit(m_pickedBlit.get());
        if (m_blitter) m_blitter->SetActiveBlitLRef(lref);
        // The picture's boxes show the same choice.
        if (m_overlays) m_overlays->SetActiveBlitLRef(lref);
        // Remembers the choice just given to the overlays, so FollowPictureBlitChoice does not
        // take it for a new click on the picture.
        m_overlayBlitLRef = lref;
        if (m_blitterMinterm) m_blitterMinterm->SyncToBlit(record.event.bltcon0, record.event.bltcon1);
        return;
    }
}

void DebuggerView::AddDiskIoWindow(const core::DiskProfiler* profiler, bool* setting)
{
    m_diskIo = &m_views->Add<DiskIoView>(setting, profiler);
    m_diskIo->onShowMemory = [this](uint32_t address, uint32_t length) {
        if (m_addressContext.showInMemory) m_addressContext.showInMemory(address, length);
    };
    m_diskIo->onJumpToLRef = [this](uint32_t lref) {
        m_beam->JumpTo(lref, core::BeamPositionService::Source::DiskLog);
    };
    m_diskIo->onShowCode = [this](uint32_t pc) {
        // Unlike a call stack link, this one also brings the Disassembly window forward before
        // moving it.
        m_disassembly->Focus();
        NavigateToDisassembly(pc);
    };
}

void DebuggerView::AddDmaStatsWindow(const core::FrameActivity* activity, core::DmaDebugUsers* users, bool* setting)
{
    m_dmaUsers = users;
    m_dmaStats = &m_views->Add<DmaStatsView>(setting, m_emulatorView, activity, users);
    // The scrubber and the overlays get the shared users only if they exist by now, which is why
    // they must be added earlier.
    if (m_scrubber != nullptr) m_scrubber->dmaUsers = users;
    if (m_overlays) m_overlays->SetDmaDebugUsers(users);
}

void DebuggerView::AddRegisterOpsWindow(const core::RegWriteProfiler* profiler, bool* setting, int* sourceSetting,
                                        bool* changedOnlySetting)
{
    m_registerOps =
        &m_views->Add<RegisterOpsView>(setting, profiler, core::ChipsetRegisterDescriptions::kCustomRegistersPath);
    m_registerOpsSource = sourceSetting;
    m_registerOpsChangedOnly = changedOnlySetting;
    // A stored setting may be out of range: 7 becomes 2 and -1 becomes 0. Draw later writes the
    // window's value back through the same pointer, so both pointers must stay valid as long as
    // this object draws.
    if (sourceSetting != nullptr) m_registerOps->Model().sourceFilter = std::clamp(*sourceSetting, 0, 2);
    if (changedOnlySetting != nullptr) m_registerOps->Model().changedOnly = *changedOnlySetting;
    m_registerOps->addressContext = &m_addressContext;
    // Gives 0 when the machine is paused or stopped, so a nonzero number means that frames are
    // advancing.
    m_registerOps->emulatedFrame = [this]() -> uint64_t {
        const bool free = m_emulatorView != nullptr && m_emulatorView->IsRunning() && !m_emulatorView->IsPaused();
        return free ? m_emulatorView->GetEmulator().GetTotalFrames() : 0;
    };
    m_registerOps->FollowBeamPositions(*m_beam);
    m_registerOps->onSelectWrite = [this](uint32_t lref, bool copper, uint32_t pc) {
        m_beam->JumpTo(lref, core::BeamPositionService::Source::RegisterLog);
        // A Copper write leads to its row in the Copper window. A CPU write leads to its
        // instruction, and a PC of 0 means there is none to go to.
        if (copper) {
            if (m_copper != nullptr) m_copper->JumpToTraceLRef(lref);
        } else if (pc != 0) {
            m_disassembly->Focus();
            NavigateToDisassembly(pc);
        }
    };
    m_registerOps->onRegisterLink = [this](uint32_t offset, uint16_t value) {
        if (m_custom != nullptr) m_custom->Focus();
        // The log gives an offset, and the custom register window is addressed by full address:
        // offset $096 becomes $DFF096.
        NavigateToCustomRegister(0xDFF000u + (offset & 0x1FEu), value);
    };
}

// Carries choices made on the picture into the windows: first a pin request, then a changed active
// blit.
void DebuggerView::FollowPictureBlitChoice()
{
    // An Alt+click pins the blit in the Frame Scrubber, with the playhead and every window at its start.
    if (m_overlays) {
        // The request is 64 bits wide, so a negative value can mean none while every 32-bit
        // position stays usable. The Take call is made once per Draw.
        if (const int64_t pin = m_overlays->TakePinRequest(); pin >= 0) {
            const auto lref = static_cast<uint32_t>(pin);
            if (m_scrubber != nullptr) {
                m_scrubber->PinBlit(lref);
                m_scrubber->SetPlayhead(lref);
            }
            JumpToLRef(lref);
            // After a match PickBlit has stored this blit in m_overlayBlitLRef as well, so the
            // comparison below need not handle the same choice twice.
            PickBlit(lref);
        }
    }
    // A click on a blit's box over the picture chooses the active blit as a click on its row in the
    // Blitter Operations window does; the Memory Map marks its channels.
    if (!m_overlays || m_overlays->ActiveBlitLRef() == m_overlayBlitLRef) return;
    m_overlayBlitLRef = m_overlays->ActiveBlitLRef();
    core::BlitRecord record{};
    // A position whose record can no longer be found counts as no choice and falls through to the
    // clearing below.
    if (m_overlayBlitLRef >= 0 && m_overlays->ActiveBlit(record)) {
        m_pickedBlit = std::make_unique<core::BlitRecord>(record);
        SetActiveBlit(m_pickedBlit.get());
        if (m_blitter) m_blitter->SetActiveBlitLRef(record.startLRef);
        if (m_blitterMinterm) m_blitterMinterm->SyncToBlit(record.event.bltcon0, record.event.bltcon1);
        return;
    }
    // Null goes out before the record is freed, in the same order as in Clear.
    SetActiveBlit(nullptr);
    m_pickedBlit.reset();
    if (m_blitter) m_blitter->SetActiveBlitLRef(BlitterView::kNone);
}

// Passes a raw pointer, so the record must live until the next call; m_pickedBlit holds it for
// that reason.
void DebuggerView::SetActiveBlit(const core::BlitRecord* blit)
{
    if (m_memoryMap) m_memoryMap->SetActiveBlit(blit);
    if (m_bitplanes) m_bitplanes->SetActiveBlit(blit);
}

void DebuggerView::SetAudioPreferences(core::UserPreferences* preferences)
{
    if (m_audio) m_audio->SetUserPreferences(preferences);
    // The Bitplanes window gets the same preferences, although the method is named for audio.
    if (m_bitplanes) m_bitplanes->SetUserPreferences(preferences);
}

// Joins the text of every open window, each under a bracketed section name; closed windows and
// those never added leave no section.
std::string DebuggerView::DescribeChipset() const
{
    std::string text;
    if (m_custom && m_custom->IsOpen()) text += "[custom]\n" + m_custom->Describe();
    if (m_copper && m_copper->IsOpen()) text += "[copper]\n" + m_copper->Describe();
    if (m_cia && m_cia->IsOpen()) text += "[cia]\n" + m_cia->Describe();
    if (m_display && m_display->IsOpen()) text += "[display]\n" + m_display->Describe();
    if (m_sprites && m_sprites->IsOpen()) text += "[sprites]\n" + m_sprites->Describe();
    if (m_bitplanes && m_bitplanes->IsOpen()) text += "[bitplanes]\n" + m_bitplanes->Describe();
    if (m_audio && m_audio->IsOpen()) text += "[audio]\n" + m_audio->Describe();
    if (m_memoryMap && m_memoryMap->IsOpen()) text += "[memorymap]\n" + m_memoryMap->Describe();
    if (m_debugBitmaps && m_debugBitmaps->IsOpen()) text += "[bitmaps]\n" + m_debugBitmaps->Describe();
    if (m_blitterMinterm && m_blitterMinterm->IsOpen()) text += "[minterm]\n" + m_blitterMinterm->Describe();
    if (m_blitter && m_blitter->IsOpen()) text += "[blitter]\n" + m_blitter->Describe();
    if (m_diskIo && m_diskIo->IsOpen()) text += "[diskio]\n" + m_diskIo->Describe();
    if (m_registerOps && m_registerOps->IsOpen()) text += "[regops]\n" + m_registerOps->Describe();
    if (m_dmaStats && m_dmaStats->IsOpen()) text += "[dmastats]\n" + m_dmaStats->Describe();
    // Whether the emulator still traces Paula's voices (the Audio window stops it when it closes).
    if (m_emulatorView && m_emulatorView->IsRunning()) {
        int records = 0;
        // Only the record count is wanted, so the returned trace is ignored.
        m_emulatorView->GetEmulator().GetAudioTrace(2, records);
        text += "[paula]\naudiotrace\t" + std::to_string(records) + "\n";
    }
    if (m_overlays && !m_overlays->Describe().empty()) text += "[overlays]\n" + m_overlays->Describe();
    return text;
}

// The registry is told first, then the Disassembly window, which was built on that same registry.
void DebuggerView::NotifyDebugBreak()
{
    m_breakpoints->OnDebugBreak();
    m_disassembly->NotifyDebugBreak();
}

void DebuggerView::NavigateToDisassembly(uint32_t address)
{
    m_disassembly->NavigateToAddress(address);
}

std::string DebuggerView::DescribeDisassembly() const
{
    // A closed window gives an empty string, as DescribeCpu and DescribeScrubber do.
    return m_disassembly->IsOpen() ? m_disassembly->Describe() : std::string();
}

std::string DebuggerView::DescribeMenu()
{
    return DescribeDrawnMenu();
}

std::string DebuggerView::DescribeCpu() const
{
    return m_cpu->IsOpen() ? m_cpu->Describe() : std::string();
}

}  // namespace vsl::ui
