// The debugger's windows in the program: the container built over the emulator view, the emulator
// view's stops handed to it (a log-only watch lets the machine run on; any other break stops it and
// reaches the breakpoint registry and the Disassembly window), and its upkeep once a frame.

#include "app/Application.h"
#include "app/GdbTargetWiring.h"
#include "console/ARConsoleView.h"
#include "ui/debugger/DebuggerBreakpointsView.h"
#include "ui/debugger/DebuggerDisassemblyView.h"
#include "ui/debugger/DebuggerDisplayView.h"
#include "ui/debugger/DebuggerFrameScrubberView.h"
#include "ui/debugger/DebuggerMemoryView.h"
#include "ui/debugger/DebuggerSpritesView.h"
#include "ui/debugger/DebuggerTrainerView.h"
#include "ui/debugger/DebuggerView.h"
#include "ui/debugger/MemoryAnnotationsView.h"
#include "ui/debugger/MemoryMapView.h"
#include "ui/emulator/EmulatorView.h"

namespace vsl::core {

void Application::WireDebugger()
{
    UserPreferences::Preferences& prefs = m_userPreferences.prefs;
    m_debugger = std::make_unique<ui::DebuggerView>(m_emulatorView.get(), m_views, m_breakpointRegistry,
                                                    &prefs.showDebugCpu, &prefs.showDebugDisassembly);
    m_debugger->AddChipsetWindows(&prefs.showDebugCustom, &prefs.showDebugCopper, &prefs.showDebugCia);
    m_debugger->AddPictureWindows(&m_textureManager, &prefs.showDebugDisplay, &prefs.showDebugSprites,
                                  &prefs.showDebugBitplanes, &prefs.showDebugAudio, &prefs.showMemoryMap);
    m_debugger->SetAudioPreferences(&m_userPreferences);
    ApplyDebuggerPanelSizes();
    // The Display window's Performance box is the user's own setting, which the emulator window follows.
    m_debugger->Display()->SetPerformanceSwitch(&prefs.showPerfOverlay);
    m_debugger->AddDebugBitmapsWindow(&m_textureManager, &prefs.showOrlimarBitmaps);
    m_debugger->AddBlitterMintermWindow(&m_textureManager, &prefs.showBlitterMinterm);
    m_debugger->AddBlitterWindow(&m_debugHarvest.Blits(), &m_textureManager, &prefs.showBlitter);
    m_debugger->AddDiskIoWindow(&m_debugHarvest.Disk(), &prefs.showDiskIo);
    m_debugger->AddRegisterOpsWindow(&m_debugHarvest.RegisterWrites(), &prefs.showRegisterOps, &prefs.registerOpsSource,
                                     &prefs.registerOpsChangedOnly);
    m_debugger->AddProfileWindows(&prefs.showDebugProfile, &prefs.showDebugCallStack);
    m_debugger->AddFrameScrubber(&prefs.showFrameScrubber, &m_debugHarvest.Activity(), &m_textureManager)
        .BindSettings(&prefs.frameScrubberUnit, &prefs.frameScrubberHeatMap, &prefs.frameScrubberShowInstrNumbers);
    // The scrubber's flat bands are named as the profile names its functions.
    ProfileService* profile = &m_debugger->Profile();
    m_debugHarvest.Activity().SetFunctionResolver([profile](uint32_t pc) { return profile->FunctionAt(pc); });
    m_debugger->AddDmaStatsWindow(&m_debugHarvest.Activity(), &m_debugHarvest.DmaRecordUsers(), &prefs.showDmaStats);
    m_debugger->SetOverlayPreferences(&m_userPreferences);
    m_debugger->Disassembly().SetUserPreferences(&m_userPreferences);
    ui::EmulatorView& view = *m_emulatorView;
    // The saved switch of the debug gate holds from the start, not only after a change in Preferences.
    AmigaEmulator& emulator = view.GetEmulator();
    emulator.SetOrlimarDebugSupport(prefs.orlimarDebugEnabled);
    // The renderer's display options as the user left them; the Display window keeps them current.
    emulator.SetPaletteVisEnabled(prefs.paletteVis);
    emulator.SetBplcon1ScrollEnabled(prefs.bplcon1Scroll);
    emulator.SetCopperBlock({prefs.blocks.copperEnabled, prefs.blocks.copperStart, prefs.blocks.copperEnd});
    emulator.SetBplPtrBlock(
        {static_cast<uint8_t>(prefs.blocks.bplptrMask & 0xFF), prefs.blocks.bplptrStart, prefs.blocks.bplptrEnd});
    emulator.SetBlitterWritesEnabled(prefs.blocks.blitterWrites);
    m_debugger->SetOnDisplayOptionsChanged([this] { StoreDisplayOptions(); });
    // One registry serves the windows and the GDB server, and one pair of hooks tells both of a stop.
    // The trace history keeps every emulated frame, also the several a turbo drawn frame runs.
    view.SetOnFrameEmulated([this] { DebugBackendsFrame(); });
    view.SetOnBreakCheck([this] {
        return m_debugSession.ConsumeStopOnEntryWatch() || m_breakpointRegistry.ConsumeLogModeBreak() ||
               ConsumeDosBreak();
    });
    view.SetOnDebugStop([this] {
        if (m_debugger)
            m_debugger->NotifyDebugBreak();
        else
            m_breakpointRegistry.OnDebugBreak();
        if (m_gdbTarget) m_gdbTarget->NotifyStopped(m_gdbServer);
        if (m_console) m_console->OnDebugBreak();
    });
    view.SetOnMachineStarted([this] {
        // A reset or a new machine starts a new time line: its frames are never sought across.
        m_frameTimeline.Clear();
        if (m_scenarios) m_scenarios->OnMachineReset("a reset or a new machine");
        if (m_debugger) m_debugger->NotifyEmulatorReset();
        if (m_lockLink) m_lockLink->MachineStarted();
        DebugBackendsMachineStarted();
    });
    WireDebugBackends();
    WireCompiledProgram();
}

void Application::WireDebuggerLinks()
{
    if (!m_debugger) return;
    // What the debugger's address links reach beyond its own windows: the labels and comments, and
    // the Memory window.
    m_debugger->SetAnnotations(m_memoryAnnotations.get());
    m_debugger->SetOnRevealBreakpoints([this] {
        if (m_breakpointsView != nullptr) m_breakpointsView->Focus();
    });
    // The Breakpoints list names a PC breakpoint's source line from the disassembly's debug information.
    if (m_breakpointsView != nullptr) {
        m_breakpointsView->SetSourceLineAt(
            [this](uint32_t pc) { return m_debugger ? m_debugger->Disassembly().SourceLineAt(pc) : std::nullopt; });
    }
    m_debugger->SetOnShowInMemory([this](uint32_t address, uint64_t) {
        if (!m_memoryView) return;
        // A link's target comes forward even when it was open behind the window clicked in.
        m_memoryView->Focus();
        m_memoryView->ShowAddress(address);
    });
    if (m_annotationsView) m_annotationsView->SetAddressContext(&m_debugger->AddressContext());
    if (m_breakpointsView) m_breakpointsView->SetAddressContext(&m_debugger->AddressContext());
    // The address menus' Run to here and Set PC to here are console lines, run as if typed.
    m_debugger->SetConsoleRunner([this](const std::string& line) {
        if (m_console) m_console->ExecuteCommandLine(line);
    });
    // Frame history is armed while any debugger window is open, those the program owns included.
    m_debugger->AddOtherWindows({m_memoryView, m_trainerView, m_breakpointsView, m_annotationsView});
    m_debugger->AddClearHook([this] {
        if (m_memoryView) m_memoryView->Clear();
        if (m_trainerView) m_trainerView->Model().ForgetMachine();
    });
}

bool Application::DebuggerPictureOwed()
{
    return m_debugger && m_debugger->PictureOwed();
}

void Application::DrawDebugger()
{
    MemoryDebuggerFrame();
    DebugBackendsFrame();
    if (!m_debugger) return;
    UpdateScrubberTransport();
    m_debugger->Draw();
    if (!m_documentDump.Enabled()) return;
    m_documentDump.UpdateNamed("disassembly.txt", m_debugger->DescribeDisassembly());
    m_documentDump.UpdateNamed("cpu.txt", m_debugger->DescribeCpu());
    m_documentDump.UpdateNamed("debugger_menu.txt", ui::DebuggerView::DescribeMenu());
    if (m_console) m_documentDump.UpdateNamed("console.txt", m_console->Describe());
    m_documentDump.UpdateNamed("chipset.txt", m_debugger->DescribeChipset());
    m_documentDump.UpdateNamed("profile.txt", m_debugger->DescribeProfile());
    m_documentDump.UpdateNamed("scrubber.txt", m_debugger->DescribeScrubber());
}

void Application::StoreDisplayOptions()
{
    if (!m_emulatorView) return;
    const AmigaEmulator& emulator = m_emulatorView->GetEmulator();
    UserPreferences::Preferences& prefs = m_userPreferences.prefs;
    prefs.paletteVis = emulator.IsPaletteVisEnabled();
    prefs.bplcon1Scroll = emulator.IsBplcon1ScrollEnabled();
    prefs.blocks.copperEnabled = emulator.GetCopperBlock().enabled;
    prefs.blocks.copperStart = emulator.GetCopperBlock().first;
    prefs.blocks.copperEnd = emulator.GetCopperBlock().last;
    prefs.blocks.bplptrMask = emulator.GetBplPtrBlock().planes;
    prefs.blocks.bplptrStart = emulator.GetBplPtrBlock().first;
    prefs.blocks.bplptrEnd = emulator.GetBplPtrBlock().last;
    prefs.blocks.blitterWrites = emulator.IsBlitterWritesEnabled();
    m_userPreferences.Save();
}

void Application::ApplyDebuggerPanelSizes()
{
    const UserPreferences::Preferences& prefs = m_userPreferences.prefs;
    if (m_memoryView != nullptr) m_memoryView->SetBytesPerLine(prefs.memoryBytesPerLine);
    if (!m_debugger) return;
    if (ui::DebuggerSpritesView* sprites = m_debugger->Sprites()) {
        sprites->SetScanlinesPanelWidth(prefs.spritesScanlinesPanelW);
        sprites->SetDetailPanelHeight(prefs.spritesDetailPanelH);
    }
    if (ui::MemoryMapView* map = m_debugger->MemoryMap()) {
        map->SetLeftColumnWidth(prefs.memMapLeftColumnW);
        map->SetPreviewHeight(prefs.memMapPreviewH);
    }
}

void Application::StoreDebuggerPanelSizes()
{
    UserPreferences::Preferences& prefs = m_userPreferences.prefs;
    if (m_memoryView != nullptr) prefs.memoryBytesPerLine = m_memoryView->BytesPerLine();
    if (!m_debugger) return;
    if (const ui::DebuggerSpritesView* sprites = m_debugger->Sprites()) {
        prefs.spritesScanlinesPanelW = sprites->GetScanlinesPanelWidth();
        prefs.spritesDetailPanelH = sprites->GetDetailPanelHeight();
    }
    if (const ui::MemoryMapView* map = m_debugger->MemoryMap()) {
        prefs.memMapLeftColumnW = map->LeftColumnWidth();
        prefs.memMapPreviewH = map->PreviewHeight();
    }
}

}  // namespace vsl::core
