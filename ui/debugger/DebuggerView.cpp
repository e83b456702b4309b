#include "ui/debugger/DebuggerView.h"

#include "core/debug/ArMemoryAccess.h"
#include "core/debug/ChipsetRegisters.h"
#include "core/debug/EmulatorMemoryAccess.h"
#include "emulator/AmigaEmulator.h"
#include "ui/debugger/AddressLink.h"
#include "ui/debugger/DebuggerAudioView.h"
#include "ui/debugger/DebuggerBitplanesView.h"
#include "ui/debugger/DebuggerCIAView.h"
#include "ui/debugger/DebuggerCPUView.h"
#include "ui/debugger/DebuggerCopperView.h"
#include "ui/debugger/DebuggerCustomView.h"
#include "ui/debugger/DebuggerDisassemblyView.h"
#include "ui/debugger/DebuggerDisplayView.h"
#include "ui/debugger/DebuggerSpritesView.h"
#include "ui/debugger/MemoryMapView.h"
#include "ui/emulator/EmulatorView.h"
#include "ui/shell/ViewRegistry.h"

#include <utility>

namespace vsl::ui {

DebuggerView::DebuggerView(EmulatorView* emulatorView, ViewRegistry& views, core::BreakpointRegistry& breakpoints,
                           bool* cpuSetting, bool* disassemblySetting)
    : m_emulatorView(emulatorView), m_breakpoints(&breakpoints), m_views(&views)
{
    m_cpu = &views.Add<DebuggerCPUView>(cpuSetting, emulatorView);
    m_disassembly = &views.Add<DebuggerDisassemblyView>(disassemblySetting, emulatorView, m_breakpoints);
    BuildAddressContext();
}

void DebuggerView::BuildAddressContext()
{
    m_addressContext.breakpoints = m_breakpoints;
    m_addressContext.openDisassembly = [this](uint32_t address) { NavigateToDisassembly(address); };
    EmulatorView* view = m_emulatorView;
    m_addressContext.readLong = [view](uint32_t address, uint32_t& value) {
        if (view == nullptr || !view->IsRunning()) return false;
        core::ArMemoryAccess memory;
        BuildEmulatorMemoryAccess(memory, &view->GetEmulator());
        bool readable = false;
        value = memory.ReadLong(address, &readable);
        return readable;
    };
    m_addressContext.isPaused = [view] { return view != nullptr && view->IsRunning() && view->IsPaused(); };
    m_cpu->SetAddressContext(&m_addressContext);
    m_disassembly->SetAddressContext(&m_addressContext);
}

void DebuggerView::SetConsoleRunner(std::function<void(const std::string&)> run)
{
    if (!run) {
        m_addressContext.runConsoleCommand = nullptr;
        return;
    }
    m_addressContext.runConsoleCommand = [this, run = std::move(run)](const std::string& line) {
        run(line);
        m_breakpoints->MarkNeedsRefresh();
    };
}

DebuggerView::~DebuggerView() = default;

void DebuggerView::Draw()
{
    const bool running = m_emulatorView != nullptr && m_emulatorView->IsRunning();
    const bool turbo = running && m_emulatorView->IsTurbo() && !m_emulatorView->IsPaused();
    m_cpu->turboActive = turbo;
    m_disassembly->turboActive = turbo;
    DrawAddressLinkModals();
    if (m_custom) m_custom->turboActive = turbo;
    if (m_cia) m_cia->turboActive = turbo;
    if (m_copper) m_copper->turboActive = turbo;
    m_breakpoints->FrameStep();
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
    return m_cpu->IsOpen() || m_disassembly->IsOpen();
}

void DebuggerView::RestoreWindows(bool cpu, bool disassembly)
{
    for (auto [view, open] : {std::pair<View*, bool>{m_cpu, cpu}, {m_disassembly, disassembly}}) {
        if (open) {
            view->Restore();
        } else {
            view->Close();
        }
    }
}

void DebuggerView::Clear()
{
    m_disassembly->Clear();
    if (m_custom) m_custom->Clear();
    if (m_cia) m_cia->Clear();
    if (m_copper) m_copper->Clear();
    if (m_sprites) m_sprites->Clear();
}

void DebuggerView::NotifyEmulatorReset()
{
    m_breakpoints->NotifyEmulatorReset();
    if (m_holds) m_holds->Resend();
}

void DebuggerView::AddChipsetWindows(bool* customSetting, bool* copperSetting, bool* ciaSetting)
{
    EmulatorView* view = m_emulatorView;
    auto chipset = std::make_shared<core::ChipsetRegisters>(
        [view]() -> AmigaEmulator* { return view ? &view->GetEmulator() : nullptr; });
    m_holds = std::make_unique<core::RegisterHolds>(
        [chipset](const std::vector<core::RegisterHolds::CoreRange>& ranges) { return chipset->SetHolds(ranges); });
    const LockUi locks{m_holds.get(), {}};
    m_custom = &m_views->Add<DebuggerCustomView>(customSetting, m_emulatorView);
    m_custom->SetLocks(locks);
    m_cia = &m_views->Add<DebuggerCIAView>(ciaSetting, m_emulatorView);
    m_cia->SetLocks(locks);
    m_copper = &m_views->Add<DebuggerCopperView>(copperSetting, m_emulatorView, m_breakpoints);
    m_copper->SetLocks(locks);
    m_copper->addressContext = &m_addressContext;
    m_copper->onRegisterClick = [this](uint32_t offset, uint16_t value) { NavigateToCustomRegister(offset, value); };
}

void DebuggerView::AddPictureWindows(TextureManager* textures, bool* displaySetting, bool* spritesSetting,
                                     bool* bitplanesSetting, bool* audioSetting, bool* memoryMapSetting)
{
    m_display = &m_views->Add<DebuggerDisplayView>(displaySetting, m_emulatorView);
    m_sprites = &m_views->Add<DebuggerSpritesView>(spritesSetting, m_emulatorView, textures);
    m_bitplanes = &m_views->Add<DebuggerBitplanesView>(bitplanesSetting, m_emulatorView, textures);
    m_audio = &m_views->Add<DebuggerAudioView>(audioSetting, m_emulatorView);
    m_memoryMap = &m_views->Add<MemoryMapView>(memoryMapSetting, m_emulatorView, textures);
}

void DebuggerView::NavigateToCustomRegister(uint32_t address, uint32_t value)
{
    if (m_custom) m_custom->NavigateToRegister(address, true, value);
}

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
    return text;
}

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
